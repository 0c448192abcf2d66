# The transfer database, the file item and its pipeline, and the transfer
# lists; the pipeline and base-folder suites run against the local stand-in.
vond_add_test_suite(NAME vond_tests_client_data DISCOVERY_TIMEOUT 60
  SOURCES DataCrashTest.cpp DataDatabaseTest.cpp DataFixture.h DataItemListsTest.cpp DataPipelineTest.cpp
  LIBS vond_client_data vond_test_service Threads::Threads)
target_include_directories(vond_tests_client_data PRIVATE ${PROJECT_SOURCE_DIR})
