# vond_client_kinds: the file-kind and picture half of VondGlobalsCls, the
# version check, the old-format block download, the task manager, the
# photo-library access and the online music player.
add_library(vond_client_kinds STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsCls_Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsCls_Files.h
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsCls_Files.inc
  ${CMAKE_CURRENT_LIST_DIR}/VondOldDataDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondOldDataDownload.h
  ${CMAKE_CURRENT_LIST_DIR}/VondTaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondTaskManager.h
  ${CMAKE_CURRENT_LIST_DIR}/VondVersionManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondVersionManager.h)
target_include_directories(vond_client_kinds PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vond_client_kinds PUBLIC vond_client vond_platform)
if(TARGET vond_ui)
  target_link_libraries(vond_client_kinds PUBLIC vond_ui)
endif()
