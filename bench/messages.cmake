# vond_bench_messages: a listing of 10,000 file records encoded and decoded by
# our message classes and by libprotobuf's generated classes for the same
# schema (generated here, into the bench build tree only), on the heap and
# with an Arena.
find_package(Protobuf REQUIRED)

set(_vond_bm_pb_dir "${CMAKE_CURRENT_BINARY_DIR}/messages-pb")
set(_vond_bm_pb_srcs "${_vond_bm_pb_dir}/common2.pb.cc" "${_vond_bm_pb_dir}/appsvr.pb.cc")
file(MAKE_DIRECTORY "${_vond_bm_pb_dir}")
add_custom_command(
  OUTPUT ${_vond_bm_pb_srcs} "${_vond_bm_pb_dir}/common2.pb.h" "${_vond_bm_pb_dir}/appsvr.pb.h"
  COMMAND "${Protobuf_PROTOC_EXECUTABLE}" "--cpp_out=${_vond_bm_pb_dir}" "-I${PROJECT_SOURCE_DIR}/messages"
          common2.proto appsvr.proto
  DEPENDS "${PROJECT_SOURCE_DIR}/messages/common2.proto" "${PROJECT_SOURCE_DIR}/messages/appsvr.proto"
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/messages"
  COMMENT "Generating libprotobuf's classes of common2.proto and appsvr.proto for the benchmark"
  VERBATIM)

add_executable(vond_bench_messages ${CMAKE_CURRENT_SOURCE_DIR}/messages_bench.cpp ${_vond_bm_pb_srcs})
target_include_directories(vond_bench_messages PRIVATE "${_vond_bm_pb_dir}")
target_link_libraries(vond_bench_messages PRIVATE vond_messages vond_bench_support protobuf::libprotobuf)
