# The platform's data and media layer: SQLite wrapper, XML reader, images and
# bitmap contexts, the folder-backed photo library and the analytics sink.
find_library(VOND_TESTS_MEDIA_GIF gif REQUIRED)
add_executable(vond_tests_platform_media
  ${CMAKE_CURRENT_LIST_DIR}/AnalyticsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatabaseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoLibraryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlReaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaFixtures.h
  ${CMAKE_CURRENT_LIST_DIR}/MediaTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/TempDir.h)
target_link_libraries(vond_tests_platform_media PRIVATE
  vond_platform_media ${VOND_TESTS_MEDIA_GIF} GTest::gtest_main Threads::Threads)
gtest_discover_tests(vond_tests_platform_media DISCOVERY_TIMEOUT 60)
