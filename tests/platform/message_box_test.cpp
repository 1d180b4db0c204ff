// MessageBoxW through a provider, and without one on a machine with no display; the box left on the
// desktop for a program about to end.
#include "win32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Answering : public velm::MessageBoxProvider {
 public:
  explicit Answering(int answer) : answer_(answer) { velm::SetMessageBoxProvider(this); }
  ~Answering() override { velm::SetMessageBoxProvider(nullptr); }
  int Show(const velm::MessageBoxRequest& request) override {
    asked.push_back(request);
    return answer_;
  }
  std::vector<velm::MessageBoxRequest> asked;

 private:
  int answer_;
};

TEST(MessageBox, AProviderAnswersAndSeesTextCaptionAndStyle) {
  {
    Answering provider(IDYES);
    HWND owner = reinterpret_cast<HWND>(0x10);
    EXPECT_EQ(MessageBoxW(owner, u"Tab\there?", u"Caption", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK | MB_ICONINFORMATION), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "\xE4\xB8\xAD", "A", MB_OKCANCEL), IDYES);
    // A style no box has is refused before anyone is asked.
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 0x0F), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));
    ASSERT_EQ(provider.asked.size(), 3u);
    EXPECT_EQ(provider.asked[0].owner, owner);
    EXPECT_EQ(provider.asked[0].text, u"Tab\there?");
    EXPECT_EQ(provider.asked[0].caption, u"Caption");
    EXPECT_EQ(provider.asked[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(provider.asked[1].text, u"");
    EXPECT_EQ(provider.asked[1].caption, u"Error");
    EXPECT_EQ(provider.asked[2].text, u"中");
    EXPECT_EQ(provider.asked[2].type, static_cast<UINT>(MB_OKCANCEL));
  }
  // Without a provider and without a display (the tests run on the offscreen driver) nobody answers.
  EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", MB_YESNO), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// The box a program leaves behind as it ends: one button whatever the style asks, the caption
// "Error" when none is given; without a provider and a display nothing is shown and the caller is told
// so (it then asks MessageBoxW).
TEST(MessageBox, ABoxLeftBehindHasOneButtonAndSaysWhenItCannotBeShown) {
  {
    Answering provider(IDOK);
    EXPECT_TRUE(velm::ShowMessageBoxDetached(u"Cannot start", u"TavoReader", MB_OK | MB_ICONERROR));
    EXPECT_TRUE(velm::ShowMessageBoxDetached(u"Again?", u"", MB_YESNO | MB_ICONQUESTION));
    ASSERT_EQ(provider.asked.size(), 2u);
    EXPECT_EQ(provider.asked[0].text, u"Cannot start");
    EXPECT_EQ(provider.asked[0].caption, u"TavoReader");
    EXPECT_EQ(provider.asked[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(provider.asked[1].caption, u"Error");
    EXPECT_EQ(provider.asked[1].type, static_cast<UINT>(MB_OK | MB_ICONQUESTION));
  }
  EXPECT_FALSE(velm::ShowMessageBoxDetached(u"text", u"caption", MB_OK | MB_ICONERROR));
}

}  // namespace
