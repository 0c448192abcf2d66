# The platform core's parsers and formatter on arbitrary bytes.
vond_add_fuzzer(vond_fuzz_platform_core ${CMAKE_CURRENT_SOURCE_DIR}/PlatformCoreFuzzer.cpp)
target_link_libraries(vond_fuzz_platform_core PRIVATE vond_platform_core)
