# The photo screens: the viewer, the grid and the home index, against the
# local stand-in on the virtual clock, with golden pictures.
vond_add_test_suite(NAME vond_tests_screens_photos DISCOVERY_TIMEOUT 60
  SOURCES PhotoGridTest.cpp PhotoOpenersTest.cpp PhotoViewerTest.cpp PhotoFixture.h
  LIBS vond_app vond_screens vond_ui_driver vond_test_service vond_test_golden Threads::Threads)
target_compile_definitions(vond_tests_screens_photos PRIVATE VOND_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
