// The version and support pages: their texts, and the home page link.
#include "reader_window.h"

namespace {

const char16_t kCopyright[] = u"Copyright © 2026 TavoReader 开发组。保留所有权利。";
const char16_t kHomePage[] = u"https://tavoreader.example.org/";
const char16_t kSupportMail[] = u"support@tavoreader.example.org";

}  // namespace

void ReaderWindow::FillAboutPage(const std::u16string& popup_id) {
  if (popup_id == u"tavo-version") {
    SetWidgetValueW(window, u"tavo-version", u"TavoText", kCopyright);
    SetWidgetValueW(window, u"tavo-version", u"TavoHome", kHomePage);
  } else if (popup_id == u"tavo-support") {
    SetWidgetValueW(window, u"tavo-support", u"TavoMail", kSupportMail);
  }
}

void ReaderWindow::OnAboutPageEvent(ZuObject*, ZuGuiArgs* event) {
  if (!event) return;
  const std::string id = event->GetString();
  if (id != "btnTavoHome" && id != "TavoHome") return;
  // The shell opens only web and mail addresses; the answer is not looked at.
  ShellExecuteW(nullptr, u"open", kHomePage, nullptr, nullptr, SW_SHOWNORMAL);
}
