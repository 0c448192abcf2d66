# The photo screens: the full-screen viewer with its zoom pages and the photo
# grid with its slot buttons. Shows its toasts through the shell.
target_sources(vond_screens PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CellButton.cpp ${CMAKE_CURRENT_LIST_DIR}/CellButton.h
  ${CMAKE_CURRENT_LIST_DIR}/ImageScrollViewController.cpp ${CMAKE_CURRENT_LIST_DIR}/ImageScrollViewController.h
  ${CMAKE_CURRENT_LIST_DIR}/ImageZoomView.cpp ${CMAKE_CURRENT_LIST_DIR}/ImageZoomView.h
  ${CMAKE_CURRENT_LIST_DIR}/PageInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/VondImagePreviewController.cpp ${CMAKE_CURRENT_LIST_DIR}/VondImagePreviewController.h
  ${CMAKE_CURRENT_LIST_DIR}/WorkerHold.h)
target_link_libraries(vond_screens PUBLIC vond_shell)
