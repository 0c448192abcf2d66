# vond_client_data: the local data: the transfer database, the file item
# with its transfer pipeline, the transfer lists, the photo-library access
# and the holder of the music being played. It does not link the view layer.
add_library(vond_client_data STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DatabaseManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatabaseManager.h
  ${CMAKE_CURRENT_LIST_DIR}/DatasourceManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatasourceManager.h
  ${CMAKE_CURRENT_LIST_DIR}/LocalFileItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalFileItem.h
  ${CMAKE_CURRENT_LIST_DIR}/LocalFileItem_Network.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LockedList.h
  ${CMAKE_CURRENT_LIST_DIR}/MusicOnlinePlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MusicOnlinePlayer.h
  ${CMAKE_CURRENT_LIST_DIR}/VondAssetManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondAssetManager.h)
target_include_directories(vond_client_data PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_client_data PUBLIC vond_client vond_platform Threads::Threads)
