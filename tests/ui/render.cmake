# The renderer (golden images), the web view, the movie player, the image
# picker, open-in, and the SDL backend under Xvfb.
pkg_check_modules(VOND_TESTS_RENDER_DEPS REQUIRED IMPORTED_TARGET cpp-httplib cairo sdl2)
vond_add_test_suite(NAME vond_tests_ui_render DISCOVERY_TIMEOUT 60
SOURCES RenderTestSupport.h RendererTest.cpp ControlLooksTest.cpp WebViewTest.cpp MediaFacilitiesTest.cpp
  DrawContextTest.cpp
  SdlBackendTest.cpp
LIBS vond_ui_render vond_test_golden vond_test_xvfb PkgConfig::VOND_TESTS_RENDER_DEPS Threads::Threads)
target_compile_definitions(vond_tests_ui_render PRIVATE
VOND_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
