# The settings store, the HTTP helpers and the service client; the service
# client's suites run against the local stand-in (vond-testsvc, started by
# vond_test_service on free loopback ports) over real sockets.
pkg_check_modules(VOND_TESTS_SVR_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
vond_add_test_suite(NAME vond_tests_client_svr DISCOVERY_TIMEOUT 60
  SOURCES ClientTestHome.h GuardedTest.cpp ResourceManagerTest.cpp SvrFileServerTest.cpp SvrFixture.h
    SvrScriptedTest.cpp SvrSignInTest.cpp ScriptedServer.h SvrTestSupport.h
    SvrTransferFixture.h SvrTransferTest.cpp VondGlobalsClsTest.cpp
  LIBS vond_client vond_test_service PkgConfig::VOND_TESTS_SVR_HTTPLIB Threads::Threads)
