# vond_bench_shell: vond's start-up to its first frame against a program that
# only opens the same window, and its resident memory signed in and idle, on
# an Xvfb display of its own against the local stand-in.
add_executable(vond_window_alone ${CMAKE_CURRENT_LIST_DIR}/window_alone.cpp)
target_link_libraries(vond_window_alone PRIVATE vond_ui_render)
add_executable(vond_bench_shell ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_link_libraries(vond_bench_shell PRIVATE
  vond_client vond_test_service vond_test_xvfb vond_bench_support Threads::Threads)
target_compile_definitions(vond_bench_shell PRIVATE
  VOND_PROGRAM="$<TARGET_FILE:vond>"
  VOND_WINDOW_PROGRAM="$<TARGET_FILE:vond_window_alone>")
add_dependencies(vond_bench_shell vond vond_window_alone)
