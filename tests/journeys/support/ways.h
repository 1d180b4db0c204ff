// The ways a journey can be run: on the settings as built (a first run) or on the settings an earlier
// run left, and with clicks that come after a gradual move or as a warp then a click. A journey that
// holds either way is a parameterised test over Ways().
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "journeys/support/desktop.h"

namespace journey {

struct Way {
  // false: the shipped settings ([APP] HAJIME=true, nothing saved). true: what an earlier run left
  // (see LeaveEarlierRun).
  bool used_settings = false;
  ClickMode clicks = ClickMode::kGlide;
};

// Every combination of settings and click mode, and a way's name for the test list (e.g. "UsedWarp").
::testing::internal::ParamGenerator<Way> Ways();
std::string WayName(const Way& way);
// gtest prints a way by its name.
inline void PrintTo(const Way& way, std::ostream* os) { *os << WayName(way); }

// Runs the program once as a person does on a first run, then closes it; its start turns [APP]
// HAJIME to false. kReadABook: with a book of its own, closed by its "×" and the exit dialog's "退出"
// (which keep the window's place), then a font, a size and a zoom are kept as the option bar writes
// them. kStartPageOnly: no book, closed by the window manager (Alt+F4): nothing else is kept.
// False when a step failed (with the reason in the test's failures).
enum class EarlierRun { kReadABook, kStartPageOnly };
bool LeaveEarlierRun(Reader& reader, EarlierRun run = EarlierRun::kReadABook);

// Readies a reader for the way before its start: the desktop's click mode, and the earlier run for
// used settings. False when the earlier run failed.
bool Prepare(Reader& reader, const Way& way);

}  // namespace journey
