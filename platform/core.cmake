# Platform core: run loop and timers, threads, notifications, the application
# home and build settings, user defaults, credential store, files, digests and
# encodings, localized strings, logging, device facts and URL opening.
pkg_check_modules(VOND_CORE_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(VOND_CORE_UUID REQUIRED IMPORTED_TARGET uuid)
find_package(OpenSSL REQUIRED)

# Settings of the build; each one is overridden at run time by the
# environment variable of the same name without "DEFAULT_".
set(VOND_DEFAULT_LOGIN_URL "https://localhost:8443" CACHE STRING "Login server base URL (https)")
set(VOND_DEFAULT_FILE_URL "http://localhost:8080/3" CACHE STRING "File server base URL (path ends in /3)")
set(VOND_DEFAULT_NODE_URL "http://localhost:8080/node/%d" CACHE STRING "Block-node URL pattern with %d")
set(VOND_DEFAULT_VERSION_URL "http://localhost:8080/version" CACHE STRING "Base of the version file")
set(VOND_DEFAULT_REGISTER_URL "http://localhost:8080/register" CACHE STRING "Registration endpoint")
set(VOND_DEFAULT_FEEDBACK_URL "http://localhost:8080/feedback" CACHE STRING "Feedback endpoint")
set(VOND_DEFAULT_SHARE_URL "http://localhost:8080/share" CACHE STRING "Base of the share pages")
set(VOND_DEFAULT_STORE_URL "itms-apps://localhost" CACHE STRING "Store page of the application")
set(VOND_DEFAULT_REACHABILITY_HOST "localhost" CACHE STRING "Host name the reachability probe resolves")
set(VOND_DEFAULT_CA_FILE "" CACHE STRING "CA bundle for TLS (empty: the system store)")

set(_vond_core_files
  AppEnvironment CredentialStore Digest FileManager Log NotificationCenter
  PropertyList RunLoop SafePath UserDefaults WorkerThread
  UrlEncoding Uuid DateFormatter Localized Device UrlOpener)
set(_vond_core_headers Timer.h PosixIo.h)
set(_vond_core_sources)
foreach(_n IN LISTS _vond_core_files)
  list(APPEND _vond_core_sources ${CMAKE_CURRENT_LIST_DIR}/${_n}.cpp ${CMAKE_CURRENT_LIST_DIR}/${_n}.h)
endforeach()
foreach(_h IN LISTS _vond_core_headers)
  list(APPEND _vond_core_sources ${CMAKE_CURRENT_LIST_DIR}/${_h})
endforeach()

add_library(vond_platform_core STATIC ${_vond_core_sources})
# Included as "RunLoop.h" (or "platform/RunLoop.h").
target_include_directories(vond_platform_core PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_compile_features(vond_platform_core PUBLIC cxx_std_20)
target_link_libraries(vond_platform_core
  PUBLIC Threads::Threads
  PRIVATE PkgConfig::VOND_CORE_PLIST PkgConfig::VOND_CORE_UUID OpenSSL::Crypto)
target_compile_definitions(vond_platform_core PRIVATE
  VOND_DEFAULT_LOGIN_URL="${VOND_DEFAULT_LOGIN_URL}"
  VOND_DEFAULT_FILE_URL="${VOND_DEFAULT_FILE_URL}"
  VOND_DEFAULT_NODE_URL="${VOND_DEFAULT_NODE_URL}"
  VOND_DEFAULT_VERSION_URL="${VOND_DEFAULT_VERSION_URL}"
  VOND_DEFAULT_REGISTER_URL="${VOND_DEFAULT_REGISTER_URL}"
  VOND_DEFAULT_FEEDBACK_URL="${VOND_DEFAULT_FEEDBACK_URL}"
  VOND_DEFAULT_SHARE_URL="${VOND_DEFAULT_SHARE_URL}"
  VOND_DEFAULT_STORE_URL="${VOND_DEFAULT_STORE_URL}"
  VOND_DEFAULT_REACHABILITY_HOST="${VOND_DEFAULT_REACHABILITY_HOST}"
  VOND_DEFAULT_CA_FILE="${VOND_DEFAULT_CA_FILE}"
  VOND_BUNDLE_VERSION="${PROJECT_VERSION}"
  VOND_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
