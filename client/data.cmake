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
target_include_directories(vond_client_data PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The file kinds and pictures (vond_client_kinds) are defined by a fragment
# read after this one: linked when the target exists at generation time.
target_link_libraries(vond_client_data PUBLIC vond_client vond_platform Threads::Threads
  $<TARGET_NAME_IF_EXISTS:vond_client_kinds>)
