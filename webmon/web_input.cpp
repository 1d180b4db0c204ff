// Mouse messages become pointer events at the view-relative point; keys without text become named
// key events; text arrives through WM_CHAR (one event per character, surrogate pairs joined).
#include "webmon/web_input.h"

namespace webmon {
namespace {

Key NamedKey(WPARAM vk) {
  switch (vk) {
    case VK_BACK: return Key::kBackspace;
    case VK_TAB: return Key::kTab;
    case VK_RETURN: return Key::kReturn;
    case VK_ESCAPE: return Key::kEscape;
    case VK_PRIOR: return Key::kPageUp;
    case VK_NEXT: return Key::kPageDown;
    case VK_END: return Key::kEnd;
    case VK_HOME: return Key::kHome;
    case VK_LEFT: return Key::kLeft;
    case VK_UP: return Key::kUp;
    case VK_RIGHT: return Key::kRight;
    case VK_DOWN: return Key::kDown;
    case VK_INSERT: return Key::kInsert;
    case VK_DELETE: return Key::kDelete;
    default:
      if (vk >= VK_F1 && vk <= VK_F12) return static_cast<Key>(static_cast<int>(Key::kF1) + static_cast<int>(vk - VK_F1));
      return Key::kNone;
  }
}

// Mouse messages carry the buttons and Shift/Ctrl in wParam; Alt comes from the keyboard state.
unsigned MouseModifiers(WPARAM wp, unsigned held) {
  unsigned m = held & kAlt;
  if (wp & MK_SHIFT) m |= kShift;
  if (wp & MK_CONTROL) m |= kControl;
  if (wp & MK_LBUTTON) m |= kButton1;
  if (wp & MK_MBUTTON) m |= kButton2;
  if (wp & MK_RBUTTON) m |= kButton3;
  return m;
}

unsigned ButtonMask(int button) { return button == 1 ? kButton1 : button == 2 ? kButton2 : kButton3; }

}  // namespace

std::vector<PageInput> InputTranslator::Translate(UINT message, WPARAM wp, LPARAM lp, unsigned held) {
  std::vector<PageInput> out;
  PageInput e;
  auto point = [&] {
    e.x = last_x_ = GET_X_LPARAM(lp);
    e.y = last_y_ = GET_Y_LPARAM(lp);
  };
  auto button = [&](PageInput::Kind kind, int b) {
    point();
    e.kind = kind;
    e.button = b;
    // A press is reported with the state from before it, a release with the button still held.
    e.modifiers = MouseModifiers(wp, held);
    if (kind == PageInput::kButtonPress)
      e.modifiers &= ~ButtonMask(b);
    else
      e.modifiers |= ButtonMask(b);
    out.push_back(e);
  };
  switch (message) {
    case WM_MOUSEMOVE:
      point();
      e.kind = PageInput::kMotion;
      e.modifiers = MouseModifiers(wp, held);
      out.push_back(e);
      break;
    case WM_MOUSELEAVE:
      e.kind = PageInput::kLeave;
      e.x = last_x_;
      e.y = last_y_;
      e.modifiers = held;
      out.push_back(e);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The page counts clicks itself from their timing.
      button(PageInput::kButtonPress, 1);
      break;
    case WM_LBUTTONUP: button(PageInput::kButtonRelease, 1); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: button(PageInput::kButtonPress, 2); break;
    case WM_MBUTTONUP: button(PageInput::kButtonRelease, 2); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: button(PageInput::kButtonPress, 3); break;
    case WM_RBUTTONUP: button(PageInput::kButtonRelease, 3); break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // Whole notches only; the rest waits for the next turn in the same direction.
      const bool vertical = message == WM_MOUSEWHEEL;
      int& rest = vertical ? wheel_rest_ : hwheel_rest_;
      rest += GET_WHEEL_DELTA_WPARAM(wp);
      const int notches = rest / WHEEL_DELTA;
      rest -= notches * WHEEL_DELTA;
      if (notches == 0) break;
      point();
      e.kind = PageInput::kScroll;
      e.modifiers = MouseModifiers(LOWORD(wp), held);
      // Away from the user scrolls up; a tilt to the right scrolls right.
      if (vertical)
        e.scroll_y = -notches;
      else
        e.scroll_x = notches;
      out.push_back(e);
      break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      e.kind = down ? PageInput::kKeyPress : PageInput::kKeyRelease;
      e.modifiers = held;
      e.key = NamedKey(wp);
      if (e.key == Key::kNone) {
        // Letters and digits reach the page as keys only as shortcuts (Ctrl without Alt); typed, they
        // come as WM_CHAR.
        const bool shortcut = (held & kControl) && !(held & kAlt);
        if (!shortcut) break;
        if (wp >= 'A' && wp <= 'Z')
          e.character = static_cast<char32_t>(wp - 'A' + 'a');
        else if (wp >= '0' && wp <= '9')
          e.character = static_cast<char32_t>(wp);
        else
          break;
      }
      out.push_back(e);
      break;
    }
    case WM_CHAR: {
      const char16_t unit = static_cast<char16_t>(wp & 0xFFFF);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate_ = unit;
        break;
      }
      char32_t c = unit;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!high_surrogate_) break;
        c = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00);
      }
      high_surrogate_ = 0;
      // Control characters came as named keys; Ctrl shortcuts came with their key (Ctrl+Alt is AltGr,
      // which types).
      if (c < 0x20 || c == 0x7F) break;
      if ((held & kControl) && !(held & kAlt)) break;
      e.modifiers = held & kShift;
      e.character = c;
      e.kind = PageInput::kKeyPress;
      out.push_back(e);
      e.kind = PageInput::kKeyRelease;
      out.push_back(e);
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace webmon
