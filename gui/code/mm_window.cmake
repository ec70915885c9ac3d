# The memory window's cell texts.
mvx_test(mm_cells_tests SOURCES tests/test_mm_cells.cpp LIBS mvxcode)

# The memory window's cache, pending edits and windows on a private hwsim.
mvx_test(mm_session_tests SOURCES tests/test_mm_session.cpp LIBS mvxcode mvx_guisession)
mvx_test_paths(mm_session_tests)
target_link_libraries(mm_session_tests PRIVATE mvxshell_test_res)
add_dependencies(mm_session_tests hwsim ocddrv sample_chips sample_programs Setupapi RICHED20)

# The Memory Search and Fill, Copy and Compare on a private hwsim.
mvx_test(mm_search_tests SOURCES tests/test_mm_search.cpp LIBS mvxcode mvx_guisession)
mvx_test_paths(mm_search_tests)
target_link_libraries(mm_search_tests PRIVATE mvxshell_test_res)
add_dependencies(mm_search_tests hwsim ocddrv sample_chips sample_programs Setupapi RICHED20)

# The memory window through the X server: mvxgui and a private hwsim as
# processes (the shell's accept session).
mvx_test(mm_accept_tests SOURCES tests/accept/test_memory_accept.cpp tests/accept/test_mm_search_accept.cpp
  LIBS mvx_guidrive hwsim_testing LABELS xvfb)
target_include_directories(mm_accept_tests PRIVATE ${CMAKE_SOURCE_DIR}/gui/project
  ${CMAKE_SOURCE_DIR}/gui/shell/tests ${CMAKE_SOURCE_DIR}/gui/shell
  ${CMAKE_SOURCE_DIR}/platform/win32/include)
mvx_test_paths(mm_accept_tests)
add_dependencies(mm_accept_tests mvxgui hwsim sample_chips sample_programs RICHED20 ocddrv Setupapi)

# The refresh tick of 16 rows on the running emulator (built, not run by CTest).
mvx_benchmark(mm_bench SOURCES tests/bench_mm_refresh.cpp LIBS mvxcode mvx_guisession)
if(TARGET mm_bench)
  mvx_test_paths(mm_bench)
  target_link_libraries(mm_bench PRIVATE mvxshell_test_res)
  add_dependencies(mm_bench hwsim poddrv poddrv_monitor ocddrv sample_chips sample_programs Setupapi RICHED20)
endif()

# The access marks of the emulator's RAM monitor (ORBPOD, df0520).
mvx_test(mm_emulator_tests SOURCES tests/test_mm_emulator.cpp LIBS mvxcode mvx_guisession)
mvx_test_paths(mm_emulator_tests)
target_link_libraries(mm_emulator_tests PRIVATE mvxshell_test_res)
add_dependencies(mm_emulator_tests hwsim poddrv poddrv_monitor ocddrv sample_chips sample_programs Setupapi RICHED20)
