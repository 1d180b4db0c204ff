// Shared pieces of the list, tree and tab tests: an event recorder, a list controller stand-in with
// header columns, a button-class widget, and message helpers.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "common/zu_gui_args.h"
#include "common/zu_object.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_scroll_area.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/skin_image.h"
#include "gui/support/widget_test_host.h"
#include "win32.h"

namespace lists_test {

inline LPARAM Lp(int x, int y) { return MAKELPARAM(x, y); }

// Routes a message into a widget as its parent would.
inline void Send(ZuWidget* w, UINT msg, int x, int y, WPARAM wp = 0) {
  ZuHandledFlag handled = FALSE;
  w->RouteMessage(nullptr, msg, wp, Lp(x, y), &handled);
}

// Keeps a copy of every event it is handed.
class Recorder : public ZuGuiEventHandler {
 public:
  void Invoke(ZuObject* sender, ZuGuiArgs* args) override {
    senders.push_back(sender);
    bags.emplace_back(args ? args->Clone() : new ZuGuiArgs());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& b : bags) out.push_back(b->GetChildString("EventName"));
    return out;
  }
  const ZuGuiArgs* Last() const { return bags.empty() ? nullptr : bags.back().get(); }
  // The last event of that name, or null.
  const ZuGuiArgs* Find(const std::string& name) const {
    for (auto it = bags.rbegin(); it != bags.rend(); ++it)
      if ((*it)->GetChildString("EventName") == name) return it->get();
    return nullptr;
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& b : bags) n += b->GetChildString("EventName") == name;
    return n;
  }
  void Clear() {
    senders.clear();
    bags.clear();
  }
  std::vector<ZuObject*> senders;
  std::vector<std::unique_ptr<ZuGuiArgs>> bags;
};

// The test's reference of a recorder; widgets it is bound to hold their own.
class RecorderHandle {
 public:
  RecorderHandle() : r_(new Recorder()) {}
  ~RecorderHandle() { r_->Release(); }
  RecorderHandle(const RecorderHandle&) = delete;
  RecorderHandle& operator=(const RecorderHandle&) = delete;
  Recorder* operator->() const { return r_; }
  Recorder* get() const { return r_; }
  void BindTo(ZuWidget* w, const std::u16string& name = u"AllEvent") const { w->BindEvent(name, r_); }

 private:
  Recorder* r_;
};

// The column questions of a list view with header columns.
class FakeColumns : public ZuListViewItemController {
 public:
  bool IsRowRect(int, const ZuRect&) override { return true; }
  ZuRect GetRowRect(int) override { return ZuRect(); }
  bool HasHeader() override { return header; }
  int GetColumnWidth(int c) override {
    return c >= 1 && c <= static_cast<int>(widths.size()) ? widths[static_cast<size_t>(c - 1)] : -1;
  }
  int GetColumnCount() override { return static_cast<int>(widths.size()); }
  int GetTotalColumnWidth() override {
    int t = 0;
    for (int w : widths) t += w;
    return t;
  }
  std::string GetSortKey() override { return std::string(); }
  int GetTreeItemCount() override { return 0; }
  int GetTotalTreeRowHeight() override { return 0; }
  int GetRowHeight() override { return 0; }
  bool IsHoverVisibleEnabled() override { return true; }
  void RelayoutRowCells(ZuWidget* row) override { relayouts.push_back(row); }
  void OnBeforeMenuShow(ZuWidget*) override {}
  bool header = true;
  std::vector<int> widths;
  std::vector<ZuWidget*> relayouts;
};

// A widget that answers the push button's class name.
class FakeButton : public ZuWidget {
 public:
  explicit FakeButton(ZuWidget* parent) : ZuWidget(parent) {}
  std::u16string GetWidgetClass() override { return u"ZuButton"; }
};

}  // namespace lists_test

namespace lists_test {

// A skin image of solid colours: `columns` vertical bands of equal width, colours as 0xAARRGGBB
// (stored premultiplied, as skin images are).
inline SkinImage* MakeSkin(int width, int height, const std::vector<uint32_t>& columns) {
  const int bands = static_cast<int>(columns.size());
  return velm::testing::NewPixelSkin(width, height,
                                     [&](int x, int) { return columns[static_cast<size_t>(x * bands / width)]; });
}

// Puts an image into the skin cache under a name (the cache keeps it to the end of the process).
inline SkinImage* InstallSkin(const std::u16string& name, int width, int height, const std::vector<uint32_t>& columns) {
  if (SkinImage* found = GetSkinImageCache()->Find(name)) return found;
  SkinImage* image = MakeSkin(width, height, columns);
  GetSkinImageCache()->Insert(name, image);
  return image;
}

}  // namespace lists_test

namespace lists_test {

// A label as row templates use it: shows nothing, keeps the value bound to it, answers "Set"/"Get".
class FixtureLabel : public ZuWidget {
 public:
  explicit FixtureLabel(ZuWidget* parent) : ZuWidget(parent) {}
  void BindDocument(const std::string& key, ZuGuiArgs* args) override {
    ZuWidget::BindDocument(key, args);
    if (args) text = IsUnicode() ? args->GetWString() : NarrowToWide(args->GetString(), 0);
  }
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override {
    ZuWidget::ExecCommand(name, args);
    if (!args) return;
    if (name == u"Set") text = IsUnicode() ? args->GetChildWString("Value") : NarrowToWide(args->GetChildString("Value"), 0);
    if (name == u"Get") args->SetChildStrings("Value", WideToNarrow(text, 0), text);
  }
  std::u16string text;
};

// A check box as the controls give it: a press toggles it and raises "CheckBoxChanged"; "SetHalf"
// marks the mixed state; "Set" with "Value" sets it quietly.
class FixtureCheckBox : public ZuWidget, public ZuCheckBoxInterface {
 public:
  explicit FixtureCheckBox(ZuWidget* parent) : ZuWidget(parent) {}
  bool IsChecked() override { return checked; }
  void SetCheck(bool on) override {
    checked = on;
    half = false;
  }
  void SetCheckNoNotify(bool on) override { checked = on; }
  void SetHalfCheck() override { half = true; }
  void SetCheckFireEvent(bool on) override {
    if (on != checked) Toggle();
  }
  int OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) override {
    const ZuPoint p = ZuPoint::FromLParam(lp);
    if (HitTest(p.x, p.y)) Toggle();
    return 0;
  }
  void Toggle() {
    checked = !checked;
    half = false;
    const std::string id = WideToNarrow(element_id, 0);
    ZuGuiArgs bag{std::string(id)};
    bag.SetChildString("ElementId", id);
    bag.SetChildString("EventName", "CheckBoxChanged");
    bag.SetChildString("Value", checked ? "true" : "false");
    FireEvent(this, &bag);
  }
  bool checked = false;
  bool half = false;
};

inline ZuWidget* NewFixtureLabel(ZuWidget* parent) { return new FixtureLabel(parent); }
inline ZuWidget* NewFixtureCheckBox(ZuWidget* parent) { return new FixtureCheckBox(parent); }

}  // namespace lists_test
