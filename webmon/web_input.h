// Window messages as the web view forwards them (mouse positions relative to the view) turned into
// input events for a page.
#pragma once
#include <vector>

#include "webmon/web_page.h"
#include "win32.h"

namespace webmon {

class InputTranslator {
 public:
  // `held` says which of kShift, kControl and kAlt were down when the message came (the keyboard
  // state is read on the window's thread, not on the page thread).
  std::vector<PageInput> Translate(UINT message, WPARAM wparam, LPARAM lparam, unsigned held);

 private:
  char16_t high_surrogate_ = 0;
  int wheel_rest_ = 0;
  int hwheel_rest_ = 0;
  int last_x_ = 0;
  int last_y_ = 0;
};

}  // namespace webmon
