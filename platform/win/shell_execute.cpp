// ShellExecuteW and show-in-folder through the desktop's opener, with an argument vector only.
#include "win/shell.h"
#include "win/kernel.h"

#include "base/file_name_conversions.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include "win/environment_internal.h"

namespace {

std::mutex g_runner_mu;
velm::internal::ProgramRunner g_runner;

// Starts the program; with wait, answers whether it ended with code 0.
bool Run(const std::vector<std::string>& argv, bool wait = false) {
  velm::internal::ProgramRunner runner;
  {
    std::lock_guard<std::mutex> lock(g_runner_mu);
    runner = g_runner;
  }
  if (runner) return runner(argv);
  std::vector<std::string> resolved = argv;
  resolved[0] = velm::FindProgram(argv[0]);
  if (resolved[0].empty()) return false;
  if (wait) return velm::RunAndCapture(resolved, nullptr).exit_code == 0;
  return velm::SpawnDetached(resolved);
}

HINSTANCE Result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

std::u16string Lower(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

bool HasControl(const std::u16string& s) {
  for (char16_t c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// "http://x", "https://x" or "mailto:x" with something after the scheme and no control characters.
bool IsWebOrMailAddress(const std::u16string& target) {
  std::u16string lower = Lower(target);
  for (const std::u16string prefix : {u"http://", u"https://", u"mailto:"}) {
    if (lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0) return !HasControl(target);
  }
  return false;
}

struct PathList {
  std::u16string path;
};

}  // namespace

extern "C" {

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR params, LPCWSTR, INT) {
  if (verb && Lower(verb) != u"open") return Result(SE_ERR_NOASSOC);
  if (!file || !*file) return Result(SE_ERR_FNF);
  // Nothing here starts programs, so there is nothing to pass parameters to.
  if (params && *params) return Result(SE_ERR_ACCESSDENIED);
  std::u16string target(file);
  std::string arg;
  if (IsWebOrMailAddress(target)) {
    arg = velm::Utf16ToUtf8(target);
  } else if (target[0] == u'/') {
    if (HasControl(target) || !base::WideToFileName(target, &arg)) return Result(SE_ERR_FNF);
    struct stat st;
    if (stat(arg.c_str(), &st) != 0) return Result(errno == ENOENT ? SE_ERR_FNF : SE_ERR_PNF);
    if (S_ISREG(st.st_mode)) {
      // Opening a program, a script or a desktop entry would run it.
      bool executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
      std::u16string lower = Lower(target);
      bool desktop_entry = lower.size() >= 8 && lower.compare(lower.size() - 8, 8, u".desktop") == 0;
      if (executable || desktop_entry) return Result(SE_ERR_ACCESSDENIED);
    } else if (!S_ISDIR(st.st_mode)) {
      return Result(SE_ERR_ACCESSDENIED);
    }
  } else {
    // Other schemes (file:, javascript:, ...) and relative paths.
    return Result(SE_ERR_NOASSOC);
  }
  if (!Run({"xdg-open", arg})) return Result(SE_ERR_NOASSOC);
  return Result(42);
}

PIDLIST_ABSOLUTE ILCreateFromPathW(PCWSTR path) {
  if (!path || path[0] != u'/') return nullptr;
  return reinterpret_cast<PIDLIST_ABSOLUTE>(new PathList{path});
}

void ILFree(PIDLIST_ABSOLUTE pidl) { delete reinterpret_cast<PathList*>(pidl); }

HRESULT SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT cidl, PCUITEMID_CHILD* items, DWORD) {
  if (!folder) return E_INVALIDARG;
  // With child items, the first is the one to show; without, the folder id itself names the item.
  const auto* item = reinterpret_cast<const PathList*>(cidl && items && items[0] ? items[0] : folder);
  std::string path;
  struct stat st;
  if (!base::WideToFileName(item->path, &path) || stat(path.c_str(), &st) != 0)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // The desktop's file manager can select the item; without one, open the folder that holds it.
  if (Run({"dbus-send", "--session", "--dest=org.freedesktop.FileManager1", "--type=method_call",
           "--print-reply",
           "--reply-timeout=5000", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
           "array:string:" + base::FileNameToUri(path), "string:"},
          true))
    return S_OK;
  std::string dir = path.substr(0, path.rfind('/'));
  if (dir.empty()) dir = "/";
  return Run({"xdg-open", dir}) ? S_OK : E_FAIL;
}

}  // extern "C"

namespace velm::internal {
void SetShellProgramRunner(ProgramRunner runner) {
  std::lock_guard<std::mutex> lock(g_runner_mu);
  g_runner = std::move(runner);
}
}  // namespace velm::internal
