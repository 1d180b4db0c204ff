// The account as a person uses it, against the project's account server on 127.0.0.1 (HTTPS with a
// certificate made for the run, named by [ACCOUNT] CAFILE): signing in with the keyboard (mail, Tab,
// password, Enter), the card with the name and the downloaded picture, the automatic sign-in at the
// next start, the profile, a new picture through the desktop's file dialog, signing out, and the
// panel of a failed automatic sign-in. Checked on the screen, in module.ini and in the server's
// records.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "account_test_support.h"
#include "journeys/support/desktop.h"
#include "journeys/support/reader_ui.h"

namespace journey {
namespace {

using namespace ui;

constexpr char kMail[] = "lin@example.com";
// Typed into the password box, which takes no spaces.
constexpr char kPass[] = "Xiao-Man.2024";
constexpr char kName[] = "林小满";
constexpr char kPictureName[] = "lin-avatar.png";
constexpr uint32_t kPictureColour = 0xE8702A;  // the account's picture: plain orange

// A picture file of one colour (or with a second colour in its middle).
void WritePicture(const fs::path& path, int w, int h, uint32_t colour, uint32_t middle = 0) {
  Shot s;
  s.width = w;
  s.height = h;
  s.rgb.assign(static_cast<size_t>(w) * h, colour);
  if (middle)
    for (int y = h / 4; y < h * 3 / 4; ++y)
      for (int x = w / 4; x < w * 3 / 4; ++x) s.rgb[static_cast<size_t>(y) * w + x] = middle;
  ASSERT_TRUE(s.SavePng(path)) << path;
}

// Files below a folder whose names end with the text.
int FilesEndingWith(const fs::path& root, const std::string& tail) {
  int n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) ++n;
  }
  return n;
}

int CountLines(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

class AccountJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<accounttest::LocalServer>(/*tls=*/true);
    accountserver::User u;
    u.username = kName;
    u.avatar = kPictureName;
    ASSERT_TRUE(server_->server().AddUser(kMail, kPass, u));
    fs::create_directories(server_->avatar_dir());
    WritePicture(server_->avatar_dir() / kPictureName, 100, 100, kPictureColour);
  }

  // A reader pointed at the server, as a person edits module.ini beside it.
  std::unique_ptr<Reader> NewReader(const std::string& name) {
    auto r = std::make_unique<Reader>(name);
    r->SetIni("ACCOUNT", "SERVER", server_->base());
    r->SetIni("ACCOUNT", "KEY", accounttest::kKey);
    r->SetIni("ACCOUNT", "CAFILE", server_->cert_file().string());
    return r;
  }

  int SignIns() { return CountLines(server_->LogLines(), "/authon/signin -> ok"); }

  // The card shows the account's picture (its colour beside the name) and the name.
  static bool CardShowsPicture(const Rect& win, uint32_t colour) { return Pixels(Card(win), colour, 30) > 150; }
  static bool CardShowsName(const Rect& win) {
    const Rect c = Card(win);
    return TextInk(Rect{c.x + 30, c.y + 4, c.w - 30, c.h - 8}) > 40;
  }
  // After a sign-in: the card shows the picture and the name, and the sign-in pop-up has finished
  // shrinking away (while it does, it still takes the window's clicks, as a person sees it there).
  static bool SignedIn(const Rect& win) {
    if (!Desktop::WaitFor([&] { return CardShowsName(win) && CardShowsPicture(win, kPictureColour); }, 15000))
      return false;
    return Desktop::Get().WaitStill(win, 400, 5000);
  }
  // A click on the empty start page closes what the system bar opened.
  static void ClickEmptyPage(const Rect& win) { Desktop::Get().Click(win.x + 300, win.y + win.h - 120); }

  // Signs in through the pop-up with the keyboard: mail, Tab, password, (remember,) Enter. The mail
  // box is clicked first, or (at_once) the mail is typed as soon as the pop-up shows: it has the keys.
  void SignInByKeyboard(Reader& r, bool remember, bool at_once = false) {
    Desktop& d = Desktop::Get();
    const Rect win = r.Window();
    Click(SignInButton(win));
    const Rect pop = Popup(win, 380, 290);
    ASSERT_TRUE(WaitPopup(pop)) << "the sign-in pop-up opens";
    d.WaitStill(pop, 250, 4000);
    const Rect mail_box = At(pop, 44, 62, 250, 24), pass_box = At(pop, 44, 116, 250, 24);
    const Shot placeholder = d.Capture(mail_box);
    if (!at_once) Click(At(pop, 190, 74));
    d.Type(kMail);
    ASSERT_TRUE(Desktop::WaitFor([&] { return d.Capture(mail_box).Diff(placeholder, mail_box) > 150; }, 5000))
        << "the mail address does not show in its box";
    d.Key("Tab");
    const Shot mail_typed = d.Capture(mail_box);
    d.Type(kPass);
    // Bullets in the password box, one per character; the mail box kept its text (no tab in it).
    ASSERT_TRUE(WaitPixels(pass_box, 0x303030, 13 * 8, 5000, 40)) << "no bullets in the password box";
    EXPECT_EQ(d.Capture(mail_box).Diff(mail_typed, mail_box), 0) << "Tab typed into the mail box";
    r.KeepShot("signin_typed");
    if (remember) {
      Click(At(pop, 154, 180));  // 自动登录 (it also ticks 记住密码)
      ASSERT_TRUE(WaitPixels(At(pop, 40, 172, 130, 16), kPrimary, 60, 3000)) << "both boxes ticked";
    }
    d.Key("Return");
  }

  std::unique_ptr<accounttest::LocalServer> server_;

 public:
  void SignInByKeyboardForTest(Reader& r) {
    SignInByKeyboard(r, /*remember=*/true);
    ASSERT_TRUE(SignedIn(r.Window())) << "no name or picture on the card";
  }
};

TEST_F(AccountJourney, SignInByKeyboardShowsTheCardAndSignsInAgainAtTheNextStart) {
  std::unique_ptr<Reader> reader = NewReader("account_signin");
  ASSERT_TRUE(reader->Start()) << reader->Output();
  Rect win = reader->Window();
  // Escape takes the pop-up back, with the keys in its mail box; nothing is sent.
  Click(SignInButton(win));
  ASSERT_TRUE(WaitPopup(Popup(win, 380, 290))) << "the sign-in pop-up opens";
  Desktop::Get().WaitStill(Popup(win, 380, 290), 250, 4000);
  Desktop::Get().Key("Escape");
  ASSERT_TRUE(WaitPopup(Popup(win, 380, 290), /*open=*/false)) << "Escape did not close the sign-in pop-up";
  EXPECT_EQ(SignIns(), 0);
  SignInByKeyboard(*reader, /*remember=*/true, /*at_once=*/true);
  ASSERT_TRUE(WaitPopup(Popup(win, 380, 290), /*open=*/false, 15000)) << "the pop-up closes on success";
  // The card: the account's name, and its picture downloaded from the server.
  ASSERT_TRUE(SignedIn(win)) << "no name or picture on the card";
  reader->KeepShot("card");
  EXPECT_EQ(SignIns(), 1);
  EXPECT_GE(FilesEndingWith(reader->install().parent_path(), "lin-avatar60.png"), 1) << "the picture set";
  EXPECT_FALSE(reader->IniValue("USER", "CLIENT").empty()) << "remembered";
  EXPECT_EQ(reader->IniValue("USER", "CLIENT").find(kPass), std::string::npos);
  // The drop-down shows the name and the large picture.
  Click(Centre(Card(win)));
  const Rect card = UserCard(win);
  ASSERT_TRUE(WaitPixels(Rect{card.x + 12, card.y + 12, 110, 110}, kPictureColour, 5000, 5000, 30));
  EXPECT_GT(TextInk(Rect{card.x + 124, card.y + 20, 180, 30}), 40) << "no name in the drop-down";
  reader->KeepShot("card_menu");
  ClickEmptyPage(win);

  // The next start signs in by itself with the remembered token.
  reader->Kill();
  ASSERT_TRUE(reader->Start()) << reader->Output();
  win = reader->Window();
  ASSERT_TRUE(Desktop::WaitFor([&] { return CardShowsName(win) && CardShowsPicture(win, kPictureColour); }, 15000))
      << "no automatic sign-in";
  EXPECT_EQ(SignIns(), 2);
  reader->KeepShot("auto_signin");

  // Signing out: the sign-in button again, nothing remembered, and the next start stays signed out.
  Click(Centre(Card(win)));
  ASSERT_TRUE(WaitPixels(Rect{UserCard(win).x + 12, UserCard(win).y + 12, 110, 110}, kPictureColour, 5000, 5000, 30));
  Click(UserCardEntry(win, 2));
  const Rect login = In(win, win.w - kBarButtons - 64, 4, 64, 27);
  ASSERT_TRUE(Desktop::WaitFor([&] { return !CardShowsPicture(win, kPictureColour) && TextInk(login) > 30; }, 8000))
      << "the sign-in button did not come back";
  reader->KeepShot("signed_out");
  EXPECT_TRUE(reader->IniValue("USER", "CLIENT").empty());
  reader->Kill();
  ASSERT_TRUE(reader->Start()) << reader->Output();
  win = reader->Window();
  Desktop::Sleep(2000);
  EXPECT_FALSE(CardShowsPicture(win, kPictureColour));
  EXPECT_EQ(SignIns(), 2) << "signed in again after signing out";
}

TEST_F(AccountJourney, ProfileShowsTheAccountsOwnValuesAndTheServerKeepsTheEdit) {
  std::unique_ptr<Reader> reader = NewReader("account_profile");
  ASSERT_TRUE(reader->Start()) << reader->Output();
  const Rect win = reader->Window();
  Desktop& d = Desktop::Get();
  SignInByKeyboard(*reader, /*remember=*/false);
  ASSERT_TRUE(SignedIn(win));
  const Shot card_before = d.Capture(Card(win));

  Click(Centre(Card(win)));
  d.WaitStill(UserCard(win), 250, 4000);
  Click(UserCardEntry(win, 0));  // 编辑资料
  const Rect pop = Popup(win, 460, 430);
  ASSERT_TRUE(WaitPopup(pop)) << "the profile pop-up opens";
  d.WaitStill(pop, 300, 4000);
  reader->KeepShot("profile");
  // The account's own name; no gender, region, time zone or birthday, as the account has none.
  EXPECT_GT(TextInk(At(pop, 108, 58, 200, 24)), 60) << "the nickname is not shown";
  // The text part of each box only: the combo boxes' drop arrows are drawn at their right ends.
  for (const Rect& empty : {At(pop, 110, 194, 100, 20), At(pop, 110, 234, 250, 20), At(pop, 110, 274, 100, 20),
                            At(pop, 110, 314, 130, 20)})
    EXPECT_LT(TextInk(empty), 5) << "a choice the account does not have is shown at " << empty.x - pop.x << ","
                                 << empty.y - pop.y;

  // A new name through the edit menu's "全选", Tab to the introduction, then 保存.
  const Rect name_box = At(pop, 270, 70);
  d.Click(name_box.x, name_box.y, 3);
  const Rect menu{name_box.x, name_box.y, 120, 128};
  ASSERT_TRUE(WaitInk(Rect{menu.x + 8, menu.y + 96, 60, 26}, 20, 4000)) << "no edit menu";
  reader->KeepShot("edit_menu");
  Click(Rect{menu.x + 40, menu.y + 2 + 30 * 3 + 15, 0, 0});  // 全选
  d.Type("小满");
  d.Key("Tab");
  d.Type("读书的人");
  Desktop::Sleep(300);
  reader->KeepShot("profile_edited");
  ClickAway(At(pop, 398, 390).x, At(pop, 398, 390).y, win.x + 300, win.y + 600);  // 保存
  ASSERT_TRUE(Desktop::WaitFor([&] { auto u = server_->server().FindUser(kMail); return u && u->username == "小满"; },
                               15000))
      << "the server did not take the new name";
  const auto user = server_->server().FindUser(kMail);
  EXPECT_EQ(user->intro, "读书的人");
  // Values the person did not choose are not invented.
  EXPECT_EQ(user->male, "");
  EXPECT_EQ(user->timezone, "");
  EXPECT_EQ(user->country, "");
  EXPECT_EQ(user->countrycode, "");
  EXPECT_EQ(user->birthday, "");
  ASSERT_TRUE(WaitPopup(pop, /*open=*/false)) << "the pop-up closes when the server took the edit";
  ASSERT_TRUE(Desktop::WaitFor([&] { return d.Capture(Card(win)).Diff(card_before, Card(win)) > 30; }, 8000))
      << "the card still shows the old name";
  reader->KeepShot("profile_saved");
}

// Pixels of strong colour (a flag's red, blue, green...) in a rectangle of the screen.
int Coloured(const Rect& r) {
  const Shot s = Desktop::Get().Capture(r);
  int n = 0;
  for (uint32_t p : s.rgb) {
    const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
    n += std::max({red, green, blue}) - std::min({red, green, blue}) > 80 ? 1 : 0;
  }
  return n;
}

// The profile's region list shows the countries: each row its flag and its name.
TEST_F(AccountJourney, ProfileRegionListShowsCountriesWithTheirFlags) {
  std::unique_ptr<Reader> reader = NewReader("account_regions");
  ASSERT_TRUE(reader->Start()) << reader->Output();
  const Rect win = reader->Window();
  Desktop& d = Desktop::Get();
  SignInByKeyboard(*reader, /*remember=*/false);
  ASSERT_TRUE(SignedIn(win));
  Click(Centre(Card(win)));
  d.WaitStill(UserCard(win), 250, 4000);
  Click(UserCardEntry(win, 0));  // 编辑资料
  const Rect pop = Popup(win, 460, 430);
  ASSERT_TRUE(WaitPopup(pop)) << "the profile pop-up opens";
  d.WaitStill(pop, 300, 4000);
  // 地区: the box below the introduction; its list of 24-pixel rows drops below it.
  const Rect box = At(pop, 104 + 60, 192 + 12);
  d.MoveTo(box.x - 30, box.y);
  d.MoveTo(box.x, box.y);
  Click(box);
  const Rect list = At(pop, 106, 222, 130, 186);
  EXPECT_TRUE(WaitInk(list, 8 * 40, 5000)) << "the region list shows no names";
  d.WaitStill(list, 300, 4000);
  reader->KeepShot("region_list");
  EXPECT_GT(Coloured(Rect{list.x, list.y, 30, list.h}), 8 * 40) << "the region list shows no flags";
  // Every row of the eight holds a name.
  for (int row = 0; row < 8; ++row)
    EXPECT_GT(TextInk(Rect{list.x + 26, list.y + 24 * row + 3, 100, 18}), 15) << "row " << row << " is blank";
}

TEST_F(AccountJourney, NewPictureThroughTheFileDialogIsCroppedUploadedAndShown) {
  std::unique_ptr<Reader> reader = NewReader("account_picture");
  const fs::path picture = reader->books() / "me.png";
  constexpr uint32_t kGreen = 0x28A05A, kYellow = 0xF0C828;
  WritePicture(picture, 200, 150, kGreen, kYellow);
  ASSERT_TRUE(reader->Start()) << reader->Output();
  const Rect win = reader->Window();
  Desktop& d = Desktop::Get();
  SignInByKeyboard(*reader, /*remember=*/false);
  ASSERT_TRUE(SignedIn(win));

  Click(Centre(Card(win)));
  d.WaitStill(UserCard(win), 250, 4000);
  Click(UserCardEntry(win, 1));  // 更换头像
  const Rect pop = Popup(win, 460, 420);
  ASSERT_TRUE(WaitPopup(pop));
  d.WaitStill(pop, 300, 4000);
  reader->KeepShot("picture_popup");
  Click(At(pop, 70, 358));  // 选择图片
  // The desktop's file dialog: the path typed into its location box.
  Desktop::Window dialog;
  ASSERT_TRUE(Desktop::WaitFor([&] {
    for (const auto& w : d.ManagedWindows())
      if (w.title == "打开文件" && w.viewable) dialog = w;
    return dialog.id != 0;
  }, 15000)) << "no file dialog";
  Desktop::Sleep(800);
  reader->KeepShot("file_dialog");
  // The dialog takes the keys once clicked (its empty file list).
  d.Click(dialog.client.x + dialog.client.w / 2, dialog.client.y + dialog.client.h / 2);
  d.Key("ctrl+l");
  d.Type(picture.string());
  Desktop::Sleep(300);
  reader->KeepShot("file_dialog_path");
  d.Key("Return");
  // The cropper shows the picture with the box on it.
  const Rect cropper = At(pop, 20, 50, 420, 280);
  ASSERT_TRUE(WaitPixels(cropper, kYellow, 5000, 10000, 30)) << "the cropper shows no picture";
  d.WaitStill(pop, 300, 4000);
  reader->KeepShot("cropper");

  // The server refuses the upload: the pop-up stays and says so.
  server_->server().ForceAnswer("/index.php/upload/do_upload", 200, "epass");
  const Rect tip = At(pop, 20, 330, 420, 24);
  Click(At(pop, 398, 358));  // 保存
  ASSERT_TRUE(WaitPixels(tip, kTipRed, 40, 10000, 40)) << "a refused upload is not said";
  EXPECT_TRUE(PopupOpen(pop));
  EXPECT_EQ(server_->server().FindUser(kMail)->avatar, kPictureName);
  reader->KeepShot("upload_refused");

  // Taken: the pop-up closes, the server has a new picture, the card shows it.
  server_->server().ClearForcedAnswers();
  Click(At(pop, 398, 358));
  ASSERT_TRUE(WaitPopup(pop, /*open=*/false, 15000)) << "the pop-up stays after the upload";
  const auto user = server_->server().FindUser(kMail);
  EXPECT_NE(user->avatar, kPictureName);
  EXPECT_TRUE(fs::exists(server_->avatar_dir() / user->avatar));
  ASSERT_TRUE(Desktop::WaitFor([&] { return CardShowsPicture(win, kYellow); }, 8000)) << "the card kept the old picture";
  reader->KeepShot("picture_changed");
}

// Signs in with the keyboard, remembered, and switches to the big card from the card's drop-down.
void SignInWithTheBigCard(AccountJourney* j, Reader& r) {
  Desktop& d = Desktop::Get();
  const Rect win = r.Window();
  j->SignInByKeyboardForTest(r);
  Click(Centre(Card(win)));
  const Rect card = UserCard(win);
  d.WaitStill(card, 250, 4000);
  Click(Rect{card.x + 132, card.y + 89, 0, 0});  // 大头像
  d.WaitStill(win, 300, 4000);
  Desktop::Get().Click(win.x + 300, win.y + win.h - 120);
  ASSERT_TRUE(Desktop::WaitFor([&] { return r.IniValue("USER", "VIEWBIG") == "true"; }, 5000)) << "no big card";
}

// The system bar's height: its colour runs down the window's left edge to there.
int BarHeight(const Rect& win) {
  const Rect edge{win.x + 4, win.y, 1, 120};
  const Shot s = Desktop::Get().Capture(edge);
  int y = 0;
  while (y < edge.h && s.Count({edge.x, win.y + y, 1, 1}, kCaption, 3) == 1) ++y;
  return y;
}

// The big card with a book open (its bar is lower then): the book's name stands clear of the
// program's name, and nothing of the card (the picture, the name, the introduction) is cut by the
// bar's lower edge.
TEST_F(AccountJourney, BigCardWithABookLeavesTheLogoAndShowsEverythingWhole) {
  std::unique_ptr<Reader> reader = NewReader("account_big_book");
  const fs::path book = reader->WriteBook("一本很长名字的书：山居秋暝与其他诗篇.txt", "第一章 山居\r\n空山新雨后，天气晚来秋。\r\n");
  ASSERT_TRUE(reader->Start()) << reader->Output();
  Rect win = reader->Window();
  ASSERT_NO_FATAL_FAILURE(SignInWithTheBigCard(this, *reader));
  reader->KeepShot("big_card");
  const int logo_ink = TextInk(In(win, 0, 0, 110, BarHeight(win)));
  ASSERT_GT(Pixels(In(win, 0, 0, 110, BarHeight(win)), kPrimary, 40), 40) << "no program name";
  reader->Kill();

  ASSERT_TRUE(reader->Start(book.string())) << reader->Output();
  win = reader->Window();
  // Signed in again, the book's text on its page.
  ASSERT_TRUE(Desktop::WaitFor([&] { return Pixels(In(win, 0, 0, win.w, 60), kPictureColour, 30) > 300; }, 15000))
      << "no big card with the book";
  ASSERT_TRUE(WaitInk(In(win, 200, 100, 300, 80), 100, 15000)) << "the book's text never showed";
  Desktop::Get().MoveTo(win.x + 300, win.y + win.h - 100);
  Desktop::Get().WaitStill(win, 400, 6000);
  reader->KeepShot("big_card_book");
  const int bar = BarHeight(win);
  ASSERT_GE(bar, 40);
  ASSERT_LE(bar, 60);
  // The program's name alone at the bar's left: no more ink there than without a book.
  EXPECT_LE(TextInk(In(win, 0, 0, 110, bar)), logo_ink + 10) << "the book's name is drawn over the program's name";
  EXPECT_GT(TextInk(In(win, 110, 0, 400, bar)), 100) << "no book name in the bar";
  // Nothing reaches the bar's last rows: a cut picture or line would run into them.
  const Rect bottom = In(win, 0, bar - 3, win.w, 3);
  const Shot edge = Desktop::Get().Capture(bottom);
  EXPECT_LT(edge.Count(bottom, kPictureColour, 40), 3) << "the picture is cut by the bar";
  EXPECT_LT(edge.Darker(bottom, 600) - edge.Count(bottom, kPictureColour, 40), 3) << "text is cut by the bar";
  // The picture is whole: a circle as high as it is wide.
  const Rect strip = In(win, 0, 0, win.w, bar);
  const Shot s = Desktop::Get().Capture(strip);
  int top = -1, low = -1, left = win.w, right = -1;
  for (int y = 0; y < bar; ++y)
    for (int x = 0; x < win.w; ++x)
      if (s.Count({win.x + x, win.y + y, 1, 1}, kPictureColour, 40)) {
        if (top < 0) top = y;
        low = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(top, 0) << "no picture in the bar";
  EXPECT_NEAR(low - top, right - left, 3) << "the picture is not whole";
}

// The card's drop-down offers to clear the remembered sign-in: the entry empties [USER] CLIENT and
// says it did, and the next start does not sign in by itself.
TEST_F(AccountJourney, ClearingTheRememberedSignInFromTheCardsMenu) {
  std::unique_ptr<Reader> reader = NewReader("account_clear");
  ASSERT_TRUE(reader->Start()) << reader->Output();
  Rect win = reader->Window();
  Desktop& d = Desktop::Get();
  SignInByKeyboard(*reader, /*remember=*/true);
  ASSERT_TRUE(SignedIn(win));
  ASSERT_FALSE(reader->IniValue("USER", "CLIENT").empty());
  Click(Centre(Card(win)));
  const Rect card = UserCard(win);
  ASSERT_TRUE(WaitPixels(Rect{card.x + 12, card.y + 12, 110, 110}, kPictureColour, 5000, 5000, 30));
  d.WaitStill(card, 250, 4000);
  // The entry below 退出登录, with its caption.
  const Rect entry = UserCardEntry(win, 3);
  const Rect caption{card.x + 14, entry.y - 10, 200, 20};
  EXPECT_GT(TextInk(caption), 30) << "no fourth entry in the card's drop-down";
  const Shot before = d.Capture(caption);
  reader->KeepShot("clear_menu");
  d.MoveTo(entry.x - 20, entry.y);
  d.MoveTo(entry.x, entry.y);
  Click(entry);
  EXPECT_TRUE(Desktop::WaitFor([&] { return reader->IniValue("USER", "CLIENT").empty(); }, 5000))
      << "the remembered sign-in was not cleared";
  EXPECT_TRUE(Desktop::WaitFor([&] { return d.Capture(caption).Diff(before, caption) > 40 && TextInk(caption) > 30; }, 5000))
      << "the entry does not say that it cleared";
  reader->KeepShot("cleared");
  ClickEmptyPage(win);

  reader->Kill();
  ASSERT_TRUE(reader->Start()) << reader->Output();
  win = reader->Window();
  Desktop::Sleep(2500);
  const Rect login = In(win, win.w - kBarButtons - 64, 4, 64, 27);
  EXPECT_FALSE(CardShowsPicture(win, kPictureColour)) << "signed in by itself after clearing";
  EXPECT_GT(TextInk(login), 30) << "no sign-in button";
  EXPECT_EQ(SignIns(), 1);
}

// A PNG file's pixels (0xRRGGBB); empty when it cannot be read.
Shot ReadPng(const fs::path& path) {
  Shot s;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return s;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return s;
  s.width = static_cast<int>(image.width);
  s.height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < px.size(); i += 3) s.rgb.push_back(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
  return s;
}

// The bands of the square test picture: ten rows of 30 pixels, each its own colour.
constexpr uint32_t kBands[10] = {0xD03030, 0xE08020, 0xE0D020, 0x40B040, 0x20B0B0,
                                 0x3050D0, 0x8040C0, 0xD040A0, 0x805020, 0x202020};

// How much of a rectangle of a picture each band takes (shares of its pixels).
std::vector<double> BandShares(const Shot& s, const Rect& r, int tolerance) {
  std::vector<double> shares;
  for (uint32_t band : kBands) shares.push_back(double(s.Count(r, band, tolerance)) / double(std::max(1, r.w * r.h)));
  return shares;
}

// The avatar picker boxes a part of a square picture; what it saves is that part, no other.
TEST_F(AccountJourney, SquarePictureSavesTheBoxedPart) {
  std::unique_ptr<Reader> reader = NewReader("account_square");
  const fs::path picture = reader->books() / "square.png";
  Shot bands;
  bands.width = bands.height = 300;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) bands.rgb.push_back(kBands[y / 30]);
  ASSERT_TRUE(bands.SavePng(picture));
  ASSERT_TRUE(reader->Start()) << reader->Output();
  const Rect win = reader->Window();
  Desktop& d = Desktop::Get();
  SignInByKeyboard(*reader, /*remember=*/false);
  ASSERT_TRUE(SignedIn(win));
  Click(Centre(Card(win)));
  d.WaitStill(UserCard(win), 250, 4000);
  Click(UserCardEntry(win, 1));  // 更换头像
  const Rect pop = Popup(win, 460, 420);
  ASSERT_TRUE(WaitPopup(pop));
  d.WaitStill(pop, 300, 4000);
  Click(At(pop, 70, 358));  // 选择图片
  Desktop::Window dialog;
  ASSERT_TRUE(Desktop::WaitFor([&] {
    for (const auto& w : d.ManagedWindows())
      if (w.title == "打开文件" && w.viewable) dialog = w;
    return dialog.id != 0;
  }, 15000)) << "no file dialog";
  Desktop::Sleep(800);
  d.Click(dialog.client.x + dialog.client.w / 2, dialog.client.y + dialog.client.h / 2);
  d.Key("ctrl+l");
  d.Type(picture.string());
  Desktop::Sleep(300);
  d.Key("Return");
  const Rect cropper = At(pop, 20, 50, 420, 280);
  ASSERT_TRUE(WaitPixels(cropper, kBands[4], 1000, 10000, 12)) << "the cropper shows no picture";
  d.WaitStill(pop, 300, 4000);
  reader->KeepShot("square_cropper");

  // The box on the screen: its grey frame, a square of about 100 pixels.
  const Shot shown = d.Capture(cropper);
  std::vector<int> rows, columns;
  for (int y = cropper.y; y < cropper.bottom(); ++y) {
    const int n = shown.Count({cropper.x, y, cropper.w, 1}, 0x969696, 6);
    if (n >= 90 && n <= 130) rows.push_back(y);
  }
  for (int x = cropper.x; x < cropper.right(); ++x) {
    const int n = shown.Count({x, cropper.y, 1, cropper.h}, 0x969696, 6);
    if (n >= 90 && n <= 130) columns.push_back(x);
  }
  ASSERT_GE(rows.size(), 2u) << "no box on the picture";
  ASSERT_GE(columns.size(), 2u) << "no box on the picture";
  const Rect boxed{columns.front() + 1, rows.front() + 1, columns.back() - columns.front() - 1,
                   rows.back() - rows.front() - 1};
  ASSERT_GT(boxed.w, 80);
  ASSERT_GT(boxed.h, 80);
  const std::vector<double> on_screen = BandShares(shown, boxed, 12);

  Click(At(pop, 398, 358));  // 保存
  ASSERT_TRUE(WaitPopup(pop, /*open=*/false, 15000)) << "the pop-up stays after the upload";
  const fs::path big = reader->IniValue("USER", "PHOTOBIG");
  const Shot saved = ReadPng(big);
  ASSERT_EQ(saved.width, 100) << big;
  const std::vector<double> in_file = BandShares(saved, {0, 0, 100, 100}, 24);
  for (size_t i = 0; i < on_screen.size(); ++i) {
    EXPECT_EQ(on_screen[i] > 0.05, in_file[i] > 0.05) << "band " << i << ": " << on_screen[i] << " boxed, "
                                                      << in_file[i] << " saved";
    EXPECT_NEAR(on_screen[i], in_file[i], 0.08) << "band " << i;
  }
}

TEST_F(AccountJourney, PanelsOfTheCardAndOfAFailedAutomaticSignInStayInsideTheWindow) {
  std::unique_ptr<Reader> reader = NewReader("account_panels");
  ASSERT_TRUE(reader->Start()) << reader->Output();
  Rect win = reader->Window();
  Desktop& d = Desktop::Get();
  SignInByKeyboard(*reader, /*remember=*/true);
  ASSERT_TRUE(SignedIn(win));
  // Nothing of the program is drawn right of the window (the desktop there is black): the strip up to
  // 120 pixels wide between the window's right edge and the screen's, which a window as wide as the
  // screen leaves too narrow to tell.
  auto outside = [&] { return Rect{win.right() + 1, win.y, std::min(120, d.width() - win.right() - 1), 420}; };
  auto drawn_outside = [&] { return d.Capture(outside()).Darker(outside(), 1) < outside().w * outside().h; };
  ASSERT_GE(outside().w, 4) << "the window leaves no desktop at its right to look at";

  // The big card: the bar grows, its buttons stay in the window, and so does its drop-down.
  Click(Centre(Card(win)));
  const Rect card = UserCard(win);
  d.WaitStill(card, 250, 4000);
  reader->KeepShot("card_before_big");
  Click(Rect{card.x + 132, card.y + 89, 0, 0});  // 大头像
  // The drop-down moves to the big card's place at once; it covers a picture of the window taken
  // when it opened, so the bar shows its new height once it closes.
  d.WaitStill(win, 300, 4000);
  ClickEmptyPage(win);
  ASSERT_TRUE(Desktop::WaitFor([&] { return Pixels(In(win, 0, 70, 200, 8), kCaption, 3) > 1000; }, 8000))
      << "the bar did not grow for the big card";
  d.WaitStill(win, 300, 4000);
  EXPECT_GT(TextInk(CloseButton(win, 80)), 20) << "the close button left the window";
  reader->KeepShot("big_bar");
  const Rect big_avatar = In(win, win.w - 364, 0, 130, 80);
  ASSERT_GT(Pixels(big_avatar, kPictureColour, 30), 1500);
  Click(Rect{big_avatar.x + 52, big_avatar.y + 40, 0, 0});
  // The drop-down's large picture, below the bar (the bar's own picture ends above it).
  const Rect below = In(win, win.w - 600, 70, 600, 200);
  const bool dropped = WaitPixels(below, kPictureColour, 6000, 5000, 30);
  if (!dropped) reader->KeepShot("big_card_missing");
  ASSERT_TRUE(dropped) << "no big drop-down";
  d.WaitStill(win, 250, 4000);
  reader->KeepShot("big_card");
  EXPECT_FALSE(drawn_outside()) << "the big card's drop-down runs past the window's right edge";
  ClickEmptyPage(win);

  // A failed automatic sign-in: its panel shows the reason inside the window; retry signs in.
  server_->server().ForceAnswer("/authon/signin", 200, "epass");
  reader->Kill();
  reader->SetIni("USER", "VIEWBIG", "false");
  ASSERT_TRUE(reader->Start()) << reader->Output();
  win = reader->Window();
  ASSERT_GE(outside().w, 4) << "the window leaves no desktop at its right to look at";
  const Rect status = In(win, win.w - kBarButtons - 96, 4, 96, 27);
  ASSERT_TRUE(WaitInk(status, 40, 15000)) << "no automatic sign-in status";
  Desktop::Sleep(1500);
  Click(AutoSignInButton(win));
  const Rect panel = In(win, win.w - kBarButtons - 240, 35, 240, 110);
  ASSERT_TRUE(WaitPixels(panel, kTipRed, 40, 8000, 40)) << "no reason in the failed sign-in panel";
  d.WaitStill(win, 250, 4000);
  reader->KeepShot("auto_signin_failed");
  EXPECT_FALSE(drawn_outside()) << "the failed sign-in panel runs past the window's right edge";
  server_->server().ClearForcedAnswers();
  Click(Rect{panel.x + 240 - 12 - 32, panel.y + 10 + 40 + 15, 0, 0});  // 重试
  ASSERT_TRUE(Desktop::WaitFor([&] { return CardShowsPicture(win, kPictureColour); }, 15000)) << "retry";
}

}  // namespace
}  // namespace journey
