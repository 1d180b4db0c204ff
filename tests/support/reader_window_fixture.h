// The real reader window in the test process: the shipped package, headless SDL, storeLink with the
// shipped module.xml, and a program folder of the test's own for module.ini. For the test programs
// that link TavoReaderCore and define STORELINK_MODULE_XML and VELM_DIST_DIR.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data_obj.h"
#include "gui/core/window_fixture.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "store_link.h"
#include "test_support/test_util.h"

namespace factory_test {

// storeLink once per process, with the shipped module.xml and a data folder of the process's own.
inline void StartStoreLinkOnce() {
  static bool started = [] {
    char tmpl[] = "/tmp/velm_reader_window_data_XXXXXX";
    setenv("APPDATA", mkdtemp(tmpl), 1);
    std::filesystem::create_directories(GetObjectConfigDir());
    // Test processes run side by side: each puts the file in place whole, with a rename.
    const std::string mine = GetObjectConfigDir() + "module.xml." + std::to_string(getpid());
    std::filesystem::copy_file(STORELINK_MODULE_XML, mine, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(mine, GetObjectConfigDir() + "module.xml");
    return StoreLinkInit();
  }();
  ASSERT_TRUE(started);
}

// A reader window made for each test over fresh settings, and gone after it.
class RealReaderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartStoreLinkOnce();
    char tmpl[] = "/tmp/velm_reader_window_XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/object_config");
    ReaderSettings::SetProgramDirForTesting(NarrowToWide(dir_ + "/", 0));
    ReaderSettings::ResetForTesting();
    ReaderSettings::Instance()->Load();
    GetPackageReader()->Reopen((std::string(VELM_DIST_DIR) + "/reader.res").c_str());
    reader_.Create(nullptr);
    ASSERT_NE(reader_.window, nullptr);
    hwnd_ = reader_.window->GetHWND();
    root_ = RootOf(reader_.window);
    ASSERT_NE(root_, nullptr);
    Settle();
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    velm::testing::PumpUntilIdle();
    ReaderSettings::ResetForTesting();
    std::filesystem::remove_all(dir_);
  }

  // Lets animations end and the window paint.
  void Settle(int ms = 600) {
    base::test::RunFor(clock_, base::TimeDelta::FromMilliseconds(ms));
    velm::testing::PumpUntilIdle();
    InvalidateRect(hwnd_, nullptr, TRUE);
    velm::testing::PumpUntilIdle();
  }

  ScopedFramework fw_;  // the UI loop; made before and gone after everything below
  base::TestClock clock_;
  std::string dir_;
  ReaderWindow reader_;
  HWND hwnd_ = nullptr;
  NativeWidget* root_ = nullptr;
};

}  // namespace factory_test
