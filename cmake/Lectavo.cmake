# Helpers shared by every folder of the project.

# Test programs carry line tables and function names only (-g1): enough for the
# sanitizers' and a crash's backtraces with files and lines, at two thirds of the
# compile time that full debug information costs the large test files. Set -g to
# step through a test with its variables in a debugger.
set(LECTAVO_TEST_DEBUG_INFO -g1 CACHE STRING
    "Debug information of the test programs in Debug and RelWithDebInfo builds")
# Test programs are compiled without optimisation in every build type: the code
# they test is in the libraries and programs, built as the build type says; the
# tests' own code only drives it, and optimising that code took 45 % of a test
# file's compile time (a third of a plain build). Empty keeps the build type's.
set(LECTAVO_TEST_OPTIMIZATION -O0 CACHE STRING
    "Optimisation of the test programs' own code")

# A test program's files are compiled as one (a unity build): the headers they
# share (GoogleTest, Qt, the code under test) are read once, which made a
# program of fourteen test files compile in a quarter of the processor time.
option(LECTAVO_UNITY_TESTS "Compile each test program's files as one" ON)

# The sanitizers' options every test process of a sanitizer build runs with, their suppressions
# (scripts/lsan.supp, scripts/tsan.supp) among them, one "NAME=VALUE" each. lectavo-test-home,
# which starts every test program, sets each one its environment does not set already, so that
# ctest run by hand in a sanitizer build, or one test program run through the launcher, passes
# and fails as under scripts/test, which sets the same. Empty in a build without that sanitizer.
set(LECTAVO_SANITIZER_OPTIONS "")
if(LECTAVO_SANITIZE)
  list(APPEND LECTAVO_SANITIZER_OPTIONS
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
endif()
if(LECTAVO_TSAN)
  list(APPEND LECTAVO_SANITIZER_OPTIONS
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp")
endif()

# The test programs of what prints, reads, stores or compares numbers and names for a machine
# (settings, the registry, logs and notes a tool or a test reads, style sheets, feeds, mail, dates,
# voice data, documents, the main job, pages' tags, charsets, site icons, the desktop's types), the
# HTML engine's hostile tests among them: labelled "locale", they run twice more in scripts/test,
# under a Polish locale, whose decimal point is a comma, and a Turkish one, whose tolower leaves an
# "I" as it is (docs/testing.md), and take the C library's locale from the environment as the
# programs with windows do (platform/testing/user_locale.cpp). The engine's corpus replay carries
# the label in its own folder.
set(LECTAVO_LOCALE_TESTS
  platform_tests
  platform_htmlayout_tests
  platform_htmlayout_qt_tests
  reader_core_tests
  reader_speech_tests
  reader_sources_tests
  reader_sources_thread_tests
  reader_tofile_tests
  run_home_tests
  voice_tests
  conv_tests
  clock_tests
  radozo_tests
  radozo_fetch_tests
  postolan_tests
  addins_integration_tests
)

# lectavo_add_tests(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>] [TSAN] [ASAN])
# One GoogleTest executable per folder; its cases are registered with CTest
# under the folder's label so that `ctest -L <label>` runs one subsystem.
# TSAN also labels them "tsan": scripts/test runs those under ThreadSanitizer.
# ASAN labels them "asan": the test programs of code that takes in what comes
# from outside (documents, voice data, servers' replies, feeds, mail, messages
# of other processes, command lines, files and folders of the user). scripts/test
# builds and runs those under AddressSanitizer and UndefinedBehaviorSanitizer;
# the programs of windows and the journeys, whose code takes the user's clicks
# and keys, run in the plain suite.
# The programs LECTAVO_LOCALE_TESTS names are labelled "locale" too.
# Suites and cases named Hostile* are labelled "hostile" too.
# A unity build holds the program's files to one rule: their file-local helpers
# have distinct names, and a helper two files need lives once in a shared
# header (platform/testing/, reader/core/testing/, reader/sources/testing/ or
# the folder's own).
function(lectavo_add_tests name)
  cmake_parse_arguments(ARG "TSAN;ASAN" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(LECTAVO_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:${LECTAVO_TEST_DEBUG_INFO}>
    ${LECTAVO_TEST_OPTIMIZATION})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The time-out only ends a test that hangs; the sanitised builds run the
  # same work several times slower (more so at four tests per core beside a
  # busy loop on every core), which must not look like a hang.
  if(LECTAVO_SANITIZE OR LECTAVO_TSAN)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set(labels ${ARG_LABEL})
  if(ARG_TSAN)
    list(APPEND labels tsan)
    add_dependencies(tsan_tests ${name})
  endif()
  if(ARG_ASAN)
    list(APPEND labels asan)
    add_dependencies(asan_tests ${name})
  endif()
  if(name IN_LIST LECTAVO_LOCALE_TESTS)
    list(APPEND labels locale)
    target_link_libraries(${name} PRIVATE platform_testing_user_locale)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests flattens a list-valued property, so only the first
  # label would survive; the full list is set again on the discovered tests.
  # A suite or a case whose name begins with "Hostile" (a lying server, a file
  # named like a switch, a home that is already lived in) also carries the
  # label "hostile", so that `ctest -L hostile` runs them across the suite.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  list(LENGTH labels label_count)
  if(label_count GREATER 1)
    set(others "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\")\n")
  else()
    set(others "")
  endif()
  file(WRITE ${label_script}
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  if(test MATCHES \"(^|[/.])Hostile\")\n"
    "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels};hostile\")\n"
    "  else()\n"
    "${others}"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# lectavo_module(<target> FOLDER <stage subfolder> [EXPORTS <file.map>])
# A run-time loaded module: hidden visibility, only the listed names exported,
# written into the staged installation under its folder with no "lib" prefix.
function(lectavo_module target)
  cmake_parse_arguments(ARG "" "FOLDER;EXPORTS" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${LECTAVO_STAGE_DIR}/${ARG_FOLDER})
  if(ARG_EXPORTS)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${ARG_EXPORTS} -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORTS})
  endif()
endfunction()

# lectavo_shared_library(<target> NAME <file name> EXPORTS <file.map>)
# A library that holds what a process has once (the platform's state, the
# reader's shared state): the programs and the plug-ins they load link it, so
# a process maps one copy. It is staged beside the programs
# (stage/lib<name>.so) and found through $ORIGIN. Only the names of the
# version script are exported; everything else stays inside.
function(lectavo_shared_library target)
  cmake_parse_arguments(ARG "" "NAME;EXPORTS" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${LECTAVO_STAGE_DIR})
  target_link_options(${target} PRIVATE -Wl,--version-script=${ARG_EXPORTS} -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORTS})
endfunction()

# lectavo_program(<target>): a program of the staged installation. Programs
# and tools are listed in the global property LECTAVO_PROGRAMS (the test that
# every one answers --help is built after them).
function(lectavo_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LECTAVO_STAGE_DIR})
  set_property(GLOBAL APPEND PROPERTY LECTAVO_PROGRAMS ${target})
endfunction()

# lectavo_speaking_allocator(<target>): the program runs on LECTAVO_ALLOCATOR.
# The library is linked without --as-needed, ahead of the C library, although
# no symbol of the program names it: its malloc and free then stand for the C
# library's in the whole process, the libraries and modules it loads included.
function(lectavo_speaking_allocator target)
  if(LECTAVO_ALLOCATOR STREQUAL "default" OR LECTAVO_SANITIZE OR LECTAVO_TSAN)
    return()
  endif()
  find_library(LECTAVO_ALLOCATOR_LIBRARY ${LECTAVO_ALLOCATOR} REQUIRED)
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${LECTAVO_ALLOCATOR_LIBRARY}
                        -Wl,--pop-state)
endfunction()

# lectavo_tool(<target>): a developer tool, kept out of the installation.
function(lectavo_tool target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LECTAVO_TOOLS_DIR})
  set_property(GLOBAL APPEND PROPERTY LECTAVO_PROGRAMS ${target})
endfunction()

# lectavo_made_once(OUTPUT <files...> [FOLDERS <folders...>] COMMAND <command...> [COMMAND ...]
#                   [DEPENDS <deps...>] COMMENT <text>)
# A product of the build that comes out the same in every build of the tree:
# the voice data recorded from espeak-ng and Flite, the pictures drawn by our
# painters. It is made as add_custom_command makes it; a build configured with
# LECTAVO_PRODUCTS_FROM naming another build of the same tree (scripts/test
# makes the plain build first) copies the outputs, and the FOLDERS the command
# fills, from there instead, so the sanitizer builds neither build the makers
# nor run them instrumented.
set(LECTAVO_PRODUCTS_FROM "" CACHE PATH
    "Another build of this tree whose recorded voices and drawn pictures this build copies")
function(lectavo_made_once)
  set(outputs)
  set(folders)
  set(depends)
  set(comment)
  set(command)
  set(part "")
  foreach(arg ${ARGN})
    if(arg MATCHES "^(OUTPUT|FOLDERS|DEPENDS|COMMENT)$")
      set(part ${arg})
    elseif(arg STREQUAL "COMMAND")
      set(part COMMAND)
      list(APPEND command COMMAND)
    elseif(part STREQUAL "OUTPUT")
      list(APPEND outputs ${arg})
    elseif(part STREQUAL "FOLDERS")
      list(APPEND folders ${arg})
    elseif(part STREQUAL "DEPENDS")
      list(APPEND depends ${arg})
    elseif(part STREQUAL "COMMENT")
      set(comment ${arg})
    else()
      list(APPEND command ${arg})
    endif()
  endforeach()
  if(NOT LECTAVO_PRODUCTS_FROM)
    add_custom_command(OUTPUT ${outputs} ${command} DEPENDS ${depends} COMMENT "${comment}")
    return()
  endif()
  set(copies)
  set(sources)
  foreach(folder ${folders})
    string(REPLACE "${CMAKE_BINARY_DIR}" "${LECTAVO_PRODUCTS_FROM}" from "${folder}")
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_directory ${from} ${folder})
  endforeach()
  foreach(output ${outputs})
    string(REPLACE "${CMAKE_BINARY_DIR}" "${LECTAVO_PRODUCTS_FROM}" from "${output}")
    get_filename_component(folder ${output} DIRECTORY)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                       COMMAND ${CMAKE_COMMAND} -E copy ${from} ${output})
    list(APPEND sources ${from})
  endforeach()
  add_custom_command(OUTPUT ${outputs} ${copies} DEPENDS ${sources}
                     COMMENT "${comment}: copied from ${LECTAVO_PRODUCTS_FROM}")
endfunction()
