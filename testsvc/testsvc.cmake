# vond-testsvc: a local stand-in of the service (login server over HTTPS, file
# server, numbered block nodes, version file, registration, feedback and a
# control port for tests). It is an independent peer of the client: it speaks
# the wire messages through libprotobuf's own generated classes, built here
# from the schema files, never through the client's message classes.
find_package(Protobuf REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(VOND_TESTSVC_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(VOND_TESTSVC_SQLITE REQUIRED IMPORTED_TARGET sqlite3)

set(_vond_testsvc_pb_dir "${CMAKE_BINARY_DIR}/testsvc/pb")
set(_vond_testsvc_pb_srcs)
foreach(_schema common2 loginsvr fudsvr appsvr)
  list(APPEND _vond_testsvc_pb_srcs
    "${_vond_testsvc_pb_dir}/${_schema}.pb.cc" "${_vond_testsvc_pb_dir}/${_schema}.pb.h")
endforeach()
add_custom_command(
  OUTPUT ${_vond_testsvc_pb_srcs}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_vond_testsvc_pb_dir}"
  COMMAND protobuf::protoc --cpp_out=${_vond_testsvc_pb_dir}
          -I${PROJECT_SOURCE_DIR}/messages
          common2.proto loginsvr.proto fudsvr.proto appsvr.proto
  DEPENDS ${PROJECT_SOURCE_DIR}/messages/common2.proto
          ${PROJECT_SOURCE_DIR}/messages/loginsvr.proto
          ${PROJECT_SOURCE_DIR}/messages/fudsvr.proto
          ${PROJECT_SOURCE_DIR}/messages/appsvr.proto
  COMMENT "protoc: wire messages for the local service"
  VERBATIM)

add_library(vond_testsvc_pb STATIC ${_vond_testsvc_pb_srcs})
target_include_directories(vond_testsvc_pb PUBLIC "${_vond_testsvc_pb_dir}")
target_link_libraries(vond_testsvc_pb PUBLIC protobuf::libprotobuf)
# Generated code: not ours to keep warning-free.
target_compile_options(vond_testsvc_pb PRIVATE -w)

add_library(vond_testsvc STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Faults.h
  ${CMAKE_CURRENT_LIST_DIR}/FileOps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Imaging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Imaging.h
  ${CMAKE_CURRENT_LIST_DIR}/Options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Options.h
  ${CMAKE_CURRENT_LIST_DIR}/Service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Service.h
  ${CMAKE_CURRENT_LIST_DIR}/ServiceInternal.h
  ${CMAKE_CURRENT_LIST_DIR}/Store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Store.h
  ${CMAKE_CURRENT_LIST_DIR}/Wire.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Wire.h)
target_include_directories(vond_testsvc PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_testsvc
  PUBLIC vond_testsvc_pb
  PRIVATE PkgConfig::VOND_TESTSVC_HTTPLIB PkgConfig::VOND_TESTSVC_SQLITE
          OpenSSL::SSL OpenSSL::Crypto JPEG::JPEG Threads::Threads)

add_executable(vond-testsvc ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(vond-testsvc PRIVATE vond_testsvc)
