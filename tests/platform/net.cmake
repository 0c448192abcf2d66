# The HTTP client and reachability against a real cpp-httplib server on loopback.
pkg_check_modules(VOND_TESTS_NET_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
vond_add_test_suite(NAME vond_tests_platform_net DISCOVERY_TIMEOUT 60
  SOURCES HttpClientTest.cpp HttpTlsTest.cpp HttpTransferTest.cpp ReachabilityTest.cpp
    HttpTestServer.h HttpTestSupport.h TempDir.h
  LIBS vond_platform_net vond_test_certs PkgConfig::VOND_TESTS_NET_HTTPLIB
    OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB Threads::Threads)
