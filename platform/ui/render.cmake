# vond_ui_render: draws the view layer (cairo and pango renderer, PNG
# snapshots), the SDL window and input backend, and the facilities that show
# documents and media: web view, movie player, image picker, open-in.
pkg_check_modules(VOND_RENDER_DEPS REQUIRED IMPORTED_TARGET
  cairo pangocairo sdl2 gumbo poppler-glib mpv)

add_library(vond_ui_render STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DocumentInteraction.cpp ${CMAKE_CURRENT_LIST_DIR}/DocumentInteraction.h
  ${CMAKE_CURRENT_LIST_DIR}/DrawShadow.cpp ${CMAKE_CURRENT_LIST_DIR}/DrawShadow.h
  ${CMAKE_CURRENT_LIST_DIR}/ImagePicker.cpp ${CMAKE_CURRENT_LIST_DIR}/ImagePicker.h
  ${CMAKE_CURRENT_LIST_DIR}/MoviePlayer.cpp ${CMAKE_CURRENT_LIST_DIR}/MoviePlayer.h
  ${CMAKE_CURRENT_LIST_DIR}/RenderPainters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderer.cpp ${CMAKE_CURRENT_LIST_DIR}/Renderer.h
  ${CMAKE_CURRENT_LIST_DIR}/SdlBackend.cpp ${CMAKE_CURRENT_LIST_DIR}/SdlBackend.h
  ${CMAKE_CURRENT_LIST_DIR}/URLCache.cpp ${CMAKE_CURRENT_LIST_DIR}/URLCache.h
  ${CMAKE_CURRENT_LIST_DIR}/WebDocument.cpp ${CMAKE_CURRENT_LIST_DIR}/WebDocument.h
  ${CMAKE_CURRENT_LIST_DIR}/WebView.cpp ${CMAKE_CURRENT_LIST_DIR}/WebView.h)
target_include_directories(vond_ui_render PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_features(vond_ui_render PUBLIC cxx_std_20)
# iconv is part of glibc: nothing to link for it.
target_link_libraries(vond_ui_render PUBLIC vond_ui PkgConfig::VOND_RENDER_DEPS)
