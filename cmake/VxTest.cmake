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

# vx_add_fuzz_tree(NAME FUZZER): libFuzzer needs clang, so a fuzzer is built in a build tree of
# its own (NAME, in the build folder), configured with clang and the sanitizers, and the test
# NAME_build (label fuzz) builds it as the fixture NAME of the fuzzing tests. Sets NAME_DIR in the
# caller to the tree's folder, or to nothing when clang is not there.
function(vx_add_fuzz_tree name fuzzer)
  find_program(VX_CLANGXX clang++)
  find_program(VX_CLANG clang)
  set(${name}_DIR "" PARENT_SCOPE)
  if(NOT VX_CLANGXX OR NOT VX_CLANG)
    return()
  endif()
  include(ExternalProject)
  set(tree ${CMAKE_BINARY_DIR}/${name})
  set(flags "-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer")
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${tree}
    CMAKE_ARGS
      -G ${CMAKE_GENERATOR}
      -DCMAKE_C_COMPILER=${VX_CLANG}
      -DCMAKE_CXX_COMPILER=${VX_CLANGXX}
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DVX_FUZZ_BUILD=ON
      "-DCMAKE_C_FLAGS=${flags}"
      "-DCMAKE_CXX_FLAGS=${flags}"
      "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address"
      "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address"
    # The tools the build runs (the resource compiler) carry the sanitizers too.
    BUILD_COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                  ${CMAKE_COMMAND} --build ${tree} --target ${fuzzer}
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    EXCLUDE_FROM_ALL TRUE)
  add_test(NAME ${name}_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name})
  set_tests_properties(${name}_build PROPERTIES LABELS fuzz FIXTURES_SETUP ${name} TIMEOUT 1800)
  set(${name}_DIR ${tree} PARENT_SCOPE)
endfunction()
