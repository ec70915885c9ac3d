# Shared helpers for the folders' build files.

# A loadable module keeps the exact file name that the system asks for by
# name: mvx_plugin(target file-name) gives "file-name" with no "lib" prefix.
function(mvx_plugin target filename)
  get_filename_component(_ext ${filename} EXT)
  get_filename_component(_base ${filename} NAME_WE)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${_base} SUFFIX ${_ext})
endfunction()

# mvx_test(name SOURCES ... LIBS ... [LOCKS regex resource ...]): one
# GoogleTest program per folder, registered with CTest test by test. Its main
# (tools/testmain) gives each test process a private registry file, runtime
# folder and TMPDIR. LOCKS serialises the discovered tests whose full name
# matches regex on a CTest RESOURCE_LOCK named resource: for tests that must
# share a place because the place is what they test.
function(mvx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} mvx_test_main GTest::gtest GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${MVX_BIN_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MVX_TEST=1")
  if(T_LOCKS)
    # The test names are known only after discovery: a script that CTest
    # reads after the discovered list sets the locks.
    set(_script "")
    while(T_LOCKS)
      list(POP_FRONT T_LOCKS _re _res)
      string(APPEND _script "foreach(_t IN LISTS ${name}_TESTS)\n"
        "  if(_t MATCHES [==[${_re}]==])\n"
        "    set_tests_properties(\${_t} PROPERTIES RESOURCE_LOCK [==[${_res}]==])\n"
        "  endif()\nendforeach()\n")
    endwhile()
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake)
    file(WRITE ${_file} "${_script}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
  endif()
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
