// The message box client and the file dialog with the widget commands that run it.
#include "gui/core/zu_message_box.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/core/zu_native_widget.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_window_impl.h"
#include "win/dialog_trouble.h"

// ---- Message box ----

void ZuGuiMessageBox::OnCreated(HWND, ZuWidgetWindow* window) {
  auto* impl = dynamic_cast<ZuWidgetWindowImpl*>(window);
  if (!impl) return;
  window_ = impl;
  // Bound for "clicked": a button's click event. The creation references go once bound.
  if (!text_.empty()) {
    ZuGuiArgs text;
    text.SetChildStrings("Value", WideToNarrow(text_, 0), text_);
    impl->ExecCmd(nullptr, u"msg_text", u"Set", &text);
  }
  // The text decides what "btn2" does: a notice closes on it, a box without a text leaves it to
  // the empty handler. Escape goes through "btn_close" in both.
  auto* ignore = text_.empty() ? MakeZuEventHandler<ZuGuiMessageBox>(this, &ZuGuiMessageBox::OnIgnoredClick)
                               : MakeZuEventHandler<ZuGuiMessageBox>(this, &ZuGuiMessageBox::OnCloseClicked);
  impl->AddEventHandler(nullptr, u"btn2", u"clicked", ignore);
  ignore->Release();
  auto* close = MakeZuEventHandler<ZuGuiMessageBox>(this, &ZuGuiMessageBox::OnCloseClicked);
  impl->AddEventHandler(nullptr, u"btn_close", u"clicked", close);
  close->Release();
  // The handlers are bound before this point because RunModal holds the call until the window is
  // closed; anything bound after it would come too late.
  if (auto* native = dynamic_cast<NativeWidget*>(impl->root())) {
    // Its keys, as in every box: Return and Space press "btn2", Escape closes it.
    native->SetDialogButtons(u"btn2", u"btn_close");
    native->RunModal();
  }
  // The window and its window object are gone (unless a close handler kept the window).
  window_ = nullptr;
}

// window_ is set while OnCreated runs the box and null outside that time, hence the test.
void ZuGuiMessageBox::OnCloseClicked(ZuObject*, ZuGuiArgs*) {
  if (window_) window_->Close();
}

// ---- File dialog ----

std::u16string MakeFileDialogFilter(const std::u16string& description, const std::u16string& pattern) {
  // The terminators are pushed one by one because a literal would end at its first one. "Text" and
  // "*.txt" give Text, 0, *.txt, 0, 0. Two empty texts still give three terminators, so the result
  // is never an empty string.
  std::u16string list = description;
  list.push_back(u'\0');
  list += pattern;
  list.push_back(u'\0');
  list.push_back(u'\0');
  return list;
}

// Both buffers start zero-filled, so path() is an empty string until a name is copied in or the
// dialog writes one.
ZuFileDialog::ZuFileDialog(bool open, const WCHAR* default_ext, const WCHAR* file_name, DWORD flags,
                           const std::u16string& filters, HWND owner)
    : open_(open),
      default_ext_(default_ext ? default_ext : u""),
      filters_(filters),
      flags_(flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING),
      owner_(owner),
      file_(kFileDialogPathChars, 0),
      file_title_(256, 0) {
  if (file_name) {
    std::u16string name(file_name);
    // The initial name is cut to fit the buffer; only what the user chooses must fit whole.
    size_t n = std::min(name.size(), file_.size() - 1);
    // At most 4095 of the 4096 characters are copied, which leaves the last zero as the
    // terminator.
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), file_.begin());
  }
}

int ZuFileDialog::DoModal(HWND owner) {
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner_ ? owner_ : owner;
  // The structure borrows pointers into this object's strings and buffers, so they must stay
  // unchanged until the dialog call returns.
  ofn.lpstrFilter = filters_.empty() ? nullptr : filters_.c_str();
  ofn.nFilterIndex = filter_index_;
  ofn.lpstrFile = file_.data();
  ofn.nMaxFile = static_cast<DWORD>(file_.size());
  ofn.lpstrFileTitle = file_title_.data();
  ofn.nMaxFileTitle = static_cast<DWORD>(file_title_.size());
  ofn.lpstrInitialDir = initial_dir_.empty() ? nullptr : initial_dir_.c_str();
  ofn.lpstrTitle = title_.c_str();
  ofn.Flags = flags_;
  ofn.lpstrDefExt = default_ext_.empty() ? nullptr : default_ext_.c_str();
  BOOL ok = open_ ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
  // Clearing the first character on failure keeps the initial file name from being read as a
  // choice through path().
  if (!ok || file_[0] == 0) {
    file_[0] = 0;
    return IDCANCEL;
  }
  return IDOK;
}

void TellDialogTrouble(HWND owner) {
  std::string program;
  const velm::DialogTrouble trouble = velm::LastDialogTrouble(&program);
  if (trouble == velm::DialogTrouble::kNone) return;
  // Short enough for the box's one line; standard error has the whole of it.
  std::u16string text;
  if (trouble == velm::DialogTrouble::kNoProgram) {
    text = u"没有找到文件对话框程序，请安装 zenity";
    std::fprintf(stderr,
                 "No file dialog can be shown: neither zenity nor kdialog is installed. Install zenity "
                 "(for example: sudo apt install zenity) or kdialog.\n");
  } else {
    const std::u16string name = NarrowToWide(program, 0);
    text = u"文件对话框程序 " + name + u" 出错，请重新安装";
    std::fprintf(stderr,
                 "The file dialog program %s failed and showed no dialog. Reinstall it (for example: sudo "
                 "apt install --reinstall %s).\n",
                 program.c_str(), program.c_str());
  }
  std::fflush(stderr);
  // Standard error was written before this test, so the trouble is reported even when there is no
  // window to put a box over.
  if (!owner || !IsWindow(owner)) return;
  // The box can live on the stack because its OnCreated stays in the modal loop while the window
  // is open; the button handlers point at this object.
  ZuGuiMessageBox box(text);
  box.Create(owner);
}

// ---- The commands ----

void ZuWidget::ExecSaveFile(ZuGuiArgs* args) {
  if (!args) return;
  const std::u16string filters =
      MakeFileDialogFilter(NarrowToWide(args->GetChildString("filter1"), 0), NarrowToWide(args->GetChildString("filter2"), 0));
  const std::u16string file_name = NarrowToWide(args->GetChildString("filename"), 0);
  const std::u16string ext = NarrowToWide(args->GetChildString("ext"), 0);
  const std::u16string title = NarrowToWide(args->GetChildString("title"), 0);
  ZuFileDialog dialog(false, ext.c_str(), file_name.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, filters,
                      GetHwnd());
  dialog.SetFilterIndex(1);
  dialog.SetTitle(title);
  // "result" is written on success alone. After a cancel the arguments stay as they came, and
  // TellDialogTrouble speaks up if the dialog could not be shown. The active window serves as
  // owner when this widget has no window handle.
  if (dialog.DoModal(GetActiveWindow()) == IDOK)
    args->SetChildString("result", WideToNarrow(dialog.path(), 0));
  else
    TellDialogTrouble(GetHwnd());
}

void ZuWidget::ExecOpenFile(ZuGuiArgs* args) {
  if (!args) return;
  const std::u16string filters =
      MakeFileDialogFilter(NarrowToWide(args->GetChildString("filter1"), 0), NarrowToWide(args->GetChildString("filter2"), 0));
  const std::u16string ext = NarrowToWide(args->GetChildString("ext"), 0);
  const std::u16string title = NarrowToWide(args->GetChildString("title"), 0);
  const std::u16string path = args->GetChildWString("path");
  ZuFileDialog dialog(true, ext.c_str(), nullptr, OFN_EXPLORER | OFN_HIDEREADONLY, filters, GetHwnd());
  dialog.SetFilterIndex(1);
  dialog.SetTitle(title);
  if (!path.empty()) dialog.SetInitialFolder(path);
  if (dialog.DoModal(GetActiveWindow()) != IDOK) {
    TellDialogTrouble(GetHwnd());
    return;
  }
  const std::u16string chosen = dialog.path();
  // The path is given twice: "result" in the thread's ANSI code page, which can lose characters it
  // does not have, and "resultw" in full. Callers that must open names in other scripts need
  // "resultw".
  args->SetChildString("result", WideToNarrow(chosen, CP_THREAD_ACP));
  args->SetChildWString("resultw", chosen);
}
