# vond-protoc-gen: the protoc plugin that writes the message classes, and
# vond_generate_messages(), which runs it over schema files at build time.
find_package(Protobuf REQUIRED)

add_executable(vond-protoc-gen msggen/main.cpp)
target_include_directories(vond-protoc-gen PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(vond-protoc-gen PRIVATE protobuf::libprotoc protobuf::libprotobuf)

# vond_generate_messages(<out-var> PROTO_DIR <dir> OUT_DIR <dir> FILES a.proto ...)
# Sets <out-var> to the generated sources; headers are <name>.msg.h in OUT_DIR.
function(vond_generate_messages out_var)
  cmake_parse_arguments(G "" "PROTO_DIR;OUT_DIR" "FILES" ${ARGN})
  file(MAKE_DIRECTORY "${G_OUT_DIR}")
  set(srcs)
  set(protos)
  foreach(f IN LISTS G_FILES)
    list(APPEND protos "${G_PROTO_DIR}/${f}")
  endforeach()
  foreach(f IN LISTS G_FILES)
    get_filename_component(base "${f}" NAME_WE)
    set(h "${G_OUT_DIR}/${base}.msg.h")
    set(c "${G_OUT_DIR}/${base}.msg.cpp")
    add_custom_command(
      OUTPUT "${h}" "${c}"
      COMMAND "${Protobuf_PROTOC_EXECUTABLE}"
              "--plugin=protoc-gen-vond=$<TARGET_FILE:vond-protoc-gen>"
              "--vond_out=${G_OUT_DIR}" "-I${G_PROTO_DIR}" "${f}"
      DEPENDS vond-protoc-gen ${protos}
      WORKING_DIRECTORY "${G_PROTO_DIR}"
      COMMENT "Generating message classes of ${f}"
      VERBATIM)
    list(APPEND srcs "${c}")
  endforeach()
  set(${out_var} ${srcs} PARENT_SCOPE)
endfunction()
