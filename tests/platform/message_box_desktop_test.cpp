// Message boxes through the desktop's dialog program: the icon the style asks for (a question for
// MB_ICONQUESTION), the style's buttons with their labels and default, literal text, and the button
// each way of ending the dialog means.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win/message_box_desktop.h"

namespace {

bool Has(const std::vector<std::string>& args, const std::string& a) {
  return std::find(args.begin(), args.end(), a) != args.end();
}

TEST(DesktopMessageBox, TheStyleGivesTheIconButtonsAndText) {
  struct Case {
    UINT type;
    const char* kind;
    const char* icon;  // null: none asked for
    std::vector<std::string> buttons;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, "--question", "--icon-name=dialog-question",
       {"--ok-label=Yes", "--cancel-label=No"}},
      {MB_OK | MB_ICONINFORMATION, "--info", "--icon-name=dialog-information", {"--ok-label=OK"}},
      {MB_OK | MB_ICONERROR, "--info", "--icon-name=dialog-error", {"--ok-label=OK"}},
      {MB_OKCANCEL | MB_ICONWARNING, "--question", "--icon-name=dialog-warning",
       {"--ok-label=OK", "--cancel-label=Cancel"}},
      {MB_YESNOCANCEL, "--question", nullptr, {"--ok-label=Yes", "--cancel-label=Cancel", "--extra-button=No"}},
      {MB_RETRYCANCEL | MB_ICONERROR, "--question", "--icon-name=dialog-error",
       {"--ok-label=Retry", "--cancel-label=Cancel"}},
  };
  for (const Case& c : cases) {
    auto args = velm::ZenityMessageBoxArgs(u"Tab\there <b>&</b>", u"标题", c.type);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], c.kind) << c.type;
    if (c.icon) EXPECT_TRUE(Has(args, c.icon)) << c.type;
    else EXPECT_TRUE(std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--icon-name", 0) == 0; }));
    for (const std::string& b : c.buttons) EXPECT_TRUE(Has(args, b)) << c.type << " " << b;
    // The text as it stands: tab kept, markup not interpreted.
    EXPECT_TRUE(Has(args, "--text=Tab\there <b>&</b>"));
    EXPECT_TRUE(Has(args, "--no-markup"));
    EXPECT_TRUE(Has(args, "--title=\xE6\xA0\x87\xE9\xA2\x98"));
  }
  EXPECT_TRUE(Has(velm::ZenityMessageBoxArgs(u"x", u"y", MB_YESNO | MB_DEFBUTTON2), "--default-cancel"));
  EXPECT_FALSE(Has(velm::ZenityMessageBoxArgs(u"x", u"y", MB_YESNO), "--default-cancel"));
}

TEST(DesktopMessageBox, HowTheDialogEndedIsTheButton) {
  struct Case {
    UINT type;
    int exit_code;
    std::string output;
    int answer;
  } cases[] = {
      {MB_YESNO, 0, "", IDYES},         {MB_YESNO, 1, "", IDNO},  // No, or the window closed
      {MB_OK, 0, "", IDOK},             {MB_OK, 1, "", IDOK},
      {MB_OKCANCEL, 1, "", IDCANCEL},   {MB_YESNOCANCEL, 1, "No\n", IDNO},
      {MB_YESNOCANCEL, 1, "", IDCANCEL}, {MB_ABORTRETRYIGNORE, 1, "Ignore\n", IDIGNORE},
      {MB_ABORTRETRYIGNORE, 0, "", IDRETRY}, {MB_RETRYCANCEL, 1, "", IDCANCEL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velm::ZenityMessageBoxAnswer(c.type, c.exit_code, c.output), c.answer) << c.type << " " << c.exit_code;
}

}  // namespace
