# vond_client_alert: the version check's update prompt as the platform's
# alert, the one piece of client/ that links the view layer; the shell
# installs it as the version check's presenter.
add_library(vond_client_alert STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VondUpdateAlert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VondUpdateAlert.h)
target_include_directories(vond_client_alert PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_client_alert PUBLIC vond_client vond_ui)
