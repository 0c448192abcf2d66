# The home index screen against the local stand-in, with a recording screen
# factory.
vond_add_test_suite(NAME vond_tests_shell_index DISCOVERY_TIMEOUT 60
  SOURCES IndexScreenTest.cpp
  LIBS vond_shell vond_ui_driver vond_test_service Threads::Threads)
