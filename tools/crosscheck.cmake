# vond-crosscheck-gen: writes the test-only code of the wire-compatibility
# check (tests/messages/schema.cmake runs it over the five schema files).
find_package(Protobuf REQUIRED)

add_executable(vond-crosscheck-gen ${CMAKE_CURRENT_SOURCE_DIR}/crosscheck_gen.cpp)
target_include_directories(vond-crosscheck-gen PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(vond-crosscheck-gen PRIVATE protobuf::libprotoc protobuf::libprotobuf)
