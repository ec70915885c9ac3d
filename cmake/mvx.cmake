# Shared helpers for the folders' build files.

# A loadable module keeps the exact file name that the system asks for by
# name: mvx_plugin(target file-name) gives "file-name" with no "lib" prefix.
function(mvx_plugin target filename)
  get_filename_component(_ext ${filename} EXT)
  get_filename_component(_base ${filename} NAME_WE)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${_base} SUFFIX ${_ext})
endfunction()

# Off by default: at -O2 -g loading the 130 MB precompiled header costs the
# test files about as much time as it saves them in parsing.
option(MVX_TEST_PCH "Test files use the precompiled GoogleTest headers" OFF)

# mvx_test(name [UNITY] SOURCES ... LIBS ... [LOCKS regex resource ...]): one
# GoogleTest program per folder, registered with CTest test by test. Its main
# (tools/testmain) gives each test process a private registry file, runtime
# folder and TMPDIR. With MVX_TEST_PCH the program's test files (those in a
# tests/ folder) use the GoogleTest headers precompiled once for all programs;
# other sources built into it compile as in their own library.
# LOCKS serialises the discovered tests whose full name matches regex on a
# CTest RESOURCE_LOCK named resource: for tests that must share a place
# because the place is what they test.
# UNITY compiles the test files in batches: only for a program whose test
# files declare no file-local name twice. LABELS gives every test of the
# program those CTest labels (xvfb: it starts its own X server).
function(mvx_test name)
  cmake_parse_arguments(T "UNITY" "" "SOURCES;LIBS;LOCKS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} mvx_test_main GTest::gtest GTest::gmock)
  if(MVX_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM mvx_test_main)
    # Through a precompiled header g++ 12 no longer keeps the standard
    # library's inlined code out of these checks and reports its false
    # positives in the tests; the libraries' own builds keep them.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds
      -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
  # The sources are known once the folder's build file has added them all.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _mvx_test_sources [[${name}]] [[${T_UNITY}]])")
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${MVX_BIN_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MVX_TEST=1")
  if(T_LABELS)
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${_file} "foreach(_t IN LISTS ${name}_TESTS)\n"
      "  set_tests_properties(\${_t} PROPERTIES LABELS [==[${T_LABELS}]==])\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
  endif()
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

# The sources of test program 'name' that lie outside a tests/ folder (a
# library's own sources built in, also through $<TARGET_PROPERTY:lib,SOURCES>)
# take neither the precompiled headers nor a batch.
function(_mvx_test_sources name unity)
  get_target_property(_srcs ${name} SOURCES)
  if(unity)
    _mvx_test_batches(${name} "${_srcs}")
  endif()
  set(_other "")
  foreach(_s IN LISTS _srcs)
    if(_s MATCHES "^\\$<TARGET_PROPERTY:([^,>]+),SOURCES>$")
      get_target_property(_lib_srcs ${CMAKE_MATCH_1} SOURCES)
      get_target_property(_lib_dir ${CMAKE_MATCH_1} SOURCE_DIR)
      foreach(_l IN LISTS _lib_srcs)
        if(_l MATCHES "^\\$<")
          continue()
        endif()
        get_filename_component(_abs ${_l} ABSOLUTE BASE_DIR ${_lib_dir})
        list(APPEND _other ${_abs})
      endforeach()
    elseif(NOT _s MATCHES "^\\$<")
      get_filename_component(_abs ${_s} ABSOLUTE)
      if(NOT _abs MATCHES "/tests/")
        list(APPEND _other ${_abs})
      endif()
    endif()
  endforeach()
  if(_other)
    set_source_files_properties(${_other} TARGET_DIRECTORY ${name} PROPERTIES
      SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# The test files of 'name' compiled in batches of eight, in their order. The
# batch files include them by paths relative to the batch, so that the same
# batch in another clone of the tree is the same file to the compiler cache
# (CMake's own unity files name the clone's absolute path).
function(_mvx_test_batches name srcs)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches)
  set(_batched "")
  set(_keep "")
  set(_text "")
  set(_n 0)
  set(_i 0)
  foreach(_s IN LISTS srcs)
    set(_abs "")
    if(NOT _s MATCHES "^\\$<" AND _s MATCHES "\\.cpp$")
      get_filename_component(_abs ${_s} ABSOLUTE)
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_abs})
      get_source_file_property(_skip ${_abs} TARGET_DIRECTORY ${name} SKIP_UNITY_BUILD_INCLUSION)
      if(NOT _rel MATCHES "(^|/)tests/" OR _rel MATCHES "^\\.\\." OR _skip)
        set(_abs "")
      endif()
    endif()
    if(NOT _abs)
      list(APPEND _keep ${_s})
      continue()
    endif()
    file(RELATIVE_PATH _inc ${_dir} ${_abs})
    string(APPEND _text "#include \"${_inc}\"\n")
    math(EXPR _i "${_i} + 1")
    if(_i EQUAL 8)
      file(CONFIGURE OUTPUT ${_dir}/batch_${_n}.cpp CONTENT "${_text}" @ONLY)
      list(APPEND _batched ${_dir}/batch_${_n}.cpp)
      math(EXPR _n "${_n} + 1")
      set(_i 0)
      set(_text "")
    endif()
  endforeach()
  if(_i GREATER 0)
    file(CONFIGURE OUTPUT ${_dir}/batch_${_n}.cpp CONTENT "${_text}" @ONLY)
    list(APPEND _batched ${_dir}/batch_${_n}.cpp)
  endif()
  set_property(TARGET ${name} PROPERTY SOURCES ${_keep} ${_batched})
endfunction()

# mvx_test_paths(target): the target's C++ files see MVX_DEVICE_DIR and the
# other test folders (tools/testmain/include/mvx_test_paths.h), found at run
# time so that no clone's path is compiled in.
function(mvx_test_paths target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-include;${CMAKE_SOURCE_DIR}/tools/testmain/include/mvx_test_paths.h>)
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
