# The headless view layer and its test driver.
if(TARGET vond_ui_driver)
  add_executable(vond_tests_ui
    ${CMAKE_CURRENT_LIST_DIR}/ViewTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControllerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InteractionTest.cpp)
  target_link_libraries(vond_tests_ui PRIVATE vond_ui_driver GTest::gtest_main)
  gtest_discover_tests(vond_tests_ui DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endif()
