/*
 * Runs a real account server on the loopback address inside a throwaway folder, so that tests can
 * reach it over HTTP or HTTPS. The LocalServer constructor prepares the options, writes a
 * certificate when TLS is asked for, adds the known user and then starts the server; the
 * destructor stops it while the folder and the log still exist. Log lines arrive through a
 * callback and are shared with the tests under a mutex. The remaining helpers give tests a folder,
 * an unused port and a small picture.
 */
#include "account_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace accounttest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-account-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer;
  // path_ is taken only afterwards, from the changed text.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

// A self-signed certificate for 127.0.0.1 that no system store trusts.
void WriteSelfSignedCertificate(const std::string& cert_file, const std::string& key_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // The stored version counts from zero, so 2 means X.509 v3, which extensions need.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // The certificate is valid from an hour ago to an hour ahead.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // An issuer equal to the subject makes it self-signed. The name belongs to the certificate and
  // is not freed here.
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // Clients match an IP address against this extension. X509_add_ext stores a copy, so the
  // extension is freed here.
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers all the fields set above.
  X509_sign(x, key, EVP_sha256());
  FILE* f = fopen(cert_file.c_str(), "w");
  PEM_write_X509(f, x);
  fclose(f);
  f = fopen(key_file.c_str(), "w");
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  fclose(f);
  X509_free(x);
  EVP_PKEY_free(key);
}

}  // namespace

LocalServer::LocalServer(bool tls) : tls_(tls) {
  avatars_ = dir_.path() / "avatars";
  accountserver::Options o;
  if (tls) {
    o.cert_file = (dir_.path() / "server.crt").string();
    o.cert_key_file = (dir_.path() / "server.key").string();
    WriteSelfSignedCertificate(o.cert_file, o.cert_key_file);
  }
  o.key_hex = kKey;
  o.db_path = (dir_.path() / "users.db").string();
  o.avatar_dir = avatars_.string();
  o.host = "127.0.0.1";
  // The callback uses this object's log and lock; both are declared before server_ and so are
  // destroyed after it.
  o.log = [this](const std::string& line) {
    std::lock_guard<std::mutex> hold(log_lock_);
    log_.push_back(line);
  };
  server_ = std::make_unique<accountserver::AccountServer>(o);
  accountserver::User u;
  // The name carries non-ASCII text and quotes, which replies have to escape and encode properly.
  u.username = "读者 \"Q\"";
  u.intro = "hello";
  u.city = "Hangzhou";
  u.country = "China";
  u.timezone = "8";
  // The user is added before the start, so the first request already finds it. A throw here skips
  // ~LocalServer, but the finished members, the folder among them, are still cleaned up.
  if (!server_->AddUser(kMail, kPassword, u)) throw std::runtime_error("add user");
  std::string error;
  if (!server_->Start(&error)) throw std::runtime_error(error);
}

LocalServer::~LocalServer() { server_->Stop(); }

std::string LocalServer::base() const { return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(server_->port()); }

// Returns a copy made under the lock, so a test can walk it while the server goes on logging.
std::vector<std::string> LocalServer::LogLines() {
  std::lock_guard<std::mutex> hold(log_lock_);
  return log_;
}

int ClosedPort() {
  // Bind a port, then close it: nothing listens there afterwards.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname then tells
  // which one it was.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

std::string TinyPng() {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
      0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
      0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
      0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length is passed because the picture contains zero bytes, at which a plain C string would
  // end.
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

}  // namespace accounttest
