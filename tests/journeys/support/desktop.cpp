/*
 * Drives real programs on a private X desktop and reads back what they show. One shared desktop
 * starts its own X server, session bus and window manager on first use; input goes in through
 * XTest, and pixels, window properties and the clipboard come back out. A reader run copies the
 * shipped folder into a temporary tree, starts the program there and finds its window by matching
 * process ids in the window manager's list. Since programs answer input at their own pace, most
 * steps end in a short sleep or a polled wait. The pointer calls share a record of the buttons
 * held down, which must agree with the server before the pointer moves on.
 */
#include "journeys/support/desktop.h"

#include "support/x_session.h"
#include "support/x_window_manager.h"

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace journey {

namespace {

// The connection is stored as an untyped pointer, and each use of Xlib casts it back here.
Display* D(void* p) { return static_cast<Display*>(p); }

// The shift k picks the channel of a 0xRRGGBB colour: 16 for red, 8 for green, 0 for blue. For
// 0x336699, k = 8 gives 0x66.
int Channel(uint32_t c, int k) { return static_cast<int>((c >> k) & 0xFF); }

// The tolerance holds for each channel alone, not for their sum: with a tolerance of 10, 0x808080
// and 0x8A8A8A are near, while 0x808080 and 0x8B8080 are not.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int k = 0; k < 24; k += 8)
    if (std::abs(Channel(a, k) - Channel(b, k)) > tolerance) return false;
  return true;
}

// Reads a property made of 32-bit items, so it serves window ids, process ids and atoms alike. A
// property that is missing or has another format gives an empty list.
std::vector<unsigned long> WindowListProperty(Display* dpy, ::Window w, const char* name) {
  std::vector<unsigned long> out;
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 4-byte units, so up to 256 KiB are read in one request.
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 65536, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands out format 32 data as an array of long, which is 8 bytes wide on 64-bit Linux;
    // reading it as 32-bit integers would give wrong ids there.
    const long* v = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<unsigned long>(v[i]));
  }
  if (data) XFree(data);
  return out;
}

// Takes properties of 8-bit items whatever their type, so both plain and UTF-8 strings are read;
// the bytes are not converted. Missing ones give an empty string.
std::string StringProperty(Display* dpy, ::Window w, const char* name) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 4096, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return out;
}

// X errors (a window gone between listing and asking) are expected while programs come and go.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Gives what the command wrote to its standard output. The exit status is dropped, so a command
// that fails silently looks the same as one with nothing to say.
std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Inside single quotes the shell leaves everything alone but the quote itself, so each one closes
// the string, adds an escaped quote and opens it again: don't becomes 'don'\''t'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The lead byte gives the length and the first bits, and each following byte adds six more. For C3
// A9, the lead gives 3, then 3 << 6 | 0x29 = 0xE9. The input is expected to be valid UTF-8; the
// bounds check just keeps a sequence cut off at the end from being read past it.
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

}  // namespace

// ---- Shot ----

uint32_t Shot::At(int x, int y) const {
  // Callers pass screen coordinates, which the shot's origin turns into its own. A point outside
  // the shot reads as 0, the same value as a black pixel.
  x -= x0;
  y -= y0;
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return rgb[static_cast<size_t>(y) * width + x];
}

// Calls pick exactly once for each pixel in the part of r that the shot covers, and counts the
// true answers. Dominant and Brightness rely on this to visit pixels and gather their own data on
// the way.
template <typename Pick>
static int CountIn(const Shot& s, const Rect& r, Pick pick) {
  int n = 0;
  for (int y = std::max(r.y, s.y0); y < std::min(r.bottom(), s.y0 + s.height); ++y)
    for (int x = std::max(r.x, s.x0); x < std::min(r.right(), s.x0 + s.width); ++x) n += pick(s.At(x, y)) ? 1 : 0;
  return n;
}

int Shot::Ink(const Rect& r, uint32_t background, int tolerance) const {
  return CountIn(*this, r, [&](uint32_t p) { return !Near(p, background, tolerance); });
}

// The limit is on the three channels added up, from 0 for black to 765 for white.
int Shot::Darker(const Rect& r, int sum) const {
  return CountIn(*this, r, [&](uint32_t p) { return Channel(p, 16) + Channel(p, 8) + Channel(p, 0) < sum; });
}

int Shot::Count(const Rect& r, uint32_t color, int tolerance) const {
  return CountIn(*this, r, [&](uint32_t p) { return Near(p, color, tolerance); });
}

// The predicate is there for its side effect of counting each colour. Two colours with equal
// counts are decided by the map's order, which is unspecified, and an area without pixels gives 0.
uint32_t Shot::Dominant(const Rect& r) const {
  std::unordered_map<uint32_t, int> seen;
  CountIn(*this, r, [&](uint32_t p) { return ++seen[p] > 0; });
  uint32_t best = 0;
  int most = -1;
  for (const auto& [c, n] : seen)
    if (n > most) most = n, best = c;
  return best;
}

// The mean of the three channels over the area, from 0 to 255. An area outside the shot gives 0,
// as a black one does.
double Shot::Brightness(const Rect& r) const {
  double sum = 0;
  const int n = CountIn(*this, r, [&](uint32_t p) {
    sum += (Channel(p, 16) + Channel(p, 8) + Channel(p, 0)) / 3.0;
    return true;
  });
  return n ? sum / n : 0;
}

// Compares by screen position, so the two shots may have different origins and sizes. The area is
// not clipped: a pixel that one shot lacks counts as black there, and one that both lack counts as
// equal.
int Shot::Diff(const Shot& other, const Rect& r, int tolerance) const {
  int n = 0;
  for (int y = r.y; y < r.bottom(); ++y)
    for (int x = r.x; x < r.right(); ++x) n += Near(At(x, y), other.At(x, y), tolerance) ? 0 : 1;
  return n;
}

// An empty shot is refused before anything is written. A folder that cannot be made is not
// reported by itself; the write into it then fails and gives false.
bool Shot::SavePng(const fs::path& path) const {
  if (empty()) return false;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // libpng gets three bytes for each pixel in the order red, green, blue, with no padding between
  // rows, which is what the row stride of 0 below stands for.
  std::vector<uint8_t> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[i * 3] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[i * 3 + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[i * 3 + 2] = static_cast<uint8_t>(rgb[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

// ---- Desktop ----

Desktop& Desktop::Get() {
  // Made at the first call and kept until the process exits, so all tests in one process share the
  // same server, window manager and pointer state.
  static Desktop desktop;
  return desktop;
}

Desktop::Desktop() {
  // Xlib's default handler ends the process on an error. The handler is set for the whole process,
  // so it covers the connections of other client windows too.
  XSetErrorHandler(IgnoreXError);
  const std::string size = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
  display_ = velm_test::StartXvfb(size, {"+extension", "XTEST"}, &xvfb_);
  if (display_.empty()) throw std::runtime_error("Xvfb did not start");
  ::setenv("DISPLAY", display_.c_str(), 1);
  dpy_ = XOpenDisplay(display_.c_str());
  if (!dpy_) throw std::runtime_error("cannot open " + display_);
  // The session bus a desktop has, for the programs started here.
  const std::string bus = velm_test::StartSessionBus(&bus_);
  if (!bus.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  wm_ = velm_test::StartWindowManager(display_);
}

// The connection is closed while the server still runs; Xlib ends the process when it finds the
// server gone in the middle of a request.
Desktop::~Desktop() {
  if (dpy_) XCloseDisplay(D(dpy_));
  velm_test::StopChild(wm_);
  velm_test::StopChild(bus_);
  velm_test::StopChild(xvfb_);
}

// XSync returns after the server has handled all requests sent so far, where XFlush would just
// send them.
void Desktop::Flush() const { XSync(D(dpy_), False); }

void Desktop::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The condition is tried before the clock is looked at, so even a timeout of 0 tests it once. A
// wait can overrun its timeout by one step plus the time the condition itself takes.
bool Desktop::WaitFor(const std::function<bool()>& done, int timeout_ms, int step_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(step_ms);
  }
}

// Polls the server until its button state equals held_, so that a move does not overtake a press
// or release still held up by a grab. After 5 s it gives up and the caller goes on anyway.
void Desktop::SettlePointer() const {
  constexpr unsigned kButtons = Button1Mask | Button2Mask | Button3Mask;
  WaitFor(
      [&] {
        ::Window root, child;
        int rx, ry, wx, wy;
        unsigned mask = 0;
        XQueryPointer(D(dpy_), DefaultRootWindow(D(dpy_)), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return (mask & kButtons) == held_;
      },
      5000, 5);
}

void Desktop::MoveTo(int x, int y) {
  SettlePointer();
  XTestFakeMotionEvent(D(dpy_), -1, x, y, CurrentTime);
  Flush();
  Sleep(15);
}

void Desktop::Press(int button) {
  // Buttons 1 to 3 are recorded before the event is sent, as the next SettlePointer compares them:
  // button 3 gives Button1Mask << 2, which is Button3Mask. Wheel buttons are left out because that
  // comparison ignores them.
  if (button >= 1 && button <= 3) held_ |= Button1Mask << (button - 1);
  XTestFakeButtonEvent(D(dpy_), static_cast<unsigned>(button), True, CurrentTime);
  Flush();
  Sleep(15);
}

void Desktop::Release(int button) {
  if (button >= 1 && button <= 3) held_ &= ~(Button1Mask << (button - 1));
  XTestFakeButtonEvent(D(dpy_), static_cast<unsigned>(button), False, CurrentTime);
  Flush();
  Sleep(15);
}

// Brings the pointer to the place and leaves the button pressed there; the caller must release it.
void Desktop::Approach(int x, int y, int button) {
  Display* dpy = D(dpy_);
  SettlePointer();
  if (click_mode_ == ClickMode::kWarp) {
    // One motion and the press in one request batch: the program gets them back to back.
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    if (button >= 1 && button <= 3) held_ |= Button1Mask << (button - 1);
    XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, CurrentTime);
    Flush();
    Sleep(15);
    return;
  }
  ::Window root_ret, child;
  // Should the query fail, the start is the target itself and the steps below stay in place.
  int from_x = x, from_y = y, wx, wy;
  unsigned mask;
  XQueryPointer(dpy, DefaultRootWindow(dpy), &root_ret, &child, &from_x, &from_y, &wx, &wy, &mask);
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    // From x = 100 to 180 the stops are 110, 120 and so on up to 180. The division comes last, so
    // the final step lands exactly on the target whatever the distance.
    XTestFakeMotionEvent(dpy, -1, from_x + (x - from_x) * i / kSteps, from_y + (y - from_y) * i / kSteps, CurrentTime);
    Flush();
    Sleep(8);
  }
  Sleep(40);
  Press(button);
}

void Desktop::Click(int x, int y, int button) {
  Approach(x, y, button);
  Release(button);
  Sleep(60);
}

// The second press is sent without a move, so it hits the same pixel, about 70 ms after the first:
// 15 after the press, 15 after the release and 40 between.
void Desktop::DoubleClick(int x, int y) {
  Approach(x, y, 1);
  Release(1);
  Sleep(40);
  Press(1);
  Release(1);
  Sleep(60);
}

// The way is walked in steps with the button down, so the program sees a run of motion events and
// not one jump. Press has put button 1 into held_, which is what MoveTo then waits to see on the
// server.
void Desktop::Drag(int x0, int y0, int x1, int y1, int steps) {
  Approach(x0, y0, 1);
  for (int i = 1; i <= steps; ++i) MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  Sleep(30);
  Release(1);
  Sleep(60);
}

void Desktop::Wheel(int x, int y, int notches) {
  MoveTo(x, y);
  // X reports the wheel as button clicks, 4 for up and 5 for down: -2 notches are two clicks of
  // button 5. With 0 the pointer moves and nothing turns.
  const int button = notches > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    Press(button);
    Release(button);
    Sleep(25);
  }
  Sleep(60);
}

void Desktop::SendKey(unsigned keycode, bool down) {
  XTestFakeKeyEvent(D(dpy_), keycode, down ? True : False, CurrentTime);
  Flush();
  Sleep(12);
}

// The key codes of a chord ("ctrl+c"), in the order they are pressed.
static std::vector<unsigned> ChordCodes(Display* dpy, const std::string& chord) {
  // Modifier names are matched in any case. Other parts must be X key names as Xlib spells them,
  // such as Page_Down; a plus sign has to be written as plus, because + separates the parts.
  static const std::map<std::string, std::string> modifiers = {
      {"ctrl", "Control_L"}, {"control", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"}, {"super", "Super_L"}};
  std::vector<std::string> parts;
  std::stringstream in(chord);
  for (std::string p; std::getline(in, p, '+');) parts.push_back(p);
  std::vector<unsigned> codes;
  for (const std::string& p : parts) {
    std::string name = p;
    std::string lower = p;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (auto m = modifiers.find(lower); m != modifiers.end()) name = m->second;
    const KeySym sym = XStringToKeysym(name.c_str());
    const unsigned code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    // An unknown name and a symbol that no key carries both end here, so a misspelt chord stops
    // the test and does not pass as a key with no effect.
    if (code == 0) throw std::runtime_error("no key for " + p);
    codes.push_back(code);
  }
  return codes;
}

void Desktop::Key(const std::string& chord, int modifiers_held_ms) {
  // All codes are looked up before the first press, so a bad chord throws without leaving a
  // modifier held down.
  const std::vector<unsigned> codes = ChordCodes(D(dpy_), chord);
  for (unsigned c : codes) SendKey(c, true);
  // Keys come up in reverse order, the modifiers last. With modifiers_held_ms set, the pause falls
  // after the last key of the chord is up and before its modifiers are, as with a person slow to
  // let go of Ctrl.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    SendKey(*it, false);
    if (it == codes.rbegin() && codes.size() > 1 && modifiers_held_ms > 0) Sleep(modifiers_held_ms);
  }
  Sleep(40);
}

void Desktop::SendAtOnce(const std::vector<Step>& steps) { Send(steps, /*settle=*/true, 0); }

void Desktop::SendStorm(const std::vector<Step>& steps, int gap_ms) { Send(steps, /*settle=*/false, gap_ms); }

// Sends the steps without the sleeps of Click and Key, so input can reach the program faster than
// it is handled. Each click is pressed and released here, so held_ needs no change and settling
// waits for the state from before.
void Desktop::Send(const std::vector<Step>& steps, bool settle, int gap_ms) {
  Display* dpy = D(dpy_);
  // Each event on its own `gap_ms` after the one before, when asked for.
  const auto sent = [&] {
    if (gap_ms <= 0) return;
    XFlush(dpy);
    Sleep(gap_ms);
  };
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kClick:
        if (settle) {
          // The pointer moves on once the server has taken the click before (as for Click): a
          // window manager that holds a click freezes the pointer, and the server gives a click sent
          // meanwhile the place of the last move sent. Keys never wait.
          XFlush(dpy);
          SettlePointer();
        }
        XTestFakeMotionEvent(dpy, -1, step.x, step.y, CurrentTime);
        sent();
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        sent();
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        sent();
        break;
      case Step::kKey: {
        const std::vector<unsigned> codes = ChordCodes(dpy, step.key);
        for (unsigned c : codes) {
          XTestFakeKeyEvent(dpy, c, True, CurrentTime);
          sent();
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
          XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
          sent();
        }
        break;
      }
      case Step::kPause:
        // What was queued before the pause has to leave the buffer now, or it would arrive after
        // the pause with the rest.
        XFlush(dpy);
        Sleep(step.ms);
        break;
    }
  }
  Flush();
}

// Sends a click straight to one window without touching the real pointer. The server marks such
// events as sent by a client, so a program can tell them from real input.
void Desktop::SendClickEvent(unsigned long window, int x, int y) {
  Display* dpy = D(dpy_);
  int root_x = 0, root_y = 0;
  ::Window child;
  // The event must carry both window and screen coordinates, and the server does not fill them in
  // for a sent event.
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &root_x, &root_y, &child);
  for (const int type : {ButtonPress, ButtonRelease}) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = dpy;
    e.xbutton.window = window;
    e.xbutton.root = DefaultRootWindow(dpy);
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = root_x;
    e.xbutton.y_root = root_y;
    // The state field tells what was held just before the event: nothing for the press, button 1
    // for its release.
    e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    XSendEvent(dpy, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }
  Flush();
  Sleep(60);
}

void Desktop::HoldWindowManager(bool stop) {
  // A held window manager places, lists and activates nothing until it is continued. The check
  // matters because kill with a pid of 0 or below would signal whole groups of processes.
  if (wm_ > 0) ::kill(wm_, stop ? SIGSTOP : SIGCONT);
}

// Types each character with a key that has it, or else gives it a borrowed key first. Newline and
// tab go out as the Return and Tab keys.
void Desktop::Type(const std::string& utf8) {
  Display* dpy = D(dpy_);
  int min_code, max_code;
  XDisplayKeycodes(dpy, &min_code, &max_code);
  int per_code = 0;
  // The table holds per_code symbols for each key: symbol k of key c is at (c - min_code) *
  // per_code + k.
  KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
  if (!map || per_code <= 0) {
    if (map) XFree(map);
    throw std::runtime_error("the X server gave no keyboard mapping to type with");
  }
  // Keys with no symbols, borrowed in turn for characters the keyboard has no key for, and left with
  // their character: a program reads a key's symbol from the mapping as it stands when it gets to the
  // key press, so a key given a new symbol (or none) soon after it was pressed can lose the character
  // when the program is slow. A character typed before is found on its key again; a key gets a new
  // character only after all the others have had one since. Found once, while they are still blank.
  static std::vector<int> spares;
  static size_t turn = 0;
  if (spares.empty())
    for (int c = max_code; c >= min_code && spares.size() < 16; --c) {
      bool blank = true;
      // A key is a spare when none of its levels has a symbol. Up to 16 are taken, from the
      // highest code down.
      for (int k = 0; k < per_code; ++k) blank = blank && map[(c - min_code) * per_code + k] == NoSymbol;
      if (blank) spares.push_back(c);
    }
  const unsigned shift = XKeysymToKeycode(dpy, XK_Shift_L);
  for (uint32_t cp : DecodeUtf8(utf8)) {
    // Latin-1 characters have key symbols equal to their code points, so é is 0xE9. Others use the
    // Unicode range, the code point with 0x01000000 added: U+4E2D becomes 0x01004E2D.
    KeySym sym = cp == '\n' ? XK_Return : cp == '\t' ? XK_Tab
               : (cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF) ? static_cast<KeySym>(cp)
                                                                           : 0x01000000 | cp;
    // Just the first two levels are searched, plain and with Shift, since Shift is the one
    // modifier pressed here. Spares that got their character in an earlier call are found here
    // too, as the table is read anew each time.
    int code = 0, level = 0;
    for (int c = min_code; c <= max_code && !code; ++c)
      for (int k = 0; k < std::min(per_code, 2); ++k)
        if (map[(c - min_code) * per_code + k] == sym) {
          code = c;
          level = k;
          break;
        }
    if (code) {
      if (level) SendKey(shift, true);
      SendKey(static_cast<unsigned>(code), true);
      SendKey(static_cast<unsigned>(code), false);
      if (level) SendKey(shift, false);
      continue;
    }
    if (spares.empty()) throw std::runtime_error("no spare key to type with");
    // The turn is kept between calls, so a new text goes on with the spare after the last one
    // used.
    const int spare = spares[turn++ % spares.size()];
    // The same symbol on both levels makes the key give its character whether Shift is down or
    // not.
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(dpy, spare, 2, syms, 1);
    Flush();
    // The local table follows the change, so the same character later in this text finds its key,
    // and the character that was on the key before is no longer found there.
    for (int k = 0; k < per_code; ++k) map[(spare - min_code) * per_code + k] = k < 2 ? sym : NoSymbol;
    // Gives the program time to hear of the new mapping before the key press that depends on it.
    Sleep(40);
    SendKey(static_cast<unsigned>(spare), true);
    SendKey(static_cast<unsigned>(spare), false);
    Sleep(20);
  }
  XFree(map);
  Sleep(40);
}

Shot Desktop::Capture() const { return Capture({0, 0, width_, height_}); }

// Clips the wanted area to the screen, and the shot's origin says where the rest begins. With x =
// -10 and a width of 100, the shot starts at 0 and is 90 wide. An area wholly off the screen gives
// an empty shot.
Shot Desktop::Capture(const Rect& want) const {
  Shot s;
  Rect r = want;
  r.x = std::max(0, r.x);
  r.y = std::max(0, r.y);
  r.w = std::min(width_, want.right()) - r.x;
  r.h = std::min(height_, want.bottom()) - r.y;
  if (r.empty()) return s;
  Display* dpy = D(dpy_);
  // The image is taken from the root window, so it shows the screen as a person sees it, with any
  // window that covers the area.
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), r.x, r.y, static_cast<unsigned>(r.w),
                          static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
  if (!img) return s;
  s.x0 = r.x;
  s.y0 = r.y;
  s.width = r.w;
  s.height = r.h;
  s.rgb.resize(static_cast<size_t>(r.w) * r.h);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) s.rgb[static_cast<size_t>(y) * r.w + x] = XGetPixel(img, x, y) & 0xFFFFFF;
  XDestroyImage(img);
  return s;
}

std::string Desktop::ClipboardText(const std::string& target, int timeout_ms) const {
  // The timeout command gets whole seconds, rounded up and at least 1: 1500 ms becomes 2 s. It
  // ends xclip when the clipboard's owner does not answer, which would otherwise hang the test.
  const int seconds = std::max(1, (timeout_ms + 999) / 1000);
  return RunCapture("DISPLAY=" + display_ + " timeout " + std::to_string(seconds) +
                    " xclip -o -selection clipboard -t " + ShellQuote(target) + " 2>/dev/null");
}

// Asks who owns the clipboard without asking for its contents, so the owner has nothing to answer.
bool Desktop::ClipboardOwned() const {
  Display* dpy = D(dpy_);
  return XGetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False)) != None;
}

static Rect ClientRect(Display* dpy, ::Window w, bool* viewable) {
  XWindowAttributes a{};
  Rect r;
  if (!XGetWindowAttributes(dpy, w, &a)) {
    *viewable = false;
    return r;
  }
  *viewable = a.map_state == IsViewable;
  int x = 0, y = 0;
  ::Window child;
  // The attributes give a position relative to the parent, which is a frame once the window
  // manager has wrapped the window. Translating the window's own corner gives its place on the
  // screen.
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

static Desktop::Window Describe(Display* dpy, ::Window w) {
  Desktop::Window out;
  out.id = w;
  const auto pid = WindowListProperty(dpy, w, "_NET_WM_PID");
  // A pid of 0 means that the window names no process; AllWindows takes this as the sign to look
  // inside it.
  out.pid = pid.empty() ? 0 : static_cast<pid_t>(pid[0]);
  out.title = StringProperty(dpy, w, "_NET_WM_NAME");
  if (out.title.empty()) out.title = StringProperty(dpy, w, "WM_NAME");
  out.client = ClientRect(dpy, w, &out.viewable);
  return out;
}

std::vector<Desktop::Window> Desktop::ManagedWindows() const {
  Display* dpy = D(dpy_);
  std::vector<Window> out;
  for (unsigned long w : WindowListProperty(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST"))
    out.push_back(Describe(dpy, w));
  return out;
}

// Starts from the children of the root and so also finds menus and pop-ups that the window manager
// does not list. The result runs from the bottom window to the top one, as the server lists them.
std::vector<Desktop::Window> Desktop::AllWindows() const {
  Display* dpy = D(dpy_);
  std::vector<Window> out;
  ::Window root_ret, parent;
  ::Window* kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &kids, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    Window w = Describe(dpy, kids[i]);
    if (!w.viewable) continue;
    if (w.pid == 0) {
      // A window manager's frame: the program's window is inside it.
      ::Window* inner = nullptr;
      unsigned m = 0;
      if (XQueryTree(dpy, kids[i], &root_ret, &parent, &inner, &m)) {
        for (unsigned k = 0; k < m; ++k) {
          Window c = Describe(dpy, inner[k]);
          if (c.pid && c.viewable) {
            w = c;
            break;
          }
        }
        if (inner) XFree(inner);
      }
    }
    // What still names no process, such as an empty frame, cannot be matched to a program and is
    // left out.
    if (w.pid) out.push_back(w);
  }
  if (kids) XFree(kids);
  return out;
}

unsigned long Desktop::ActiveWindow() const {
  Display* dpy = D(dpy_);
  const auto v = WindowListProperty(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW");
  return v.empty() ? 0 : v[0];
}

std::vector<unsigned long> Desktop::Stacking() const {
  Display* dpy = D(dpy_);
  return WindowListProperty(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST_STACKING");
}

// The list runs from bottom to top, so the later entry is the higher one. If either window is
// missing from it, the answer is false.
bool Desktop::StandsAbove(unsigned long upper, unsigned long lower) const {
  const std::vector<unsigned long> order = Stacking();
  const auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
  return u != order.end() && l != order.end() && u > l;
}

unsigned long Desktop::TransientFor(unsigned long window) const {
  // A window gone meanwhile answers nothing (the desktop's connection ignores its errors).
  ::Window parent = 0;
  return XGetTransientForHint(D(dpy_), window, &parent) ? parent : 0;
}

bool Desktop::KeptAbove(unsigned long window) const {
  Display* dpy = D(dpy_);
  const std::vector<unsigned long> states = WindowListProperty(dpy, window, "_NET_WM_STATE");
  const Atom above = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
  return std::find(states.begin(), states.end(), above) != states.end();
}

// This is a request to the window manager, which listens on the root window for these two masks.
// It may act later or refuse, so callers wait for ActiveWindow to change.
void Desktop::Activate(unsigned long window) const {
  Display* dpy = D(dpy_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // a pager or a task bar asking
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(dpy, False);
}

OtherClientWindow::OtherClientWindow(const std::string& title) {
  // A connection of its own makes this window a separate client to the server and keeps its events
  // apart from the desktop's. Getting the desktop first also makes sure that a server is running.
  Display* dpy = XOpenDisplay(Desktop::Get().display().c_str());
  dpy_ = dpy;
  if (!dpy) return;
  window_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 300, 200, 0, 0, 0x808080);
  Xutf8SetWMProperties(dpy, window_, title.c_str(), title.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  // Format 32 data is passed as long, even for a small number. The window carries the test's own
  // pid, so it is not taken for one of the reader's.
  const long pid = ::getpid();
  XChangeProperty(dpy, window_, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(dpy, window_, KeyPressMask);
  XSync(dpy, False);
}

OtherClientWindow::~OtherClientWindow() {
  Close();
  if (dpy_) XCloseDisplay(D(dpy_));
}

// Maps the window, then asks for the keyboard once the window manager lists it, since a request
// for a window not yet managed may be lost. The second wait alone decides the result.
bool OtherClientWindow::ShowAndTakeTheKeyboard() {
  if (!dpy_ || !window_) return false;
  Display* dpy = D(dpy_);
  XMapRaised(dpy, window_);
  XSync(dpy, False);
  Desktop& desk = Desktop::Get();
  Desktop::WaitFor([&] {
    for (const auto& w : desk.ManagedWindows())
      if (w.id == window_ && w.viewable) return true;
    return false;
  }, 10000);
  desk.Activate(window_);
  return Desktop::WaitFor([&] { return desk.ActiveWindow() == window_; }, 10000);
}

void OtherClientWindow::Close() {
  if (!dpy_ || !window_) return;
  XDestroyWindow(D(dpy_), window_);
  XSync(D(dpy_), False);
  // Clearing the id makes a second call, such as the one from the destructor, do nothing.
  window_ = 0;
}

void OtherClientWindow::Raise() {
  if (!dpy_ || !window_) return;
  XRaiseWindow(D(dpy_), window_);
  XSync(D(dpy_), False);
}

// Adds the key presses that have arrived since the last call and returns all text so far. The sync
// first brings in what the server has already sent, and keys without text, such as arrows, add
// nothing.
std::string OtherClientWindow::Typed() {
  if (!dpy_) return typed_;
  Display* dpy = D(dpy_);
  XSync(dpy, False);
  while (XPending(dpy) > 0) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type != KeyPress) continue;
    char text[16];
    KeySym sym = NoSymbol;
    const int n = XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
    if (n > 0) typed_.append(text, static_cast<size_t>(n));
  }
  return typed_;
}

void Desktop::CloseWindow(unsigned long window) const {
  Display* dpy = D(dpy_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  // In this message the time comes first and the source second, the other way round from the one
  // in Activate.
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;  // a pager or the desktop asking
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(dpy, False);
}

// Compares shots taken about 50 ms apart, and each change starts the quiet time again. The result
// is false when the area kept changing, or when timeout_ms leaves no room for quiet_ms of rest.
bool Desktop::WaitStill(const Rect& r, int quiet_ms, int timeout_ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  Shot last = Capture(r);
  auto still_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    Sleep(50);
    Shot now = Capture(r);
    if (now.rgb != last.rgb) {
      last = std::move(now);
      still_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - still_since >= std::chrono::milliseconds(quiet_ms)) {
      return true;
    }
  }
  return false;
}

// ---- Reader ----

Reader::Reader(const std::string& name) : name_(name) {
  // The pid in the name keeps test processes that run at the same time out of each other's
  // folders; what an earlier process with the same pid left is removed first.
  root_ = fs::temp_directory_path() / ("journey_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(root_);
  install_ = root_ / "install";
  appdata_ = root_ / "appdata";
  books_ = root_ / "books";
  fs::create_directories(books_);
  fs::create_directories(appdata_);
  fs::create_directories(root_ / "home");
  // The shipped folder, copied whole: the program finds everything beside itself. Files the program
  // never writes are hard links where the file system allows; its settings are a real copy.
  // VELM_JOURNEY_DIST names another shipped folder to drive (build-run/dist: the optimised program).
  const char* other = std::getenv("VELM_JOURNEY_DIST");
  velm_test::CopyShippedFolder(other && *other ? other : VELM_DIST_DIR, install_);
  Desktop::Get();
}

Reader::~Reader() {
  // The program must be gone before its folder is removed, or it could go on writing into it.
  Kill();
  // A failed test keeps its folder (output, settings, databases) to look at.
  if (!::testing::Test::HasFailure()) fs::remove_all(root_);
}

// Without VELM_SHOTS the path is empty, which KeepShot takes as a sign to save nothing.
fs::path Reader::shots() const {
  const char* dir = std::getenv("VELM_SHOTS");
  return dir && *dir ? fs::path(dir) / name_ : fs::path();
}

fs::path Reader::WriteBook(const std::string& file_name, const std::string& bytes) {
  const fs::path p = books_ / file_name;
  // The temporary stream closes at the end of this statement, so the whole book is written before
  // its path is returned.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

static std::vector<std::string> ReadLines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Line ends are CR LF in this file; without this the CR would become part of each value.
    // SetIni puts it back when writing.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Replaces the key's line if its section has one, else adds the line at the end of the section,
// else adds the section too. Other lines keep their text and order.
void Reader::SetIni(const std::string& section, const std::string& key, const std::string& value) {
  std::vector<std::string> lines = ReadLines(ini());
  bool inside = false, done = false;
  size_t section_end = lines.size();
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l[0] == '[') {
      if (inside) {
        // The next header ends the section, and a new key goes in front of it: with [APP], a=1,
        // [WINDOW], a key for APP is inserted at index 2. For the last section the end of the file
        // serves.
        section_end = i;
        break;
      }
      inside = l == "[" + section + "]";
      continue;
    }
    if (inside && l.rfind(key + "=", 0) == 0) {
      lines[i] = key + "=" + value;
      done = true;
    }
  }
  if (!done) {
    if (!inside && section_end == lines.size()) {
      bool found = false;
      for (const auto& l : lines) found = found || l == "[" + section + "]";
      if (!found) {
        lines.push_back("[" + section + "]");
        section_end = lines.size();
      }
    }
    lines.insert(lines.begin() + static_cast<long>(section_end), key + "=" + value);
  }
  std::ofstream out(ini(), std::ios::binary | std::ios::trunc);
  for (const auto& l : lines) out << l << "\r\n";
}

// A missing file, section or key gives the same empty string as a key with no value.
std::string Reader::IniValue(const std::string& section, const std::string& key) const {
  bool inside = false;
  for (const std::string& l : ReadLines(ini())) {
    if (!l.empty() && l[0] == '[') inside = l == "[" + section + "]";
    else if (inside && l.rfind(key + "=", 0) == 0) return l.substr(key.size() + 1);
  }
  return "";
}

// The result says whether the window appeared. The two waits after that just let it settle, and
// running out of time in them does not make the start fail.
bool Reader::Start(const std::string& book, int timeout_ms) {
  if (!StartShown(book, timeout_ms)) return false;
  // The window manager may still be placing the window: wait until its place holds, then its pixels.
  Rect last = Window();
  Desktop::WaitFor([&] {
    Desktop::Sleep(150);
    const Rect now = Window();
    const bool same = now == last;
    last = now;
    return same;
  }, timeout_ms);
  WaitStill(400, timeout_ms);
  return true;
}

// Ends any earlier run first, so a test can start the program again on the same settings and
// books. The place the window should take is worked out from the settings before the program can
// change them.
bool Reader::StartShown(const std::string& book, int timeout_ms) {
  Kill();
  Desktop& desk = Desktop::Get();
  placement_after_open_ = {};
  if (IniValue("APP", "HAJIME") == "true") {
    // The first-run size (1420 x 992) within the screen, centred and kept on it.
    const int w = std::min(1420, desk.width()), h = std::min(992, desk.height());
    // On a 1920 x 1080 screen this gives x = 960 - 710 = 250 and y = 540 - 496 = 44. On a smaller
    // one the size shrinks to the screen and the corner falls on 0.
    placement_after_open_ = {std::clamp(desk.width() / 2 - w / 2, 0, desk.width() - w),
                             std::clamp(desk.height() / 2 - h / 2, 0, desk.height() - h), w, h};
  } else {
    int left, right, top, bottom;  // as the program saves it
    // The saved order is left, right, top, bottom. Missing or senseless values leave the placement
    // empty, and WaitForPlacementAfterOpen then returns at once.
    if (std::sscanf(IniValue("WINDOW", "POS").c_str(), "%d,%d,%d,%d", &left, &right, &top, &bottom) == 4 &&
        right > left && bottom > top) {
      // Kept on the screen: no larger than it, moved the least way onto it.
      const int w = std::min(right - left, desk.width()), h = std::min(bottom - top, desk.height());
      // A saved -50,750,100,700 is 800 wide and 600 high; on a screen that holds it, just the left
      // edge moves, from -50 to 0.
      placement_after_open_ = {std::clamp(left, 0, desk.width() - w), std::clamp(top, 0, desk.height() - h), w, h};
    }
  }
  std::vector<std::string> argv = {(install_ / "TavoReader").string()};
  if (!book.empty()) argv.push_back(book);
  ++runs_;
  std::map<std::string, std::string> env = {{"DISPLAY", desk.display()},
                                                           {"APPDATA", appdata_.string()},
                                                           {"HOME", (root_ / "home").string()},
                                                           {"XDG_DATA_HOME", (root_ / "home" / ".local" / "share").string()},
                                                           {"ASAN_OPTIONS", "detect_leaks=0"},
                                                           {"SDL_VIDEODRIVER", ""},
                                                           {"TAVO_AUTOMATION", ""}};
  // The test's own entries come last and so win over the defaults above.
  for (const auto& [name, value] : env_) env[name] = value;
  pid_ = velm_test::SpawnChild(argv, env, root_, output_.empty() ? root_ / "output.txt" : output_);
  window_ = 0;
  const bool shown = Desktop::WaitFor(
      [&] {
        // A program that has already ended stops the wait early; window_ is still 0 then, so the
        // start counts as failed.
        if (!Running()) return true;
        for (const auto& w : desk.ManagedWindows())
          if (w.pid == pid_ && w.viewable && w.client.w > 200 && w.client.h > 200) {
            window_ = w.id;
            return true;
          }
        return false;
      },
      timeout_ms);
  return shown && window_;
}

// Asked anew each time, as the window may have moved. A window that is gone gives an empty
// rectangle.
Rect Reader::Window() const {
  for (const auto& w : Desktop::Get().ManagedWindows())
    if (w.id == window_) return w.client;
  return {};
}

void Reader::WaitForPlacementAfterOpen(int timeout_ms) const {
  const Rect want = placement_after_open_;
  if (want.empty()) return;
  // Cleared before the wait, so one start is waited for once, and later calls return at once even
  // if this one runs out of time.
  placement_after_open_ = {};
  const bool placed = Desktop::WaitFor([&] { return Window() == want; }, timeout_ms, 20);
  if (placed) WaitStill();
}

Shot Reader::Capture() const { return Desktop::Get().Capture(Window()); }

bool Reader::WaitStill(int quiet_ms, int timeout_ms) const {
  return Desktop::Get().WaitStill(Window(), quiet_ms, timeout_ms);
}

void Reader::KeepShot(const std::string& name) const {
  const fs::path dir = shots();
  if (dir.empty()) return;
  // Takes the whole desktop, so pop-ups reaching beyond the window are in the picture.
  Desktop::Get().Capture().SavePng(dir / (name + ".png"));
}

std::vector<Desktop::Window> Reader::OtherWindows() const {
  std::vector<Desktop::Window> out;
  for (const auto& w : Desktop::Get().AllWindows())
    if (w.pid == pid_ && w.id != window_) out.push_back(w);
  return out;
}

bool Reader::Running() const {
  if (pid_ <= 0) return false;
  int status;
  // The answer is 0 while the child runs. The first call after its end collects it, and later
  // calls get an error, so the result stays false.
  return ::waitpid(pid_, &status, WNOHANG) == 0;
}

// Gives the exit code, or 128 plus the signal number: a program ended by SIGKILL, 9, gives 137.
// One that does not end in time is killed and gives -1.
int Reader::WaitExit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  int status = 0;
  const bool ended = Desktop::WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms);
  if (!ended) {
    Kill();
    return -1;
  }
  pid_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// User and system time of the process added up, in the kernel's clock ticks. It is a running
// total, so callers take the difference of two readings; -1 means it could not be read.
long Reader::ProcessorTicks() const {
  if (pid_ <= 0) return -1;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The name in parentheses may hold spaces: the fields are counted after its closing one.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  long utime = -1, stime = -1;
  // The process id and the name are fields 1 and 2, so the first one after the parenthesis is
  // number 3. Fields 14 and 15 are the user and system time.
  for (int i = 3; fields >> field && i <= 15; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

void Reader::Signal(int sig) const {
  if (pid_ > 0) ::kill(pid_, sig);
}

void Reader::Kill() {
  // The negative pid reaches the whole process group the child may lead, and the plain one the
  // child itself if there is no such group. SIGKILL cannot be ignored, so the wait that follows
  // ends, and it collects the child.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status;
  ::waitpid(pid_, &status, 0);
  pid_ = 0;
}

// Reads the file in the test's folder, where runs write unless output_ names another. It can still
// be read after the program has ended, which is when failure messages need it.
std::string Reader::Output() const {
  std::ifstream in(root_ / "output.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace journey
