// Wheel, pan and smooth scrolling of the multi-line view: whole pixels on the 25 ms timer 433 for
// the wheel (with acceleration) and for middle-button panning (timer 435), the origin mark drawn
// where the middle button went down and the direction cursors.
//
// The view keeps the state (CDisplay::SmoothScrollState): speed and initial speed in pixels per
// tick times 100000, the fractional accumulator, the remaining and the continuing distance; flag
// 0x1 while timer 433 runs, 0x2 while the scroll only aligns to a line and stops.
#pragma once
#include "richtext/display/display.h"

enum { SS_SPEED = 0, SS_INITIALSPEED = 1, SS_ACCUMULATOR = 2, SS_REMAINING = 3, SS_CONTINUING = 4 };
enum : WORD { SSF_TIMER = 0x1, SSF_FINISHING = 0x2 };
enum : WORD { PAN_MARKDRAWN = 0x1, PAN_ACTIVE = 0x2, PAN_WHEELSMOOTH = 0x4 };

// Resources of the engine library.
enum : WORD {
  IDB_PAN_VERTICAL = 125, IDB_PAN_BOTH = 126, IDB_PAN_HORIZONTAL = 127,
  IDC_PAN_HNEUTRAL = 112, IDC_PAN_VNEUTRAL = 113, IDC_PAN_NEUTRAL = 114,
  IDC_PAN_RIGHT = 115, IDC_PAN_UPRIGHT = 116, IDC_PAN_UP = 117, IDC_PAN_UPLEFT = 118,
  IDC_PAN_DOWNRIGHT = 119, IDC_PAN_DOWN = 120, IDC_PAN_DOWNLEFT = 121, IDC_PAN_LEFT = 122,
};

// Starts or extends a smooth scroll of `lines` lines (0: one client height) towards the sign of
// `direction` (negative scrolls down) at numerator/denominator of the distance per line per tick.
void StartSmoothScroll(CDisplay* pdp, LONG lines, LONG direction, LONG speedNum, LONG speedDen, BOOL fAccumulate);
void SmoothScrollTick(CDisplay* pdp);
void StopSmoothScroll(CDisplay* pdp);
// A wheel message's lines (already multiplied by the notches), with acceleration.
void WheelScroll(CTxtEdit* ped, LONG lines, LONG wheelDelta, DWORD messageTime);
BOOL StartPan(CTxtEdit* ped, LONG x, LONG y);
void PanTick(CTxtEdit* ped, LONG x, LONG y);
void StopPan(CTxtEdit* ped);
// Draws (fDrawn) or erases the origin mark on hdc (null: a host DC).
void ToggleOriginMark(CTxtEdit* ped, HDC hdc, BOOL fDrawn);
// Tests start without remembered wheel messages.
void ResetWheelAcceleration();
