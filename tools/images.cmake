# vond-imagegen draws the application's pictures (resources/images and
# resources/GlyImagePicker, 1x and 2x). The PNGs are committed; the
# vond_regenerate_images target redraws them into the source tree after the
# drawing code changed.
pkg_check_modules(VOND_IMAGEGEN_CAIRO REQUIRED IMPORTED_TARGET cairo)
add_executable(vond-imagegen imagegen/main.cpp)
target_link_libraries(vond-imagegen PRIVATE PkgConfig::VOND_IMAGEGEN_CAIRO)
add_custom_target(vond_regenerate_images
  COMMAND vond-imagegen "${PROJECT_SOURCE_DIR}/resources"
  DEPENDS vond-imagegen
  COMMENT "Drawing the application's pictures into resources/"
  VERBATIM)
