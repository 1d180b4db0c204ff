// The interfaces between tab bars, their buttons and tab layouts. Pages are numbered from 1 in every
// call.
#pragma once
#include <string>

class ZuWidget;
class SimpleBaseTab;

// A tab layout's page switching, as a tab bar drives it (ZuTablLayout implements it).
class ZuSimpleTabEventListener {
 public:
  // Animated, with the layout's "TabSwitch" event.
  virtual void SwitchToPage(ZuWidget* sender, int number) = 0;
  // Without the event (the start of a "center" switch grows from the middle).
  virtual void SwitchToPageQuiet(ZuWidget* sender, int number) = 0;
  // The page whose element id is `id`.
  virtual void SwitchToPageById(ZuWidget* sender, const std::u16string& id) = 0;
  virtual void SwitchToPageQuietById(ZuWidget* sender, const std::u16string& id) = 0;
  // The bar's own animation ended, or stepped (the tab layout ignores both).
  virtual void OnTabAnimeEnded(ZuWidget* /*bar*/) {}
  virtual void OnTabAnimeProgressed(ZuWidget* /*selected_tab*/) {}
  virtual ~ZuSimpleTabEventListener() = default;
};

// A tab bar as its buttons see it (ZuSimlpleTab, and the drawer menu of the basic controls).
class ZuSimpleTabController {
 public:
  virtual void SelectTab(SimpleBaseTab* /*tab*/, bool /*notify*/) {}
  virtual void SetItemSize(int /*width*/, int /*height*/) {}
  virtual bool IsTabSelected(SimpleBaseTab* /*tab*/) { return false; }
  virtual ~ZuSimpleTabController() = default;
};

// A tab bar that a tab layout attaches itself to ("attach_tab_id").
class Zu_AbstructTab {
 public:
  virtual void SetTabEventListener(ZuSimpleTabEventListener* listener) = 0;
  virtual ~Zu_AbstructTab() = default;
};

// Told the bar and the 1-based number of the newly selected tab (the reader widget's page tabs).
class ZuSimpleTabSelectionObserver {
 public:
  virtual void OnTabSelected(ZuWidget* bar, int number) = 0;
  virtual ~ZuSimpleTabSelectionObserver() = default;
};
