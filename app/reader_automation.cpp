// The automated reader: the program with a script of steps (TAVO_AUTOMATION=<script file>), for the
// end-to-end tests, which drive the real program and read back what it showed and answered. It is
// built for the tests only (TavoReaderAutomated, never in dist/): its clicks, keys and pictures come
// from the platform's test support.
// One step a line; blank lines and lines starting with '#' are skipped:
//   result <file>        answers of "exec" and "state" are appended there
//   wait_book            until a book is open (at most 20 s)
//   wait <ms>            lets the window run that long
//   wait_until <frame|-> <element> <command> <key>=<value>   until the command answers so (10 s)
//   shot <file.png>      saves what the window shows
//   click <x> <y> [right]  a click at a client point
//   click_element <element>  a click in the middle of the element (searched through the popups too)
//   key <vk>             a key press (decimal virtual-key code)
//   type <utf-8 text>    text typed into the window
//   exec <frame|-> <element> <command> [key=value ...]   runs a widget command, writes its answer
//   event <element> <EventName> [key=value ...]         an "AllEvent" delivery to the window's handler
//   state                writes the window's book-open flag and open book name
//   close                asks the window to close (as the window manager does)
//   quit                 ends the message loop
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_window_impl.h"
#include "reader_window.h"
#include "test_support/window_test_support.h"
#include "win32.h"

namespace {

struct Runner {
  ReaderWindow* window = nullptr;
  HWND hwnd = nullptr;
  std::vector<std::string> steps;
  size_t next = 0;
  std::string result_path;
  int waited_ms = 0;

  void Write(const std::string& line) {
    if (result_path.empty()) return;
    std::ofstream out(result_path, std::ios::app);
    out << line << "\n";
  }

  void Later(int ms) {
    base::MessageLoop::current()->PostDelayedTask(FROM_HERE, [this] { Step(); }, ms);
  }

  static std::string Describe(const ZuGuiArgs& args) {
    std::string out;
    for (const auto& [key, child] : args.GetChildren()) {
      if (!child) continue;
      std::string v = child->GetString();
      if (v.empty()) v = WideToNarrow(child->GetWString());
      out += " " + key + "=" + v;
    }
    out += " items=" + std::to_string(args.ItemCount());
    return out;
  }

  static void ParsePairs(std::istringstream& in, ZuGuiArgs* args) {
    std::string pair;
    while (in >> pair) {
      size_t eq = pair.find('=');
      if (eq == std::string::npos) continue;
      args->SetChildStrings(pair.substr(0, eq), pair.substr(eq + 1), NarrowToWide(pair.substr(eq + 1)));
    }
  }

  void Step() {
    // Once the window is gone (closed, or the loop has ended) the script ends with it.
    if (!hwnd || !IsWindow(hwnd)) return;
    while (next < steps.size()) {
      std::istringstream in(steps[next]);
      std::string op;
      in >> op;
      if (op.empty() || op[0] == '#') {
        ++next;
        continue;
      }
      if (op == "wait_book") {
        if (!window->book_open && waited_ms < 20000) {
          waited_ms += 50;
          Later(50);
          return;
        }
        Write(std::string("wait_book ") + (window->book_open ? "open" : "timeout"));
        waited_ms = 0;
        ++next;
        continue;
      }
      if (op == "wait_until") {
        std::string frame, element, command, pair;
        in >> frame >> element >> command >> pair;
        const size_t eq = pair.find('=');
        ZuGuiArgs args;
        std::u16string f = NarrowToWide(frame), e = NarrowToWide(element), c = NarrowToWide(command);
        window->Exec(frame == "-" ? nullptr : f.c_str(), e.c_str(), c.c_str(), &args);
        const bool met = eq != std::string::npos && args.GetChildString(pair.substr(0, eq)) == pair.substr(eq + 1);
        if (!met && waited_ms < 10000) {
          waited_ms += 50;
          Later(50);
          return;
        }
        Write("wait_until " + element + " " + (met ? "met" : "timeout"));
        waited_ms = 0;
        ++next;
        continue;
      }
      ++next;
      if (op == "result") {
        in >> result_path;
      } else if (op == "wait") {
        int ms = 0;
        in >> ms;
        Later(ms);
        return;
      } else if (op == "shot") {
        std::string path;
        in >> path;
        Write("shot " + std::string(hwnd && velm::testing::SavePng(hwnd, path) ? "saved" : "failed"));
      } else if (op == "click") {
        int x = 0, y = 0;
        std::string right;
        in >> x >> y >> right;
        if (hwnd) velm::testing::Click(hwnd, x, y, right == "right" ? 3 : 1);
      } else if (op == "click_element") {
        std::string element;
        in >> element;
        // The handle the framework gives the window is its ZuWidgetWindowImpl; the framework does not
        // export that class, so no run-time type test across the library's boundary.
        auto* impl = static_cast<ZuWidgetWindowImpl*>(window->window);
        ZuWidget* root = impl ? impl->root() : nullptr;
        ZuWidget* target = root ? root->FindElement(NarrowToWide(element)) : nullptr;
        if (target && hwnd) {
          const ZuRect r = target->GetFrameRect();
          velm::testing::Click(hwnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        Write("click_element " + element + (target ? " clicked" : " missing"));
      } else if (op == "key") {
        int vk = 0;
        in >> vk;
        if (hwnd) {
          velm::testing::KeyDown(hwnd, vk);
          velm::testing::KeyUp(hwnd, vk);
        }
      } else if (op == "type") {
        std::string text;
        std::getline(in >> std::ws, text);
        if (hwnd) velm::testing::TypeText(hwnd, text);
      } else if (op == "exec") {
        std::string frame, element, command;
        in >> frame >> element >> command;
        ZuGuiArgs args;
        ParsePairs(in, &args);
        std::u16string f = NarrowToWide(frame), e = NarrowToWide(element), c = NarrowToWide(command);
        window->Exec(frame == "-" ? nullptr : f.c_str(), e.c_str(), c.c_str(), &args);
        Write("exec " + element + " " + command + Describe(args));
      } else if (op == "event") {
        std::string element, name;
        in >> element >> name;
        ZuGuiArgs args(element);
        args.SetChildString("ElementId", element);
        args.SetChildString("EventName", name);
        ParsePairs(in, &args);
        Deliver(element, &args);
      } else if (op == "state") {
        Write(std::string("state book_open=") + (window->book_open ? "true" : "false") +
              " name=" + WideToNarrow(window->open_book_name) + " icon=" + (window->app_icon ? "yes" : "no"));
      } else if (op == "close") {
        if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
      } else if (op == "quit") {
        window->QuitLoop();
        return;
      }
      // Every step lets the window handle what it caused before the next one.
      Later(30);
      return;
    }
  }

  // Hands an event to the handler bound to the panel that holds the element.
  void Deliver(const std::string& element, ZuGuiArgs* args) {
    static const char* const kBookMark[] = {"btnAddBookMark", "btnEditBookMark", "btnDeleteBookMark",
                                            "ListBookMark", "ListChapter", "btnHideBookmark", "btnShowBookmark"};
    for (const char* id : kBookMark)
      if (element == id) return window->OnBookMarkEvent(nullptr, args);
    if (element == "btnMainAdd") return window->OnMainToolBarEvent(nullptr, args);
    if (element.rfind("btnLinkRecentRead", 0) == 0 || element == "btnDeleteRecent" || element == "btnAllDeleteRecent")
      return window->OnReaderPreviewEvent(nullptr, args);
    if (element == "checkSidebar" || element == "btnDragView" || element == "btnSelText" || element == "btnHideFindBar")
      return window->OnTitleFuncBarEvent(nullptr, args);
    if (element == "ExitNow" || element == "checkCloseQuery") return window->OnExitConfigEvent(nullptr, args);
    if (element == "BtnClose" || element == "btnLogin") return window->OnSystemBarEvent(nullptr, args);
    window->OnReaderOptionBarEvent(nullptr, args);
  }
};

// Runs the steps of the file named by TAVO_AUTOMATION, if set, on the UI thread.
void StartAutomation(ReaderWindow* window) {
  const char* script = std::getenv("TAVO_AUTOMATION");
  if (!script || !*script || !window || !window->window) return;
  std::ifstream in(script);
  if (!in) {
    std::fprintf(stderr, "TavoReader: cannot read the automation script %s\n", script);
    return;
  }
  static Runner* runner = nullptr;  // lives as long as the process
  runner = new Runner();
  runner->window = window;
  runner->hwnd = window->window->GetHWND();
  for (std::string line; std::getline(in, line);) runner->steps.push_back(line);
  runner->Later(0);
}

}  // namespace

int main() { return ReaderMain(&StartAutomation); }
