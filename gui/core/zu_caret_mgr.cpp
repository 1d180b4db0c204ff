/*
 * Blinks one caret for whichever widget owns it. SetOwner only records the widget, and the timer
 * starts with SetWindow or StartBlink. Each tick flips the visibility and invalidates the caret's
 * area, which it asks the owner for. The owner is held weakly, so a destroyed or cleared owner is
 * noticed at the next tick, which stops the timer.
 */
#include "gui/core/zu_caret_mgr.h"

#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget.h"

ZuCaretMgr::ZuCaretMgr() = default;
ZuCaretMgr::~ZuCaretMgr() = default;

ZuCaretMgr* GetCaretBlinker() {
  static ZuCaretMgr* blinker = new ZuCaretMgr();
  return blinker;
}

bool ZuCaretMgr::SetOwner(ZuWidget* widget) {
  if (IsOwner(widget)) return false;
  owner_ = widget ? widget->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  active_ = true;
  return true;
}

void ZuCaretMgr::SetWindow(HWND hwnd) {
  window_ = hwnd;
  StartBlink();
}

void ZuCaretMgr::ReleaseOwner(ZuWidget* widget) {
  // A widget that lost the caret earlier and releases it late must not stop the new owner's
  // blinking.
  if (!IsOwner(widget)) return;
  owner_.reset();
  active_ = false;
  StopBlink();
}

void ZuCaretMgr::ClearOwner() {
  owner_.reset();
  window_ = nullptr;
  active_ = false;
}

void ZuCaretMgr::StartBlink() {
  // A running timer keeps its rhythm and the visibility is left alone.
  if (timer_.IsRunning()) return;
  restart_ = true;
  visible_ = true;
  timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kBlinkMs), this, &ZuCaretMgr::OnBlinkTimer);
}

void ZuCaretMgr::StopBlink() {
  if (timer_.IsRunning()) timer_.Stop();
  visible_ = false;
}

void ZuCaretMgr::OnBlinkTimer() {
  visible_ = !visible_;
  // The first tick after a start keeps the caret shown, so it is first hidden at the second tick,
  // after 1100 ms.
  if (restart_) {
    visible_ = true;
    restart_ = false;
  }
  ZuWidget* owner = owner_.get();
  if (!owner) {
    StopBlink();
    return;
  }
  if (!owner->WantsCaret()) return;
  const ZuPoint caret = owner->GetCaretPos();
  if (auto* edit = dynamic_cast<ZuCaretPasswordOwner*>(owner)) {
    if (edit->IsPasswordMode()) {
      ZuWidget* p = owner->GetParent();
      ZuWidget* grand = p ? p->GetParent() : nullptr;
      // Without a grandparent the edit repaints its own caret rectangle.
      if (grand) {
        grand->Invalidate();
        return;
      }
    }
  }
  ZuRect r = IsServer2008() ? ZuRect().SetXYWH(caret.x, caret.y - 2, 1, 32) : ZuRect().SetXYWH(caret.x, caret.y, 1, 30);
  owner->InvalidateChildRect(owner, r);
}
