# vond_test_golden: the golden-picture comparison of the drawing, shell and
# screen suites.
add_library(vond_test_golden STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Golden.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Golden.h)
target_include_directories(vond_test_golden PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_test_golden PUBLIC vond_ui_render GTest::gtest)
