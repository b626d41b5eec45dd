# The compile flags of the units built for one instruction set, from the one
# list of processor features (analysis/instruction_sets.inc) whose C++ reading
# (analysis/cpu_features.h) checks the same features at run time, so that a
# unit never uses an instruction its check has not seen.
#
#   tolbrane_build_for_instruction_set(SET SOURCE...)
#
# builds the library's SOURCEs (paths relative to the calling folder) with the
# flags of instruction set SET on x86; elsewhere they are built plain and
# their #if branches give portable code.
set(TOLBRANE_INSTRUCTION_SETS ${CMAKE_CURRENT_LIST_DIR}/../analysis/instruction_sets.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TOLBRANE_INSTRUCTION_SETS})

# The -m flags of instruction set SET, in OUT.
function(tolbrane_instruction_set_flags set out)
  file(STRINGS ${TOLBRANE_INSTRUCTION_SETS} feature_lines REGEX "^CPU_FEATURE\\(")
  file(STRINGS ${TOLBRANE_INSTRUCTION_SETS} set_line REGEX "^INSTRUCTION_SET\\(${set},")
  if(NOT set_line MATCHES "^INSTRUCTION_SET\\(${set}, *([A-Za-z0-9_ |]+)\\)$")
    message(FATAL_ERROR "instruction_sets.inc has no INSTRUCTION_SET(${set}, ...) line of the form expected")
  endif()
  string(REPLACE "|" ";" features "${CMAKE_MATCH_1}")
  set(flags "")
  foreach(feature IN LISTS features)
    string(STRIP "${feature}" feature)
    set(flag "")
    foreach(line IN LISTS feature_lines)
      if(line MATCHES "^CPU_FEATURE\\(${feature}, *\"([^\"]+)\"\\)$")
        set(flag ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT flag)
      message(FATAL_ERROR "instruction_sets.inc: the set ${set} names ${feature}, which no CPU_FEATURE line lists")
    endif()
    list(APPEND flags ${flag})
  endforeach()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

function(tolbrane_build_for_instruction_set set)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    return()
  endif()
  tolbrane_instruction_set_flags(${set} flags)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY tolbrane_analysis PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()
