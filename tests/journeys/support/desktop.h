// What a person has in front of the reader: a virtual X screen with a window manager, a mouse and a
// keyboard (XTest), the screen's pixels and the desktop clipboard, and the program started from a copy
// of its shipped folder. Journey tests use only these: no automation hook, no values set past the UI.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace journey {

namespace fs = std::filesystem;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

// A picture of (part of) the screen, 0xRRGGBB pixels, rows top first. Coordinates are the screen's
// when taken by Desktop::Capture, relative to the picture otherwise.
struct Shot {
  int x0 = 0, y0 = 0;  // where the picture's top-left pixel lies on the screen
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;

  bool empty() const { return rgb.empty(); }
  // The pixel at a screen point (0 outside the picture).
  uint32_t At(int x, int y) const;
  // Pixels inside the screen rectangle whose colour differs from `background` by more than
  // `tolerance` in any channel: text and other ink.
  int Ink(const Rect& r, uint32_t background, int tolerance = 48) const;
  // Pixels inside the rectangle darker than `sum` (r+g+b).
  int Darker(const Rect& r, int sum) const;
  // Pixels inside the rectangle within `tolerance` of `color` in every channel.
  int Count(const Rect& r, uint32_t color, int tolerance = 8) const;
  // The most frequent colour inside the rectangle.
  uint32_t Dominant(const Rect& r) const;
  // Mean brightness (0..255) inside the rectangle.
  double Brightness(const Rect& r) const;
  // Pixels that differ (any channel by more than `tolerance`) between this picture and another of
  // the same screen rectangle.
  int Diff(const Shot& other, const Rect& r, int tolerance = 24) const;
  // Saves the picture as PNG (creating folders). Returns false when it could not be written.
  bool SavePng(const fs::path& path) const;
};

// How a click reaches its point. kGlide: the pointer travels there in small steps and rests before
// the button goes down (a hand on a mouse). kWarp: the pointer is put there and the button pressed in
// the same breath, with no motion between (a touch screen, an accessibility tool, `xdotool mousemove
// x y click 1`).
enum class ClickMode { kGlide, kWarp };

// A virtual X server with a window manager (openbox), started once per test program. Input goes
// through XTest, pictures are read from the root window.
class Desktop {
 public:
  static Desktop& Get();
  ~Desktop();

  const std::string& display() const { return display_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Mouse. Click, DoubleClick and the start of a Drag reach their point as the click mode says
  // (kGlide unless set); MoveTo jumps there with one motion. The pointer moves on only once the X
  // server has taken the buttons as pressed and released here (see SettlePointer); keys are never
  // held back.
  void SetClickMode(ClickMode mode) { click_mode_ = mode; }
  ClickMode click_mode() const { return click_mode_; }
  void MoveTo(int x, int y);
  void Press(int button);
  void Release(int button);
  void Click(int x, int y, int button = 1);
  void DoubleClick(int x, int y);
  void Drag(int x0, int y0, int x1, int y1, int steps = 12);
  // Wheel notches at the point: negative scrolls down (towards the end), positive up.
  void Wheel(int x, int y, int notches);
  // Keys by X keysym names joined with '+', as a person presses them: "Return", "Tab",
  // "ctrl+c", "alt+F4", "Page_Down", "Right". `modifiers_held_ms`: the modifiers are let go that long
  // after the last key, as a hand on Alt+Tab does while the window manager's list shows (a busy
  // window manager that had not yet taken the keyboard when Alt went up would wait for another).
  void Key(const std::string& chord, int modifiers_held_ms = 0);

  // Input as a script or a quick hand sends it: each key right after the step before, with no wait
  // for the window manager or the program; a click's move waits only until the server has taken the
  // click before it (as a mouse cannot overtake its own click; the server would give a click sent
  // while a held one freezes the pointer the place of the last move sent). A pause sends what came
  // before it and sleeps.
  struct Step {
    enum Kind { kClick, kKey, kPause } kind;
    int x = 0, y = 0;  // kClick: a warp there, a press and a release of the left button
    std::string key;   // kKey: a chord as Key takes it, or one character of a-z
    int ms = 0;        // kPause
  };
  static Step ClickStep(int x, int y) { return Step{Step::kClick, x, y, "", 0}; }
  static Step KeyStep(const std::string& chord) { return Step{Step::kKey, 0, 0, chord, 0}; }
  static Step PauseStep(int ms) { return Step{Step::kPause, 0, 0, "", ms}; }
  void SendAtOnce(const std::vector<Step>& steps);
  // Input as a script writes a whole storm of it: every X event of the steps in one go, a click being
  // a move to its point, a press and a release with no wait for the server to have taken the click
  // before; or, with `gap_ms` > 0, each event sent on its own that long after the one before. A
  // pause step sleeps.
  void SendStorm(const std::vector<Step>& steps, int gap_ms = 0);
  // A click the program's window is sent as an event by another client (XSendEvent, as `xdotool click
  // --window` does), at a point of the window: the server and the window manager take no part.
  void SendClickEvent(unsigned long window, int x, int y);
  // Stops or continues the window manager (as a busy desktop may keep it from running for seconds):
  // a click it holds waits meanwhile.
  void HoldWindowManager(bool stop);
  // Types UTF-8 text (any script) as key presses.
  void Type(const std::string& utf8);

  // The whole screen, or part of it.
  Shot Capture() const;
  Shot Capture(const Rect& r) const;

  // The desktop clipboard's text as another X client reads it (xclip), UTF-8; empty when no program
  // owns the CLIPBOARD selection or it answers nothing within the time.
  std::string ClipboardText(const std::string& target = "UTF8_STRING", int timeout_ms = 5000) const;
  // Whether any client owns the CLIPBOARD selection.
  bool ClipboardOwned() const;

  // Top-level windows the window manager manages (its client list), with their process ids,
  // titles and frames (client area on the screen).
  struct Window {
    unsigned long id = 0;
    pid_t pid = 0;
    std::string title;
    Rect client;
    bool viewable = false;
  };
  std::vector<Window> ManagedWindows() const;
  // Every viewable top-level window, managed or not (override-redirect pop-ups and menus too).
  std::vector<Window> AllWindows() const;
  // The window the window manager has made active (0 for none).
  unsigned long ActiveWindow() const;
  // The windows the window manager manages in its stacking order, bottom first.
  std::vector<unsigned long> Stacking() const;
  // Whether `upper` stands above `lower` in that order (false when either is not managed).
  bool StandsAbove(unsigned long upper, unsigned long lower) const;
  // The window a window is transient for (WM_TRANSIENT_FOR: a dialog's parent), 0 for none.
  unsigned long TransientFor(unsigned long window) const;
  // Whether the window is kept above other windows (_NET_WM_STATE_ABOVE).
  bool KeptAbove(unsigned long window) const;
  // Asks the window manager to close the window, as its close button does (it sends the window
  // WM_DELETE_WINDOW).
  void CloseWindow(unsigned long window) const;
  // Asks the window manager to give the window the keyboard, as a task bar does when its button is
  // clicked (_NET_ACTIVE_WINDOW from a pager, which the window manager always honours).
  void Activate(unsigned long window) const;

  // Waits until `done` holds or the time is up; the desktop's events are read meanwhile.
  static bool WaitFor(const std::function<bool()>& done, int timeout_ms, int step_ms = 50);
  // Waits until the rectangle's pixels stay the same for `quiet_ms` (at most timeout_ms).
  bool WaitStill(const Rect& r, int quiet_ms = 300, int timeout_ms = 8000) const;
  static void Sleep(int ms);

 private:
  Desktop();
  void Flush() const;
  // A click the window manager holds (it takes clicks first, to focus and raise the window) is
  // frozen in the X server until the manager lets it through, but XTest's motion is not: a busy
  // manager would let the pointer's next move overtake the click, which then lands where the pointer
  // went, as no mouse's own events can. Waits (at most 5 s) until the server has the buttons this
  // desktop holds, no more and no fewer.
  void SettlePointer() const;
  // SendAtOnce (`settle`: a click's move waits for the click before) and SendStorm.
  void Send(const std::vector<Step>& steps, bool settle, int gap_ms);
  void SendKey(unsigned keycode, bool down);
  // Brings the pointer to the point as the click mode says and presses `button` there.
  void Approach(int x, int y, int button);

  ClickMode click_mode_ = ClickMode::kGlide;
  unsigned held_ = 0;  // the server's button masks of the buttons pressed and not yet released

  std::string display_;
  int width_ = 1440, height_ = 900;
  pid_t xvfb_ = 0, wm_ = 0, bus_ = 0;
  void* dpy_ = nullptr;  // Display*
};

// A window of another program (an X client of its own: a connection the test opens), 300 x 200 at the
// screen's top left corner, titled `title`; the window manager takes it over as it does any
// program's window. Closed when it goes.
class OtherClientWindow {
 public:
  explicit OtherClientWindow(const std::string& title);
  ~OtherClientWindow();
  OtherClientWindow(const OtherClientWindow&) = delete;
  OtherClientWindow& operator=(const OtherClientWindow&) = delete;
  unsigned long id() const { return window_; }
  // Shown and given the keyboard (as a new window, and as a task bar asks): true once the window
  // manager says it is the active window.
  bool ShowAndTakeTheKeyboard();
  // Gone: the window manager gives the keyboard to the window that had it before.
  void Close();
  // Raised over the other windows, as a program raises its own window, without the keyboard.
  void Raise();
  // The text of the keys the window was given so far (by the server, or sent to it by another
  // client), in order.
  std::string Typed();

 private:
  void* dpy_ = nullptr;  // Display*
  unsigned long window_ = 0;
  std::string typed_;
};

// The reader program run from a private copy of its shipped folder, with its own application-data
// folder, settings file and books. Several runs of one test share the folder (a second start sees
// what the first left).
class Reader {
 public:
  // `name` names the test's folder under the temporary folder.
  explicit Reader(const std::string& name);
  ~Reader();

  const fs::path& install() const { return install_; }
  const fs::path& appdata() const { return appdata_; }
  fs::path data_dir() const { return appdata_ / "TavoReader" / "data"; }
  fs::path ini() const { return install_ / "object_config" / "module.ini"; }
  fs::path books() const { return books_; }
  fs::path shots() const;  // VELM_SHOTS/<name>, or empty when pictures are not kept

  // Writes a book into the test's book folder and returns its path.
  fs::path WriteBook(const std::string& file_name, const std::string& bytes);
  // Sets a value in the copy's module.ini before a start (as a person editing the file would).
  void SetIni(const std::string& section, const std::string& key, const std::string& value);
  std::string IniValue(const std::string& section, const std::string& key) const;

  // Sets a variable of the program's environment for the starts that follow (PATH: the dialog
  // programs it finds).
  void SetEnv(const std::string& name, const std::string& value) { env_.emplace_back(name, value); }
  // Where the program's standard output and error go for the starts that follow (a pipe nobody
  // reads); Output() then has nothing of them.
  void SetOutput(const fs::path& output) { output_ = output; }
  // Starts the program (with a book when given) and waits until its main window is shown and still.
  // Returns false (with the program's output in the failure) when no window appeared.
  bool Start(const std::string& book = "", int timeout_ms = 20000);
  // The same, returning as soon as the main window is shown (its place and pixels may still change):
  // for what must happen while the program is still starting.
  bool StartShown(const std::string& book = "", int timeout_ms = 20000);
  pid_t Pid() const { return pid_; }
  // The main window's client area on the screen, read again from the window manager.
  Rect Window() const;
  // The first book a run opens places the window: on a first run ([APP] HAJIME=true) at the
  // first-run size, centred on the screen; later at the place an earlier run saved ([WINDOW] POS).
  // A loaded window manager can apply that well after the book shows, and a click aimed by the
  // earlier place then lands beside its mark: this waits (once a run) until the window is there.
  void WaitForPlacementAfterOpen(int timeout_ms = 5000) const;
  unsigned long WindowId() const { return window_; }
  // A point relative to the window's client area, on the screen.
  int X(int dx) const { return Window().x + dx; }
  int Y(int dy) const { return Window().y + dy; }
  // A picture of the window's client area.
  Shot Capture() const;
  // Waits until the window's pixels are still.
  bool WaitStill(int quiet_ms = 300, int timeout_ms = 8000) const;
  // Saves a picture of the screen under shots() with this name, when pictures are kept.
  void KeepShot(const std::string& name) const;
  // Other top-level windows of the program (pop-ups, dialogs, menus) that are shown.
  std::vector<Desktop::Window> OtherWindows() const;

  bool Running() const;
  // Waits for the program to end on its own; returns its exit code, or -1 on time-out (then kills it).
  int WaitExit(int timeout_ms = 10000);
  // Ends the program if it still runs.
  void Kill();
  // Sends the program a signal (as the desktop ending a session sends SIGTERM).
  void Signal(int sig) const;
  std::string Output() const;  // what it printed (stdout and stderr)
  // The processor time the program has used so far, all its threads, in the kernel's ticks (100 a
  // second); -1 when it does not run.
  long ProcessorTicks() const;

 private:
  fs::path root_, install_, appdata_, books_;
  std::string name_;
  pid_t pid_ = 0;
  unsigned long window_ = 0;
  int runs_ = 0;
  mutable Rect placement_after_open_;  // empty: the run keeps the window where it is
  std::vector<std::pair<std::string, std::string>> env_;
  fs::path output_;
};

}  // namespace journey
