# vond_tests_testsvc: the local stand-in driven over loopback with requests
# built from the project's message classes.
pkg_check_modules(VOND_TESTS_TESTSVC_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
vond_add_test_suite(NAME vond_tests_testsvc DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
  SOURCES FaultsTest.cpp Fixture.h Peer.h ProcessTest.cpp SignInAndFilesTest.cpp TransferTest.cpp
  LIBS vond_test_service vond_messages vond_testsvc PkgConfig::VOND_TESTS_TESTSVC_HTTPLIB
    OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
target_compile_definitions(vond_tests_testsvc PRIVATE VOND_TESTSVC_PATH="$<TARGET_FILE:vond-testsvc>")
add_dependencies(vond_tests_testsvc vond-testsvc)
# The same stand-in against the platform's own HTTP client, too.
target_sources(vond_tests_testsvc PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CurlPeerTest.cpp)
target_link_libraries(vond_tests_testsvc PRIVATE vond_platform_net)
