# vond_client_data: the transfer database, the file item with its transfer
# pipeline and the transfer lists.
add_library(vond_client_data STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DatabaseManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatabaseManager.h
  ${CMAKE_CURRENT_LIST_DIR}/DatasourceManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatasourceManager.h
  ${CMAKE_CURRENT_LIST_DIR}/LocalFileItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalFileItem.h
  ${CMAKE_CURRENT_LIST_DIR}/LocalFileItem_Network.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LockedList.h)
target_include_directories(vond_client_data PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_client_data PUBLIC vond_client vond_platform Threads::Threads
  vond_client_kinds)
