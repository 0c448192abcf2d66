# vond_client: the service client and what it stands on: settings store,
# HTTP helpers, the login poster, the utility object (both halves), the
# service client (sign-in, file-server operations, block-node transfers),
# the version check, the old-format block download and the task manager.
# It does not link the view layer (README.md).
add_library(vond_client STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Guarded.h
  ${CMAKE_CURRENT_LIST_DIR}/HttpsDataPoster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpsDataPoster.h
  ${CMAKE_CURRENT_LIST_DIR}/RZHttpProgressDelegate.h
  ${CMAKE_CURRENT_LIST_DIR}/RZHttpRequestDelegate.h
  ${CMAKE_CURRENT_LIST_DIR}/ResourceManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResourceManager.h
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsCls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsCls.h
  ${CMAKE_CURRENT_LIST_DIR}/VondGlobalsCls_Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondNotifications.h
  ${CMAKE_CURRENT_LIST_DIR}/VondOldDataDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondOldDataDownload.h
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager.h
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager_FileServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager_Internal.h
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager_Transfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondTaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondTaskManager.h
  ${CMAKE_CURRENT_LIST_DIR}/VondVersionManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondVersionManager.h)
target_include_directories(vond_client PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_client PUBLIC vond_messages vond_platform Threads::Threads)
