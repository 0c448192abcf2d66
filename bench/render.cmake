# vond_bench_render: still and scrolling frames at scale 2 of a table with
# 10,000 rows against the same table with 10 rows (the reference, in the same
# run), and the worst scrolling frame.
add_executable(vond_bench_render ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(vond_bench_render PRIVATE vond_ui_render vond_bench_support)
