# The account screens, the web viewer and the self-drawn tab bar.
vond_add_test_suite(NAME vond_tests_shell_account DISCOVERY_TIMEOUT 60
  SOURCES TATabBarTest.cpp
  LIBS vond_shell vond_ui_driver vond_test_service vond_test_golden Threads::Threads)
target_compile_definitions(vond_tests_shell_account PRIVATE
  VOND_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
