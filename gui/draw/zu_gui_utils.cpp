/*
 * Loads the library's cursors on demand, puts text on the clipboard and shows the message about
 * the missing UI loop.
 */
#include <atomic>
#include <cstring>
#include <mutex>

#include "common/zu_string_util.h"
#include "gui/draw/zu_gui_services.h"

namespace {

constexpr UINT kMbOk = 0x00000000;
constexpr UINT kClipboardText = 1;        // CF_TEXT
constexpr UINT kGlobalDdeShare = 0x2000;  // GMEM_DDESHARE

// One loader per cursor: the first call loads (or fails), every later call answers the same.
struct CursorCache {
  std::once_flag once;
  HCURSOR cursor = nullptr;
  HCURSOR Get(int id) {
    std::call_once(once, [this, id] {
      HMODULE module = GetFrameworkModule();
      // Without a module the cursor stays null, and call_once still counts as done, so a later
      // call does not try again.
      if (module) cursor = LoadCursorW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(id));
    });
    return cursor;
  }
};

}  // namespace

void ShowNoUiLoopMessage() {
  MessageBoxW(nullptr, u"UI线程没有初始化！", nullptr, kMbOk);
}

HCURSOR LoadSizeWECursor() {
  // Each loader needs a cache of its own, since Get ignores the id after its first call.
  static CursorCache cache;
  return cache.Get(109);
}

HCURSOR LoadSizeNSCursor() {
  static CursorCache cache;
  return cache.Get(110);
}

HCURSOR LoadDragCursor() {
  static CursorCache cache;
  return cache.Get(113);
}

bool CopyTextToClipboard(HWND owner, const WCHAR* text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  // Null text is treated as an empty string.
  std::string narrow = WideToNarrow(text ? std::u16string(text) : std::u16string(), 0);
  HGLOBAL block = GlobalAlloc(kGlobalDdeShare, narrow.size() + 1);
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    CloseClipboard();
    return false;
  }
  // The extra byte carries the terminating zero, which marks the end of CF_TEXT data.
  std::memcpy(p, narrow.c_str(), narrow.size() + 1);
  GlobalUnlock(block);
  // Once the clipboard accepts the block the system owns it; only a refused block is freed here.
  if (!SetClipboardData(kClipboardText, block)) GlobalFree(block);
  CloseClipboard();
  return true;
}
