# vond_ui_driver: drives the headless view layer from screen tests (finding
# views, touches through hit-testing and recognizers, typing, lifecycle,
# the virtual clock, tree dumps).
add_library(vond_ui_driver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UiDriver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiDriver.h)
target_include_directories(vond_ui_driver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_ui_driver PUBLIC vond_ui)

# vond_test_app_harness: the whole application (the shell with its
# placeholder screens unless a test installs a screen factory) on the
# headless view layer with a fresh home.
add_library(vond_test_app_harness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AppHarness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppHarness.h)
target_include_directories(vond_test_app_harness PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_test_app_harness PUBLIC vond_shell vond_ui_driver)

# vond_test_app: the whole application headless as a process of its own,
# driven by commands on its command line (see vond_test_app.cpp).
add_executable(vond_test_app ${CMAKE_CURRENT_LIST_DIR}/vond_test_app.cpp)
target_link_libraries(vond_test_app PRIVATE vond_app vond_ui_driver)

# vond_test_xvfb: a virtual X display of its own (tests and benchmarks of
# the real window).
add_library(vond_test_xvfb STATIC
  ${CMAKE_CURRENT_LIST_DIR}/XvfbDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XvfbDisplay.h)
target_include_directories(vond_test_xvfb PUBLIC ${PROJECT_SOURCE_DIR})
pkg_check_modules(VOND_TEST_XVFB_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(vond_test_xvfb PRIVATE PkgConfig::VOND_TEST_XVFB_X11)
