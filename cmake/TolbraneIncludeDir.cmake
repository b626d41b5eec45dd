# In the build tree the public headers are also reachable as <tolbrane/NAME.h>,
# the way installed users include them: each one there forwards to the source.
set(TOLBRANE_BUILD_INCLUDE_DIR ${CMAKE_CURRENT_BINARY_DIR}/include)
foreach(header IN LISTS TOLBRANE_PUBLIC_HEADERS)
  get_filename_component(name ${header} NAME)
  file(CONFIGURE OUTPUT ${TOLBRANE_BUILD_INCLUDE_DIR}/tolbrane/${name}
       CONTENT "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n")
endforeach()
