#include "http_client.h"

#include "base/file_name_conversions.h"
#include "curl_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <system_error>

namespace account {

namespace {

// A file of authorities or the system's bundle; anything larger is no such file.
constexpr std::uintmax_t kMaxAuthorityFileBytes = 8 * 1024 * 1024;

std::string ReadWholeFile(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxAuthorityFileBytes) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The authorities a transfer trusts: the system's bundle and the extra file together, so that
// naming an extra authority never drops the system's. The blob replaces only the bundle file;
// libcurl's system folder of authorities stays in use as well.
void TrustExtraAuthorities(const CurlApi& api, CURL* curl, const std::string& extra_ca_file) {
  if (extra_ca_file.empty()) return;
  std::string pem = ReadWholeFile(extra_ca_file);
  if (pem.empty()) return;  // unreadable: only the system's authorities, as without the setting
  char* bundle = nullptr;
  if (api.easy_getinfo(curl, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle != nullptr)
    pem += "\n" + ReadWholeFile(bundle);
  curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
  api.easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
}

// Only http and https ever leave the program, and certificates and host names are always checked.
// A server that does not answer, or stalls, is given up rather than waited on for ever.
// A reply is bounded in size: one that announces more is refused before its body, one that sends
// more (without a length, chunked or until the connection closes) is cut off there.
void SetCommonOptions(const CurlApi& api, CURL* curl, const std::string& url, ReplyBuffer* reply, long stall_seconds,
                      size_t max_reply_bytes, const std::string& extra_ca_file) {
  reply->limit = max_reply_bytes;
  api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_reply_bytes));
  api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, HttpClient::kConnectTimeoutSeconds);
  api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  TrustExtraAuthorities(api, curl, extra_ca_file);
  api.easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, reply);
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendReplyData);
}

// A transfer that did not complete (cut off at the size bound, timed out, broken off) leaves no
// answer, not the part of one that came: callers then see a failure like a network error.
void Perform(const CurlApi& api, CURL* curl, ReplyBuffer* reply, CURLcode* result) {
  *result = api.easy_perform(curl);
  long status = 0;
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  reply->status = status;
  if (*result != CURLE_OK) {
    free(reply->data);
    reply->data = nullptr;
    reply->size = 0;
    reply->overflow = true;
  }
}

}  // namespace

ReplyBuffer::~ReplyBuffer() { free(data); }

void ReplyBuffer::Reset() {
  free(data);
  data = nullptr;
  size = 0;
  overflow = false;
  status = 0;
  limit = static_cast<size_t>(-1);
}

size_t AppendReplyData(char* data, size_t size, size_t count, void* buffer) {
  auto* reply = static_cast<ReplyBuffer*>(buffer);
  size_t n = size * count;
  if (reply->overflow) return 0;
  if (n > reply->limit || reply->size > reply->limit - n) {
    // Past the bound: what came is dropped at once and the transfer ends.
    free(reply->data);
    reply->data = nullptr;
    reply->size = 0;
    reply->overflow = true;
    return 0;
  }
  char* grown = static_cast<char*>(realloc(reply->data, reply->size + n + 1));
  if (grown == nullptr) {
    // Out of memory: end the transfer; it then counts as one without an answer.
    reply->overflow = true;
    return 0;
  }
  reply->data = grown;
  if (n > 0) memcpy(reply->data + reply->size, data, n);
  reply->size += n;
  reply->data[reply->size] = '\0';
  return n;
}

HttpClient* GetHttpClient() {
  static std::once_flag once;
  static HttpClient* client = nullptr;
  std::call_once(once, [] { client = new HttpClient(Curl()); });
  return client;
}

int HttpClient::PostForm(ReplyBuffer* reply, const std::string& url, const std::string& body,
                         const std::string& extra_ca_file) {
  if (curl_ == nullptr) return -1;
  CURL* curl = curl_->easy_init();
  if (curl == nullptr) return -1;
  curl_slist* headers = curl_->slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
  curl_->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  SetCommonOptions(*curl_, curl, url, reply, stall_seconds_, max_reply_bytes_, extra_ca_file);
  curl_->easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_->easy_setopt(curl, CURLOPT_TIMEOUT, kPostTimeoutSeconds);
  CURLcode rc;
  Perform(*curl_, curl, reply, &rc);
  curl_->easy_cleanup(curl);
  curl_->slist_free_all(headers);
  return 0;
}

std::optional<std::string> HttpClient::Escape(const std::string& text) {
  if (curl_ == nullptr) return std::nullopt;
  char* escaped = curl_->easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  if (escaped == nullptr) return std::nullopt;
  std::string out(escaped);
  curl_->free_string(escaped);
  return out;
}

bool LooksLikeImage(const char* data, size_t size) {
  static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
  if (data == nullptr) return false;
  if (size >= sizeof(kPng) && memcmp(data, kPng, sizeof(kPng)) == 0) return true;
  return size >= sizeof(kJpeg) && memcmp(data, kJpeg, sizeof(kJpeg)) == 0;
}

bool HttpClient::DownloadToFile(const std::string& url, const std::u16string& path,
                                const std::string& extra_ca_file) {
  ReplyBuffer reply;
  if (curl_ == nullptr) return false;
  CURL* curl = curl_->easy_init();
  if (curl == nullptr) return false;
  SetCommonOptions(*curl_, curl, url, &reply, stall_seconds_, max_reply_bytes_, extra_ca_file);
  curl_->easy_setopt(curl, CURLOPT_TIMEOUT, transfer_seconds_);
  CURLcode rc;
  Perform(*curl_, curl, &reply, &rc);
  curl_->easy_cleanup(curl);
  if (rc != CURLE_OK || !reply.HasAnswer() || reply.status != 200) return false;
  if (strstr(reply.data, "404") != nullptr && strstr(reply.data, "<html") != nullptr) return false;
  if (!LooksLikeImage(reply.data, reply.size)) return false;

  // Write beside the target and move it over, so a failed write leaves the old picture intact. The
  // target is named by its own bytes (a folder named in GBK stays itself).
  std::string target_bytes;
  if (!base::WideToFileName(path, &target_bytes)) return false;
  std::filesystem::path target(target_bytes);
  std::filesystem::path temp = target;
  std::random_device rd;
  temp += ".part" + std::to_string(rd());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reply.data, static_cast<std::streamsize>(reply.size));
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

bool HttpClient::UploadFile(ReplyBuffer* reply, const std::string& url, const std::string& file,
                            const std::string& authon, const std::string& extra_ca_file) {
  if (curl_ == nullptr) return false;
  CURL* curl = curl_->easy_init();
  if (curl == nullptr) return false;
  curl_mime* mime = curl_->mime_init(curl);
  curl_mimepart* part = curl_->mime_addpart(mime);
  curl_->mime_name(part, "userfile");
  CURLcode frc = curl_->mime_filedata(part, file.c_str());
  curl_->mime_type(part, "application/octet-stream");
  part = curl_->mime_addpart(mime);
  curl_->mime_name(part, "submit");
  curl_->mime_data(part, "upload", CURL_ZERO_TERMINATED);
  part = curl_->mime_addpart(mime);
  curl_->mime_name(part, "authon");
  curl_->mime_data(part, authon.c_str(), authon.size());

  SetCommonOptions(*curl_, curl, url, reply, stall_seconds_, max_reply_bytes_, extra_ca_file);
  curl_->easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_->easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  curl_->easy_setopt(curl, CURLOPT_REFERER, url.c_str());
  curl_->easy_setopt(curl, CURLOPT_TIMEOUT, transfer_seconds_);
  CURLcode rc = CURLE_OK;
  if (frc == CURLE_OK) {
    Perform(*curl_, curl, reply, &rc);
    if (rc != CURLE_OK) fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_->easy_strerror(rc));
  } else {
    rc = frc;  // the picture cannot be read: nothing is sent
  }
  curl_->easy_cleanup(curl);
  curl_->mime_free(mime);
  return rc == CURLE_OK;
}

}  // namespace account
