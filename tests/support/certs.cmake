# Certificates made at test time (a test CA, a good server certificate and bad
# ones) for the HTTPS tests and the local service's tests.
find_package(OpenSSL REQUIRED)
add_library(vond_test_certs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TestCertificates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestCertificates.h)
# Included as "support/TestCertificates.h".
target_include_directories(vond_test_certs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vond_test_certs PUBLIC OpenSSL::Crypto)
