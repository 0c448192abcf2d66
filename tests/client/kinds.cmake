# File kinds and pictures, the version check against the local stand-in, the
# old-format block download against a loopback server, the photo-library
# access on a temporary library, the task manager and the music player stub.
pkg_check_modules(VOND_TESTS_KINDS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(vond_tests_client_kinds
  ${CMAKE_CURRENT_LIST_DIR}/ClientTestHome.h
  ${CMAKE_CURRENT_LIST_DIR}/KindsAssetTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KindsFilesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KindsImageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KindsMusicTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KindsOldDataTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KindsVersionTest.cpp)
target_link_libraries(vond_tests_client_kinds PRIVATE
  vond_client_kinds vond_test_service PkgConfig::VOND_TESTS_KINDS_HTTPLIB GTest::gtest_main Threads::Threads)
gtest_discover_tests(vond_tests_client_kinds DISCOVERY_TIMEOUT 60)
