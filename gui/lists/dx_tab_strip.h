// The document tab strip ("DocTab"): one tab per opened book above the content view. "AddTab"
// appends a selected tab; a tab is selected by pressing it, closed by its close button and moved by
// dragging it sideways. Tabs slide to new places with bounds animations; while they fit they share
// the width (at most 210 px each), below 70 px each the strip switches to 70-px slots scrolled by an
// invisible scroll bar. The strip raises no events and answers no queries.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/weak_ptr.h"
#include "gui/controls/zu_button.h"
#include "gui/core/dx_bounds_anime.h"
#include "gui/core/zu_widget.h"

class DxBaseTab;
class DxBaseTabStrip;
class ZuScrollAnime;

// The strip as its tabs reach it.
class DxTabController {
 public:
  virtual void SelectTab(DxBaseTab* tab) = 0;
  virtual void CloseTab(DxBaseTab* tab) = 0;
  virtual bool IsTabSelected(DxBaseTab* tab) = 0;
  virtual void MaybeStartDrag(DxBaseTab* tab, ZuPoint point) = 0;
  virtual void ContinueDrag(ZuPoint point) = 0;
  virtual void EndDrag(ZuPoint point) = 0;
  virtual ~DxTabController() = default;
};

class DxScrollBarListener {
 public:
  virtual void OnScrollPositionChanged(int position) = 0;
  virtual ~DxScrollBarListener() = default;
};

class DxAbstructHScrollArea {
 public:
  // True while the tabs overflow the strip.
  virtual bool UpdateScrollRange() = 0;
  virtual ~DxAbstructHScrollArea() = default;
};

class DxAbstructScrollBar {
 public:
  virtual void SetRange(int range) = 0;
  virtual int GetRange() = 0;
  virtual void SetPosition(int position) = 0;
  virtual int GetPosition() = 0;
  virtual void StepForward() = 0;
  virtual void StepBack() = 0;
  virtual ~DxAbstructScrollBar() = default;
};

// The tab's close button: a style-class button with the "remove" icon glyph.
class DxTabCloseButton : public ZuButton {
 public:
  DxTabCloseButton(ZuWidget* parent, const std::u16string& text, const ZuRect& position);
  std::u16string GetWidgetClass() override { return u"DxTabCloseButton"; }
};

class DxBaseTab : public ZuWidget, public ZuButtonListener {
 public:
  static constexpr int kCloseSize = 20;
  static constexpr int kMinPaintWidth = 31;

  DxBaseTab(ZuWidget* parent, DxTabController* controller);
  ~DxBaseTab() override;

  virtual void OnMouseMoved(ZuPoint) {}
  virtual bool OnMousePressed(ZuPoint point);
  virtual void OnMouseReleased(ZuPoint point);
  virtual void SetAnchorPoint(ZuPoint point);
  virtual void OnMouseDragged(ZuPoint point);
  virtual void OnMouseExited(ZuPoint) {}
  virtual ZuRect MapRectToStrip(ZuRect rect);
  virtual void SetData(int value);
  virtual void DataChanged(int, int) {}

  DxTabCloseButton* GetCloseButton() const { return close_button_; }
  DxTabController* GetController() const { return controller_; }
  // The strip forgets the controller of a closed tab before the tab goes.
  void DropController() { controller_ = nullptr; }
  bool IsPressed() const { return pressed_; }
  int GetData() const { return data_; }
  ZuPoint GetAnchorPoint() const { return anchor_; }
  const std::u16string& GetTitle() const { return title_; }
  void SetTitle(const std::u16string& title) { title_ = title; }

  // ---- ZuButtonListener ----
  void OnClicked(ZuButton* button, int flag) override;

  // ---- ZuWidget ----
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetBoundsRect(const ZuRect& rect) override;
  void SetAnimatedBounds(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  void AnimationEnded(ZuGuiAnimation*) override { Invalidate(); }
  void AnimationProgressed(ZuGuiAnimation*) override { Invalidate(); }
  void AnimationCanceled(ZuGuiAnimation*) override { Invalidate(); }
  bool IsWindowDragArea() override { return false; }
  std::u16string GetWidgetClass() override { return u"DxBaseTab"; }

 private:
  void PlaceCloseButton();

  bool pressed_ = false;
  ZuPoint anchor_;
  DxTabController* controller_;
  DxTabCloseButton* close_button_ = nullptr;  // a child
  int data_ = 0;
  std::u16string title_ = u"无标题";
};

// One per strip, reused by every drag.
class DxDraggedTabController {
 public:
  virtual ~DxDraggedTabController() = default;

  bool active = false;
  int dragged_index = -1;
  int grab_offset = 0;
  ZuPoint press_point;
  DxBaseTab* tab = nullptr;
  DxBaseTabStrip* strip = nullptr;
  ZuRect start_bounds;
  int tab_width = 0;
  int tab_height = 0;
  ZuPoint last_point;
  std::vector<DxBaseTab*>* tabs = nullptr;
  std::vector<ZuRect>* ideal_bounds = nullptr;
};

// Not a widget: never painted, takes no input; only keeps a range and a position and animates it.
class DxUnvisibleTabScrollBar : public DxAbstructScrollBar, public ZuGuiAnimationDelegate {
 public:
  static constexpr double kScrollMs = 1000;

  explicit DxUnvisibleTabScrollBar(DxScrollBarListener* listener);
  ~DxUnvisibleTabScrollBar() override;

  void SetRange(int range) override;
  int GetRange() override { return range_; }
  void SetPosition(int position) override;
  int GetPosition() override { return position_; }
  void StepForward() override { SetPosition(position_ + range_ / 30); }
  void StepBack() override { SetPosition(position_ - range_ / 30); }
  // An animated scroll by d from the current position.
  void ScrollBy(int d);
  bool IsAnimating() const;
  int GetTarget() const { return target_; }

  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;
  void AnimationCanceled(ZuGuiAnimation*) override {}

 private:
  int range_ = 0;
  int position_ = 0;
  int target_ = 0;
  std::unique_ptr<ZuScrollAnime> anime_;
  DxScrollBarListener* listener_;
};

class DxBaseTabStrip : public ZuWidget,
                       public DxTabController,
                       public ZuButtonListener,
                       public DxScrollBarListener,
                       public DxAbstructHScrollArea {
 public:
  static constexpr int kTabHeight = 25;
  static constexpr int kPreferredWidth = 210;
  static constexpr int kSlotWidth = 70;
  static constexpr int kDragThreshold = 12;

  explicit DxBaseTabStrip(ZuWidget* parent);
  ~DxBaseTabStrip() override;

  virtual void SelectTabAt(int index);
  virtual void MoveTab(int from, int to);
  virtual ZuWidget* TabAtPoint(ZuPoint point);
  virtual ZuWidget* NeedsScroll();
  virtual int GetScrollOffset() { return scroll_offset_; }
  virtual void Repaint() { Invalidate(); }
  virtual void LayoutTabs(bool grow_new, bool last_only);
  virtual void LayoutImmediately();
  virtual int AnimateToIdealBounds();

  // Appends a selected tab with the title (untitled when empty).
  DxBaseTab* AddTab(const std::u16string& title = std::u16string());
  const std::vector<DxBaseTab*>& GetTabs() const { return tabs_; }
  const std::vector<ZuRect>& GetIdealBounds() const { return ideal_bounds_; }
  DxBaseTab* GetSelectedTab() const { return selected_; }
  int GetFirstVisibleIndex() const { return first_visible_; }
  // [first visible index, end) of the tabs painted now.
  int VisibleEnd();
  int IndexOf(DxBaseTab* tab) const;
  DxBoundsAnimator& GetBoundsAnimator() { return animator_; }
  DxUnvisibleTabScrollBar* GetScrollBar();
  DxDraggedTabController* GetDragController() const { return drag_.get(); }
  // Closed tabs waiting for the task that destroys them.
  size_t PendingDestructionCount() const { return closed_.size(); }

  // ---- DxTabController ----
  void SelectTab(DxBaseTab* tab) override;
  void CloseTab(DxBaseTab* tab) override;
  bool IsTabSelected(DxBaseTab* tab) override { return tab && tab == selected_; }
  void MaybeStartDrag(DxBaseTab* tab, ZuPoint point) override;
  void ContinueDrag(ZuPoint point) override;
  void EndDrag(ZuPoint point) override;

  // ---- ZuButtonListener (no button reports to the strip) ----
  void OnClicked(ZuButton*, int) override {}

  // ---- DxScrollBarListener ----
  void OnScrollPositionChanged(int position) override;

  // ---- DxAbstructHScrollArea ----
  bool UpdateScrollRange() override;

  // ---- ZuWidget ----
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  int GetScrollX() override { return scroll_offset_; }
  // Tabs are drawn and hit where the scroll offset puts them.
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  void AnimationProgressed(ZuGuiAnimation*) override { Invalidate(); }
  std::u16string GetWidgetClass() override { return u"DxBaseTabStrip"; }

 private:
  double IdealWidth(int count);
  void RelayoutAfterRemoval();
  void DestroyClosedTabs();

  std::vector<DxBaseTab*> tabs_;
  std::vector<ZuRect> ideal_bounds_;
  DxBaseTab* selected_ = nullptr;
  DxBoundsAnimator animator_;
  std::unique_ptr<DxDraggedTabController> drag_;
  std::unique_ptr<DxUnvisibleTabScrollBar> scroll_bar_;
  int first_visible_ = 0;
  int scroll_offset_ = 0;
  // Closed tabs still children until the destroying task runs; held weakly.
  std::vector<base::WeakPtr<ZuWidget>> closed_;
  base::WeakPtrFactory<DxBaseTabStrip> weak_strip_{this};
};
