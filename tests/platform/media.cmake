# The platform's data and media layer: SQLite wrapper, XML reader, images and
# bitmap contexts, the folder-backed photo library and the analytics sink.
find_library(VOND_TESTS_MEDIA_GIF gif REQUIRED)
vond_add_test_suite(NAME vond_tests_platform_media DISCOVERY_TIMEOUT 60
  SOURCES AnalyticsTest.cpp DatabaseTest.cpp ImageTest.cpp PhotoLibraryTest.cpp
    XmlReaderTest.cpp MediaFixtures.h MediaTestSupport.h TempDir.h
  LIBS vond_platform_media ${VOND_TESTS_MEDIA_GIF} Threads::Threads)
