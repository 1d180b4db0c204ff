#include "win/user_time.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/utf_string_conversions.h"
#include "win/x11_window.h"

namespace win::display {
namespace {

// Longer ids are no launcher's: they are dropped (and still taken out of the environment).
constexpr size_t kMaxStartupId = 1024;

std::atomic<uint32_t> g_last_input{0};

std::mutex g_mu;
std::once_flag g_taken;
std::string g_startup_id;  // the launcher's, until the first window of the window manager's was mapped
// The time the launcher's id carries, until the first window of the window manager's compares it
// with the server's clock: a time the server has not reached yet is no input's (a launcher that
// made it up, or another server's), and would stand as the last input's time against every real
// one until the server's clock came to it.
uint32_t g_launcher_time = 0;

// Server times wrap after 49 days: the later of two is the one less than half the range ahead.
bool Later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// An id the window and the launcher's messages can carry: UTF-8 text (_NET_STARTUP_ID's type)
// without control characters.
bool UsableId(const std::string& id) {
  if (id.empty() || id.size() > kMaxStartupId) return false;
  if (std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    return false;
  std::u16string wide;
  return base::UTF8ToUTF16(id, &wide);
}

// The program's own name, as far as it is plain: a part of the ids it hands out.
std::string ProgramName() {
  std::string name;
  for (const char* p = program_invocation_short_name; p && *p && name.size() < 32; ++p) {
    const char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
      name.push_back(c);
  }
  return name.empty() ? std::string("velm") : name;
}

}  // namespace

void TakeLaunchersStartupId() {
  std::call_once(g_taken, [] {
    const char* value = std::getenv("DESKTOP_STARTUP_ID");
    if (!value) return;
    std::string id(value);
    unsetenv("DESKTOP_STARTUP_ID");
    if (!UsableId(id)) return;
    std::lock_guard<std::mutex> lock(g_mu);
    g_launcher_time = TimeOfStartupId(id);
    g_startup_id = std::move(id);
  });
}

void NoteInputTime(uint32_t server_time) {
  if (!server_time) return;
  uint32_t last = g_last_input.load();
  while ((!last || Later(server_time, last)) && !g_last_input.compare_exchange_weak(last, server_time)) {
  }
}

uint32_t LastInputTime() { return g_last_input.load(); }

std::string StartupIdForLaunch() {
  const uint32_t time = LastInputTime();
  if (!time) return std::string();
  static std::atomic<unsigned> sequence{0};
  return ProgramName() + "-" + std::to_string(getpid()) + "-" + std::to_string(++sequence) + "_TIME" +
         std::to_string(time);
}

uint32_t TimeOfStartupId(const std::string& id) {
  const size_t at = id.rfind("_TIME");
  if (at == std::string::npos) return 0;
  const std::string digits = id.substr(at + 5);
  if (digits.empty() || digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  const unsigned long long time = std::strtoull(digits.c_str(), nullptr, 10);
  return time <= 0xFFFFFFFFull ? static_cast<uint32_t>(time) : 0;
}

bool MapForThePerson(SDL_Window* window, int limit_ms) {
  std::string id;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    id = g_startup_id;
  }
  const bool managed = MarkForTheWindowManager(window, id, [](uint32_t server_time) {
    std::lock_guard<std::mutex> lock(g_mu);
    // Taken when the server has come to it; else (or with no server time to compare) never.
    if (g_launcher_time && server_time && !Later(g_launcher_time, server_time)) NoteInputTime(g_launcher_time);
    g_launcher_time = 0;
    return LastInputTime();
  });
  if (!MapUntilMapped(window, limit_ms)) return false;
  if (managed && !id.empty()) {
    EndStartupNotice(window, id);
    std::lock_guard<std::mutex> lock(g_mu);
    g_startup_id.clear();
  }
  return true;
}

}  // namespace win::display
