# The memory window's cell texts.
mvx_test(mm_cells_tests SOURCES tests/test_mm_cells.cpp LIBS mvxcode)

# The memory window's cache, pending edits and windows on a private hwsim.
mvx_test(mm_session_tests SOURCES tests/test_mm_session.cpp LIBS mvxcode mvx_guisession)
mvx_test_paths(mm_session_tests)
target_link_libraries(mm_session_tests PRIVATE mvxshell_test_res)
add_dependencies(mm_session_tests hwsim ocddrv sample_chips sample_programs Setupapi RICHED20)
