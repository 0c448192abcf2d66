# vond_fuzz_messages: decoding of every reply type from arbitrary bytes.
vond_add_fuzzer(vond_fuzz_messages ${CMAKE_CURRENT_SOURCE_DIR}/MessagesFuzzer.cpp)
target_link_libraries(vond_fuzz_messages PRIVATE vond_messages)
