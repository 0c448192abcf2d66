# Platform core: run loop, threads, notifications, settings and credential
# stores, files and safe paths, digests and encodings, strings, logging.
vond_add_test_suite(NAME vond_tests_platform_core DISCOVERY_TIMEOUT 60
  SOURCES CoreTestSupport.h DeviceTest.cpp EncodingTest.cpp FilesTest.cpp
    LocalizedTest.cpp LogTest.cpp NotificationCenterTest.cpp RunLoopTest.cpp
    SettingsTest.cpp
  LIBS vond_platform_core Threads::Threads)
