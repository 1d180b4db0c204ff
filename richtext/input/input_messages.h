// The input layer's rows of the message table: focus, mouse buttons and moves, the wheel, keys and
// characters, WM_CLEAR, the timers 432-435, the input-method messages and the context menu. The
// dispatcher has done its own part of each row (the focus-on-click bit, the last mouse point, the
// object-reposition countdown) before it calls here.
#pragma once
#include "richtext/engine/text_edit.h"

// Answers S_FALSE with a result of 0 for a message the input layer does not act on.
HRESULT HandleInputMessage(CTxtEdit* ped, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres);

// Whether an edit by the message is allowed: read-only refuses (with a beep), protected text asks
// the host (EN_PROTECTED) in the direction of the edit.
BOOL EditingPermitted(CTxtEdit* ped, UINT msg, WPARAM wparam, LPARAM lparam);
// The engine goes: its composition object and pan bitmap with it.
void DestroyInputState(CTxtEdit* ped);
// Tests start each case with no wheel remainder.
void ResetWheelAccumulator();
