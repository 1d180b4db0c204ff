// The tooltip control, window class "tooltips_class32": a tool list with texts, colours, the maximum
// width and delays, shown next to the pointer (or at the tracked position) by TTM_TRACKACTIVATE as a
// topmost window that never takes the activation.
#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win/sdl_display.h"

namespace win::display {
namespace {

// Records older than the full layout end after rect; the text pointer is read from every record
// at least this large (callers fill the whole record).
constexpr UINT kMinToolInfoSize = 40;

// One registered tool. The pair of hwnd and id is its identity: messages that name a tool are
// matched on both, so one window can carry several tools with different ids.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::u16string text;
  bool callback_text = false;
  LPARAM param = 0;
};

// The state of one tooltip window, created at WM_NCCREATE and erased at WM_NCDESTROY. A max_width
// of zero or less means lines break only at newlines. The delays are indexed by the TTDT_ codes.
struct Tip {
  std::vector<Tool> tools;
  COLORREF bk = 0xE1FFFF;  // COLOR_INFOBK
  COLORREF fg = 0;
  int max_width = -1;
  int delays[4] = {0, 100, 5000, 500};  // automatic, reshow, autopop, initial
  bool active = true;
  bool tracking = false;
  bool has_track_pos = false;
  POINT track_pos{0, 0};
};

// Guards the map and every Tip in it. It is not recursive, so it must be released before a call
// that can send a message back to TooltipProc, such as ShowWindow or SetWindowPos.
std::mutex g_mu;
std::unordered_map<HWND, Tip>& Tips() {
  // Allocated on first use and never freed, so windows that go away during static destruction
  // still find a live map.
  static auto* m = new std::unordered_map<HWND, Tip>;
  return *m;
}

// Checks the size the caller declared before anything else in the record is read. The result
// points into the caller's memory, so it holds only while the message is being handled.
bool ReadInfo(LPARAM lp, const TOOLINFOW** out) {
  auto* ti = reinterpret_cast<const TOOLINFOW*>(lp);
  if (!ti || ti->cbSize < kMinToolInfoSize) return false;
  *out = ti;
  return true;
}

// The pointer leads into the tools vector: adding or removing a tool invalidates it.
Tool* FindTool(Tip& tip, const TOOLINFOW& ti) {
  for (Tool& t : tip.tools)
    if (t.hwnd == ti.hwnd && t.id == ti.uId) return &t;
  return nullptr;
}

// Null, the callback marker and resource ids are sorted out before the pointer is read as a
// string, since the latter two are not addresses of text. All three leave the text empty, and Show
// does not display an empty tip.
void SetText(Tool& t, LPCWSTR text) {
  t.callback_text = text == LPSTR_TEXTCALLBACKW;
  t.text = (!text || t.callback_text || IS_INTRESOURCE(text)) ? std::u16string() : std::u16string(text);
}

// Replaces every field, so a record with a null text pointer also clears the text the tool had.
void Fill(Tool& t, const TOOLINFOW& ti) {
  t.flags = ti.uFlags;
  t.hwnd = ti.hwnd;
  t.id = ti.uId;
  t.rect = ti.rect;
  t.param = ti.lParam;
  SetText(t, ti.lpszText);
}

// The tip's text broken into lines no wider than the maximum width (when one is set), measured in the
// UI font; characters that do not fit start the next line.
std::vector<std::u16string> TipLines(HDC dc, const Tip& tip, const std::u16string& text, int* widest) {
  // Starts with one line, so even an empty text counts as one line high.
  std::vector<std::u16string> lines(1);
  int width = 0;
  *widest = 0;
  for (char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      lines.emplace_back();
      width = 0;
      continue;
    }
    INT w = 0;
    GetCharWidth32W(dc, c, c, &w);
    // With a maximum of 100, a line at 96 and a character 7 wide, 103 is too much and the
    // character opens a new line. The width > 0 test keeps a character wider than the maximum on
    // the current empty line instead of leaving a blank one before it.
    if (tip.max_width > 0 && width > 0 && width + w > tip.max_width) {
      lines.emplace_back();
      width = 0;
    }
    lines.back().push_back(c);
    width += w;
    *widest = std::max(*widest, width);
  }
  return lines;
}

constexpr int kMarginX = 4;
constexpr int kMarginY = 2;

// The size the tip takes: its lines of text plus the margins.
SIZE TipSize(const Tip& tip, const std::u16string& text) {
  // Measures with the same font and the same TipLines that WM_PAINT uses, so the window fits
  // exactly the lines painted later.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int widest = 0;
  size_t count = TipLines(dc, tip, text, &widest).size();
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{widest + 2 * kMarginX, static_cast<LONG>(count) * tm.tmHeight + 2 * kMarginY};
}

// Decides under the lock and works on a copy after it, because the window calls below can re-enter
// TooltipProc. A request to show turns into a hide when the tip is inactive, has no tools or its
// first tool has no text.
void Show(HWND hwnd, bool show) {
  std::u16string text;
  Tip copy;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = Tips().find(hwnd);
    if (it == Tips().end()) return;
    Tip& tip = it->second;
    tip.tracking = show && tip.active && !tip.tools.empty();
    if (tip.tracking) text = tip.tools.front().text;
    if (text.empty()) tip.tracking = false;
    show = tip.tracking;
    copy = tip;
  }
  if (!show) {
    ShowWindow(hwnd, SW_HIDE);
    return;
  }
  POINT at = copy.track_pos;
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  if (!copy.has_track_pos) {
    at = cursor;
    at.y += 20;  // below the pointer
  }
  SIZE s = TipSize(copy, text);
  // The whole tip stays on the screen: left of its right edge, and above the pointer near its
  // bottom.
  const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  // The right edge is corrected before the left, so a tip wider than the screen starts at 0 and
  // loses its end, not its beginning.
  if (at.x + s.cx > screen_w) at.x = screen_w - s.cx;
  if (at.x < 0) at.x = 0;
  // With a screen height of 1080, the pointer at 1070 and a tip 36 high, the top would be 1090; it
  // becomes 1066 - 36 = 1030, clear of the pointer. A tracked tip is only pushed up to the bottom
  // edge, at 1044.
  if (at.y + s.cy > screen_h) at.y = (copy.has_track_pos ? screen_h : cursor.y - 4) - s.cy;
  if (at.y < 0) at.y = 0;
  SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y, s.cx, s.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // The text may have changed while size and position did not, so a repaint is asked for
  // explicitly.
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      std::lock_guard<std::mutex> lock(g_mu);
      Tips()[hwnd] = Tip{};
      break;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(g_mu);
      Tips().erase(hwnd);
      break;
    }
    case WM_NCHITTEST:
      // Lets the mouse through to what lies under the tip, so the tip does not take the pointer
      // from the tool it describes.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      COLORREF bk, fg;
      Tip copy;
      std::u16string text;
      {
        // Only the copying is done under the lock; drawing runs on the copy.
        std::lock_guard<std::mutex> lock(g_mu);
        Tip& tip = Tips()[hwnd];
        bk = tip.bk;
        fg = tip.fg;
        copy = tip;
        if (!tip.tools.empty()) text = tip.tools.front().text;
      }
      RECT c;
      GetClientRect(hwnd, &c);
      HBRUSH b = CreateSolidBrush(bk);
      FillRect(dc, &c, b);
      DeleteObject(b);
      HBRUSH f = CreateSolidBrush(fg);
      FrameRect(dc, &c, f);
      DeleteObject(f);
      if (!text.empty()) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, fg);
        int widest = 0;
        int y = kMarginY;
        for (const std::u16string& line : TipLines(dc, copy, text, &widest)) {
          ExtTextOutW(dc, kMarginX, y, ETO_CLIPPED, &c, line.data(), static_cast<UINT>(line.size()), nullptr);
          y += tm.tmHeight;
        }
        SelectObject(dc, old);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Handled ahead of the lock taken further down, since Show locks g_mu itself.
    case TTM_TRACKACTIVATE:
      Show(hwnd, wp != 0);
      return 0;
    case TTM_POP:
      Show(hwnd, false);
      return 0;
    case TTM_UPDATE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      break;
  }
  // Everything outside this range, including the create and destroy cases that broke out above,
  // gets default handling without the lock held.
  if (msg < WM_USER || msg > WM_USER + 100) return DefWindowProcW(hwnd, msg, wp, lp);

  std::lock_guard<std::mutex> lock(g_mu);
  auto it = Tips().find(hwnd);
  if (it == Tips().end()) return 0;
  Tip& tip = it->second;
  const TOOLINFOW* ti = nullptr;
  switch (msg) {
    case TTM_ADDTOOLW: {
      if (!ReadInfo(lp, &ti)) return FALSE;
      Tool* t = FindTool(tip, *ti);
      // Adding a tool that is already known updates it, so the list holds no duplicates.
      if (!t) t = &tip.tools.emplace_back();
      Fill(*t, *ti);
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (ReadInfo(lp, &ti))
        std::erase_if(tip.tools, [&](const Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; });
      return 0;
    case TTM_SETTOOLINFOW:
      if (ReadInfo(lp, &ti))
        if (Tool* t = FindTool(tip, *ti)) Fill(*t, *ti);
      return 0;
    case TTM_NEWTOOLRECTW:
      if (ReadInfo(lp, &ti))
        if (Tool* t = FindTool(tip, *ti)) t->rect = ti->rect;
      return 0;
    case TTM_UPDATETIPTEXTW:
      if (ReadInfo(lp, &ti))
        if (Tool* t = FindTool(tip, *ti)) SetText(*t, ti->lpszText);
      return 0;
    case TTM_GETTOOLINFOW: {
      if (!ReadInfo(lp, &ti)) return FALSE;
      Tool* t = FindTool(tip, *ti);
      if (!t) return FALSE;
      auto* out = reinterpret_cast<TOOLINFOW*>(lp);
      out->uFlags = t->flags;
      out->rect = t->rect;
      out->lParam = t->param;
      return TRUE;
    }
    case TTM_GETTEXTW: {
      // wParam: the buffer size in characters; the buffer is the record's text pointer.
      if (!ReadInfo(lp, &ti) || !ti->lpszText || wp == 0) return 0;
      Tool* t = FindTool(tip, *ti);
      std::u16string text = t ? t->text : std::u16string();
      // One place is kept for the terminator: a buffer of 5 takes "tool" from "tooltip" and
      // answers 4. A size of 0 was turned away above, so wp - 1 cannot wrap.
      size_t n = std::min<size_t>(text.size(), wp - 1);
      std::copy_n(text.data(), n, ti->lpszText);
      ti->lpszText[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(tip.tools.size());
    case TTM_SETTIPBKCOLOR:
      tip.bk = static_cast<COLORREF>(wp) & 0xFFFFFF;
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      tip.fg = static_cast<COLORREF>(wp) & 0xFFFFFF;
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = tip.max_width;
      tip.max_width = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return tip.max_width;
    case TTM_SETDELAYTIME: {
      // Read as a signed 16-bit value, so 0xFFFF arrives as -1; a negative time restores the
      // default.
      int v = static_cast<SHORT>(LOWORD(lp));
      if (wp == TTDT_AUTOMATIC) {
        // One value sets all three: 400 gives initial 400, autopop 4000 and reshow 80.
        int initial = v < 0 ? 500 : v;
        tip.delays[TTDT_INITIAL] = initial;
        tip.delays[TTDT_AUTOPOP] = initial * 10;
        tip.delays[TTDT_RESHOW] = initial / 5;
      } else if (wp <= TTDT_INITIAL) {
        int defaults[4] = {500, 100, 5000, 500};
        tip.delays[wp] = v < 0 ? defaults[wp] : v;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return wp <= TTDT_INITIAL ? tip.delays[wp == TTDT_AUTOMATIC ? TTDT_AUTOPOP : wp] : 0;
    case TTM_ACTIVATE:
      tip.active = wp != 0;
      return 0;
    case TTM_TRACKPOSITION:
      // From the first position on, Show uses the stored point instead of the pointer; nothing
      // resets this for the window's lifetime.
      tip.has_track_pos = true;
      tip.track_pos = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      return 0;
    default:
      return 0;
  }
}

// Its constructor registers the window class during static initialization, before any code in main
// can create a tooltip.
struct Registrar {
  Registrar() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = TooltipProc;
    wc.lpszClassName = TOOLTIPS_CLASSW;
    RegisterClassExW(&wc);
  }
} g_registrar;

}  // namespace
}  // namespace win::display
