# File kinds and pictures, the version check against the local stand-in, the
# old-format block download against a loopback server, the photo-library
# access on a temporary library, the task manager and the music player stub.
pkg_check_modules(VOND_TESTS_KINDS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
vond_add_test_suite(NAME vond_tests_client_kinds DISCOVERY_TIMEOUT 60
  SOURCES ClientTestHome.h KindsAssetTest.cpp KindsFilesTest.cpp KindsImageTest.cpp
    KindsMusicTest.cpp KindsOldDataTest.cpp KindsVersionTest.cpp
  LIBS vond_client_data vond_client_alert vond_test_service PkgConfig::VOND_TESTS_KINDS_HTTPLIB Threads::Threads)
