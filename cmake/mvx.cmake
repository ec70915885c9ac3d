# Shared helpers for the folders' build files.

# A loadable module keeps the exact file name that the system asks for by
# name: mvx_plugin(target file-name) gives "file-name" with no "lib" prefix.
function(mvx_plugin target filename)
  get_filename_component(_ext ${filename} EXT)
  get_filename_component(_base ${filename} NAME_WE)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${_base} SUFFIX ${_ext})
endfunction()

# mvx_test(name SOURCES ... LIBS ...): one GoogleTest program per folder,
# registered with CTest test by test.
function(mvx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${MVX_BIN_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MVX_TEST=1")
endfunction()

# mvx_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program; built,
# not run by CTest.
function(mvx_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(benchmark_FOUND)
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  endif()
endfunction()

# mvx_family(lib tests folder SOURCES ... TESTS ...): one family of a
# deliverable in one block: its sources (src/folder/) go into lib, its tests
# (tests/folder/) into the deliverable's test program.
function(mvx_family lib tests folder)
  cmake_parse_arguments(F "" "" "SOURCES;TESTS" ${ARGN})
  list(TRANSFORM F_SOURCES PREPEND src/${folder}/)
  list(TRANSFORM F_TESTS PREPEND tests/${folder}/)
  target_sources(${lib} PRIVATE ${F_SOURCES})
  if(F_TESTS)
    target_sources(${tests} PRIVATE ${F_TESTS})
  endif()
endfunction()
