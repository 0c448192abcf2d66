/*
 * Makes a set of throwaway certificates with OpenSSL and writes them as PEM files into one
 * temporary folder. The constructor makes two certificate authorities, then walks a table of
 * server profiles, giving each its own key and the signer its kind calls for. pair() works out the
 * file names, both for the writing here and for the tests that read them later. fail() reports
 * errors as exceptions, on which the constructor removes the folder again.
 */
#include "tests/support/TestCertificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vond::test {
namespace {

constexpr long kDay = 24 * 60 * 60;
constexpr const char* kRightNames = "DNS:localhost,IP:127.0.0.1,IP:0:0:0:0:0:0:0:1";

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* x) const { X509_free(x); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("test certificates: " + what);
}

Key makeKey() {
  Key k(EVP_EC_gen("P-256"));
  if (!k) fail("key generation");
  return k;
}

// The context tells OpenSSL which certificates the value speaks of: "hash" is computed from the
// public key of `cert`, and "keyid:always" takes the key identifier of `issuer`. The public key
// must therefore be set before this is called. X509_add_ext stores a copy, so ext is freed here.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) fail(std::string("extension ") + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

struct CertProfile {
  const char* commonName;
  const char* altNames;  // nullptr for a CA
  long notBefore;        // seconds from now
  long notAfter;
  bool isCa;
};

// Makes a certificate for `key`, signed by issuerKey (and named after
// `issuer`), or self-signed when issuer is null.
Cert makeCert(const CertProfile& profile, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  if (!cert) fail("X509_new");
  X509* x = cert.get();
  // The field counts from zero: 2 means X.509 version 3, the version that has extensions.
  X509_set_version(x, 2);

  BIGNUM* serial = BN_new();
  // A random serial makes it very unlikely that two certificates of one issuer share a number.
  BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(x));
  BN_free(serial);

  // Both offsets are added to the present time, so negative values lie in the past: the Expired
  // profile runs from 30 days ago to one day ago.
  X509_gmtime_adj(X509_getm_notBefore(x), profile.notBefore);
  X509_gmtime_adj(X509_getm_notAfter(x), profile.notAfter);
  X509_set_pubkey(x, key);

  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("vond tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(profile.commonName), -1, -1, 0);
  // Without an issuer the certificate is its own signer. Its subject name must be complete by now,
  // since it is copied as the issuer name.
  X509* signer = issuer ? issuer : x;
  X509_set_issuer_name(x, X509_get_subject_name(signer));

  // Must come before the authority key identifier: in a self-signed certificate that one is read
  // from this same certificate.
  addExt(x, signer, NID_subject_key_identifier, "hash");
  addExt(x, signer, NID_authority_key_identifier, "keyid:always");
  if (profile.isCa) {
    addExt(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExt(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExt(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExt(x, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExt(x, signer, NID_ext_key_usage, "serverAuth");
    addExt(x, signer, NID_subject_alt_name, profile.altNames);
  }
  // Signing comes last because the signature covers the fields and extensions set above.
  if (!X509_sign(x, issuer ? issuerKey : key, EVP_sha256())) fail("signing");
  return cert;
}

// The "x" makes fopen fail if the file already exists, and the mode is narrowed before the caller
// writes any bytes. The caller must close the file.
FILE* openPrivate(const std::filesystem::path& p) {
  FILE* f = std::fopen(p.c_str(), "wx");
  if (!f) fail("cannot create " + p.string());
  ::chmod(p.c_str(), 0600);
  return f;
}

void writeCert(const std::filesystem::path& p, X509* cert) {
  FILE* f = openPrivate(p);
  bool ok = PEM_write_X509(f, cert) == 1;
  // fclose stands first in the condition so that the file is closed even after a failed write; its
  // own result counts too, since buffered data may only reach the disk then.
  if (std::fclose(f) != 0 || !ok) fail("cannot write " + p.string());
}

void writeKey(const std::filesystem::path& p, EVP_PKEY* key) {
  FILE* f = openPrivate(p);
  bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (std::fclose(f) != 0 || !ok) fail("cannot write " + p.string());
}

const char* stem(TestCertificates::Kind kind) {
  switch (kind) {
    case TestCertificates::Kind::Good: return "good";
    case TestCertificates::Kind::Expired: return "expired";
    case TestCertificates::Kind::WrongHost: return "wronghost";
    case TestCertificates::Kind::SelfSigned: return "selfsigned";
    case TestCertificates::Kind::UntrustedRoot: return "untrusted";
  }
  return "unknown";
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
  // The language runs this initialiser once, even when several threads arrive together.
  static TestCertificates* made = [] {
    try {
      return new TestCertificates();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::abort();
    }
  }();
  // Removed at exit; a function-local static object would do the same but
  // could not report a failure to make the set.
  static struct Cleanup {
    ~Cleanup() { delete made; }
  } cleanup;
  return *made;
}

TestCertificates::TestCertificates() : creator_(::getpid()) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vond-certs-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) fail("cannot make a temporary folder");
  folder_ = tmpl;
  try {
    Key caKey = makeKey();
    Cert ca = makeCert({"vond test CA", nullptr, -kDay, 365 * kDay, true}, caKey.get(), nullptr,
                       nullptr);
    Key otherKey = makeKey();
    Cert other = makeCert({"vond other CA", nullptr, -kDay, 365 * kDay, true}, otherKey.get(),
                          nullptr, nullptr);
    caFile_ = folder_ / "ca.pem";
    untrustedCaFile_ = folder_ / "untrusted-ca.pem";
    writeCert(caFile_, ca.get());
    writeCert(untrustedCaFile_, other.get());

    struct Leaf {
      Kind kind;
      CertProfile profile;
      X509* issuer;
      EVP_PKEY* issuerKey;
    };
    // Each of the other rows departs from Good in one respect, its dates, its names or its signer,
    // so a refused connection points to that one cause. A null issuer makes makeCert() sign the
    // certificate with its own key.
    const Leaf leaves[] = {
        {Kind::Good, {"localhost", kRightNames, -kDay, 365 * kDay, false}, ca.get(), caKey.get()},
        {Kind::Expired, {"localhost", kRightNames, -30 * kDay, -kDay, false}, ca.get(), caKey.get()},
        {Kind::WrongHost, {"wrong.invalid", "DNS:wrong.invalid", -kDay, 365 * kDay, false},
         ca.get(), caKey.get()},
        {Kind::SelfSigned, {"localhost", kRightNames, -kDay, 365 * kDay, false}, nullptr, nullptr},
        {Kind::UntrustedRoot, {"localhost", kRightNames, -kDay, 365 * kDay, false}, other.get(),
         otherKey.get()},
    };
    for (const Leaf& leaf : leaves) {
      Key key = makeKey();
      Cert cert = makeCert(leaf.profile, key.get(), leaf.issuer, leaf.issuerKey);
      Pair p = pair(leaf.kind);
      writeCert(p.cert, cert.get());
      writeKey(p.key, key.get());
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the folder has to be
    // removed here.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    throw;
  }
}

TestCertificates::~TestCertificates() {
  // A forked child that exits must not take the parent's files with it.
  if (::getpid() != creator_) return;
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

// Only builds paths: Kind::Expired gives expired-cert.pem and expired-key.pem in folder_.
TestCertificates::Pair TestCertificates::pair(Kind kind) const {
  std::string s = stem(kind);
  return {folder_ / (s + "-cert.pem"), folder_ / (s + "-key.pem")};
}

}  // namespace vond::test
