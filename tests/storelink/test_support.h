// Shared helpers of the storeLink tests: a private data folder, fixture files, byte encoders.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "common/zu_gui_args.h"
#include "storelink/data_obj.h"

namespace sltest {

// Points the application-data folder at a fresh temporary folder (once per process) and returns it.
const std::string& DataHome();
// A fresh temporary folder for fixture files.
std::string TempDir();
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

std::string Utf8(const std::u16string& s);
std::u16string U16(const std::string& s);
// The text in a code page's bytes (936, 950, 1200, 1201) through ICU.
std::string Encode(const std::u16string& text, const char* icu_name);

// Collects the replies of every event; replies are cloned, as a listener must.
class Collector {
 public:
  void OnEvent(dataObj* sender, ZuGuiArgs* args);
  // Waits for the next reply; on a time-out the test fails and an empty bag comes back.
  std::unique_ptr<ZuGuiArgs> Next(int timeout_ms = 60000);
  // The next reply, or null after the time-out.
  std::unique_ptr<ZuGuiArgs> TryNext(int timeout_ms);
  // Any reply within the time? (it is taken)
  bool Quiet(int ms);
  // A listener that hands every reply to this collector.
  dataObjEventHandler* NewListener();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<ZuGuiArgs>> replies_;
};

}  // namespace sltest
