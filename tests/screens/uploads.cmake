# The upload tab: the upload list and its queue, the pickers and the
# new-photo tips, against the local stand-in on the virtual clock.
vond_add_test_suite(NAME vond_tests_screens_uploads DISCOVERY_TIMEOUT 60
  SOURCES UploadListTest.cpp UploadTestSupport.h
  LIBS vond_screens vond_ui_driver vond_test_service Threads::Threads)
