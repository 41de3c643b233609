# Run as a test (cmake -P, with BUILD naming the build and SCRATCH a folder of
# its own): the build treats a warning in our own code as an error. The
# compile command of one of our libraries (from the build's
# compile_commands.json) compiles a file that holds a plain warning (a variable
# set and never used, and an else that could belong to either if); the compile
# must fail with an error that names the warning.
file(READ ${BUILD}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  # A C++ file of the platform library, batched or not: compiled with exactly
  # the options of our own code.
  if(file MATCHES "/platform/(CMakeFiles/platform\\.dir/Unity/unity_[0-9]+_cxx\\.cxx|[a-z_]+\\.cpp)$")
    string(JSON command GET "${commands}" ${i} command)
    string(JSON directory GET "${commands}" ${i} directory)
    break()
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "no compile command of the platform library in ${BUILD}/compile_commands.json")
endif()
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/warned.cpp
  "int Warned(int a, int b) {\n  int unused = a;\n  if (a)\n    if (b) return 1;\n    else return 2;\n  return 0;\n}\n")
separate_arguments(argv UNIX_COMMAND "${command}")
# The file and the object are ours; every other option stays as the build has it.
list(FIND argv "-o" at)
math(EXPR object "${at} + 1")
list(REMOVE_AT argv ${object})
list(INSERT argv ${object} ${SCRATCH}/warned.o)
list(FIND argv "-c" at)
math(EXPR source "${at} + 1")
list(REMOVE_AT argv ${source})
list(INSERT argv ${source} ${SCRATCH}/warned.cpp)
# The compiler as the build runs it, without the cache that stands in front of it.
list(GET argv 0 first)
if(first MATCHES "ccache$")
  list(REMOVE_AT argv 0)
endif()
execute_process(COMMAND ${argv} WORKING_DIRECTORY ${directory} RESULT_VARIABLE result ERROR_VARIABLE said
                OUTPUT_VARIABLE said_out)
if(result EQUAL 0)
  message(FATAL_ERROR "a warning in our code compiled without an error:\n${said}")
endif()
if(NOT said MATCHES "error: [^\n]*\\[-Werror=unused-variable\\]" OR NOT said MATCHES "\\[-Werror=dangling-else\\]")
  message(FATAL_ERROR "the compile failed, but not on the warnings as errors:\n${said}")
endif()
message(STATUS "a warning in our code is an error")
