# Run as a test (cmake -P, with CTEST naming ctest and BUILD the build): every
# test of the build has a name that is the same in every build and run, so a
# failure can be looked up again. A parameter GoogleTest cannot print shows as
# its raw bytes ("16-byte object <...>"), and a pointer as its address: both
# change from run to run. The names that show either are listed, and the test
# fails.
execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N failed: ${result}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(unstable "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^ *Test +#[0-9]+: ")
    math(EXPR count "${count} + 1")
    if(line MATCHES "[0-9]+-byte object <" OR line MATCHES "= 0x[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]+")
      string(REGEX REPLACE "^ *Test +#[0-9]+: " "" name "${line}")
      list(APPEND unstable "${name}")
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N listed no tests")
endif()
list(LENGTH unstable bad)
if(bad GREATER 0)
  list(JOIN unstable "\n  " shown)
  message(FATAL_ERROR "${bad} of ${count} test names show raw bytes or addresses; give their parameters a "
                      "PrintTo or a name:\n  ${shown}")
endif()
message(STATUS "${count} test names, none made of raw bytes or addresses")
