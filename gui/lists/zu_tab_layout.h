// ZuTablLayout ("TabLayout"): stacked pages, one of which (the current page) is laid out over the
// whole layout, painted and given input. A switch slides the new page in from a side or grows it from
// the middle, optionally fading it in; the old page is no longer painted from the moment of the
// switch. Switches come from an attached tab bar, script commands, hovering and document binding.
// Raises "TabSwitch" and "AnimeEnded". Pages are numbered from 1; the current index counts from 0.
#pragma once
#include <memory>
#include <string>

#include "base/timer.h"
#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_widget.h"
#include "gui/lists/zu_tab_interfaces.h"

class ZuWidgetAnime;

class ZuTablLayout : public ZuWidget,
                     public ZuSimpleTabEventListener,
                     public ZuTablLayoutInterface {
 public:
  enum AnimeType { kByOrder = 0, kLeft = 1, kRight = 2, kUp = 3, kDown = 4, kCenter = 5 };
  static constexpr int kResetDelayMs = 1500;

  explicit ZuTablLayout(ZuWidget* parent);
  ~ZuTablLayout() override;

  // ---- ZuSimpleTabEventListener ----
  void SwitchToPage(ZuWidget* sender, int number) override;
  void SwitchToPageQuiet(ZuWidget* sender, int number) override;
  void SwitchToPageById(ZuWidget* sender, const std::u16string& id) override;
  void SwitchToPageQuietById(ZuWidget* sender, const std::u16string& id) override;

  // ---- What buttons linked to the layout ask (the drawer controller of the basic controls) ----
  // The page animation runs (it is made on first use).
  bool IsActive();
  // Linked buttons paint their hover face.
  int GetButtonState() { return 1; }

  // ---- ZuTablLayoutInterface ----
  bool IsDelayLoad() override { return delay_load_; }
  std::u16string GetLinkTabId() override { return update_id_; }
  int GetCurrentPageNumber() override { return current_index_ + 1; }
  void SelectPageNumber(int n) override { SelectPage(n, false); }

  // ---- Own operations ----
  // Shows page n at once: no animation, no event, no data step.
  void SelectPage(int n, bool repaint);
  void Reset();
  // 1-based number of the last page whose id is `id`; -1 when none.
  int PageNumberOfId(const std::u16string& id);
  int GetCurrentIndex() const { return current_index_; }
  int GetPreviousIndex() const { return previous_index_; }
  ZuWidget* GetCurrentPage() const;
  const ZuRect& GetStartRect() const { return start_rect_; }
  int GetAnimeType() const { return anime_type_; }
  int GetAnimeIntervalMs() const { return anime_interval_; }
  bool IsAnimeOn() const { return anime_; }
  bool IsAttachPending() const { return attach_pending_; }
  bool IsResetTimerRunning() const { return reset_timer_.IsRunning(); }
  ZuWidgetAnime* GetPageAnime();
  ZuWidgetAnime* FindPageAnime() const { return page_anime_.get(); }
  bool IsPageAnimating() const;

  // ---- ZuWidget ----
  ZuWidget* FindWidgetAtPoint(int x, int y, int flag) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  // Its face or, while no switch animates, its current page.
  bool PaintsOpaque(const ZuRect& rect) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void InvalidateChildRect(ZuWidget* child, const ZuRect& rect) override;
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  bool IsShownOnScreen(ZuWidget* widget = nullptr) override;
  std::u16string GetWidgetClass() override { return u"ZuTablLayout"; }
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;

 private:
  void Switch(int number, bool quiet);
  ZuRect StartRect(bool quiet) const;
  ZuRect FullRect() { return ZuRect().SetXYWH(0, 0, GetWidth(), GetHeight()); }
  // The start rectangle (layout coordinates) with the layout's frame rectangle, in frame coordinates.
  ZuRect SwitchRepaintRect();
  void RunDataStep();
  void FireTabSwitch();
  void FireAnimeEnded();
  void TryAttach();
  // Paints the face, the class fill and the current page, clipped.
  void PaintLayers(HDC hdc, const ZuRect& clip, bool with_class_fill);

  int anime_type_ = kByOrder;
  int hover_state_ = 0;
  ZuGuiEvent tab_switch_event_;
  ZuGuiEvent anime_ended_event_;
  ZuRect start_rect_;
  std::unique_ptr<ZuWidgetAnime> page_anime_;
  base::OneShotTimer reset_timer_;
  int current_index_ = 0;
  int previous_index_ = -1;
  bool anime_alpha_ = false;
  bool hover_selection_ = false;
  int hover_page_ = -1;
  bool auto_reset_ = false;
  bool first_layout_ = true;
  bool attach_pending_ = false;
  bool root_update_ = false;
  bool paint_resize_ = false;
  bool delay_load_ = false;
  bool draw_class_ = false;
  bool anime_ = true;
  int anime_interval_ = 600;
  std::u16string update_id_;
  std::u16string attach_id_;
};
