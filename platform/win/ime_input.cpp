/*
 * Keeps a small amount of state, a caret rectangle and flags, and turns widget calls into IMM
 * calls on the window's input context. Each operation fetches the context afresh and releases it
 * before returning, so no handle is held between calls. Caret updates are remembered and passed to
 * the input method as window positions. Reading a composition string sets the composing flag,
 * which stays set until a reset, completion or cancellation; cleanup and disabling act on a
 * composition only while it is set.
 */
#include "win/ime_input.h"

#include <vector>

#include "win/imm.h"

namespace velm {

namespace {

// Reads one composition-string part; false when the context has none of it.
bool ReadPart(HWND hwnd, DWORD part, std::u16string* out) {
  HIMC himc = ImmGetContext(hwnd);
  if (!himc) return false;
  bool ok = false;
  // The first call asks for the size in bytes, the second copies. Zero or a negative error code
  // both count as no text, so an empty string also yields false.
  const LONG bytes = ImmGetCompositionStringW(himc, part, nullptr, 0);
  if (bytes > 0) {
    std::vector<WCHAR> buf(static_cast<size_t>(bytes) / sizeof(WCHAR) + 1, 0);
    const LONG got = ImmGetCompositionStringW(himc, part, buf.data(), static_cast<DWORD>(bytes));
    if (got > 0) {
      // The length comes from the second call: 6 bytes make 3 UTF-16 units.
      if (out) out->assign(buf.data(), static_cast<size_t>(got) / sizeof(WCHAR));
      ok = true;
    }
  }
  ImmReleaseContext(hwnd, himc);
  return ok;
}

}  // namespace

bool ImeInput::CreateImeWindow(HWND hwnd) {
  HIMC himc = ImmGetContext(hwnd);
  if (!himc) return false;
  ImmReleaseContext(hwnd, himc);
  window_created_ = true;
  // Before the first caret update there is no position to give, so placement waits for
  // UpdateCaretRect.
  if (has_caret_) PlaceWindows(hwnd);
  return true;
}

void ImeInput::DestroyImeWindow(HWND) { window_created_ = false; }

LRESULT ImeInput::SetImeWindowStyle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Only the top bit goes: 0xC000000F becomes 0x4000000F, leaving the candidate window bits.
  return DefWindowProcW(hwnd, message, wparam, static_cast<LPARAM>(static_cast<DWORD>(lparam) & 0x7FFFFFFFu));
}

void ImeInput::UpdateCaretRect(HWND hwnd, const RECT& caret) {
  caret_ = caret;
  has_caret_ = true;
  PlaceWindows(hwnd);
}

void ImeInput::UpdateImeWindow(HWND hwnd) {
  if (has_caret_) PlaceWindows(hwnd);
}

void ImeInput::PlaceWindows(HWND hwnd) {
  HIMC himc = ImmGetContext(hwnd);
  if (!himc) return;
  COMPOSITIONFORM form = {};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = POINT{caret_.left, caret_.top};
  ImmSetCompositionWindow(himc, &form);
  // Candidates below the caret, never over it.
  CANDIDATEFORM cand = {};
  cand.dwIndex = 0;
  cand.dwStyle = CFS_EXCLUDE;
  // For a caret of (10, 20, 12, 36), composition starts at (10, 20) and candidates at (10, 36),
  // with the caret rectangle itself excluded.
  cand.ptCurrentPos = POINT{caret_.left, caret_.bottom};
  cand.rcArea = caret_;
  ImmSetCandidateWindow(himc, &cand);
  ImmReleaseContext(hwnd, himc);
}

void ImeInput::ResetComposition(HWND) { composing_ = false; }

void ImeInput::CompleteComposition(HWND hwnd) {
  HIMC himc = ImmGetContext(hwnd);
  if (himc) {
    ImmNotifyIME(himc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(hwnd, himc);
  }
  // Runs even without a context, and after the notification, so a composition read during it
  // cannot leave the flag set.
  ResetComposition(hwnd);
}

void ImeInput::CancelComposition(HWND hwnd) {
  HIMC himc = ImmGetContext(hwnd);
  if (himc) {
    ImmNotifyIME(himc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmReleaseContext(hwnd, himc);
  }
  ResetComposition(hwnd);
}

void ImeInput::CleanupComposition(HWND hwnd) {
  if (composing_) CompleteComposition(hwnd);
}

bool ImeInput::GetResult(HWND hwnd, LPARAM lparam, std::u16string* result) {
  if (!(lparam & GCS_RESULTSTR)) return false;
  return ReadPart(hwnd, GCS_RESULTSTR, result);
}

bool ImeInput::GetComposition(HWND hwnd, LPARAM lparam, std::u16string* composition, int* cursor) {
  if (!(lparam & GCS_COMPSTR)) return false;
  if (!ReadPart(hwnd, GCS_COMPSTR, composition)) return false;
  composing_ = true;
  if (cursor) {
    *cursor = 0;
    if (HIMC himc = ImmGetContext(hwnd)) {
      const LONG pos = ImmGetCompositionStringW(himc, GCS_CURSORPOS, nullptr, 0);
      // A negative answer is an error code, so the cursor stays at 0.
      if (pos >= 0) *cursor = static_cast<int>(pos);
      ImmReleaseContext(hwnd, himc);
    }
  }
  return true;
}

void ImeInput::EnableIME(HWND hwnd) {
  // The window's own context again.
  ImmAssociateContextEx(hwnd, nullptr, IACE_DEFAULT);
}

void ImeInput::DisableIME(HWND hwnd) {
  // A composition under way is dropped first, then the window keeps no context.
  if (composing_) CancelComposition(hwnd);
  // Must follow the cancel, which needs the window's context to reach the input method.
  ImmAssociateContextEx(hwnd, nullptr, 0);
}

}  // namespace velm
