# Loopback upload and download of a large file: our HTTP client against the
# curl command line (VOND_BENCH_BYTES sets the size; default 1 GiB).
pkg_check_modules(VOND_BENCH_HTTP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(vond_bench_http ${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp)
target_link_libraries(vond_bench_http PRIVATE
  vond_platform_net PkgConfig::VOND_BENCH_HTTP_HTTPLIB Threads::Threads)
