#pragma once
// Certificates made for one test run, so that HTTPS tests need no fixed files.
//
// TestCertificates::shared() makes, once per process, in a temporary folder
// that is removed when the process that made it exits:
//   - a test certificate authority (caFile(): pass it as VOND_CA_FILE, or to
//     any TLS client as its only trust anchor);
//   - server certificates, each a PEM certificate file and a PEM key file
//     (pair(Kind)), usable directly with httplib::SSLServer(cert, key):
//       Good          signed by the test CA, for 127.0.0.1, ::1 and localhost,
//                     valid from a day ago for a year;
//       Expired       signed by the test CA, right names, expired yesterday;
//       WrongHost     signed by the test CA, valid, only for "wrong.invalid";
//       SelfSigned    right names and dates, signed by its own key;
//       UntrustedRoot right names and dates, signed by a second CA that is not
//                     in caFile() (its root is untrustedCaFile()).
//
// Keys are EC P-256 (fast to make). Everything is made with the OpenSSL
// library; the files are readable by the user only.
//
// Include as "support/TestCertificates.h" (target vond_test_certs).
//
//   const auto& certs = vond::test::TestCertificates::shared();
//   httplib::SSLServer server(certs.pair(Kind::Good).cert.c_str(),
//                             certs.pair(Kind::Good).key.c_str());
//   setenv("VOND_CA_FILE", certs.caFile().c_str(), 1);

#include <filesystem>
#include <memory>

namespace vond::test {

class TestCertificates {
 public:
  enum class Kind { Good, Expired, WrongHost, SelfSigned, UntrustedRoot };

  struct Pair {
    std::filesystem::path cert;  // PEM certificate (leaf only)
    std::filesystem::path key;   // PEM private key, unencrypted
  };

  // Made on first use; aborts the test program (with a message) when the
  // certificates cannot be made, since no HTTPS test could run without them.
  static const TestCertificates& shared();

  // Makes a new set in a new temporary folder; removed by the destructor.
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& caFile() const { return caFile_; }
  const std::filesystem::path& untrustedCaFile() const { return untrustedCaFile_; }
  Pair pair(Kind kind) const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path caFile_;
  std::filesystem::path untrustedCaFile_;
  int creator_;  // process that made the files and removes them
};

}  // namespace vond::test
