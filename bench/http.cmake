# vond_bench_http: a large download and upload over loopback, the platform's
# HTTP client against the curl command line and a raw socket pump, with a
# plain server of the benchmark's own (VOND_BENCH_BYTES sets the size;
# default 1 GiB).
add_executable(vond_bench_http ${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp)
target_link_libraries(vond_bench_http PRIVATE vond_platform_net vond_bench_support Threads::Threads)
