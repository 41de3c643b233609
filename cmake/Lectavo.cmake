# Helpers shared by every folder of the project.

# lectavo_add_tests(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>] [TSAN])
# One GoogleTest executable per folder; its cases are registered with CTest
# under the folder's label so that `ctest -L <label>` runs one subsystem.
# TSAN also labels them "tsan": scripts/test runs those under ThreadSanitizer.
function(lectavo_add_tests name)
  cmake_parse_arguments(ARG "TSAN" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(labels ${ARG_LABEL})
  if(ARG_TSAN)
    list(APPEND labels tsan)
    add_dependencies(tsan_tests ${name})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
  if(ARG_TSAN)
    # gtest_discover_tests flattens a list-valued property, so only the first
    # label would survive; the full list is set again on the discovered tests.
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_script}
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
  endif()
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

# lectavo_tool(<target>): a developer tool, kept out of the installation.
function(lectavo_tool target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LECTAVO_TOOLS_DIR})
  set_property(GLOBAL APPEND PROPERTY LECTAVO_PROGRAMS ${target})
endfunction()
