# tevra_library(NAME DIRS dir... [DEPS ...]): a static library of every .cpp directly
# in the given folders (relative to src/); folders of headers alone make an interface
# library. New source files are picked up without editing any CMakeLists.txt.
function(tevra_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tevra_test(NAME DIR [DIRS ...] [DEPS ...] [DATABASE] [CUG_SERVER] [GUI]): one GoogleTest
# executable of every .cpp in DIR and in the further DIRS. DATABASE tests run against the private MariaDB that the suite
# starts, CUG_SERVER tests also against the second one that stands for the CUG server;
# GUI tests run on the offscreen Qt platform.
function(tevra_test name dir)
  cmake_parse_arguments(ARG "DATABASE;CUG_SERVER;GUI" "" "DEPS;DIRS" ${ARGN})
  set(sources)
  foreach(folder ${dir} ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tevra_test_support GTest::gtest GTest::gmock)
  # The surroundings of a test (no display, settings and work folder in the build
  # folder, the suite's server) are set by the suite's own main (support/test_main.cpp).
  # Each test carries its program's name as a label: `ctest -L test_session` runs one program's tests.
  if(ARG_DATABASE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES FIXTURES_REQUIRED mariadb RESOURCE_LOCK mariadb_session LABELS ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  endif()
  # Discovery passes a property's value on only up to its first ";", so the second
  # fixture is added by a file read after the discovered tests.
  if(ARG_CUG_SERVER)
    set(both ${CMAKE_CURRENT_BINARY_DIR}/${name}_cug_server.cmake)
    file(WRITE ${both}
      "foreach(test IN LISTS ${name}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES FIXTURES_REQUIRED \"mariadb;mariadb_cug\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${both})
  endif()
endfunction()
