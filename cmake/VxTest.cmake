find_package(Threads REQUIRED)

# The common main of the test programs: every test process gets a fresh home folder of its own
# for the settings store and the disc files, and a fresh runtime folder for the volatile keys,
# so no test sees what another left behind.
add_library(vxtest_main STATIC ${CMAKE_SOURCE_DIR}/cmake/vxtest_main.cpp)
target_link_libraries(vxtest_main PUBLIC GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(vxtest_main PUBLIC
  VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VX_BINARY_DIR="${CMAKE_BINARY_DIR}")

# vx_add_gtest(NAME SOURCES src... [LIBS lib...] [LABELS label...])
# Tests that open windows are run by the test command under a virtual display. Test names carry
# the program name first, so `ctest -R <program>` picks one module's tests.
function(vx_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vxtest_main)
  if(T_LABELS)
    gtest_discover_tests(${name} TEST_PREFIX "${name}." PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# vx_add_bench(NAME COMMAND cmd...): a benchmark, run only with `ctest -L bench`.
function(vx_add_bench name)
  cmake_parse_arguments(B "" "" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${B_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 3600)
endfunction()

# Walk-throughs of the built programs (vx_add_walk).
include(${CMAKE_CURRENT_LIST_DIR}/VxWalk.cmake)
