// The input rows of the message table: focus, mouse buttons and moves with drag detection and
// auto-scroll, the wheel, timers 432-435, keys and characters, WM_CLEAR, the context menu, and the
// routing of the input-method messages (ime.h) and of the wheel and pan scrolling
// (smooth_scroll.h).
#include <algorithm>
#include <cstdlib>

#include "richtext/display/display.h"
#include "richtext/display/object_seam.h"
#include "richtext/engine/library.h"
#include "richtext/input/ime.h"
#include "richtext/input/input_messages.h"
#include "richtext/input/selection.h"
#include "richtext/input/smooth_scroll.h"
#include "richtext/ole/data_transfer.h"
#include "richtext/ole/object_manager.h"
#include "richtext/ole/ole_object.h"
#include "richtext/base/utilities.h"
#include "richtext/store/undo.h"

namespace {

// Process-wide: the last double click, the drag settings and the wheel accumulator.
DWORD g_dblClickTime = 0;
// Client point of the last double click. OnLButtonDown compares a press with it, and with the
// time, to recognise a triple click.
POINT g_dblClickPt = {0, 0};
BOOL g_fDblClick = FALSE;
// Wheel movement that has not yet made a full notch. It keeps its sign, and between messages its
// size stays below WHEEL_DELTA (120).
LONG g_wheelAccumulator = 0;

// Read from the profile on the first call and kept for the life of the process, so a later change
// of the setting has no effect. 200 applies when the entry is missing.
LONG DragDelay() {
  static const LONG v = static_cast<LONG>(GetProfileIntA("windows", "DragDelay", 200));
  return v;
}
// Cached in the same way as DragDelay. OnMouseMove adds 3 to it to get the distance that counts as
// a drag.
LONG DragMinDist() {
  static const LONG v = static_cast<LONG>(GetProfileIntA("windows", "DragMinDist", 2));
  return v;
}

// Null when no call context is current. OnKeyDown tests for that before naming the undo step; the
// other uses hand the pointer on as it is.
IUndoBuilder* MessageUndoBuilder(CTxtEdit* ped) {
  CCallContext* pcc = ped->GetCallMgr();
  if (!pcc) return nullptr;
  return static_cast<CGenUndoBuilder*>(pcc->FindComponent(CC_KEY_UNDOBUILDER));
}

BOOL HasFocus(CTxtEdit* ped) { return (ped->_state & TES_FOCUS) != 0; }

// The rectangle is zeroed first, so without a display the caller gets an empty one. PtInRect is
// then false for every point and a click counts as outside the view.
void GetViewRect(CTxtEdit* ped, RECT* prc) {
  *prc = RECT{0, 0, 0, 0};
  if (CDisplay* pdp = ped->GetDisplay()) pdp->ComputeViewRect(nullptr, prc);
}

// The link check: TRUE when the host consumed the message (EN_LINK answered 1).
BOOL CheckLink(CTxtEdit* ped, UINT msg, WPARAM wparam, LPARAM lparam, POINT pt) {
  // The cheap conditions come first, so a host that did not ask for ENM_LINK costs no hit test on
  // each mouse move.
  if (!(ped->_dwEventMask & ENM_LINK) || !ped->IsInPlaceActive() || !ped->GetDisplay() || !ped->GetHost()) return FALSE;
  LONG cp = ped->GetDisplay()->CpFromPoint(pt, nullptr, nullptr, nullptr, TRUE);
  // Only a position with a character behind it can be in a link: with 10 characters, cp 0 to 9
  // pass, while 10 (the end) and a negative cp do not.
  if (cp < 0 || cp >= ped->GetTextLength()) return FALSE;
  CTxtRange rg(ped, cp, 0);
  CRchTxtPtr rtp(ped, cp);
  const CCharFormat* pcf = rtp.CharFormatHere();
  if (!pcf || !(pcf->dwEffects & CFE_LINK)) return FALSE;
  // The range starts empty at the character hit and grows to the link, so the host receives the
  // bounds of the link in chrg and not just the clicked position.
  rg.ExpandToLink();
  ENLINK enl = {};
  enl.msg = msg;
  enl.wParam = wparam;
  enl.lParam = lparam;
  rg.GetRange(enl.chrg.cpMin, enl.chrg.cpMax);
  // S_FALSE from TxNotify is how a nonzero answer from the host is read. Callers then stop,
  // leaving the selection and drag state as they were at that point.
  return ped->GetHost()->TxNotify(EN_LINK, &enl) == S_FALSE;
}

}  // namespace

// ---- editing permission

BOOL EditingPermitted(CTxtEdit* ped, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (ped->IsReadOnly()) {
    ped->Beep();
    return FALSE;
  }
  // Without ENM_PROTECTED the protection of the text is not looked at, and an edit that got past
  // the read-only test is allowed.
  if (!(ped->_dwEventMask & ENM_PROTECTED)) return TRUE;
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return TRUE;
  // Which side of the selection the edit touches: -1 for Backspace, 1 for Delete or a character
  // typed in overtype mode, 0 for anything else, such as a paste or a cut.
  LONG dir = 0;
  if (msg == WM_KEYDOWN && (wparam == VK_BACK || wparam == 0x7F)) dir = -1;
  else if (msg == WM_KEYDOWN && wparam == VK_DELETE) dir = 1;
  else if (msg == WM_CHAR && (ped->_state & TES_OVERTYPE)) dir = 1;
  LONG state = psel->ProtectionState(dir);
  // Two of the answers are settled without the host: refuse and free. Any other answer goes on to
  // the EN_PROTECTED query.
  if (state == PROTECT_REFUSE) return FALSE;
  if (state == PROTECT_FREE) return TRUE;
  CCallContext* pcc = ped->GetCallMgr();
  // A host may edit the text while it handles EN_PROTECTED. The flag in the call context lets such
  // a nested edit through without a second query, which would otherwise recurse. It must be
  // cleared again right after TxNotify.
  if (!pcc || pcc->InProtectedQuery() || !ped->GetHost()) return TRUE;
  ENPROTECTED enp = {};
  enp.msg = msg;
  enp.wParam = wparam;
  enp.lParam = lparam;
  psel->GetRange(enp.chrg.cpMin, enp.chrg.cpMax);
  pcc->SetProtectedQuery(TRUE);
  HRESULT hr = ped->GetHost()->TxNotify(EN_PROTECTED, &enp);
  pcc->SetProtectedQuery(FALSE);
  return hr != S_FALSE;
}

// ---- focus

static HRESULT OnSetFocus(CTxtEdit* ped) {
  ped->_state |= TES_FOCUS;
  if (CTxtSelection* psel = ped->GetSelection()) {
    ped->_state &= ~TES_MOUSESELECTING;
    // The owed scroll is read before the bit is cleared, because UpdateCaret needs the old value.
    BOOL fOwed = (ped->_state & TES_SCROLLOWED) != 0;
    ped->_state &= ~TES_SCROLLOWED;
    psel->SetCaretVisible(TRUE);
    psel->UpdateCaret(fOwed);
    BOOL fWasShown = psel->ShowHighlight(TRUE);
    // The highlight is redrawn only if it was hidden until now, the selection is not empty and the
    // engine is active in place. Otherwise there is nothing new to show.
    if (!fWasShown && psel->GetCch() && ped->IsInPlaceActive()) psel->UpdateHighlight();
  }
  if (ped->GetHost()) ped->GetHost()->TxNotify(EN_SETFOCUS, nullptr);
  return S_OK;
}

static HRESULT OnKillFocus(CTxtEdit* ped, LRESULT* plres) {
  // Ends the current typing group, so characters typed after the focus returns do not join the
  // undo step from before.
  if (IUndoMgr* pundo = ped->GetUndoMgr()) pundo->StopGroupTyping();
  if (CTxtSelection* psel = ped->GetSelectionIfAny()) {
    // Without TES_HIDESELECTION the highlight stays visible while the focus is elsewhere.
    if (ped->_state & TES_HIDESELECTION) psel->ShowHighlight(FALSE);
  }
  ped->_state &= ~TES_FOCUS;
  DestroyCaret();
  if (ped->GetHost()) ped->GetHost()->TxNotify(EN_KILLFOCUS, nullptr);
  ped->_state &= ~TES_SCROLLOWED;
  *plres = 0;
  return S_OK;
}

// ---- context menu

// The host's object callback gives the menu for the selection (or for an object under the point);
// it is shown where the point is, owned by the engine window's parent.
static HRESULT ContextMenuAt(CTxtEdit* ped, POINT pt) {
  IVelmQuor* phost = ped->GetHost();
  if (!HasFocus(ped) && phost) phost->TxSetFocus();
  // A right press inside the selection armed a drag. Since the menu is opening instead, the
  // pending drag and its timer are dropped, or the timer would fire while the menu is up.
  if (ped->_state & TES_MAYDRAG) {
    ped->_state &= ~(TES_MAYDRAG | TES_PASTDRAGTHRESHOLD);
    if (phost) phost->TxKillTimer(RETID_DRAGDROP);
  }
  CTxtSelection* psel = ped->GetSelection();
  SELCHANGE sc = {};
  // sc starts zeroed and is filled by GetSelectionType, so without a selection the callback sees
  // SEL_EMPTY with the range 0 to 0.
  sc.seltyp = psel ? psel->GetSelectionType(&sc) : static_cast<WORD>(SEL_EMPTY);
  CObjectManager* pobjmgr = ped->GetObjectManagerIfAny();
  IQuorOleCallback* precall = pobjmgr ? pobjmgr->GetRECallback() : nullptr;
  IOleObject* poo = nullptr;
  if (pobjmgr) {
    COleObject* pobj = nullptr;
    // Inside the selection an object is looked up only if the selection is one character long, for
    // example cpMin 5 and cpMax 6. A longer selection gets the menu for the whole range, with no
    // object passed.
    if (psel && psel->PointInSelection(pt)) {
      if (sc.chrg.cpMax - sc.chrg.cpMin == 1) pobj = pobjmgr->GetObjectFromCp(sc.chrg.cpMin);
    } else if ((pobj = pobjmgr->ObjectAtPoint(pt)) != nullptr) {
      // The menu is for the object hit, not for the selection.
      sc.chrg.cpMin = pobj->GetCp();
      sc.chrg.cpMax = pobj->GetCp() + 1;
      sc.seltyp = SEL_OBJECT;
    }
    // QueryInterface adds a reference to poo, so each way out below releases it, including the one
    // without a callback.
    if (pobj && pobj->GetIUnknown())
      pobj->GetIUnknown()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&poo));
  }
  if (!precall) {
    if (poo) poo->Release();
    return S_FALSE;
  }
  precall->AddRef();  // the callback may be replaced while its menu is up
  HMENU hmenu = nullptr;
  CHARRANGE chrg = sc.chrg;
  precall->GetContextMenu(sc.seltyp, poo, &chrg, &hmenu);
  // The menu is destroyed here after use, also when no window was found to show it in. The
  // callback must therefore hand over a menu it does not keep.
  if (hmenu) {
    IVelmQuor2* phost2 = nullptr;
    HWND hwnd = nullptr;
    if (phost && SUCCEEDED(phost->QueryInterface(IID_IVelmQuor2, reinterpret_cast<void**>(&phost2))) && phost2) {
      phost2->TxGetWindow(&hwnd);
      phost2->Release();
    }
    if (hwnd) {
      POINT ptScreen = pt;
      ClientToScreen(hwnd, &ptScreen);
      // TrackPopupMenu sends the chosen command to the owner window, so the parent receives
      // WM_COMMAND. A window without a parent owns the menu itself.
      HWND hwndOwner = GetParent(hwnd) ? GetParent(hwnd) : hwnd;
      TrackPopupMenu(hmenu, TPM_RIGHTBUTTON, ptScreen.x, ptScreen.y, 0, hwndOwner, nullptr);
    }
    DestroyMenu(hmenu);
  }
  precall->Release();
  if (poo) poo->Release();
  return S_OK;
}

// The caret may be scrolled out of sight, so its point is pulled into the view: with a view from 0
// to 100, a caret at x = 250 gives 98. The std::max keeps the upper bound from falling below the
// lower one, which std::clamp requires: left 10 and right 11 would give 9, and become 10.
static HRESULT ContextMenuAtCaret(CTxtEdit* ped) {
  CTxtSelection* psel = ped->GetSelection();
  POINT pt = psel ? psel->CaretPoint() : POINT{0, 0};
  RECT rcView;
  GetViewRect(ped, &rcView);
  pt.x = std::clamp<LONG>(pt.x, rcView.left, std::max(rcView.left, rcView.right - 2));
  pt.y = std::clamp<LONG>(pt.y, rcView.top, std::max(rcView.top, rcView.bottom - 2));
  return ContextMenuAt(ped, pt);
}

// ---- left button

static HRESULT OnLButtonUp(CTxtEdit* ped, POINT pt, DWORD keys, BOOL fReleaseCapture) {
  // The auto-scroll timer and the capture are dealt with before the test for a selection in
  // progress, so they end even if no selection was being made. OnMouseMove passes FALSE for
  // fReleaseCapture when it finds the button already up, and OnKeyDown passes TRUE for Escape.
  IVelmQuor* phost = ped->GetHost();
  if (ped->_state & TES_AUTOSCROLLTIMER) {
    if (phost) phost->TxKillTimer(RETID_AUTOSCROLL);
    ped->_state &= ~TES_AUTOSCROLLTIMER;
  }
  if (fReleaseCapture && (ped->_state & TES_CAPTURE)) {
    if (phost) phost->TxSetCapture(FALSE);
    ped->_state &= ~TES_CAPTURE;
  }
  if (!(ped->_state & TES_MOUSESELECTING)) return S_OK;
  // Taken before the bits are cleared, since it decides below whether the release places the
  // caret.
  BOOL fDragPending = (ped->_state & TES_MAYDRAG) != 0;
  ped->_state &= ~(TES_MOUSESELECTING | TES_MAYDRAG | TES_PASTDRAGTHRESHOLD);
  if (phost) phost->TxKillTimer(RETID_DRAGDROP);
  if (CheckLink(ped, WM_LBUTTONUP, keys, MAKELPARAM(pt.x, pt.y), pt)) return S_OK;
  if (fDragPending) {
    // Released inside the selection without dragging: the caret goes there.
    if (CTxtSelection* psel = ped->GetSelection()) psel->SetCaretAtPoint(pt, TRUE);
    if (!HasFocus(ped) && phost) phost->TxSetFocus();
  }
  return S_OK;
}

static HRESULT OnLButtonDown(CTxtEdit* ped, POINT pt, DWORD keys) {
  IVelmQuor* phost = ped->GetHost();
  CTxtSelection* psel = ped->GetSelection();
  if (!psel || !phost) return S_FALSE;
  DWORD now = GetTickCount();
  // The unsigned subtraction stays right when the tick count wraps. The point may lie up to half
  // the system's double-click size to either side: with a width of 4, an x from 98 to 102 matches
  // a double click at 100.
  BOOL fTriple = g_fDblClick && now - g_dblClickTime < GetDoubleClickTime() &&
                 std::abs(pt.x - g_dblClickPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                 std::abs(pt.y - g_dblClickPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  if (!HasFocus(ped)) {
    CDisplay* pdp = ped->GetDisplay();
    // The display pointer is fetched once, so that Freeze and Unfreeze are balanced on the same
    // object around the focus change.
    if (pdp) pdp->Freeze();
    phost->TxSetFocus();
    if (pdp) pdp->Unfreeze();
  }
  RECT rcView;
  GetViewRect(ped, &rcView);
  BOOL fShift = (keys & MK_SHIFT) != 0;
  BOOL fSelBar = FALSE;
  if (PtInRect(&rcView, pt)) {
    if (!fShift) psel->SetSelMode(SELMODE_CHARS);
  } else {
    // The selection bar is the strip just left of the view: with rcView.left at 12 and a width of
    // 8, x from 4 to 11 counts. A press outside both the view and the bar does nothing more.
    LONG dxSelBar = ped->GetSelBarWidthPixels(ped->GetDisplay());
    if (dxSelBar > 0 && pt.x < rcView.left && pt.x >= rcView.left - dxSelBar && pt.y >= rcView.top &&
        pt.y < rcView.bottom) {
      if (!fShift && ((keys & MK_CONTROL) || fTriple)) {
        psel->SelectAll();
        return S_OK;
      }
      fSelBar = TRUE;
    } else {
      return S_OK;
    }
  }
  if (CheckLink(ped, WM_LBUTTONDOWN, keys, MAKELPARAM(pt.x, pt.y), pt)) return S_OK;
  // A press on an object selects it, or resizes it from a handle.
  if (!fShift && !fSelBar && !fTriple && QuorObjectsButtonDown(ped, pt, FALSE)) return S_OK;
  // Set only after the link and object checks, so a press consumed by either leaves no selection
  // in progress and no capture behind.
  ped->_state |= TES_MOUSESELECTING;
  phost->TxSetCapture(TRUE);
  ped->_state |= TES_CAPTURE;
  if (fShift) {
    psel->PrepareAutoWordExtension(pt);
    psel->ExtendToPoint(pt);
    return S_OK;
  }
  // A triple click lands inside the word its double click selected: it selects the paragraph
  // rather than waiting for a drag of that word.
  if (fTriple && !fSelBar) {
    psel->SelectParagraphAtPoint(pt);
  } else if (!fSelBar && !(ped->_state & TES_DISABLEDRAG) && psel->PointInSelection(pt)) {
    // The press does not move the caret yet, because it may start a drag. A move beyond the
    // threshold turns it into one, while a release with the bit still set puts the caret at the
    // point in OnLButtonUp.
    ped->_state |= TES_MAYDRAG;
  } else if (fSelBar) {
    psel->SelectLineAtPoint(pt);
  } else {
    psel->SetCaretAtPoint(pt, TRUE);
  }
  if (ped->_state & TES_MAYDRAG) {
    phost->TxSetTimer(RETID_DRAGDROP, static_cast<UINT>(DragDelay()));
    ped->_state &= ~TES_PASTDRAGTHRESHOLD;
    // The press point is the origin from which OnMouseMove measures the drag distance.
    ped->_xMouse = pt.x;
    ped->_yMouse = pt.y;
    ped->_mouseKeys = keys;
  }
  return S_OK;
}

static HRESULT OnLButtonDblClk(CTxtEdit* ped, POINT pt, DWORD keys) {
  IVelmQuor* phost = ped->GetHost();
  CTxtSelection* psel = ped->GetSelection();
  // Recorded before any early return, so that the next press can count as a triple click even if
  // this one only brought the focus or hit a link.
  g_dblClickTime = GetTickCount();
  g_dblClickPt = pt;
  g_fDblClick = TRUE;
  if (!phost || !psel) return S_OK;
  phost->TxViewChange(ped->IsInPlaceActive());
  if (!HasFocus(ped)) {
    phost->TxSetFocus();
    return S_OK;
  }
  RECT rcView;
  GetViewRect(ped, &rcView);
  // Left of the view, with a selection bar present, a double click selects the paragraph.
  // Elsewhere outside the view it changes nothing.
  if (!PtInRect(&rcView, pt)) {
    if (pt.x < rcView.left && ped->GetSelBarWidthPixels(ped->GetDisplay()) > 0) psel->SelectParagraphAtPoint(pt);
    return S_OK;
  }
  ped->_state &= ~TES_MAYDRAG;
  if (CheckLink(ped, WM_LBUTTONDBLCLK, keys, MAKELPARAM(pt.x, pt.y), pt)) return S_OK;
  if (keys & MK_CONTROL) return S_OK;
  if (QuorObjectsButtonDown(ped, pt, TRUE)) return S_OK;
  // With this bit set, moves made while the button is still down extend the selection from the
  // chosen word.
  ped->_state |= TES_MOUSESELECTING;
  psel->SelectWordAtPoint(pt);
  return S_OK;
}

// A drag of the selection: the pending press becomes an OLE drag of the selected text.
static void StartDrag(CTxtEdit* ped) {
  IVelmQuor* phost = ped->GetHost();
  if (phost) phost->TxKillTimer(RETID_DRAGDROP);
  // All press state goes before the drag begins: the OLE drag loop follows the buttons itself, so
  // the release cannot be relied on to reach OnLButtonUp for clearing it.
  ped->_state &= ~(TES_MOUSESELECTING | TES_CAPTURE | TES_MAYDRAG | TES_PASTDRAGTHRESHOLD);
  if (phost) phost->TxSetCapture(FALSE);
  CTxtSelection* psel = ped->GetSelection();
  CDataTransferManager* pdte = ped->GetDTE();
  if (psel && pdte) pdte->StartDrag(psel, MessageUndoBuilder(ped));
}

// Password text is never dragged, and read-only text may be, without a look at its protection.
// When the host watches protection, only entirely free text may go; the host is not queried here.
static BOOL MayDrag(CTxtEdit* ped) {
  if (ped->_state & TES_USEPASSWORD) return FALSE;
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return FALSE;
  CCallContext* pcc = ped->GetCallMgr();
  if (ped->IsReadOnly()) return TRUE;  // copying out of read-only text
  if (!(ped->_dwEventMask & ENM_PROTECTED) || !pcc) return TRUE;
  return psel->ProtectionState(0) == PROTECT_FREE;
}

static HRESULT OnMouseMove(CTxtEdit* ped, POINT pt, DWORD keys) {
  if (!HasFocus(ped)) return S_OK;
  IVelmQuor* phost = ped->GetHost();
  CTxtSelection* psel = ped->GetSelection();
  if (!psel || !phost) return S_OK;
  if (ped->_state & TES_MAYDRAG) {
    // With the default of 2 the threshold is 5 pixels. A move of 4 on both axes leaves the press
    // pending, while 5 on either axis passes.
    LONG dMin = DragMinDist() + 3;
    if (std::abs(pt.x - ped->_xMouse) < dMin && std::abs(pt.y - ped->_yMouse) < dMin) {
      ped->_mouseKeys = keys;
      return S_OK;
    }
    ped->_state |= TES_PASTDRAGTHRESHOLD;
  }
  ped->_xMouse = pt.x;
  ped->_yMouse = pt.y;
  if (CheckLink(ped, WM_MOUSEMOVE, keys, MAKELPARAM(pt.x, pt.y), pt)) return S_OK;
  // The buttons are read from the system and not from keys, because OnTimer calls this method with
  // keys 0.
  BOOL fButton = (GetAsyncKeyState(VK_LBUTTON) < 0) || (GetAsyncKeyState(VK_RBUTTON) < 0);
  if (fButton) {
    // If MayDrag refuses, a left press falls through to extending the selection. A right press
    // does nothing here, as it never sets TES_MOUSESELECTING.
    if ((ped->_state & TES_MAYDRAG) && MayDrag(ped)) {
      StartDrag(ped);
    } else if (ped->_state & TES_MOUSESELECTING) {
      CDataTransferManager* pdte = ped->GetDTEIfAny();
      CDropTarget* pdt = pdte ? pdte->DropTargetIfAny() : nullptr;
      if (pdt && pdt->InDrag() && ped->GetDisplay()) ped->GetDisplay()->AutoScrollWhileSelecting(pt);
      psel->ExtendToPoint(pt);
      // The timer repeats the last point through OnTimer, so the selection keeps growing while the
      // mouse rests. The bit is set only when the host granted the timer, and it prevents a second
      // one.
      if (!(ped->_state & TES_AUTOSCROLLTIMER) && phost->TxSetTimer(RETID_AUTOSCROLL, 50))
        ped->_state |= TES_AUTOSCROLLTIMER;
    }
  } else if (GetAsyncKeyState(VK_MBUTTON) >= 0) {
    // No button is down, so a release was missed. The pan or selection still in progress is
    // finished here, as if the release had arrived.
    if (ped->_state & TES_PANNING) StopPan(ped);
    if (ped->_state & TES_MOUSESELECTING) OnLButtonUp(ped, pt, keys, FALSE);
  }
  ped->_state &= ~TES_MAYDRAG;
  return S_OK;
}

static HRESULT OnTimer(CTxtEdit* ped, UINT id) {
  IVelmQuor* phost = ped->GetHost();
  CDisplay* pdp = ped->GetDisplay();
  switch (id) {
    case RETID_AUTOSCROLL:
      if (pdp && (ped->_state & TES_MOUSESELECTING)) pdp->AutoScrollWhileSelecting(POINT{ped->_xMouse, ped->_yMouse});
      // Replays the last mouse point as a move, which extends the selection over the newly
      // scrolled text or finishes it if the button is up.
      return OnMouseMove(ped, POINT{ped->_xMouse, ped->_yMouse}, 0);
    case RETID_SMOOTHSCROLL:
      if (ped->_state & TES_PANNING) PanTick(ped, ped->_xMouse, ped->_yMouse);
      if (pdp) SmoothScrollTick(pdp);
      return S_OK;
    case RETID_DRAGDROP:
      // The host's timer would repeat, so it is stopped at the first tick. The pending press ends
      // here either way, as a drag or as nothing.
      if (phost) phost->TxKillTimer(RETID_DRAGDROP);
      if ((ped->_state & TES_MAYDRAG) && (ped->_state & TES_PASTDRAGTHRESHOLD) && MayDrag(ped)) StartDrag(ped);
      ped->_state &= ~(TES_MAYDRAG | TES_PASTDRAGTHRESHOLD);
      return S_OK;
    case RETID_MAGNIFIER:
      if (ped->_state & TES_PANNING) PanTick(ped, ped->_xMouse, ped->_yMouse);
      return S_OK;
    default:
      return S_FALSE;
  }
}

// ---- wheel

static HRESULT OnMouseWheel(CTxtEdit* ped, WPARAM wparam, LRESULT* plres) {
  *plres = 0;
  // The high word is signed: positive scrolls up, negative down. Deltas of 50, 50 and 50 add up to
  // 150, which gives one notch and leaves 30. A total of -150 gives -1 and leaves -30, since
  // division truncates toward zero.
  g_wheelAccumulator += static_cast<SHORT>(HIWORD(wparam));
  if (std::abs(g_wheelAccumulator) < WHEEL_DELTA) return S_OK;
  LONG notches = g_wheelAccumulator / WHEEL_DELTA;
  g_wheelAccumulator %= WHEEL_DELTA;
  CDisplay* pdp = ped->GetDisplay();
  LONG lines = WheelScrollLines();
  if (pdp) {
    // -1 is the system's setting for scrolling by pages. One message then moves one page, however
    // many notches it holds.
    if (lines == -1) {
      pdp->VScrollCommand(notches < 0 ? SB_PAGEDOWN : SB_PAGEUP, 0);
    } else if (!(ped->_state & TES_PANNING)) {
      // The line count is passed without a sign and the direction in the delta: 3 lines and -2
      // notches give 6 and -240.
      WheelScroll(ped, lines * std::abs(notches), notches * WHEEL_DELTA, GetTickCount());
    }
  }
  *plres = 1;
  return S_OK;
}

void ResetWheelAccumulator() { g_wheelAccumulator = 0; }

// ---- keys

static HRESULT OnKeyDown(CTxtEdit* ped, WPARAM vk, LPARAM lparam, LRESULT* plres) {
  *plres = 0;
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return S_MSG_KEY_IGNORED;
  IUndoBuilder* publdr = MessageUndoBuilder(ped);
  const BOOL fCtrl = GetKeyState(VK_CONTROL) < 0;
  const BOOL fShift = GetKeyState(VK_SHIFT) < 0;
  const BOOL fAlt = GetKeyState(VK_MENU) < 0;
  const BOOL fComposing = ped->IsCompositionActive();

  // While the mouse is selecting, keys are ignored except Escape, which ends the selection as a
  // button release at the current cursor position would. Alt combinations are ignored too.
  if ((ped->_state & TES_MOUSESELECTING) || fAlt) {
    if (vk == VK_ESCAPE && (ped->_state & TES_MOUSESELECTING)) {
      POINT pt = {0, 0};
      GetCursorPos(&pt);
      if (ped->GetHost()) ped->GetHost()->TxScreenToClient(&pt);
      OnLButtonUp(ped, pt, 0, TRUE);
      return S_OK;
    }
    return S_MSG_KEY_IGNORED;
  }

  if (fCtrl) {
    // During a composition these Ctrl chords are swallowed. Ctrl+V ends the composition and goes
    // on to paste; Ctrl+Z ends it and undoes nothing further.
    if (fComposing) {
      switch (vk) {
        case VK_TAB: case VK_CLEAR: case 'A': case 'C': case 'X': case 'Y': case VK_NUMPAD0 + 5:
          return S_OK;
        case 'V': case 'Z':
          ImeEndComposition(ped, FALSE);
          if (vk == 'Z') return S_OK;
          break;
        default:
          break;
      }
    }
    switch (vk) {
      case VK_TAB:
        if (ped->IsReadOnly()) {
          ped->Beep();
          return S_OK;
        }
        if (EditingPermitted(ped, WM_KEYDOWN, vk, lparam)) {
          SetCursor(nullptr);
          psel->TypeChar(9, (ped->_state & TES_OVERTYPE) != 0, publdr);
        }
        return S_OK;
      case VK_CLEAR: case 'A': case VK_NUMPAD0 + 5:
        psel->SelectAll();
        return S_OK;
      case 'C':
        // Password text is not copied. The clipboard and undo chords are sent as messages, so they
        // take the same route as when the host sends them.
        if (!(ped->_state & TES_USEPASSWORD)) ped->TxSendMessage(WM_COPY, 0, 0, nullptr);
        return S_OK;
      case 'V':
        if (EditingPermitted(ped, WM_PASTE, 0, 0)) ped->TxSendMessage(WM_PASTE, 0, 0, nullptr);
        return S_OK;
      case 'X':
        if (!(ped->_state & TES_USEPASSWORD) && EditingPermitted(ped, WM_CUT, 0, 0))
          ped->TxSendMessage(WM_CUT, 0, 0, nullptr);
        return S_OK;
      case 'Y':
        if (!ped->IsReadOnly()) ped->TxSendMessage(EM_REDO, 0, 0, nullptr);
        return S_OK;
      case 'Z':
        if (!ped->IsReadOnly()) ped->TxSendMessage(EM_UNDO, 0, 0, nullptr);
        return S_OK;
      default:
        break;
    }
  }

  // Backspace is left to the input method. Enter, Delete, Shift+Insert and the movement keys first
  // end the composition and then do their normal work below.
  if (fComposing) {
    switch (vk) {
      case VK_BACK: case 0x7F:
        return S_MSG_KEY_IGNORED;
      case VK_INSERT:
        if (!fShift) return S_MSG_KEY_IGNORED;
        ImeEndComposition(ped, FALSE);
        break;
      case 0x0A: case VK_RETURN: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
      case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_DELETE:
        ImeEndComposition(ped, FALSE);
        break;
      default:
        break;
    }
  }
  // Shift makes the movement keys extend the selection. The setting holds for this one key: every
  // case leaves by break, so the reset at the end is reached.
  psel->SetExtend(fShift);
  HRESULT hr = S_OK;
  switch (vk) {
    case VK_BACK: case 0x7F:
      if (ped->IsReadOnly()) ped->Beep();
      else if (EditingPermitted(ped, WM_KEYDOWN, vk, lparam)) psel->DeleteBackward(fCtrl, publdr);
      break;
    case 0x0A: case VK_RETURN:
      // A single-line control refuses Enter with a beep, and S_FALSE leaves the key to the host.
      if (!(ped->HostPropertyBits(TXTBIT_MULTILINE))) {
        ped->Beep();
        hr = S_FALSE;
        break;
      }
      SetCursor(nullptr);
      // Asked as a WM_CHAR of 13 and not as the key-down, so in overtype mode the protection check
      // looks forward, as it does for typed characters.
      if (EditingPermitted(ped, WM_CHAR, 13, lparam)) {
        psel->SetExtend(FALSE);
        if (publdr) publdr->SetNameId(1);
        psel->InsertParagraphBreak(publdr);
      }
      break;
    case VK_KANA:
      // The low bit of GetKeyState is the toggle state. OnChar uses the resulting mode to convert
      // single-byte characters.
      if (GetKeyState(VK_KANA) & 1) ped->_state |= TES_KANAMODE; else ped->_state &= ~TES_KANAMODE;
      break;
    case VK_HANJA:
      if (QuorKeyboardCodePage() == 949 && EditingPermitted(ped, WM_KEYDOWN, vk, lparam)) ImeHangeulToHanja(ped, publdr);
      else hr = S_MSG_KEY_IGNORED;
      break;
    case VK_PRIOR: psel->KeyPageUp(fCtrl); break;
    case VK_NEXT: psel->KeyPageDown(fCtrl); break;
    case VK_END: psel->KeyEnd(fCtrl); break;
    case VK_HOME: psel->KeyHome(fCtrl); break;
    case VK_LEFT: psel->KeyLeft(fCtrl); break;
    case VK_UP: psel->KeyUp(fCtrl); break;
    case VK_RIGHT: psel->KeyRight(fCtrl); break;
    case VK_DOWN: psel->KeyDown(fCtrl); break;
    case VK_INSERT:
      if (fShift) {
        // Shift chose the command here and must not make the paste extend the selection.
        psel->SetExtend(FALSE);
        if (EditingPermitted(ped, WM_PASTE, 0, 0)) ped->TxSendMessage(WM_PASTE, 0, 0, nullptr);
      } else if (fCtrl) {
        ped->TxSendMessage(WM_COPY, 0, 0, nullptr);
      } else if (!ped->IsReadOnly()) {
        ped->_state ^= TES_OVERTYPE;
      }
      break;
    case VK_DELETE:
      if (fShift) {
        psel->SetExtend(FALSE);
        if (!(ped->_state & TES_USEPASSWORD) && EditingPermitted(ped, WM_CUT, 0, 0))
          ped->TxSendMessage(WM_CUT, 0, 0, nullptr);
      } else if (EditingPermitted(ped, WM_KEYDOWN, vk, lparam)) {
        psel->DeleteForward(publdr, fCtrl);
      }
      break;
    case VK_PROCESSKEY:
      // S_FALSE lets the input method's key go on to default processing. If the text may not be
      // edited, the key is cancelled instead.
      if (!ped->IsReadOnly() && EditingPermitted(ped, WM_KEYDOWN, vk, lparam)) hr = S_FALSE;
      else hr = ImeCancelProcessKey(ped);
      break;
    default:
      hr = S_MSG_KEY_IGNORED;
      break;
  }
  psel->SetExtend(FALSE);
  return hr;
}

// ---- characters

static HRESULT OnChar(CTxtEdit* ped, WPARAM wparam, LPARAM lparam, UINT msg) {
  WCHAR ch = static_cast<WCHAR>(wparam & 0xFFFF);
  // In kana mode a single-byte code is read again through the keyboard code page: under 932, 0xB1
  // becomes U+FF71. If the conversion fails, the character stays as it came.
  if ((ped->_state & TES_KANAMODE) && msg == WM_CHAR && ch < 0x100) {
    char b = static_cast<char>(ch);
    WCHAR w = 0;
    if (MultiByteToWideChar(QuorKeyboardCodePage(), 0, &b, 1, &w, 1) == 1) ch = w;
  }
  if ((ped->_state & TES_MOUSESELECTING) || ch == VK_ESCAPE || ch == VK_BACK || ch == 0x7F) return S_OK;
  CTxtSelection* psel = ped->GetSelection();
  if (!psel) return S_OK;
  psel->SetExtend(FALSE);
  if (ped->IsReadOnly()) {
    if (ch >= 0x20) ped->Beep();
    if (ch != 3) return S_MSG_KEY_IGNORED;
    return S_MSG_KEY_IGNORED;
  }
  // Enter, Backspace and the Ctrl chords did their work on the key-down; the characters the same
  // press translates to must not do it again. Only Tab and VT (a line break) are typed.
  if (ch < 0x20 && ch != 9 && ch != 11) return S_OK;
  SetCursor(nullptr);
  if (!EditingPermitted(ped, WM_CHAR, ch, lparam)) return S_OK;
  IUndoBuilder* publdr = MessageUndoBuilder(ped);
  BOOL fOvertype = (ped->_state & TES_OVERTYPE) != 0;
  // The two halves of a surrogate pair arrive as two messages: the first waits for the second so
  // that the pair is typed (and overtypes) as one character.
  static thread_local CTxtEdit* s_pedPending = nullptr;
  // Both values are kept per thread between two messages. The engine pointer is only compared,
  // never dereferenced; it keeps a half begun in one engine from being completed in another.
  static thread_local WCHAR s_chHigh = 0;
  if (ch >= 0xD800 && ch <= 0xDBFF) {
    s_pedPending = ped;
    s_chHigh = ch;
    return S_OK;
  }
  if (ch >= 0xDC00 && ch <= 0xDFFF) {
    if (s_pedPending != ped || !s_chHigh) return S_OK;  // a lone low half is dropped
    // For example, U+1F600 arrives as 0xD83D and then 0xDE00. The pending half is cleared before
    // typing, so it cannot be used twice.
    WCHAR pair[2] = {s_chHigh, ch};
    s_pedPending = nullptr;
    s_chHigh = 0;
    psel->TypeChars(pair, 2, fOvertype, publdr);
    return S_OK;
  }
  // An ordinary character that gets this far discards a high half still waiting, so a later low
  // half cannot pair with it.
  s_pedPending = nullptr;
  s_chHigh = 0;
  psel->TypeChar(ch, fOvertype, publdr);
  return S_OK;
}

static HRESULT OnClear(CTxtEdit* ped) {
  CTxtSelection* psel = ped->GetSelection();
  if (!psel || !psel->GetCch() || ped->IsReadOnly()) {
    ped->Beep();
    return S_OK;
  }
  if (!EditingPermitted(ped, WM_CLEAR, 0, 0)) return S_OK;
  // Replacing the selection with zero characters deletes it. An empty selection has already been
  // turned away with a beep.
  psel->ReplaceRangeWithMode(0, nullptr, MessageUndoBuilder(ped), 1);
  return S_OK;
}

// ---- the rows

HRESULT HandleInputMessage(CTxtEdit* ped, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres) {
  *plres = 0;
  // The coordinates are extracted as signed values, since a captured mouse can be left of or above
  // the window. For messages other than mouse ones, pt has no meaning.
  POINT pt = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  DWORD keys = static_cast<DWORD>(wparam);
  IVelmQuor* phost = ped->GetHost();
  // A composition ends before the mouse buttons act.
  if (ped->IsCompositionActive() && msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) ImeEndComposition(ped, FALSE);
  switch (msg) {
    case WM_SETFOCUS:
      return OnSetFocus(ped);
    case WM_KILLFOCUS:
      // The composition is ended while TES_FOCUS is still set, before OnKillFocus removes the
      // caret and notifies the host.
      if (ped->IsCompositionActive()) ImeEndComposition(ped, FALSE);
      return OnKillFocus(ped, plres);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(ped, pt, keys);
    case WM_LBUTTONUP:
      return OnLButtonUp(ped, pt, keys, TRUE);
    case WM_LBUTTONDBLCLK:
      return OnLButtonDblClk(ped, pt, keys);
    case WM_MOUSEMOVE:
      return OnMouseMove(ped, pt, keys);
    case WM_RBUTTONDOWN: {
      if (CheckLink(ped, msg, wparam, lparam, pt)) return S_OK;
      CTxtSelection* psel = ped->GetSelection();
      if (psel) psel->SetSelMode(SELMODE_CHARS);
      if (psel && phost && !(ped->_state & TES_DISABLEDRAG) && psel->PointInSelection(pt)) {
        // A right press inside the selection arms a drag just as a left one does, but without
        // TES_MOUSESELECTING or capture. The release opens the menu through ContextMenuAt, which
        // disarms it.
        ped->_state |= TES_MAYDRAG;
        phost->TxSetTimer(RETID_DRAGDROP, static_cast<UINT>(DragDelay()));
        ped->_state &= ~TES_PASTDRAGTHRESHOLD;
        ped->_xMouse = pt.x;
        ped->_yMouse = pt.y;
        ped->_mouseKeys = keys;
        return S_OK;
      }
      return S_FALSE;
    }
    case WM_RBUTTONUP:
      if (CheckLink(ped, msg, wparam, lparam, pt)) return S_OK;
      return ContextMenuAt(ped, pt);
    case WM_RBUTTONDBLCLK:
      if (CheckLink(ped, msg, wparam, lparam, pt)) return S_OK;
      return S_FALSE;
    case WM_CONTEXTMENU: {
      // WM_CONTEXTMENU carries screen coordinates, unlike the button messages, so the point is
      // converted before any hit test.
      POINT ptc = pt;
      if (!phost || !phost->TxScreenToClient(&ptc)) return S_FALSE;
      return ContextMenuAt(ped, ptc);
    }
    case WM_MBUTTONDOWN:
      StartPan(ped, pt.x, pt.y);
      return S_OK;
    case WM_MBUTTONUP:
      StopPan(ped);
      if ((ped->_state & TES_CAPTURE) && phost) phost->TxSetCapture(FALSE);
      ped->_state &= ~(TES_CAPTURE | TES_MOUSESELECTING | TES_PANNING);
      return S_OK;
    case WM_MBUTTONDBLCLK:
      return S_FALSE;
    case WM_MOUSEWHEEL:
      return OnMouseWheel(ped, wparam, plres);
    case WM_TIMER:
      return OnTimer(ped, static_cast<UINT>(wparam));
    case WM_KEYDOWN:
      return OnKeyDown(ped, wparam, lparam, plres);
    case WM_KEYUP:
      if (wparam == VK_APPS) return ContextMenuAtCaret(ped);
      return S_MSG_KEY_IGNORED;
    case WM_SYSKEYDOWN:
      // Bit 29 says that Alt is held, so this is Alt+Backspace, the older undo chord. For
      // Shift+F10 below, bit 30 marks a repeat of a held key, which must not open the menu again.
      if (wparam == VK_BACK && (lparam & (1 << 29))) {
        if (ped->GetUndoMgr() && ped->GetUndoMgr()->CanExecute()) ped->TxSendMessage(EM_UNDO, 0, 0, nullptr);
        else ped->Beep();
      } else if (wparam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && !(lparam & (1 << 30))) {
        ContextMenuAtCaret(ped);
      }
      return S_FALSE;
    case WM_CHAR:
      return OnChar(ped, wparam, lparam, msg);
    case WM_IME_CHAR: {
      // OnChar sees WM_IME_CHAR and so skips the kana conversion. Its result is kept across
      // ImeAfterChar and is what the caller gets.
      HRESULT hr = OnChar(ped, wparam, lparam, msg);
      ImeAfterChar(ped);
      return hr;
    }
    case WM_CLEAR:
      return OnClear(ped);
    case WM_DROPFILES:
      // No shell drop reaches a window here: nothing is inserted.
      return S_OK;
    case WM_IME_STARTCOMPOSITION:
      return ImeStartComposition(ped, MessageUndoBuilder(ped));
    case WM_IME_COMPOSITION:
      return ImeComposition(ped, lparam, MessageUndoBuilder(ped));
    case WM_IME_ENDCOMPOSITION:
      return ImeEndCompositionMessage(ped, MessageUndoBuilder(ped));
    case WM_IME_NOTIFY:
      return ImeNotifyMessage(ped, static_cast<DWORD>(wparam), lparam);
    case WM_IME_COMPOSITIONFULL:
      return ImeCompositionFull(ped);
    case EM_GETIMECOMPMODE:
      *plres = ImeCompMode(ped);
      return S_OK;
    case WM_INPUTLANGCHANGEREQUEST:
      // The low word of the keyboard layout handle is the language identifier. S_FALSE then leaves
      // the decision on the change itself to default processing.
      if (CTxtSelection* psel = ped->GetSelection())
        psel->OnInputLanguageChange(LOWORD(reinterpret_cast<UINT_PTR>(reinterpret_cast<HKL>(lparam))));
      return S_FALSE;
    default:
      return S_FALSE;
  }
}
