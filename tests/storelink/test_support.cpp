/*
 * Gives the tests their temporary folders, fixture files, text in other encodings and a queue of
 * replies. DataHome() points XDG_DATA_HOME at a new folder once, so it must run before the code
 * that reads the variable. OnEvent() puts a clone of each reply in the queue under the mutex and
 * wakes Next(), which hands replies out in order of arrival and returns null on a time-out.
 */
#include "test_support.h"

#include <unicode/ucnv.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "storelink/pagination.h"
#include "storelink/text_convert.h"

namespace sltest {

const std::string& DataHome() {
  static const std::string home = [] {
    std::string d = TempDir();
    setenv("XDG_DATA_HOME", d.c_str(), 1);
    return d;
  }();
  return home;
}

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/storelink_test_XXXXXX";
  // mkdtemp writes the final name over the X's in the string's own buffer. On failure the caller
  // gets an empty path.
  char* made = mkdtemp(tmpl.data());
  return made ? std::string(made) : std::string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Utf8(const std::u16string& s) { return Utf16ToUtf8(s); }
std::u16string U16(const std::string& s) { return Utf8ToUtf16(s); }

std::string Encode(const std::u16string& text, const char* icu_name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(icu_name, &err);
  std::string out(text.size() * 4 + 8, '\0');
  int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.data()),
                              int32_t(text.size()), &err);
  ucnv_close(c);
  out.resize(size_t(n));
  return out;
}

void Collector::OnEvent(dataObj*, ZuGuiArgs* args) {
  std::unique_ptr<ZuGuiArgs> copy(args->Clone());
  // Keep the pages past the reply, as a reader does.
  if (ZuGuiArgs* pages = copy->GetChild("pages"))
    if (auto* data = static_cast<ZuRawData<std::u16string>*>(pages->GetUserData())) data->AddRef();
  std::lock_guard<std::mutex> lock(mu_);
  replies_.push_back(std::move(copy));
  cv_.notify_all();
}

std::unique_ptr<ZuGuiArgs> Collector::Next(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !replies_.empty(); })) return nullptr;
  auto r = std::move(replies_.front());
  replies_.pop_front();
  return r;
}

// True when nothing arrives in time. A reply that does arrive is taken from the queue and lost.
bool Collector::Quiet(int ms) { return Next(ms) == nullptr; }

dataObjEventHandler* Collector::NewListener() { return new qvObjEventHandlerImpl<Collector>(this, &Collector::OnEvent); }

}  // namespace sltest
