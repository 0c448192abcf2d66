# The renderer (golden images), the web view, the movie player, the image
# picker, open-in, and the SDL backend under Xvfb.
if(TARGET vond_ui_render)
pkg_check_modules(VOND_TESTS_RENDER_DEPS REQUIRED IMPORTED_TARGET cpp-httplib cairo sdl2)
add_executable(vond_tests_ui_render
  ${CMAKE_CURRENT_LIST_DIR}/RenderTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/RendererTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebViewTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaFacilitiesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SdlBackendTest.cpp)
target_compile_definitions(vond_tests_ui_render PRIVATE
  VOND_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
target_link_libraries(vond_tests_ui_render PRIVATE
  vond_ui_render PkgConfig::VOND_TESTS_RENDER_DEPS GTest::gtest_main Threads::Threads)
gtest_discover_tests(vond_tests_ui_render DISCOVERY_TIMEOUT 60)
endif()
