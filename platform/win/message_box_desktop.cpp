// Message boxes through zenity: the icon of the style (question, warning, error, information), the
// buttons of the style with their labels, the default button, literal text.
#include "win/message_box_desktop.h"

#include "base/utf_string_conversions.h"
#include "win/desktop_dialog.h"
#include "win/process.h"

namespace velm {
namespace {

struct Buttons {
  int ok;       // the dialog's OK button (exit 0)
  int cancel;   // its Cancel button or closing the window (exit 1); 0 for a one-button box
  int extra;    // a third button (exit 1, its label printed); 0 for none
  const char* ok_label;
  const char* cancel_label;
  const char* extra_label;
};

Buttons ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL, 0, "OK", "Cancel", nullptr};
    case MB_ABORTRETRYIGNORE: return {IDRETRY, IDABORT, IDIGNORE, "Retry", "Abort", "Ignore"};
    case MB_YESNOCANCEL: return {IDYES, IDCANCEL, IDNO, "Yes", "Cancel", "No"};
    case MB_YESNO: return {IDYES, IDNO, 0, "Yes", "No", nullptr};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL, 0, "Retry", "Cancel", nullptr};
    default: return {IDOK, 0, 0, "OK", nullptr, nullptr};
  }
}

const char* IconName(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONERROR: return "dialog-error";
    case MB_ICONQUESTION: return "dialog-question";
    case MB_ICONWARNING: return "dialog-warning";
    case MB_ICONINFORMATION: return "dialog-information";
    default: return nullptr;
  }
}

// The button the style makes the default: its first, second or third.
int DefaultButton(UINT type) {
  if (type & 0x200) return 2;  // MB_DEFBUTTON3
  if (type & MB_DEFBUTTON2) return 1;
  return 0;
}

}  // namespace

std::vector<std::string> ZenityMessageBoxArgs(const std::u16string& text, const std::u16string& caption, UINT type) {
  Buttons b = ButtonsOf(type);
  std::vector<std::string> args;
  args.push_back(b.cancel ? "--question" : "--info");
  if (const char* icon = IconName(type)) args.push_back(std::string("--icon-name=") + icon);
  args.push_back("--title=" + base::UTF16ToUTF8(caption));
  args.push_back("--text=" + base::UTF16ToUTF8(text));
  args.push_back("--no-markup");  // the text is shown as it is, "<" and "&" included
  args.push_back(std::string("--ok-label=") + b.ok_label);
  if (b.cancel) args.push_back(std::string("--cancel-label=") + b.cancel_label);
  if (b.extra) args.push_back(std::string("--extra-button=") + b.extra_label);
  // The Win32 order of the buttons is ok, cancel/extra; the second (the Cancel button here) can be
  // made the default.
  if (b.cancel && DefaultButton(type) == 1 && !b.extra) args.push_back("--default-cancel");
  return args;
}

int ZenityMessageBoxAnswer(UINT type, int exit_code, const std::string& output) {
  Buttons b = ButtonsOf(type);
  if (exit_code == 0) return b.ok;
  if (!b.cancel) return b.ok;  // a lone OK box closed any way answers OK
  std::string line = output;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (b.extra && line == b.extra_label) return b.extra;
  return b.cancel;
}

bool ShowZenityMessageBox(const std::u16string& text, const std::u16string& caption, UINT type, HWND owner,
                          int* answer) {
  std::string program = FindProgram("zenity");
  if (program.empty()) return false;
  std::vector<std::string> argv{program};
  for (std::string& a : ZenityMessageBoxArgs(text, caption, type)) argv.push_back(std::move(a));
  for (std::string& a : ParentArguments(program, owner)) argv.push_back(std::move(a));
  // A message box is modal for its owner, but the thread goes on handling its messages.
  CapturedRun run = RunDesktopDialog(argv, owner);
  // Ended with its owner, dead of a signal, or talking past any answer: the box went without an
  // answer, as if its window had been closed. Only a program that could not show it (not started, an
  // error code) leaves the box to SDL's.
  const bool closed = run.ended || run.refused || run.signal != 0;
  if (!closed && (run.exit_code < 0 || run.exit_code > 1)) return false;
  *answer = closed ? ZenityMessageBoxAnswer(type, 1, std::string()) : ZenityMessageBoxAnswer(type, run.exit_code, run.output);
  return true;
}

bool StartZenityMessageBox(const std::u16string& text, const std::u16string& caption, UINT type) {
  std::string program = FindProgram("zenity");
  if (program.empty()) return false;
  std::vector<std::string> argv{program};
  for (std::string& a : ZenityMessageBoxArgs(text, caption, type)) argv.push_back(std::move(a));
  return SpawnDetached(argv);
}

}  // namespace velm
