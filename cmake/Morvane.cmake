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

# Fails the configuration when a target links a target of a folder listed after its own, so the
# folder list stays in dependency order.
function(morvane_check_folder_order folders)
  set(index 0)
  foreach(folder IN LISTS folders)
    set(position_${index} "${CMAKE_SOURCE_DIR}/${folder}")
    math(EXPR index "${index} + 1")
  endforeach()
  math(EXPR last "${index} - 1")
  set(at 0)
  foreach(folder IN LISTS folders)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt")
      morvane_folder_targets(targets "${CMAKE_SOURCE_DIR}/${folder}")
      foreach(target IN LISTS targets)
        get_target_property(links ${target} LINK_LIBRARIES)
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
          if(TARGET "${link}" AND NOT link MATCHES "::")
            get_target_property(dir ${link} SOURCE_DIR)
            foreach(i RANGE ${at} ${last})
              if(i GREATER at AND (dir STREQUAL position_${i} OR dir MATCHES "^${position_${i}}/"))
                message(FATAL_ERROR "${target} (${folder}) links ${link} of a later folder: reorder MORVANE_FOLDERS")
              endif()
            endforeach()
          endif()
        endforeach()
      endforeach()
    endif()
    math(EXPR at "${at} + 1")
  endforeach()
endfunction()

# The targets defined in a folder and the folders below it.
function(morvane_folder_targets out dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    morvane_folder_targets(more "${sub}")
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
