# HTTP(S) client on libcurl (synchronous and on one curl-multi I/O thread)
# and the reachability flags.
pkg_check_modules(VOND_NET_CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(ZLIB REQUIRED)

add_library(vond_platform_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/HttpClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpClient.h
  ${CMAKE_CURRENT_LIST_DIR}/HttpExchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpExchange.h
  ${CMAKE_CURRENT_LIST_DIR}/HttpRequest.h
  ${CMAKE_CURRENT_LIST_DIR}/HttpResponse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpResponse.h
  ${CMAKE_CURRENT_LIST_DIR}/HttpTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpTransfer.h
  ${CMAKE_CURRENT_LIST_DIR}/Reachability.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Reachability.h)
target_link_libraries(vond_platform_net
  PUBLIC vond_platform_core
  PRIVATE PkgConfig::VOND_NET_CURL ZLIB::ZLIB Threads::Threads)
target_include_directories(vond_platform_net PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_compile_definitions(vond_platform_net PRIVATE VOND_NET_VERSION="${PROJECT_VERSION}")
