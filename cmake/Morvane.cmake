# Helpers shared by every folder's CMakeLists.txt.

# morvane_test(NAME SOURCES... LIBS...): a GoogleTest program whose cases CTest runs one by one,
# with widgets on the offscreen platform (set by the shared main) and a private HOME/XDG tree so no test touches the user's files.
function(morvane_test name)
  morvane_test_program(${name} morvane_testmain ${ARGN})
endfunction()

# morvane_test_core(NAME SOURCES... LIBS...): the same for the data side: its main makes a
# QCoreApplication, and it links no widgets.
function(morvane_test_core name)
  morvane_test_program(${name} morvane_testmain_core ${ARGN})
endfunction()

function(morvane_test_program name main)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${main})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()
