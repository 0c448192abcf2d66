# The upload tab: the upload list and its queue, the pickers and the
# new-photo tips, against the local stand-in on the virtual clock, with
# golden pictures.
vond_add_test_suite(NAME vond_tests_screens_uploads DISCOVERY_TIMEOUT 60
  SOURCES GridPickerTest.cpp NewPhotoTipsTest.cpp UploadGoldenTest.cpp UploadListTest.cpp
    UploadSignOutTest.cpp UploadTestSupport.h
  LIBS vond_screens vond_app vond_ui_driver vond_test_service vond_test_app_harness vond_test_golden Threads::Threads)
target_compile_definitions(vond_tests_screens_uploads PRIVATE VOND_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
