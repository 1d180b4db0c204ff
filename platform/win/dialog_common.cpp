// GetOpenFileNameW, GetSaveFileNameW and ChooseColorW over the dialog provider, and the default
// provider that runs zenity or kdialog while the calling thread keeps handling its messages.
#include "win/dialog.h"
#include "win/desktop_dialog.h"
#include "win/dialog_trouble.h"
#include "win/kernel.h"
#include "win/process.h"
#include "win/user.h"

#include "base/file_name_conversions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

thread_local DWORD t_dialog_error = 0;
thread_local velm::DialogTrouble t_trouble = velm::DialogTrouble::kNone;
thread_local std::string t_trouble_program;

void NoteTrouble(velm::DialogTrouble trouble, const std::string& program) {
  t_trouble = trouble;
  t_trouble_program = program;
}

// A run of the dialog program that gave no answer: a cancel (it ended with 1, as the person's cancel
// ends it, or was ended here), or a failure.
bool FailedRun(const velm::CapturedRun& run) {
  if (run.ended) return false;
  return run.refused || run.signal != 0 || run.exit_code != 1;
}

std::string U8(const std::u16string& s) { return velm::Utf16ToUtf8(s); }

// A path as the system's bytes; empty when it names no file.
std::string Bytes(const std::u16string& path) {
  std::string bytes;
  return base::WideToFileName(path, &bytes) ? bytes : std::string();
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool Exists(const std::u16string& path) {
  struct stat st;
  const std::string bytes = Bytes(path);
  return !bytes.empty() && stat(bytes.c_str(), &st) == 0;
}

// "*.txt;*.log" -> "*.txt *.log"
std::string Patterns(const std::u16string& p) {
  std::string out = U8(p);
  for (auto& c : out)
    if (c == ';') c = ' ';
  return out;
}

std::string StartPath(const velm::FileDialogRequest& r) {
  std::u16string dir = r.initial_dir;
  if (!dir.empty() && dir.back() != u'/') dir += u'/';
  if (r.initial_file.find(u'/') != std::u16string::npos) return Bytes(r.initial_file);
  return Bytes(dir + r.initial_file);
}

// The dialog program prints the chosen name in its character set: in a session whose locale is not
// UTF-8 (none set, "C", a GBK locale) every other character would come back as '?'. It runs with a
// UTF-8 character set (its messages keep their language), so a name comes back as its bytes.
std::vector<std::string> InUtf8(std::vector<std::string> argv) {
  auto value = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  const std::string all = value("LC_ALL");
  std::string ctype = all.empty() ? value("LC_CTYPE") : all;
  if (ctype.empty()) ctype = value("LANG");
  for (char& c : ctype) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ctype.find("utf-8") != std::string::npos || ctype.find("utf8") != std::string::npos) return argv;
  const std::string env = velm::FindProgram("/usr/bin/env");
  if (env.empty()) return argv;
  std::vector<std::string> wrapped = {env, "-u", "LC_ALL"};
  if (!all.empty()) wrapped.push_back("LANG=" + all);
  wrapped.push_back("LC_CTYPE=C.UTF-8");
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

class DefaultProvider : public velm::DialogProvider {
 public:
  bool ChooseFile(const velm::FileDialogRequest& request, std::u16string* path) override {
    std::string program = Program();
    if (program.empty()) {
      NoteTrouble(velm::DialogTrouble::kNoProgram, program);
      return false;
    }
    auto argv = velm::FileDialogCommand(program, request);
    argv[0] = velm::FindProgram(argv[0]);
    velm::CapturedRun run = velm::RunDesktopDialog(InUtf8(argv), request.owner);
    std::string chosen = Trim(run.output);
    if (run.exit_code != 0 || chosen.empty() || chosen[0] != '/') {
      // Printing nothing, or what is no full path, with a success is no answer either.
      if (FailedRun(run)) NoteTrouble(velm::DialogTrouble::kProgramFailed, program);
      return false;
    }
    // The chosen name as the system's bytes, whatever they are (base/file_name_conversions.h).
    std::u16string result = base::FileNameToWide(chosen);
    if (request.save && request.overwrite_prompt && program == "zenity" && Exists(result)) {
      std::vector<std::string> ask = {velm::FindProgram("zenity"), "--question",
                                      "--text=" + chosen + " already exists.\nDo you want to replace it?"};
      for (std::string& a : velm::ParentArguments("zenity", request.owner)) ask.push_back(std::move(a));
      if (velm::RunDesktopDialog(InUtf8(ask), request.owner).exit_code != 0) return false;
    }
    *path = result;
    return true;
  }

  bool ChooseColor(const velm::ColorDialogRequest& request, COLORREF* color) override {
    std::string program = Program();
    if (program.empty()) {
      NoteTrouble(velm::DialogTrouble::kNoProgram, program);
      return false;
    }
    auto argv = velm::ColorDialogCommand(program, request);
    argv[0] = velm::FindProgram(argv[0]);
    velm::CapturedRun run = velm::RunDesktopDialog(argv, request.owner);
    if (run.exit_code != 0) {
      if (FailedRun(run)) NoteTrouble(velm::DialogTrouble::kProgramFailed, program);
      return false;
    }
    std::string text = Trim(run.output);
    unsigned r, g, b;
    bool answered = true;
    if (std::sscanf(text.c_str(), "rgb(%u,%u,%u)", &r, &g, &b) == 3 ||
        std::sscanf(text.c_str(), "rgba(%u,%u,%u", &r, &g, &b) == 3) {
      answered = r <= 255 && g <= 255 && b <= 255;
    } else if (text.size() == 7 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
    } else {
      answered = false;
    }
    if (!answered) {
      NoteTrouble(velm::DialogTrouble::kProgramFailed, program);
      return false;
    }
    *color = RGB(r, g, b);
    return true;
  }

 private:
  static std::string Program() {
    if (!velm::FindProgram("zenity").empty()) return "zenity";
    if (!velm::FindProgram("kdialog").empty()) return "kdialog";
    return std::string();
  }
};

// The owner is disabled while a dialog is up, as a modal dialog's owner is. Disabled, it loses the
// keyboard focus; a dialog window of its own thread would give it back as it goes, its owner
// activated again. The dialog here is another program's window, which may never show or never take
// the keyboard (no dialog program, one that ends at once, fails or dies): then the owner never
// stopped being the active window, no activation comes back to it, and it would stay active without
// the focus, its keys going nowhere, for good (a click on an active window activates nothing). So as
// the dialog ends, an owner that is the active window and lacks the focus gets it back where it was.
// One the desktop took the keyboard from is left to the desktop: it is activated when the desktop
// gives the keyboard back (or was given it while disabled, EnableWindow), never by asking the
// desktop for it, which would take the keyboard from the window the person went to meanwhile.
class ModalOwner {
  static constexpr UINT kRootAncestor = 2;  // GA_ROOT

 public:
  explicit ModalOwner(HWND owner) : owner_(owner && IsWindow(owner) && IsWindowEnabled(owner) ? owner : nullptr) {
    if (!owner_) return;
    top_ = GetAncestor(owner_, kRootAncestor);
    const HWND focus = GetFocus();
    if (focus && (focus == top_ || IsChild(top_, focus))) focus_ = focus;
    EnableWindow(owner_, FALSE);
  }
  ~ModalOwner() {
    if (!owner_ || !IsWindow(owner_)) return;
    EnableWindow(owner_, TRUE);
    if (!IsWindow(top_) || GetActiveWindow() != top_ || !IsWindowEnabled(top_)) return;
    const HWND focus = GetFocus();
    if (focus && (focus == top_ || IsChild(top_, focus))) return;
    const bool back = focus_ && IsWindow(focus_) && IsWindowEnabled(focus_) && IsWindowVisible(focus_) &&
                      (focus_ == top_ || IsChild(top_, focus_));
    SetFocus(back ? focus_ : top_);
  }
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;

 private:
  HWND owner_;
  HWND top_ = nullptr;
  HWND focus_ = nullptr;  // the focus it had, when it was in the owner's window
};

std::mutex g_provider_mu;
velm::DialogProvider* g_provider = nullptr;

velm::DialogProvider* Provider() {
  static DefaultProvider default_provider;
  std::lock_guard<std::mutex> lock(g_provider_mu);
  return g_provider ? g_provider : &default_provider;
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save) {
  t_dialog_error = 0;
  NoteTrouble(velm::DialogTrouble::kNone, std::string());
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
    t_dialog_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    t_dialog_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  velm::FileDialogRequest request;
  request.save = save;
  request.owner = ofn->hwndOwner;
  if (ofn->lpstrTitle) request.title = ofn->lpstrTitle;
  for (LPCWSTR p = ofn->lpstrFilter; p && *p;) {
    std::u16string description = p;
    p += description.size() + 1;
    if (!*p) break;  // a description without patterns ends the list
    std::u16string patterns = p;
    p += patterns.size() + 1;
    request.filters.emplace_back(description, patterns);
  }
  if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= request.filters.size())
    request.filter_index = ofn->nFilterIndex - 1;
  if (ofn->lpstrInitialDir) request.initial_dir = ofn->lpstrInitialDir;
  // The initial name is what the buffer holds, read no further than its size.
  size_t n = 0;
  while (n < ofn->nMaxFile && ofn->lpstrFile[n]) ++n;
  request.initial_file.assign(ofn->lpstrFile, n);
  if (ofn->lpstrDefExt) request.default_ext = ofn->lpstrDefExt;
  request.overwrite_prompt = (ofn->Flags & OFN_OVERWRITEPROMPT) != 0;

  std::u16string path;
  {
    ModalOwner modal(request.owner);
    if (!Provider()->ChooseFile(request, &path) || path.empty()) return FALSE;
  }

  size_t slash = path.rfind(u'/');
  size_t name_start = slash == std::u16string::npos ? 0 : slash + 1;
  if (!request.default_ext.empty() && path.find(u'.', name_start) == std::u16string::npos) {
    std::u16string with_ext = path + u"." + request.default_ext;
    if (save || (!Exists(path) && Exists(with_ext))) path = with_ext;
  }
  if (path.size() + 1 > ofn->nMaxFile) {
    // As Windows does: the first unit holds the size the buffer needs.
    t_dialog_error = FNERR_BUFFERTOOSMALL;
    if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  ofn->nFileOffset = static_cast<WORD>(name_start);
  size_t dot = path.rfind(u'.');
  ofn->nFileExtension = static_cast<WORD>(dot != std::u16string::npos && dot >= name_start ? dot + 1 : path.size());
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    std::u16string title = path.substr(name_start);
    size_t len = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, title.data(), len * sizeof(WCHAR));
    ofn->lpstrFileTitle[len] = 0;
  }
  return TRUE;
}

}  // namespace

extern "C" {

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, true); }

BOOL ChooseColorW(LPCHOOSECOLORW cc) {
  t_dialog_error = 0;
  NoteTrouble(velm::DialogTrouble::kNone, std::string());
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
    t_dialog_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  velm::ColorDialogRequest request;
  request.owner = cc->hwndOwner;
  request.initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0;
  request.full_open = (cc->Flags & CC_FULLOPEN) != 0;
  COLORREF chosen = 0;
  {
    ModalOwner modal(request.owner);
    if (!Provider()->ChooseColor(request, &chosen)) return FALSE;
  }
  cc->rgbResult = chosen & 0x00FFFFFF;
  return TRUE;
}

DWORD CommDlgExtendedError() { return t_dialog_error; }

}  // extern "C"

namespace velm {

void SetDialogProvider(DialogProvider* provider) {
  std::lock_guard<std::mutex> lock(g_provider_mu);
  g_provider = provider;
}

DialogTrouble LastDialogTrouble(std::string* program) {
  if (program) *program = t_trouble_program;
  return t_trouble;
}

std::vector<std::string> FileDialogCommand(const std::string& program, const FileDialogRequest& r) {
  std::vector<std::string> argv{program};
  std::string start = StartPath(r);
  if (program == "kdialog") {
    argv.push_back(r.save ? "--getsavefilename" : "--getopenfilename");
    argv.push_back(start.empty() ? "." : start);
    std::string filter;
    // The selected filter first: kdialog preselects the first one.
    for (size_t k = 0; k < r.filters.size(); ++k) {
      size_t i = (k + r.filter_index) % r.filters.size();
      if (!filter.empty()) filter += "\n";
      filter += U8(r.filters[i].first) + " (" + Patterns(r.filters[i].second) + ")";
    }
    if (!filter.empty()) argv.push_back(filter);
    if (!r.title.empty()) argv.push_back("--title=" + U8(r.title));
    for (std::string& a : ParentArguments(program, r.owner)) argv.push_back(std::move(a));
    return argv;
  }
  argv.push_back("--file-selection");
  if (r.save) argv.push_back("--save");
  if (!r.title.empty()) argv.push_back("--title=" + U8(r.title));
  if (!start.empty()) argv.push_back("--filename=" + start);
  for (size_t k = 0; k < r.filters.size(); ++k) {
    size_t i = (k + r.filter_index) % r.filters.size();
    argv.push_back("--file-filter=" + U8(r.filters[i].first) + " | " + Patterns(r.filters[i].second));
  }
  for (std::string& a : ParentArguments(program, r.owner)) argv.push_back(std::move(a));
  return argv;
}

std::vector<std::string> ColorDialogCommand(const std::string& program, const ColorDialogRequest& r) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", GetRValue(r.initial), GetGValue(r.initial), GetBValue(r.initial));
  std::vector<std::string> argv = program == "kdialog"
                                       ? std::vector<std::string>{program, "--getcolor", "--default", hex}
                                       : std::vector<std::string>{program, "--color-selection", std::string("--color=") + hex};
  for (std::string& a : ParentArguments(program, r.owner)) argv.push_back(std::move(a));
  return argv;
}

}  // namespace velm
