# What `cmake --install` puts under the prefix: the tool, the analysis library
# with its public headers, a CMake package, a pkg-config file and the man page.
include(CMakePackageConfigHelpers)

set(tolbrane_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tolbrane)

get_target_property(tolbrane_analysis_type tolbrane_analysis TYPE)
if(tolbrane_analysis_type STREQUAL "SHARED_LIBRARY")
  # The installed tool finds the shared library relative to itself.
  file(RELATIVE_PATH tolbrane_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(tolbrane PROPERTIES INSTALL_RPATH "$ORIGIN/${tolbrane_bin_to_lib}")
endif()

install(TARGETS tolbrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tolbrane_analysis EXPORT TolbraneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TOLBRANE_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolbrane)
install(FILES man/tolbrane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# find_package(Tolbrane) gives Tolbrane::analysis.
install(EXPORT TolbraneTargets NAMESPACE Tolbrane:: DESTINATION ${tolbrane_config_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TolbraneConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/TolbraneConfig.cmake
                              INSTALL_DESTINATION ${tolbrane_config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TolbraneConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TolbraneConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TolbraneConfigVersion.cmake
        DESTINATION ${tolbrane_config_dir})

# pkg-config: the prefix is only known at install time (cmake --install
# --prefix), so the file is completed then from a template filled in now.
function(tolbrane_pc_dir variable dir)
  if(IS_ABSOLUTE "${dir}")
    set(${variable} "${dir}" PARENT_SCOPE)
  else()
    set(${variable} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
set(TOLBRANE_PC_PREFIX "@tolbrane_pc_prefix@")
tolbrane_pc_dir(TOLBRANE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
tolbrane_pc_dir(TOLBRANE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
get_target_property(TOLBRANE_PC_LIBNAME tolbrane_analysis OUTPUT_NAME)
if(NOT TOLBRANE_PC_LIBNAME)
  set(TOLBRANE_PC_LIBNAME tolbrane_analysis)
endif()
set(TOLBRANE_PC_THREAD_FLAGS "${CMAKE_THREAD_LIBS_INIT}")
if(NOT TOLBRANE_PC_THREAD_FLAGS AND CMAKE_USE_PTHREADS_INIT)
  set(TOLBRANE_PC_THREAD_FLAGS "-pthread")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolbrane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/tolbrane.pc.in @ONLY)
install(CODE "get_filename_component(tolbrane_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
              configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/tolbrane.pc.in\"
                             \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/tolbrane.pc\" @ONLY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/tolbrane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
