// In-process drag and drop: drop targets registered per window, and DoDragDrop's modal loop over
// the thread's mouse and key messages. Drops from or to other programs do not exist here.
#include "win/com.h"
#include "win/modal_loop.h"
#include "win/user.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_mu;
std::map<HWND, IDropTarget*>& Targets() {
  static auto* m = new std::map<HWND, IDropTarget*>;
  return *m;
}

// The registered target of the window or its nearest ancestor, with a reference.
IDropTarget* TargetAt(HWND hwnd, HWND* owner) {
  std::lock_guard<std::mutex> lock(g_mu);
  for (HWND w = hwnd; w; w = GetParent(w)) {
    auto it = Targets().find(w);
    if (it != Targets().end() && IsWindow(w)) {
      it->second->AddRef();
      *owner = w;
      return it->second;
    }
  }
  *owner = nullptr;
  return nullptr;
}

DWORD ModifierState() {
  DWORD s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) s |= MK_CONTROL;
  return s;
}

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

}  // namespace

extern "C" {

HRESULT RegisterDragDrop(HWND hwnd, LPDROPTARGET target) {
  if (!target) return E_INVALIDARG;
  if (!hwnd || !IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  std::lock_guard<std::mutex> lock(g_mu);
  auto& t = Targets();
  auto it = t.find(hwnd);
  if (it != t.end()) {
    if (IsWindow(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
    it->second->Release();  // left over from a destroyed window with a reused handle
    t.erase(it);
  }
  target->AddRef();
  t[hwnd] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  if (!hwnd) return DRAGDROP_E_INVALIDHWND;
  IDropTarget* target = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = Targets().find(hwnd);
    if (it == Targets().end()) return DRAGDROP_E_NOTREGISTERED;
    target = it->second;
    Targets().erase(it);
  }
  target->Release();
  return S_OK;
}

HRESULT DoDragDrop(LPDATAOBJECT data, LPDROPSOURCE source, DWORD ok_effects, LPDWORD effect_out) {
  if (!data || !source || !effect_out) return E_INVALIDARG;
  *effect_out = DROPEFFECT_NONE;
  // A drag starts from a pressed button; the left one unless another is down.
  DWORD buttons = 0;
  if (GetKeyState(VK_LBUTTON) < 0) buttons |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) buttons |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) buttons |= MK_MBUTTON;
  if (!buttons) buttons = MK_LBUTTON;
  DWORD keys = buttons | ModifierState();
  bool escape = false;
  POINT pt{0, 0};
  GetCursorPos(&pt);

  IDropTarget* target = nullptr;
  HWND target_hwnd = nullptr;
  DWORD effect = DROPEFFECT_NONE;
  bool moved = false;  // a position is known from the queue

  auto leave = [&] {
    if (target) {
      target->DragLeave();
      target->Release();
      target = nullptr;
      target_hwnd = nullptr;
    }
  };
  auto track = [&] {
    HWND under = moved ? WindowFromPoint(pt) : nullptr;
    HWND owner = nullptr;
    IDropTarget* now = under ? TargetAt(under, &owner) : nullptr;
    POINTL p{pt.x, pt.y};
    effect = ok_effects;
    if (now != target || owner != target_hwnd) {
      leave();
      target = now;
      target_hwnd = owner;
      if (target && FAILED(target->DragEnter(data, keys, p, &effect))) effect = DROPEFFECT_NONE;
      if (!target) effect = DROPEFFECT_NONE;
    } else {
      if (now) now->Release();  // TargetAt's extra reference
      if (target && FAILED(target->DragOver(keys, p, &effect))) effect = DROPEFFECT_NONE;
      if (!target) effect = DROPEFFECT_NONE;
    }
    effect &= ok_effects | DROPEFFECT_SCROLL;
    source->GiveFeedback(effect & ~DROPEFFECT_SCROLL);
  };

  HRESULT result = S_OK;
  velm::ModalLoop modal;
  track();
  for (;;) {
    // The program's windows are closed from outside: the drag ends as cancelled first.
    if (modal.EndRequested()) {
      leave();
      result = DRAGDROP_S_CANCEL;
      break;
    }
    HRESULT q = source->QueryContinueDrag(escape ? TRUE : FALSE, keys);
    if (q == DRAGDROP_S_DROP) {
      DWORD final_effect = effect & ~DROPEFFECT_SCROLL;
      if (target && final_effect != DROPEFFECT_NONE) {
        POINTL p{pt.x, pt.y};
        DWORD drop_effect = ok_effects;
        if (FAILED(target->Drop(data, keys, p, &drop_effect))) drop_effect = DROPEFFECT_NONE;
        target->Release();
        target = nullptr;
        *effect_out = drop_effect & ok_effects;
        result = DRAGDROP_S_DROP;
      } else {
        leave();
        result = DRAGDROP_S_CANCEL;
      }
      break;
    }
    if (q != S_OK) {  // cancelled or failed
      leave();
      result = q == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : q;
      break;
    }
    // Wait for the next input; other messages are handled as usual meanwhile.
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      leave();
      result = DRAGDROP_S_CANCEL;
      break;
    }
    if (IsMouseMessage(msg.message) && msg.message != WM_MOUSEWHEEL) {
      POINT client{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      if (msg.hwnd) ClientToScreen(msg.hwnd, &client);
      bool changed = !moved || client.x != pt.x || client.y != pt.y;
      pt = client;
      moved = true;
      keys = static_cast<DWORD>(msg.wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL);
      // A button change where the pointer already is goes to the source's decision, not the target.
      if (msg.message == WM_MOUSEMOVE || changed) track();
      continue;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) {
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) escape = true;
      keys = (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) | ModifierState();
      if (msg.wParam == VK_SHIFT || msg.wParam == VK_CONTROL) track();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return result;
}

}  // extern "C"
