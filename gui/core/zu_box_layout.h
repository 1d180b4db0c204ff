// The box layouts: "HLayout" places its visible children side by side, "VLayout" stacks them. Children
// of a fixed size keep it, the others share what is left. The horizontal layout also shows an element
// while the pointer is over it ("hover_visible") and runs an in-place edit over itself ("edit_widget",
// "EditHoverNow", "LayoutEditEnd").
#pragma once
#include <string>

#include "base/weak_ptr.h"
#include "gui/core/zu_widget.h"

// What the in-place edit needs of the rich-edit wrapper (implemented by ZuRichEditWrapper).
class ZuRichEditWrapperInterface {
 public:
  // Keeps the text, puts it into the inner edit and takes the focus away from the inner edit.
  virtual void SetText(const std::u16string& text) = 0;
  // The inner edit's text; empty without one.
  virtual std::u16string GetText() = 0;
  // Finishes a pending input-method composition.
  virtual void CompleteComposition() = 0;
  // Selects all of the text (the list view's in-place editor starts so).
  virtual void SelectAll() {}
  virtual ~ZuRichEditWrapperInterface() = default;
};

// Builds a layout document as a separate tree owned by the caller (the widget factory's
// LoadLayoutDocument, zu_widget_factory.cpp); null when it is missing or cannot be built.
ZuWidget* ZuLoadLayoutDocument(const std::u16string& name, HWND owner);

class ZuVerticalLayout : public ZuWidget {
 public:
  explicit ZuVerticalLayout(ZuWidget* parent);
  void SetPos(const ZuRect& rect) override;
  void ResizeChildBy(ZuWidget* dragger, int offset) override;

 protected:
  bool PaintsPlainly() override;
};

class ZuHorizontalLayout : public ZuWidget {
 public:
  explicit ZuHorizontalLayout(ZuWidget* parent);
  ~ZuHorizontalLayout() override;

  ZuWidget* FindTargetAtPoint(int x, int y) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  int GetLayoutWidth() override { return content_width_; }
  void ResizeChildBy(ZuWidget* dragger, int offset) override;

  bool IsEditing() const { return editing_; }
  ZuWidget* GetEditPanel() const { return edit_panel_; }
  std::u16string GetEditElementId() const { return edit_element_id_; }
  ZuWidget* GetHoverTarget() const { return hover_target_.get(); }
  int GetContentWidth() const { return content_width_; }

 protected:
  // Builds the panel named by "edit_widget" (through the widget factory).
  virtual ZuWidget* LoadEditPanel(const std::u16string& name);
  // Plainly while no in-place edit runs (the edit panel is painted alone then).
  bool PaintsPlainly() override;

 private:
  void StartEdit(ZuGuiArgs* args);
  void EndEdit();

  base::WeakPtr<ZuWidget> hover_target_;  // not owned
  int content_width_ = 0;
  bool editing_ = false;
  std::u16string edit_element_id_;
  ZuWidget* edit_panel_ = nullptr;  // owned; its parent pointer is this layout, it is no child
};

// Layout helpers shared by the box layouts.
namespace zu_box_layout {
// The pending remote document of a layout loads the first time it is placed after
// "resize_load_remote_doc" was given.
void LoadRemoteDocOnPlacement(ZuWidget* layout);
}  // namespace zu_box_layout
