// The account server's HTTP transport over libcurl: form POST, file download, multipart upload.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace account {

struct CurlApi;

// The body received so far, always followed by one zero byte once a block exists.
struct ReplyBuffer {
  char* data = nullptr;
  size_t size = 0;
  bool overflow = false;  // memory ran out or the body passed `limit`: the transfer counts as one without an answer
  long status = 0;        // HTTP status of the answer, 0 when none came
  size_t limit = static_cast<size_t>(-1);  // the most body bytes taken; the transfer set it

  ReplyBuffer() = default;
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;
  ~ReplyBuffer();
  bool HasAnswer() const { return data != nullptr && !overflow; }
  std::string Text() const { return HasAnswer() ? std::string(data, size) : std::string(); }
  void Reset();
};

// libcurl write callback; `buffer` is a ReplyBuffer.
size_t AppendReplyData(char* data, size_t size, size_t count, void* buffer);

// libcurl is loaded by the first transfer (curl_library.h); without it every transfer fails as
// one that could not connect.
//
// Every transfer verifies the server's certificate against the system's authorities and, when
// `extra_ca_file` names a PEM file, against the authorities in it as well (an account server
// with a certificate of its own). Verification is never turned off.
class HttpClient {
 public:
  // Form POST of `body`; the answer lands in `reply`. 0, or -1 when no transfer could be made.
  int PostForm(ReplyBuffer* reply, const std::string& url, const std::string& body,
               const std::string& extra_ca_file);
  // GET of `url` into the file `path`. True only for status 200 with a PNG or JPEG body; the file
  // is replaced whole or not at all.
  bool DownloadToFile(const std::string& url, const std::u16string& path, const std::string& extra_ca_file);
  // Multipart POST of `file` with the text field "authon". True when the transfer completed.
  bool UploadFile(ReplyBuffer* reply, const std::string& url, const std::string& file,
                  const std::string& authon, const std::string& extra_ca_file);
  // `text` %-escaped for a URL path; nullopt when it cannot be escaped or there is no libcurl.
  std::optional<std::string> Escape(const std::string& text);

  // Seconds a form POST may take before it counts as unanswered.
  static constexpr long kPostTimeoutSeconds = 5;
  // Every transfer gives up when the server cannot be reached within the connect time, or when
  // less than one byte a second moves for the stall time; a slow but moving transfer of any size
  // goes on.
  static constexpr long kConnectTimeoutSeconds = 10;
  static constexpr long kStallSeconds = 30;
  // Every reply is bounded: a body larger than this, or a download or upload that takes longer
  // than this in all, ends the transfer as one without an answer (a server that never stops
  // sending would otherwise grow the process without end).
  static constexpr size_t kMaxReplyBytes = size_t{16} << 20;
  static constexpr long kTransferTimeoutSeconds = 120;
  // Tests shorten the stall time and the bounds.
  void SetStallSecondsForTesting(long seconds) { stall_seconds_ = seconds; }
  long stall_seconds() const { return stall_seconds_; }
  void SetReplyBoundsForTesting(size_t max_bytes, long transfer_seconds) {
    max_reply_bytes_ = max_bytes;
    transfer_seconds_ = transfer_seconds;
  }
  // Tests use a libcurl loaded under another name, or none.
  void SetCurlForTesting(const CurlApi* curl) { curl_ = curl; }

 private:
  explicit HttpClient(const CurlApi* curl) : curl_(curl) {}
  friend HttpClient* GetHttpClient();

  long stall_seconds_ = kStallSeconds;
  size_t max_reply_bytes_ = kMaxReplyBytes;
  long transfer_seconds_ = kTransferTimeoutSeconds;
  const CurlApi* curl_;  // nullptr: libcurl could not be loaded
};

// The one client of the process; libcurl is loaded and initialised on first use.
HttpClient* GetHttpClient();

// True for bytes that begin with a PNG or JPEG signature.
bool LooksLikeImage(const char* data, size_t size);

}  // namespace account
