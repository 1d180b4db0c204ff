// Settings changed in the real reader window while module.ini cannot be written at once: another
// program holds its writers' lock, or the file cannot be written at all. The window never waits,
// reads answer with the person's changes, and the file gets them once it can; where it never can,
// the person is told.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_lock_holder.h"
#include "support/reader_window_fixture.h"
#include "support/thread_asleep.h"
#include "test_support/test_environment.h"
#include "win/profile_writes.h"

using namespace factory_test;
using std::chrono::milliseconds;
using velm_test::FileLockHolder;

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lock is held for the whole call: a handler waiting on it would sleep until it is freed (30 s
// before writers gave up). What a loaded machine adds (faults, the allocator's locks) stays far below.
constexpr long long kNoLockWaitMs = 1000;

// How long the UI thread slept in one handler call: waiting for a lock, not for a processor.
milliseconds Took(const std::function<void()>& call) {
  const velm_test::CallTimes t = velm_test::TimeCall(call);
  if (t.wall > milliseconds(100))
    std::printf("(the call took %lld ms, %lld of them asleep)\n", static_cast<long long>(t.wall.count()),
                static_cast<long long>(t.asleep.count()));
  return t.asleep;
}

class SettingsWindow : public RealReaderWindowTest {
 protected:
  std::string Ini() const { return dir_ + "/object_config/module.ini"; }
  std::string LockFile() const { return dir_ + "/object_config/.module.ini.velm-lock"; }

  // An event the window's panels hand to its handlers, of the element `args` was made with.
  static void Event(ZuGuiArgs* args, const std::string& name, const std::string& value = "") {
    args->SetChildString("ElementId", args->GetString());
    args->SetChildString("EventName", name);
    if (!value.empty()) args->SetChildString("Value", value);
  }
  milliseconds ChooseZoom(const std::string& zoom) {
    ZuGuiArgs ev("ComboZoomPage");
    Event(&ev, "ComboSelect", zoom);
    return Took([&] { reader_.OnReaderOptionBarEvent(nullptr, &ev); });
  }
  milliseconds TickBold(bool on) {
    ZuGuiArgs ev("checkBOLD");
    Event(&ev, "CheckBoxChanged", on ? "true" : "false");
    return Took([&] { reader_.OnReaderOptionBarEvent(nullptr, &ev); });
  }
  // 应用 on the page options' colour tab: the colour and its margins, eight keys.
  milliseconds ApplyPageColour() {
    ZuGuiArgs open;
    open.SetChildString("document", "page-option.xml");
    open.SetChildString("command", "create");
    root_->ExecCommand(u"popup_layer", &open);
    Settle();
    EXPECT_NE(root_->GetLayer(), nullptr);
    ZuGuiArgs ev("btnApplyColor");
    Event(&ev, "BtnClicked");
    return Took([&] { reader_.OnPageOptionEvent(nullptr, &ev); });
  }
  // "不再提示" ticked in the exit dialog.
  milliseconds TickDoNotAskAgain() {
    ZuGuiArgs ev("checkCloseQuery");
    Event(&ev, "CheckBoxChanged", "true");
    return Took([&] { reader_.OnExitConfigEvent(nullptr, &ev); });
  }
};

// A write that waited for the lock gave up after this long (and lost the change): short, so that a
// program that waits shows in seconds rather than minutes.
struct ShortLockWait {
  ShortLockWait() { velm::SetFileReplaceLockWaitForTesting(1000); }
  ~ShortLockWait() { velm::SetFileReplaceLockWaitForTesting(-1); }
};

class SettingsWhileLocked : public SettingsWindow, public ::testing::WithParamInterface<FileLockHolder::Kind> {};

TEST_P(SettingsWhileLocked, TheWindowWaitsForNothingAndTheChangesLandOnceTheLockIsFree) {
  velm::FlushQueuedProfileWrites();  // the start's fill-ins
  const std::string before = ReadWhole(Ini());
  std::ofstream(LockFile()).close();
  ShortLockWait short_wait;
  FileLockHolder holder(LockFile(), GetParam());
  ASSERT_TRUE(holder.locked());

  EXPECT_LT(ChooseZoom("150%").count(), kNoLockWaitMs);
  // The page colour's eight keys as the page options store them; then 应用 itself (whose view work
  // may sleep on a machine loaded past its processors, lock or no lock: its time is only shown).
  EXPECT_LT(Took([] { SavePageColor(u"255,1,2,3", 11, 11, 12, 13, 90); }).count(), kNoLockWaitMs);
  ApplyPageColour();
  EXPECT_LT(TickDoNotAskAgain().count(), kNoLockWaitMs);

  // What the window shows is what the settings say, in this process, at once.
  EXPECT_EQ(ReadIniString(u"VIEW", u"ZOOM"), u"150");
  EXPECT_EQ(ReadIniString(u"PAGE", u"COLOR"), u"true");
  EXPECT_EQ(ReadIniString(u"PAGE", u"SHOWPAGE"), u"true");
  const std::u16string colour = ReadIniString(u"PAGE", u"PAGECOLOR");
  EXPECT_EQ(colour.rfind(u"255,", 0), 0u) << WideToNarrow(colour, 0);
  EXPECT_EQ(ReadIniString(u"USER", u"CLOSEQUERY"), u"false");
  Settle();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(ReadWhole(Ini()), before) << "written while another program held the lock";

  holder.Release();
  EXPECT_TRUE(velm::FlushQueuedProfileWrites());
  const std::string after = ReadWhole(Ini());
  EXPECT_NE(after.find("ZOOM=150\n"), std::string::npos) << after;
  EXPECT_NE(after.find("COLOR=true\n"), std::string::npos) << after;
  EXPECT_NE(after.find("PAGECOLOR=" + WideToNarrow(colour, 0) + "\n"), std::string::npos) << after;
  EXPECT_NE(after.find("CLOSEQUERY=false\n"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(, SettingsWhileLocked, ::testing::Values(FileLockHolder::kPosix, FileLockHolder::kOpenFile),
                         [](const ::testing::TestParamInfo<FileLockHolder::Kind>& info) {
                           return std::string(info.param == FileLockHolder::kPosix ? "PosixLock" : "OpenFileLock");
                         });

// The boxes the program showed (as MessageBoxW shows them).
class Boxes : public velm::MessageBoxProvider {
 public:
  int Show(const velm::MessageBoxRequest& request) override {
    std::lock_guard<std::mutex> lock(mu_);
    texts_.push_back(request.text);
    return IDOK;
  }
  std::vector<std::u16string> texts() {
    std::lock_guard<std::mutex> lock(mu_);
    return texts_;
  }

 private:
  std::mutex mu_;
  std::vector<std::u16string> texts_;
};

struct Obstacle {
  const char* what;
  std::function<int(const std::string&)> make;  // 0 when made
};

void PrintTo(const Obstacle& o, std::ostream* os) { *os << o.what; }

class SettingsThatCannotBeSaved : public SettingsWindow, public ::testing::WithParamInterface<Obstacle> {
 protected:
  void TearDown() override {
    velm::SetMessageBoxProvider(nullptr);
    velm::SetProfileWriteObserver(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(LockFile(), ec);
    SettingsWindow::TearDown();
  }
  // Runs the window until `count` boxes were shown, or for `ms` at most.
  std::vector<std::u16string> BoxesAfter(size_t count, int ms) {
    const auto end = std::chrono::steady_clock::now() + milliseconds(ms);
    while (boxes_.texts().size() < count && std::chrono::steady_clock::now() < end) {
      velm::testing::PumpUntilIdle();
      std::this_thread::sleep_for(milliseconds(20));
    }
    velm::testing::PumpUntilIdle();
    return boxes_.texts();
  }
  Boxes boxes_;
};

// Where module.ini cannot be written at all, the person is told so in a box, once (not at every
// change), with the file and the reason; the window goes on with the changes for this run.
TEST_P(SettingsThatCannotBeSaved, AreSaidToThePersonOnce) {
  velm::FlushQueuedProfileWrites();
  const std::string before = ReadWhole(Ini());
  std::filesystem::remove(LockFile());  // the lock file the start's writes made
  ASSERT_EQ(GetParam().make(LockFile()), 0);
  velm::SetMessageBoxProvider(&boxes_);
  ReportSettingsThatCannotBeSaved();

  EXPECT_LT(ChooseZoom("150%").count(), kNoLockWaitMs);
  const std::vector<std::u16string> shown = BoxesAfter(1, 10000);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], SettingsNotSavedText(NarrowToWide(Ini(), 0), ERROR_ACCESS_DENIED));
  EXPECT_EQ(shown[0].rfind(u"设置无法保存到 " + NarrowToWide(Ini(), 0) + u"：", 0), 0u) << WideToNarrow(shown[0], 0);
  EXPECT_EQ(ReadIniString(u"VIEW", u"ZOOM"), u"150");

  EXPECT_LT(TickBold(true).count(), kNoLockWaitMs);
  EXPECT_EQ(BoxesAfter(2, 1000).size(), 1u) << "told once, not at every change";
  EXPECT_EQ(ReadIniString(u"VIEW", u"BOLD"), u"1");
  EXPECT_EQ(ReadWhole(Ini()), before);
  // Nor again on the way out.
  FinishSettingsWrites();
  EXPECT_EQ(BoxesAfter(2, 1000).size(), 1u) << "told again on the way out";
}

// The fault this pins: a change another program's lock held up until the program ended was said
// lost on standard error only. On the way out the person is told in a box, as during the run, with
// the file and why.
TEST_F(SettingsWindow, AChangeHeldUpByAnotherProgramsLockToTheEndIsSaidInABox) {
  velm::FlushQueuedProfileWrites();  // the start's fill-ins
  const std::string before = ReadWhole(Ini());
  std::ofstream(LockFile()).close();
  FileLockHolder holder(LockFile(), FileLockHolder::kOpenFile);
  ASSERT_TRUE(holder.locked());
  Boxes boxes;
  velm::SetMessageBoxProvider(&boxes);
  ReportSettingsThatCannotBeSaved();
  EXPECT_LT(ChooseZoom("150%").count(), kNoLockWaitMs);
  ::testing::internal::CaptureStderr();
  FinishSettingsWrites();
  const std::string said = ::testing::internal::GetCapturedStderr();
  velm::SetMessageBoxProvider(nullptr);
  velm::SetProfileWriteObserver(nullptr);
  EXPECT_EQ(ReadWhole(Ini()), before);
  // On standard error too, once (the way out writes twice: what was kept, then what came meanwhile).
  const std::string line = "TavoReader: " + WideToNarrow(u"设置无法保存到 ", 0);
  size_t lines = 0;
  for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << said;
  const std::vector<std::u16string> shown = boxes.texts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], SettingsNotSavedText(NarrowToWide(Ini(), 0), ERROR_SHARING_VIOLATION));
  EXPECT_EQ(shown[0].rfind(u"设置无法保存到 " + NarrowToWide(Ini(), 0) + u"：", 0), 0u) << WideToNarrow(shown[0], 0);
}

INSTANTIATE_TEST_SUITE_P(
    , SettingsThatCannotBeSaved,
    ::testing::Values(Obstacle{"AFolderWhereTheLockFileGoes", [](const std::string& p) { return mkdir(p.c_str(), 0700); }},
                      Obstacle{"APipeWhereTheLockFileGoes", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }}),
    [](const ::testing::TestParamInfo<Obstacle>& info) { return std::string(info.param.what); });

}  // namespace
