# Platform core: run loop, threads, notifications, settings and credential
# stores, files and safe paths, digests and encodings, strings, logging.
add_executable(vond_tests_platform_core
  ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncodingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalizedTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationCenterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunLoopTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp)
target_link_libraries(vond_tests_platform_core PRIVATE vond_platform_core GTest::gtest_main Threads::Threads)
gtest_discover_tests(vond_tests_platform_core DISCOVERY_TIMEOUT 60)
