# The source window's Save As, project sections, SourceText and Source
# Search dialogs.
target_sources(mvxcode PRIVATE src_textdlg.cpp src_search.cpp src_save.cpp src_project.cpp)
mvx_test(src_dialog_tests SOURCES tests/test_src_dialogs.cpp tests/test_src_search_save.cpp LIBS mvxcode mvx_guisession)
mvx_test_paths(src_dialog_tests)
target_link_libraries(src_dialog_tests PRIVATE mvxshell_test_res)
add_dependencies(src_dialog_tests hwsim ocddrv poddrv sample_chips sample_programs Setupapi RICHED20)
# The SourceText dialog's picture on a real X server.
find_program(MVX_XVFB_CODE Xvfb)
if(MVX_XVFB_CODE)
  add_test(NAME src_dialog_screenshots_xvfb
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/xvfb-test.sh env QT_QPA_PLATFORM=xcb
            $<TARGET_FILE:src_dialog_tests> --gtest_filter=SrcDialogs.*Proposes*:SrcSearchSave.FindNext*
    WORKING_DIRECTORY ${MVX_BIN_DIR})
  set_tests_properties(src_dialog_screenshots_xvfb PROPERTIES LABELS xvfb ENVIRONMENT "MVX_TEST=1")
endif()
