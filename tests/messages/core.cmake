# vond_tests_messages: the message runtime and generator on a schema of the
# tests' own, and the common2, loginsvr and fudsvr messages.
find_package(Protobuf REQUIRED)

vond_generate_messages(_vond_testschema_srcs
  PROTO_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
  OUT_DIR "${CMAKE_CURRENT_BINARY_DIR}/gen"
  FILES test.proto)
add_library(vond_messages_testschema STATIC ${_vond_testschema_srcs})
target_link_libraries(vond_messages_testschema PUBLIC vond_messages)
target_include_directories(vond_messages_testschema PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/gen")

vond_add_test_suite(NAME vond_tests_messages
  SOURCES GeneratorTest.cpp RuntimeTest.cpp SharedLoginBlockTest.cpp
  LIBS vond_messages_testschema vond_messages protobuf::libprotobuf)
target_compile_definitions(vond_tests_messages PRIVATE
  VOND_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/messages"
  VOND_TEST_SCHEMA_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  VOND_PROTOC="${Protobuf_PROTOC_EXECUTABLE}"
  VOND_PROTOC_GEN="$<TARGET_FILE:vond-protoc-gen>")
add_dependencies(vond_tests_messages vond-protoc-gen)
