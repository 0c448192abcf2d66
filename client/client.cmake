# vond_client: settings store, HTTP helpers, the login poster and the service
# client (sign-in, file-server operations, block-node transfers). The local
# data classes build on it in a library of their own (vond_client_data).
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
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager.h
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager_FileServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager_Internal.h
  ${CMAKE_CURRENT_LIST_DIR}/VondSvrManager_Transfers.cpp)
target_include_directories(vond_client PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_client PUBLIC vond_messages vond_platform Threads::Threads)
