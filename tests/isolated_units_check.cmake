# The units built for an instruction set (instruction_sets.inc) must define no
# code that other units could share: an inline function or template they
# instantiate is emitted as a weak symbol, and the linker may keep their wider
# copy for the whole program, which then runs AVX2 or BMI instructions on a
# processor the dispatch had kept away from them.
#
#   cmake -DNM=nm -DOBJECTS="a.o|b.o|..." -P isolated_units_check.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked 0)
set(shared "")
foreach(object IN LISTS objects)
  if(NOT object MATCHES "(mi_kernel_[a-z0-9]+|value_fields_avx2)\\.cpp\\.o$")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} -C --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # Weak (W, V), unique (u) and indirect (i) definitions; DW.ref.* only
    # points at the exception personality routine.
    if(line MATCHES "^[0-9a-f]* [WVui] " AND NOT line MATCHES " DW\\.ref\\.")
      string(APPEND shared "  ${object}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(checked LESS 3)
  message(FATAL_ERROR "found ${checked} instruction-set units among the library's objects, expected at least 3")
endif()
if(shared)
  message(FATAL_ERROR "instruction-set units define code other units may share:\n${shared}")
endif()
message(STATUS "${checked} instruction-set units define no shared code")
