# vond_tests_messages_schema: the appsvr and tasksvr messages, and the
# wire-compatibility check of all message types against libprotobuf.
find_package(Protobuf REQUIRED)

set(_vond_cc_schemas common2.proto loginsvr.proto fudsvr.proto appsvr.proto tasksvr.proto)
set(_vond_cc_dir "${CMAKE_CURRENT_BINARY_DIR}/crosscheck-gen")
set(_vond_cc_out "${_vond_cc_dir}/crosscheck.gen.cpp")
set(_vond_cc_deps)
foreach(_f IN LISTS _vond_cc_schemas)
  list(APPEND _vond_cc_deps "${PROJECT_SOURCE_DIR}/messages/${_f}")
endforeach()
file(MAKE_DIRECTORY "${_vond_cc_dir}")
add_custom_command(
  OUTPUT "${_vond_cc_out}"
  COMMAND "${Protobuf_PROTOC_EXECUTABLE}"
          "--plugin=protoc-gen-vondcc=$<TARGET_FILE:vond-crosscheck-gen>"
          "--vondcc_out=${_vond_cc_dir}" "-I${PROJECT_SOURCE_DIR}/messages" ${_vond_cc_schemas}
  DEPENDS vond-crosscheck-gen ${_vond_cc_deps}
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/messages"
  COMMENT "Generating the cross-check code of the schema files"
  VERBATIM)

vond_add_test_suite(NAME vond_tests_messages_schema
  SOURCES AppsvrTest.cpp TasksvrTest.cpp CrosscheckTest.cpp "${_vond_cc_out}"
  LIBS vond_messages protobuf::libprotobuf)
target_include_directories(vond_tests_messages_schema PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(vond_tests_messages_schema PRIVATE VOND_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/messages")
