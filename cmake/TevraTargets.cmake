# tevra_library(NAME DIRS dir... [DEPS ...]): a static library of every .cpp directly
# in the given folders (relative to src/). New source files are picked up without
# editing any CMakeLists.txt.
function(tevra_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tevra_test(NAME DIR [DEPS ...] [DATABASE] [GUI]): one GoogleTest executable of every
# .cpp in DIR. DATABASE tests run against the private MariaDB that the suite starts;
# GUI tests run on the offscreen Qt platform.
function(tevra_test name dir)
  cmake_parse_arguments(ARG "DATABASE;GUI" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tevra_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # Settings and the work folder of the tests stay inside the build folder.
  set(props ENVIRONMENT "TEVRA_TEST_SERVER_DIR=${TEVRA_TEST_SERVER_DIR};QT_QPA_PLATFORM=offscreen;TEVRA_NO_DESKTOP_OPEN=1;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config;TEVRA_HOME=${CMAKE_BINARY_DIR}/test-home")
  if(ARG_DATABASE)
    list(APPEND props FIXTURES_REQUIRED mariadb RESOURCE_LOCK mariadb_session)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
