# vond_bench_data: 10,000 history rows loaded into file items against a plain
# sqlite3 select into a struct, and a 10,000-entry listing turned into file
# items against decoding it alone.
pkg_check_modules(VOND_BENCH_DATA_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
add_executable(vond_bench_data ${CMAKE_CURRENT_LIST_DIR}/data_bench.cpp)
target_link_libraries(vond_bench_data PRIVATE vond_client_data vond_bench_support PkgConfig::VOND_BENCH_DATA_SQLITE Threads::Threads)
