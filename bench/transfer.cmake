# vond_bench_transfer: a large upload and download through the service client
# against the local stand-in, and the curl command line at the same block node
# in the same run (VOND_BENCH_BYTES sets the size; default 512 MiB).
pkg_check_modules(VOND_BENCH_TRANSFER_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(vond_bench_transfer ${CMAKE_CURRENT_LIST_DIR}/transfer_bench.cpp)
target_link_libraries(vond_bench_transfer PRIVATE
  vond_client vond_test_service vond_bench_support PkgConfig::VOND_BENCH_TRANSFER_HTTPLIB Threads::Threads)
