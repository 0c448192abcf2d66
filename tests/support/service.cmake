# vond_test_service: starts the local stand-in (vond-testsvc) for integration
# tests on free loopback ports and points the client's settings at it.
pkg_check_modules(VOND_TEST_SERVICE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
add_library(vond_test_service STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TestService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestService.h)
target_include_directories(vond_test_service PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_test_service
  PUBLIC vond_test_certs
  PRIVATE PkgConfig::VOND_TEST_SERVICE_HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
target_compile_definitions(vond_test_service PRIVATE
  VOND_TESTSVC_PATH="$<TARGET_FILE:vond-testsvc>")
add_dependencies(vond_test_service vond-testsvc)
target_link_libraries(vond_test_service PUBLIC vond_platform_core)
