# The man page must render without a single warning.
find_program(GROFF_EXECUTABLE groff)
if(GROFF_EXECUTABLE)
  add_test(NAME man_page_lint
           COMMAND ${GROFF_EXECUTABLE} -ww -b -z -man ${CMAKE_CURRENT_SOURCE_DIR}/man/tolbrane.1)
  # groff reports warnings but still exits with 0.
  set_tests_properties(man_page_lint PROPERTIES FAIL_REGULAR_EXPRESSION ".")
else()
  message(STATUS "groff not found: the man page is not linted")
endif()
