# The public headers compile on their own with nothing but each other on the
# include path, as they are installed, both ways of including them: a public
# header that includes an internal one breaks this build, not a user's.
set(tolbrane_staging ${CMAKE_CURRENT_BINARY_DIR}/installed-headers)
set(tolbrane_header_checks)
foreach(header IN LISTS TOLBRANE_PUBLIC_HEADERS)
  get_filename_component(name ${header} NAME)
  get_filename_component(stem ${header} NAME_WE)
  configure_file(${header} ${tolbrane_staging}/include/tolbrane/${name} COPYONLY)
  file(CONFIGURE OUTPUT ${tolbrane_staging}/${stem}_prefixed.cpp CONTENT "#include <tolbrane/${name}>\n")
  file(CONFIGURE OUTPUT ${tolbrane_staging}/${stem}_plain.cpp CONTENT "#include \"${name}\"\n")
  list(APPEND tolbrane_header_checks ${tolbrane_staging}/${stem}_prefixed.cpp
                                     ${tolbrane_staging}/${stem}_plain.cpp)
endforeach()
add_library(installed_headers_alone OBJECT ${tolbrane_header_checks})
target_include_directories(installed_headers_alone PRIVATE
  ${tolbrane_staging}/include ${tolbrane_staging}/include/tolbrane)
