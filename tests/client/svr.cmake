# The settings store, the HTTP helpers and the service client; the service
# client's suites run against the local stand-in (vond-testsvc, started by
# vond_test_service on free loopback ports) over real sockets.
pkg_check_modules(VOND_TESTS_SVR_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(vond_tests_client_svr
  ${CMAKE_CURRENT_LIST_DIR}/ClientTestHome.h
  ${CMAKE_CURRENT_LIST_DIR}/ResourceManagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SvrFileServerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SvrFixture.h
  ${CMAKE_CURRENT_LIST_DIR}/SvrScriptedTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SvrSignInTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedServer.h
  ${CMAKE_CURRENT_LIST_DIR}/SvrTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/SvrTransferFixture.h
  ${CMAKE_CURRENT_LIST_DIR}/SvrTransferTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsClsTest.cpp)
target_link_libraries(vond_tests_client_svr PRIVATE
  vond_client vond_test_service PkgConfig::VOND_TESTS_SVR_HTTPLIB GTest::gtest_main Threads::Threads)
gtest_discover_tests(vond_tests_client_svr DISCOVERY_TIMEOUT 60)
