#include "account_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace accounttest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-account-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

LocalServer::LocalServer() {
  avatars_ = dir_.path() / "avatars";
  accountserver::Options o;
  o.key_hex = kKey;
  o.db_path = (dir_.path() / "users.db").string();
  o.avatar_dir = avatars_.string();
  o.host = "127.0.0.1";
  o.log = [this](const std::string& line) {
    std::lock_guard<std::mutex> hold(log_lock_);
    log_.push_back(line);
  };
  server_ = std::make_unique<accountserver::AccountServer>(o);
  accountserver::User u;
  u.username = "读者 \"Q\"";
  u.intro = "hello";
  u.city = "Hangzhou";
  u.country = "China";
  u.timezone = "8";
  if (!server_->AddUser(kMail, kPassword, u)) throw std::runtime_error("add user");
  std::string error;
  if (!server_->Start(&error)) throw std::runtime_error(error);
}

LocalServer::~LocalServer() { server_->Stop(); }

std::string LocalServer::base() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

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
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

}  // namespace accounttest
