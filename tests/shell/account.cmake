# The account screens, the web viewer and the self-drawn tab bar.
pkg_check_modules(VOND_TESTS_ACCOUNT_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
vond_add_test_suite(NAME vond_tests_shell_account DISCOVERY_TIMEOUT 60
  SOURCES AboutAndTutorialTest.cpp AccountTestSupport.h FeedBackViewControllerTest.cpp RegisterViewControllerTest.cpp
    SettingViewControllerTest.cpp SignOutTest.cpp TATabBarTest.cpp WebViewControllerTest.cpp
  LIBS vond_shell vond_ui_driver vond_test_app_harness vond_test_service vond_test_golden PkgConfig::VOND_TESTS_ACCOUNT_HTTPLIB
    Threads::Threads)
target_compile_definitions(vond_tests_shell_account PRIVATE
  VOND_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
