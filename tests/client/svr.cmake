# The settings store, the HTTP helpers and the service client; the service
# client's suites run against the local stand-in over real sockets.
add_executable(vond_tests_client_svr
  ${CMAKE_CURRENT_LIST_DIR}/ClientTestHome.h
  ${CMAKE_CURRENT_LIST_DIR}/ResourceManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsClsTest.cpp)
target_link_libraries(vond_tests_client_svr PRIVATE vond_client GTest::gtest_main Threads::Threads)
gtest_discover_tests(vond_tests_client_svr DISCOVERY_TIMEOUT 60)
