# vond_client_kinds: the file-kind and picture half of VondGlobalsCls, the
# version check, the old-format block download, the task manager, the
# photo-library access and the online music player.
set(_vond_kinds_files
  MusicOnlinePlayer VondAssetManager VondGlobalsCls_Files VondOldDataDownload VondTaskManager
  VondVersionManager)
set(_vond_kinds_sources
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsCls_Files.inc
  ${CMAKE_CURRENT_LIST_DIR}/VondNotifications.h)
foreach(_n IN LISTS _vond_kinds_files)
  list(APPEND _vond_kinds_sources ${CMAKE_CURRENT_LIST_DIR}/${_n}.cpp ${CMAKE_CURRENT_LIST_DIR}/${_n}.h)
endforeach()
add_library(vond_client_kinds STATIC ${_vond_kinds_sources})
target_include_directories(vond_client_kinds PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_client_kinds PUBLIC vond_client vond_platform vond_ui)
