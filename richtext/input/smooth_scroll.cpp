/*
 * Scrolls the view a few pixels per timer tick for the mouse wheel and for panning away from a
 * fixed origin. StartSmoothScroll sets a distance and speed in the display's scroll state and
 * makes sure the timer runs; SmoothScrollTick then consumes that state until the distance is used
 * up. Wheel scrolling adds to the remaining distance and stops at its end, while panning refills
 * it until FinishSmoothScroll asks for a glide to a line boundary. StartPan must come before
 * PanTick has any effect, and StopPan ends the pan and removes the origin mark.
 */
#include "richtext/input/smooth_scroll.h"

#include <algorithm>
#include <cstdlib>

#include "richtext/engine/library.h"

namespace {

// Process-wide wheel state.
DWORD g_lastAccelTime = 0;
BOOL g_fLastAccel = FALSE;
// Number of accelerated wheel events in a row; WheelScroll picks its multiplier from it.
LONG g_cAccel = 0;
// Zero matches neither direction, so the first event after a reset can't count as a repeat.
LONG g_lastDir = 0;

// Ends a continuous scroll without a jolt. Zero remaining and zero initial speed with a nonzero
// continuing value lead the next tick past its refill and stop branches to the line alignment.
// Repeated calls while already finishing do nothing.
void FinishSmoothScroll(CDisplay* pdp) {
  LONG* st = pdp->SmoothScrollState();
  WORD& flags = pdp->SmoothScrollFlags();
  if (!(flags & SSF_FINISHING) && st[SS_REMAINING]) {
    flags |= SSF_FINISHING;
    st[SS_CONTINUING] = 1;
    st[SS_INITIALSPEED] = 0;
    st[SS_REMAINING] = 0;
  }
}

HCURSOR PanCursor(WORD id) {
  static HCURSOR s_cursors[16] = {};
  static BOOL s_loaded[16] = {};
  // An id below the first cursor wraps to a large unsigned value, so the single bound check
  // rejects both ends.
  WORD i = static_cast<WORD>(id - IDC_PAN_HNEUTRAL);
  if (i >= 16) return nullptr;
  // Loading is tracked apart from the handle, so a failed load is not tried again.
  if (!s_loaded[i]) {
    s_cursors[i] = LoadCursorW(QuorModuleHandle(), MAKEINTRESOURCEW(id));
    s_loaded[i] = TRUE;
  }
  return s_cursors[i];
}

}  // namespace

// A negative direction gives a positive distance, and zero or fewer lines means a whole client
// height. With fAccumulate the distance is added to what remains and runs out; without it the
// distance is refilled until the scroll is finished or stopped.
void StartSmoothScroll(CDisplay* pdp, LONG lines, LONG direction, LONG speedNum, LONG speedDen, BOOL fAccumulate) {
  if (!pdp || !(pdp->GetFlags() & DF_VSCROLLSHOWN)) return;
  CTxtEdit* ped = pdp->GetPed();
  IVelmQuor* phost = ped->GetHost();
  LONG* st = pdp->SmoothScrollState();
  WORD& flags = pdp->SmoothScrollFlags();
  flags &= ~SSF_FINISHING;
  // Only a newly started timer clears old distance and fractions; while one is running, further
  // wheel events add up.
  if (!(flags & SSF_TIMER) && phost && phost->TxSetTimer(RETID_SMOOTHSCROLL, 25)) {
    flags |= SSF_TIMER;
    st[SS_REMAINING] = 0;
    st[SS_ACCUMULATOR] = 0;
  }
  LONG d;
  if (lines > 0) {
    d = direction < 0 ? pdp->PixelsForLines(lines, FALSE) : pdp->PixelsForLines(-lines, FALSE);
  } else {
    d = direction < 0 ? pdp->GetClientHeight() : -pdp->GetClientHeight();
    lines = 1;
  }
  if (!d) return;
  // Speed is in hundred-thousandths of a pixel per tick. Three lines making 48 pixels at a ratio
  // of 1/3 give 16, divided by 3 lines: 533333, or about 5.3 pixels a tick.
  LONG speed = MulDiv(100000, MulDiv(d, speedNum, std::max<LONG>(1, speedDen)), lines);
  if (fAccumulate) {
    st[SS_REMAINING] += d;
    st[SS_INITIALSPEED] = 0;
    st[SS_CONTINUING] = 0;
  } else {
    if (!st[SS_REMAINING]) st[SS_REMAINING] = d;
    st[SS_INITIALSPEED] = speed;
    st[SS_CONTINUING] = d;
  }
  st[SS_SPEED] = speed;
}

void StopSmoothScroll(CDisplay* pdp) {
  WORD& flags = pdp->SmoothScrollFlags();
  if (!(flags & SSF_TIMER)) return;
  // Stopping can leave the view between lines, so it is aligned before the timer goes.
  pdp->AlignFirstLine();
  if (IVelmQuor* phost = pdp->GetPed()->GetHost()) phost->TxKillTimer(RETID_SMOOTHSCROLL);
  flags &= ~SSF_TIMER;
}

// Moves the view by one tick's share and decides what happens when the distance runs out: refill,
// glide to a line boundary, or stop.
void SmoothScrollTick(CDisplay* pdp) {
  LONG* st = pdp->SmoothScrollState();
  WORD& flags = pdp->SmoothScrollFlags();
  if (!(flags & SSF_TIMER)) return;
  for (;;) {
    BOOL fAgain = FALSE;
    // The fraction left over carries to the next tick, so a speed of 533333 moves 5, 5, 5 and then
    // 6 pixels.
    st[SS_ACCUMULATOR] += st[SS_SPEED];
    LONG step = st[SS_ACCUMULATOR] / 100000;
    // A scroll that won't be refilled must end exactly on its distance, so the step is cut to what
    // remains. A continuing one may overshoot.
    if (!st[SS_CONTINUING]) {
      LONG rem = st[SS_REMAINING];
      step = rem >= 0 ? std::clamp<LONG>(step, 0, rem) : std::clamp<LONG>(step, rem, 0);
    }
    if (step) {
      st[SS_REMAINING] -= step;
      st[SS_ACCUMULATOR] -= step * 100000;
      pdp->ScrollByPixels(step);
      if (st[SS_REMAINING] && ((st[SS_REMAINING] > 0) == (step > 0))) return;
    } else if (st[SS_REMAINING]) {
      return;
    } else {
      // Takes back this pass's speed, because the loop may go round again and would count it
      // twice.
      st[SS_ACCUMULATOR] -= st[SS_SPEED];
      fAgain = TRUE;
    }
    // The distance is used up.
    if (st[SS_INITIALSPEED]) {
      // Adding rather than assigning keeps any overshoot: 3 remaining less a step of 5 is -2, and
      // a refill of 100 leaves 98.
      st[SS_REMAINING] += st[SS_CONTINUING];
      st[SS_SPEED] = st[SS_INITIALSPEED];
      return;
    }
    if (!st[SS_CONTINUING]) {
      StopSmoothScroll(pdp);
      return;
    }
    // A finishing pan glides to the next line boundary.
    flags |= SSF_FINISHING;
    // From here the steps are clamped, so the glide ends on the boundary and a later pass reaches
    // the stop above.
    st[SS_CONTINUING] = 0;
    if (st[SS_SPEED] >= 0) {
      LONG dy = pdp->PixelsForLines(1, TRUE);
      // If the distance to the next boundary equals a full line, the view already stands on one
      // and no glide is needed.
      st[SS_REMAINING] = dy == pdp->PixelsForLines(1, FALSE) ? 0 : dy;
    } else {
      st[SS_REMAINING] = pdp->PixelsForLines(0, TRUE);
    }
    if (st[SS_REMAINING]) {
      // Keep moving at least a pixel a tick towards the boundary.
      LONG minSpeed = st[SS_REMAINING] > 0 ? 100000 : -100000;
      if (std::abs(st[SS_SPEED]) < 100000) st[SS_SPEED] = minSpeed;
      // The speed must point the same way as the distance; otherwise the clamp would hold each
      // step at zero and the scroll would never end.
      if ((st[SS_SPEED] > 0) != (st[SS_REMAINING] > 0)) st[SS_SPEED] = -st[SS_SPEED];
    }
    if (!fAgain) return;
  }
}

void ResetWheelAcceleration() {
  g_lastAccelTime = 0;
  g_fLastAccel = FALSE;
  g_cAccel = 0;
  g_lastDir = 0;
}

void WheelScroll(CTxtEdit* ped, LONG lines, LONG wheelDelta, DWORD messageTime) {
  CDisplay* pdp = ped->GetDisplay();
  if (!pdp) return;
  LONG dir = wheelDelta >= 0 ? 1 : -1;
  // An event is accelerated if the last accelerated one was under 900 time units ago, or if it
  // repeats the direction of a wheel scroll still running. The unsigned subtraction survives a
  // wrap of the message clock.
  BOOL fAccel = (g_fLastAccel && messageTime - g_lastAccelTime < 900) ||
                (dir == g_lastDir && (ped->_pan.flags & PAN_WHEELSMOOTH) && (pdp->SmoothScrollFlags() & SSF_TIMER));
  LONG num = 1, den = 3;
  if (fAccel) {
    g_cAccel++;
    // With 3 lines per event, accelerated events 1 to 5 scroll 3 lines, 6 to 10 scroll 6, and from
    // the 11th on 24.
    if (g_cAccel >= 11) lines *= 8;
    else if (g_cAccel >= 6) lines *= 2;
    g_lastAccelTime = messageTime;
    g_fLastAccel = TRUE;
    // StartSmoothScroll divides by the line count again, so this ratio covers the event's whole
    // distance in one tick. The plain 1/3 covers a third of a line per tick.
    num = std::max<LONG>(1, lines);
    den = 1;
  } else {
    g_cAccel = 0;
  }
  StartSmoothScroll(pdp, lines, wheelDelta, num, den, TRUE);
  ped->_pan.flags |= PAN_WHEELSMOOTH;
  g_lastDir = dir;
}

// ---- panning

BOOL StartPan(CTxtEdit* ped, LONG x, LONG y) {
  CDisplay* pdp = ped->GetDisplay();
  IVelmQuor* phost = ped->GetHost();
  if (!pdp || !phost) return FALSE;
  RECT rcView;
  pdp->ComputeViewRect(nullptr, &rcView);
  POINT pt = {x, y};
  PanState& pan = ped->_pan;
  // Panning begins only inside the view, and a second start can't move the origin of a pan in
  // progress.
  if (!PtInRect(&rcView, pt) || (pan.flags & PAN_ACTIVE)) return FALSE;
  pan.flags = static_cast<WORD>((pan.flags | PAN_ACTIVE) & ~PAN_WHEELSMOOTH);
  pan.xOrigin = x;
  pan.yOrigin = y;
  // Zero matches no mark, so the first PanTick on a scrollable view loads and draws one.
  pan.idBitmap = 0;
  ped->_state |= TES_PANNING;
  ped->_xMouse = x;
  ped->_yMouse = y;
  phost->TxSetTimer(RETID_MAGNIFIER, 50);
  return TRUE;
}

// Compares the pointer with the pan origin and sets scrolling, origin mark and cursor to suit.
// Does nothing unless StartPan has succeeded.
void PanTick(CTxtEdit* ped, LONG x, LONG y) {
  CDisplay* pdp = ped->GetDisplay();
  IVelmQuor* phost = ped->GetHost();
  PanState& pan = ped->_pan;
  if (!pdp || !phost || !(pan.flags & PAN_ACTIVE)) return;
  LONG dypInch = pdp->GetDypInch() ? pdp->GetDypInch() : QuorLib().yPerInchScreen;
  // Half the width of the dead zone around the origin, 1/24 inch rounded: 4 pixels at 96 per inch.
  LONG half = (dypInch * 60 + 720) / 1440;
  BOOL fV = pdp->IsVScrollEnabled();
  BOOL fH = (pdp->HostScrollBars() & WS_HSCROLL) != 0;
  // The vertical codes 0, 1, 2 and horizontal codes 0, 3, 6 give a different sum for each pair,
  // which indexes kByCode: up 1 plus left 6 is 7, the up-left cursor.
  LONG vcode = 0, hcode = 0;
  if (fV) {
    if (y < pan.yOrigin - half) vcode = 1;
    else if (y > pan.yOrigin + half) vcode = 2;
  }
  if (fH) {
    if (x < pan.xOrigin - half) hcode = 6;
    else if (x > pan.xOrigin + half) hcode = 3;
  }
  // The origin mark shows the directions panning can take.
  WORD idWanted = fV && fH ? IDB_PAN_BOTH : fV ? IDB_PAN_VERTICAL : fH ? IDB_PAN_HORIZONTAL : 0;
  if (idWanted != pan.idBitmap) {
    // The old mark has to be erased with the bitmap that drew it, so this comes before the delete.
    if (pan.flags & PAN_MARKDRAWN) ToggleOriginMark(ped, nullptr, FALSE);
    if (pan.hbmp) DeleteObject(pan.hbmp);
    pan.hbmp = idWanted ? LoadBitmapW(QuorModuleHandle(), MAKEINTRESOURCEW(idWanted)) : nullptr;
    pan.idBitmap = idWanted;
    ToggleOriginMark(ped, nullptr, TRUE);
  }
  RECT rc = {0, 0, 0, 0};
  phost->TxGetClientRect(&rc);
  LONG h = rc.bottom - rc.top, w = rc.right - rc.left;
  LONG code = vcode + hcode;
  if (code) {
    if (vcode) {
      LONG f = std::abs(y - pan.yOrigin);
      // Speed grows with the square of the distance: in a height of 400, 40 pixels away gives 25
      // pixels a tick and 80 away gives 100. From two fifths of the height on, smooth scrolling
      // gives way to whole pages.
      if (f < 2 * h / 5) {
        StartSmoothScroll(pdp, 0, pan.yOrigin - y, std::max<LONG>(1, MulDiv(f * 250 / 4, f, std::max<LONG>(1, h))),
                          h * 10, FALSE);
      } else {
        StopSmoothScroll(pdp);
        pdp->VScrollCommand(y > pan.yOrigin ? SB_PAGEDOWN : SB_PAGEUP, 0);
      }
    }
    // Passes a point as far from the client's centre as the pointer is from the origin, so
    // sideways speed depends on that offset and not on where the pan began.
    if (hcode) pdp->AutoScrollOnDragOver(w / 2 - 2, 0, rc.left + w / 2 + (x - pan.xOrigin), rc.top + h / 2);
  } else {
    FinishSmoothScroll(pdp);
  }
  static const WORD kByCode[9] = {0,
                                  IDC_PAN_UP,        IDC_PAN_DOWN,      IDC_PAN_RIGHT,
                                  IDC_PAN_UPRIGHT,   IDC_PAN_DOWNRIGHT, IDC_PAN_LEFT,
                                  IDC_PAN_UPLEFT,    IDC_PAN_DOWNLEFT};
  HCURSOR hcur;
  if (!fV && !fH) hcur = QuorLib().hcurArrow;
  else if (!code) hcur = PanCursor(fV && fH ? IDC_PAN_NEUTRAL : fV ? IDC_PAN_VNEUTRAL : IDC_PAN_HNEUTRAL);
  else hcur = PanCursor(kByCode[code]);
  phost->TxSetCursor(hcur, FALSE);
}

// Ends the pan but leaves the scroll timer running, so the text can still glide to a line
// boundary. The mark is erased before its bitmap is deleted.
void StopPan(CTxtEdit* ped) {
  PanState& pan = ped->_pan;
  ped->_state &= ~TES_PANNING;
  if (!(pan.flags & PAN_ACTIVE)) return;
  pan.flags &= ~PAN_ACTIVE;
  if (IVelmQuor* phost = ped->GetHost()) phost->TxKillTimer(RETID_MAGNIFIER);
  if (CDisplay* pdp = ped->GetDisplay()) FinishSmoothScroll(pdp);
  if (pan.flags & PAN_MARKDRAWN) ToggleOriginMark(ped, nullptr, FALSE);
  if (pan.hbmp) DeleteObject(pan.hbmp);
  pan.hbmp = nullptr;
  pan.idBitmap = 0;
}

// Brings the mark to the wanted state, doing nothing if it is already there. The same blit draws
// and erases, so origin and bitmap must not change in between.
void ToggleOriginMark(CTxtEdit* ped, HDC hdc, BOOL fDrawn) {
  PanState& pan = ped->_pan;
  if (!!(pan.flags & PAN_MARKDRAWN) == !!fDrawn) return;
  IVelmQuor* phost = ped->GetHost();
  CDisplay* pdp = ped->GetDisplay();
  BOOL fHostDC = FALSE;
  if (!hdc && pdp) hdc = pdp->GetDC();
  if (!hdc && phost) {
    hdc = phost->TxGetDC();
    // Only a device context obtained from the host is released below; the caller's and the
    // display's are left alone.
    fHostDC = hdc != nullptr;
  }
  if (hdc && pan.hbmp) {
    HDC hdcMem = CreateCompatibleDC(hdc);
    if (hdcMem) {
      // Sharing the target's mapping mode lets DPtoLP turn the bitmap's pixel size into the units
      // BitBlt expects.
      SetMapMode(hdcMem, GetMapMode(hdc));
      HGDIOBJ old = SelectObject(hdcMem, pan.hbmp);
      BITMAP bm = {};
      GetObjectW(pan.hbmp, sizeof(bm), &bm);
      POINT size = {bm.bmWidth, bm.bmHeight};
      DPtoLP(hdcMem, &size, 1);
      BitBlt(hdc, pan.xOrigin - size.x / 2 - 1, pan.yOrigin - size.y / 2 + 1, size.x, size.y, hdcMem, 0, 0,
             0x00990066);
      // The bitmap must be deselected here, since callers delete it later and GDI won't delete one
      // still selected into a device context.
      SelectObject(hdcMem, old);
      DeleteDC(hdcMem);
    }
  }
  if (fHostDC) phost->TxReleaseDC(hdc);
  pan.flags ^= PAN_MARKDRAWN;
}
