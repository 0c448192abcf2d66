# Platform data and media: SQLite wrapper, XML reader on expat, image codecs
# (libjpeg-turbo, libpng, giflib, an own BMP reader), EXIF (libexif), cairo
# bitmap contexts, the folder-backed photo library and the analytics sink.
pkg_check_modules(VOND_MEDIA_DEPS REQUIRED IMPORTED_TARGET
  sqlite3 expat libjpeg libpng libexif cairo)
find_library(VOND_MEDIA_GIF_LIB gif REQUIRED)
find_path(VOND_MEDIA_GIF_INCLUDE gif_lib.h REQUIRED)

set(_vond_media_files
  Analytics BitmapContext Database Exif Image ImageCodecs PhotoLibrary XmlReader)
set(_vond_media_sources)
foreach(_n IN LISTS _vond_media_files)
  list(APPEND _vond_media_sources ${CMAKE_CURRENT_LIST_DIR}/${_n}.cpp ${CMAKE_CURRENT_LIST_DIR}/${_n}.h)
endforeach()

add_library(vond_platform_media STATIC ${_vond_media_sources})
target_include_directories(vond_platform_media PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}
  PRIVATE ${VOND_MEDIA_GIF_INCLUDE})
target_compile_features(vond_platform_media PUBLIC cxx_std_20)
target_link_libraries(vond_platform_media
  PUBLIC vond_platform_core PkgConfig::VOND_MEDIA_DEPS
  PRIVATE ${VOND_MEDIA_GIF_LIB})
