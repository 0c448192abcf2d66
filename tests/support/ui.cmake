# vond_ui_driver: drives the headless view layer from screen tests (finding
# views, touches through hit-testing and recognizers, typing, lifecycle,
# the virtual clock, tree dumps).
add_library(vond_ui_driver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UiDriver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiDriver.h)
target_include_directories(vond_ui_driver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_ui_driver PUBLIC vond_ui)
