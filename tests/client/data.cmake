# The transfer database, the file item and its pipeline, and the transfer
# lists; the pipeline and base-folder suites run against the local stand-in.
add_executable(vond_tests_client_data
  ${CMAKE_CURRENT_LIST_DIR}/DataDatabaseTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataFixture.h
  ${CMAKE_CURRENT_LIST_DIR}/DataItemListsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataPipelineTest.cpp)
target_include_directories(vond_tests_client_data PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vond_tests_client_data PRIVATE
  vond_client_data vond_test_service GTest::gtest_main Threads::Threads)
gtest_discover_tests(vond_tests_client_data DISCOVERY_TIMEOUT 60)
