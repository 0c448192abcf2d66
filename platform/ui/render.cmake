# vond_ui_render: draws the view layer (cairo and pango renderer, PNG
# snapshots), the SDL window and input backend, and the facilities that show
# documents and media: web view, movie player, image picker, open-in.
pkg_check_modules(VOND_RENDER_DEPS REQUIRED IMPORTED_TARGET
  cairo pangocairo sdl2 gumbo poppler-glib mpv)

set(_vond_render_files
  Renderer RenderPainters SdlBackend WebDocument URLCache WebView MoviePlayer ImagePicker DocumentInteraction)
set(_vond_render_sources)
foreach(_n IN LISTS _vond_render_files)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${_n}.h)
    list(APPEND _vond_render_sources ${CMAKE_CURRENT_LIST_DIR}/${_n}.h)
  endif()
  list(APPEND _vond_render_sources ${CMAKE_CURRENT_LIST_DIR}/${_n}.cpp)
endforeach()

add_library(vond_ui_render STATIC ${_vond_render_sources})
target_include_directories(vond_ui_render PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_features(vond_ui_render PUBLIC cxx_std_20)
# iconv is part of glibc: nothing to link for it.
target_link_libraries(vond_ui_render PUBLIC vond_ui PkgConfig::VOND_RENDER_DEPS)
