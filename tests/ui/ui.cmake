# The headless view layer and its test driver.
vond_add_test_suite(NAME vond_tests_ui DISCOVERY_TIMEOUT 60
  SOURCES ViewTest.cpp ControllerTest.cpp TableTest.cpp InteractionTest.cpp ScreenSupportTest.cpp
  LIBS vond_ui_driver
  PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
