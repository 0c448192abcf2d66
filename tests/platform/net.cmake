# The HTTP client and reachability against a real cpp-httplib server on loopback.
pkg_check_modules(VOND_TESTS_NET_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
add_executable(vond_tests_platform_net
  ${CMAKE_CURRENT_LIST_DIR}/HttpClientTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpTlsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpTransferTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReachabilityTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpTestServer.h
  ${CMAKE_CURRENT_LIST_DIR}/HttpTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/TempDir.h)
target_link_libraries(vond_tests_platform_net PRIVATE
  vond_platform_net vond_test_certs PkgConfig::VOND_TESTS_NET_HTTPLIB
  OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB GTest::gtest_main Threads::Threads)
gtest_discover_tests(vond_tests_platform_net DISCOVERY_TIMEOUT 60)
