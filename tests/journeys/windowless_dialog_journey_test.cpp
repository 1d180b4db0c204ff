// The keys after a file dialog that never showed a window: no dialog program on PATH, or a zenity
// that ends at once (a cancel, nothing), dies of a signal or answers what is no answer, from the tool
// bar's "＋ 打开书" and from the option bar's "选择背景图片". The desktop never took the keyboard from
// the reader, yet the click on the page and Page Down after each dialog must turn the pages, at
// once and every time, on a first run and on a later one. Where the desktop could show no dialog,
// the reader says so (a message naming what to install, a box of its own and a line on standard
// error) and goes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"

namespace journey {
namespace {

struct DialogCase {
  const char* name;
  const char* zenity;  // the stand-in's script (sh, after its own note that it ran); null: none
  bool notice;         // the desktop could show no dialog: the reader says so
};

const DialogCase kCases[] = {
    {"NoDialogProgram", nullptr, true},
    {"ExitsOneAtOnce", "exit 1\n", false},
    {"EndsAtOnceWithNothing", "exit 0\n", true},
    {"DiesOfASignal", "kill -KILL $$\n", true},
    {"AnswersGarbage", "echo 'no file was chosen'\nexit 0\n", true},
};

struct Param {
  DialogCase dialog;
  bool used_settings;
};

std::string ParamName(const Param& p) { return std::string(p.dialog.name) + (p.used_settings ? "Used" : "AsBuilt"); }
// gtest prints a case by its name.
void PrintTo(const Param& p, std::ostream* os) { *os << ParamName(p); }

class WindowlessDialogJourney : public ::testing::TestWithParam<Param> {
 protected:
  // The reader with the stand-in (or none) as the only program on its PATH, a book open at page 1.
  void Start(const std::string& name) {
    reader_ = std::make_unique<Reader>(name);
    const Param& p = GetParam();
    Desktop::Get().SetClickMode(ClickMode::kGlide);
    if (p.used_settings) {
      ASSERT_TRUE(LeaveEarlierRun(*reader_, EarlierRun::kStartPageOnly));
    }
    bin_ = reader_->books().parent_path() / "bin";
    fs::create_directories(bin_);
    if (p.dialog.zenity) {
      std::ofstream(bin_ / "zenity") << "#!/bin/sh\necho ran >> '" << (bin_ / "runs").string() << "'\n"
                                     << p.dialog.zenity;
      fs::permissions(bin_ / "zenity", fs::perms::owner_all);
    }
    reader_->SetEnv("PATH", bin_.string());
    const fs::path book = reader_->WriteBook("山中.txt", CountingBook(16));
    ASSERT_TRUE(reader_->Start(book.string(), 60000)) << reader_->Output();
    view_ = std::make_unique<ReaderView>(*reader_);
    ASSERT_TRUE(view_->WaitForText()) << "the book never showed";
    reader_->WaitStill();
  }
  int Runs() const {
    std::ifstream in(bin_ / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  void ClickPageAndTurn(int presses) {
    const Rect v = view_->View();
    Desktop::Get().Click(v.x + v.w / 2, v.y + v.h - 60);
    for (int i = 0; i < presses; ++i) Desktop::Get().Key("Page_Down");
  }
  // The reader's own message box ("提示"), while it shows.
  bool NoticeShown(Desktop::Window* out = nullptr) const { return MessageBoxShown(*reader_, out); }
  // A click on `button` runs the dialog (the `round`th); what the desktop could not show is said, and
  // the person confirms the message.
  void RunDialog(const Point& button, int round) {
    const Param& p = GetParam();
    Desktop::Get().Click(button.x, button.y);
    if (p.dialog.zenity) {
      ASSERT_TRUE(Desktop::WaitFor([&] { return Runs() >= round; }, 20000)) << "the button ran no dialog";
    }
    if (!p.dialog.notice) {
      Desktop::Sleep(500);
      EXPECT_FALSE(NoticeShown()) << "a cancel is not a failure";
      return;
    }
    Desktop::Window notice;
    ASSERT_TRUE(Desktop::WaitFor([&] { return NoticeShown(&notice); }, 20000))
        << "the reader did not say that no dialog could be shown" << reader_->Output();
    reader_->KeepShot("notice_" + std::to_string(round));
    const std::string said = reader_->Output();
    EXPECT_NE(said.find(p.dialog.zenity ? "zenity failed" : "neither zenity nor kdialog"), std::string::npos) << said;
    EXPECT_NE(said.find("apt install"), std::string::npos) << said;
    // Its confirming button ("确定", 88 x 30) stands 16 from the right, in the bottom row of 50.
    Desktop::Get().Click(notice.client.x + notice.client.w - 16 - 44, notice.client.y + notice.client.h - 25);
    ASSERT_TRUE(Desktop::WaitFor([&] { return !NoticeShown(); }, 10000)) << "\"确定\" did not close the message";
  }
  // Rounds of the dialog from `button`, each followed by a click on the page and two Page Downs.
  void DialogRounds(const std::function<Point()>& button) {
    ClickPageAndTurn(1);
    ASSERT_TRUE(view_->WaitForRows(2)) << "the keys did not turn the page before any dialog";
    int page = 2;
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("dialog " + std::to_string(round));
      ASSERT_NO_FATAL_FAILURE(RunDialog(button(), round));
      ClickPageAndTurn(2);
      page += 2;
      EXPECT_TRUE(view_->WaitForRows(page)) << "the keys did not reach the page after the dialog: rows at the top "
                                            << view_->LeadingRows();
      reader_->KeepShot("after_dialog_" + std::to_string(round));
    }
    EXPECT_TRUE(reader_->Running());
  }

  std::unique_ptr<Reader> reader_;
  std::unique_ptr<ReaderView> view_;
  fs::path bin_;
};

TEST_P(WindowlessDialogJourney, TheKeysTurnThePagesAfterTheOpenBookButton) {
  ASSERT_NO_FATAL_FAILURE(Start("windowless_open_" + ParamName(GetParam())));
  DialogRounds([&] { return view_->MainOpenButton(); });
}

TEST_P(WindowlessDialogJourney, TheKeysTurnThePagesAfterThePagePictureButton) {
  ASSERT_NO_FATAL_FAILURE(Start("windowless_picture_" + ParamName(GetParam())));
  DialogRounds([&] { return view_->PictureButton(); });
}

std::vector<Param> Params() {
  std::vector<Param> out;
  for (const DialogCase& c : kCases)
    for (bool used : {true, false}) out.push_back({c, used});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, WindowlessDialogJourney, ::testing::ValuesIn(Params()),
                         [](const auto& info) { return ParamName(info.param); });

}  // namespace
}  // namespace journey
