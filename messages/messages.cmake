# vond_messages: the message runtime and the classes generated from the five
# schema files. Generated headers are "<schema>.msg.h" (e.g. "appsvr.msg.h").
set(VOND_SCHEMA_FILES common2.proto loginsvr.proto fudsvr.proto appsvr.proto tasksvr.proto)
set(VOND_MESSAGES_GEN_DIR "${CMAKE_BINARY_DIR}/messages/gen")

vond_generate_messages(_vond_msg_gen_srcs
  PROTO_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
  OUT_DIR "${VOND_MESSAGES_GEN_DIR}"
  FILES ${VOND_SCHEMA_FILES})

add_library(vond_messages STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/CodedInputStream.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ExtensionRegistry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/GeneratedMessage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RecordBlock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/UnknownFieldSet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Utf8.cpp
  ${_vond_msg_gen_srcs})
target_include_directories(vond_messages PUBLIC
  "${PROJECT_SOURCE_DIR}" "${VOND_MESSAGES_GEN_DIR}")
target_compile_features(vond_messages PUBLIC cxx_std_20)
