# Assembles the R source package in BUILD_DIR/tolbrane from r/ and the
# library's own files, then runs R CMD build on it:
#
#   cmake -DCONFIG=build/r/package_config.cmake -P r/assemble_package.cmake
#
# CONFIG (written by r/CMakeLists.txt) names the folders, R, and the library's
# sources with their per-file compile options. The package gets:
#   src/analysis/        the library's sources and headers, as in the tree
#   src/<dependency>/    the headers and licence text of each header-only
#                        library the library's sources include
#   src/Makevars         the library built inside R with the same per-file
#                        flags as the CMake build, zlib and threads
#   inst/extdata/        the bundled example table
# and Rcpp's glue (src/RcppExports.cpp, R/RcppExports.R).
include(${CONFIG})
if(NOT R_EXECUTABLE OR NOT RSCRIPT_EXECUTABLE)
  message(FATAL_ERROR "R was not found when the build was configured: install R (Debian: r-base-dev, "
                      "r-cran-rcpp) and configure again")
endif()

set(staging ${BUILD_DIR}/tolbrane)
set(src ${staging}/src)
file(REMOVE_RECURSE ${staging})
file(MAKE_DIRECTORY ${staging})

# r/ holds the package apart from the build files around it.
foreach(entry DESCRIPTION NAMESPACE LICENSE R man src tests)
  file(COPY ${PACKAGE_DIR}/${entry} DESTINATION ${staging})
endforeach()
file(READ ${staging}/DESCRIPTION description)
string(REGEX REPLACE "\nVersion: [^\n]*" "\nVersion: ${PACKAGE_VERSION}" description "${description}")
file(WRITE ${staging}/DESCRIPTION "${description}")
file(COPY ${SOURCE_DIR}/examples/expression.txt DESTINATION ${staging}/inst/extdata)

# The library: its sources and every header and included fragment.
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/analysis ${SOURCE_DIR}/analysis/*.h ${SOURCE_DIR}/analysis/*.inc)
foreach(file IN LISTS LIBRARY_SOURCES headers)
  get_filename_component(folder ${src}/analysis/${file} DIRECTORY)
  file(COPY ${SOURCE_DIR}/analysis/${file} DESTINATION ${folder})
endforeach()

# The header-only libraries the library's sources include, each found when
# the build was configured: include folder | its parent | licence | Debian package.
set(copyrights "")
foreach(library IN LISTS HEADER_ONLY_LIBRARIES)
  string(REPLACE "|" ";" library "${library}")
  list(GET library 0 folder)
  list(GET library 1 include_dir)
  list(GET library 2 licence)
  list(GET library 3 debian_package)
  set(included FALSE)
  foreach(file IN LISTS LIBRARY_SOURCES headers)
    file(STRINGS ${SOURCE_DIR}/analysis/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${folder}/")
    if(lines)
      set(included TRUE)
      break()
    endif()
  endforeach()
  if(NOT included)
    continue()
  endif()
  if(NOT EXISTS "${include_dir}/${folder}" OR NOT EXISTS "${licence}")
    message(FATAL_ERROR "the library includes <${folder}/...>, but its headers or licence text were not found "
                        "when the build was configured (Debian: ${debian_package})")
  endif()
  file(GLOB dependency_headers ${include_dir}/${folder}/*.h)
  file(COPY ${dependency_headers} DESTINATION ${src}/${folder})
  file(COPY_FILE ${licence} ${src}/${folder}/LICENSE)
  string(APPEND copyrights "src/${folder}/ holds the headers of ${folder}, a header-only library; "
                           "its copyright and licence are in src/${folder}/LICENSE.\n")
endforeach()
if(copyrights)
  file(WRITE ${staging}/inst/COPYRIGHTS "${copyrights}")
  file(APPEND ${staging}/DESCRIPTION "Copyright: See the file inst/COPYRIGHTS for the copyrights of the headers in src/.\n")
endif()

# src/Makevars: every object, with the per-file options as explicit rules in
# R's own compile command (make's suffix rule gives the others).
file(GLOB binding_sources RELATIVE ${src} ${src}/*.cpp)
list(APPEND binding_sources RcppExports.cpp)
list(REMOVE_DUPLICATES binding_sources)
set(objects "")
foreach(file IN LISTS binding_sources)
  string(REGEX REPLACE "\\.cpp$" ".o" object ${file})
  string(APPEND objects " \\\n  ${object}")
endforeach()
foreach(file IN LISTS LIBRARY_SOURCES)
  string(REGEX REPLACE "\\.cpp$" ".o" object analysis/${file})
  string(APPEND objects " \\\n  ${object}")
endforeach()
# Every library source gets an explicit rule: the scores are exact only
# without contracted multiply-adds, which R's GNU dialect would otherwise
# allow (and R CMD check takes the flag for non-portable in PKG_CXXFLAGS).
set(rules "")
foreach(source IN LISTS LIBRARY_SOURCES)
  set(options "-ffp-contract=off")
  foreach(entry IN LISTS LIBRARY_SOURCE_OPTIONS)
    if(entry MATCHES "^([^=]+)=(.*)$" AND CMAKE_MATCH_1 STREQUAL source)
      string(APPEND options " ${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(file analysis/${source})
  string(REGEX REPLACE "\\.cpp$" ".o" object ${file})
  string(APPEND rules "\n${object}: ${file}\n"
                      "\t$(CXX) $(ALL_CPPFLAGS) $(ALL_CXXFLAGS) ${options} -c ${file} -o ${object}\n")
endforeach()
file(WRITE ${src}/Makevars
"# Written by the r_package target: the Tolbrane analysis library, built inside
# R with the flags of its CMake build.
CXX_STD = CXX20
PKG_CPPFLAGS = -I. -Ianalysis
PKG_LIBS = -lz -pthread
OBJECTS =${objects}

all: $(SHLIB)
${rules}")

execute_process(COMMAND ${RSCRIPT_EXECUTABLE} --vanilla -e "Rcpp::compileAttributes('${staging}')"
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND ${R_EXECUTABLE} CMD build --no-manual --no-build-vignettes ${staging}
                WORKING_DIRECTORY ${BUILD_DIR} COMMAND_ERROR_IS_FATAL ANY)
