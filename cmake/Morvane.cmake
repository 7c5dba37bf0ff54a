# Helpers shared by every folder's CMakeLists.txt.

# morvane_test(NAME SOURCES... LIBS...): a GoogleTest program whose cases CTest runs one by one,
# with widgets on the offscreen platform (set by the shared main) and a private HOME/XDG tree so no test touches the user's files.
function(morvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock morvane_testmain)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()
