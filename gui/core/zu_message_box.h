// The framework's two dialogs: the modal message box built from the package's "MessageBox.xml", and
// the platform's open and save file dialog behind the widget commands "OpenFile" and "SaveFile".
#pragma once
#include <string>
#include <vector>

#include "common/zu_object.h"
#include "gui/public/zu_gui_client.h"

class ZuWidgetWindowImpl;
class ZuGuiArgs;

// The message box as a client of its own window. OnCreated runs the window modally and returns once
// it is closed; "btn_close" closes it, "btn2" is bound to a handler that does nothing. A box made
// with a text ("msg_text") is a notice the framework gives: its "btn2" closes it too.
class ZuGuiMessageBox : public ZuGuiClient {
 public:
  ZuGuiMessageBox() = default;
  explicit ZuGuiMessageBox(std::u16string text) : text_(std::move(text)) {}
  void OnCreated(HWND hwnd, ZuWidgetWindow* window) override;
  void OnDocumentCreated(const WCHAR*) override {}
  const WCHAR* GetLayoutName() override { return u"MessageBox.xml"; }
  void OnCloseClicked(ZuObject* sender, ZuGuiArgs* args);
  void OnIgnoredClick(ZuObject*, ZuGuiArgs*) {}

 private:
  ZuWidgetWindowImpl* window_ = nullptr;
  std::u16string text_;
};

// Room for a chosen path: a path that does not fit is no result, never a cut one.
constexpr size_t kFileDialogPathChars = 4096;

class ZuFileDialog {
 public:
  // `filters` is the platform's list of description and pattern pairs, each ended by a terminator,
  // the list by one more. Null texts are empty ones.
  ZuFileDialog(bool open, const WCHAR* default_ext, const WCHAR* file_name, DWORD flags,
               const std::u16string& filters, HWND owner);
  void SetFilterIndex(DWORD index) { filter_index_ = index; }
  void SetTitle(const std::u16string& title) { title_ = title; }
  void SetInitialFolder(const std::u16string& folder) { initial_dir_ = folder; }
  // IDOK (1) with the chosen path in path(), IDCANCEL (2) otherwise. The owner given here is used
  // only when the constructor had none.
  int DoModal(HWND owner);
  std::u16string path() const { return std::u16string(file_.data()); }
  DWORD flags() const { return flags_; }

 private:
  bool open_;
  std::u16string default_ext_;
  std::u16string filters_;
  std::u16string title_;
  std::u16string initial_dir_;
  DWORD flags_;
  DWORD filter_index_ = 0;
  HWND owner_;
  std::vector<WCHAR> file_;
  std::vector<WCHAR> file_title_;
};

// The filter list of a "filter1" description and a "filter2" pattern.
std::u16string MakeFileDialogFilter(const std::u16string& description, const std::u16string& pattern);

// After a file or colour dialog that gave no answer: when the desktop could show none (no dialog
// program, or the one run failed; velm::LastDialogTrouble), says so and what to install, in a
// message box over `owner` and on standard error. A choice or the person's cancel says nothing.
void TellDialogTrouble(HWND owner);
