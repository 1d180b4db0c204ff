// Layers and frames: ZuGuiLayer (the tags "Layer" and "ContextLayer"), a container drawn over its
// owner with an Enter-key event of its own, and ZuGuiFrame, a container that builds its content
// from a separate layout document the first time it is laid out. The pop-up layer machinery
// (ZuWidget::CreatePopupLayer) and the new-frame notifier live in zu_gui_layer.cpp.
#pragma once
#include <string>

#include "base/weak_ptr.h"
#include "gui/core/zu_widget.h"

class ZuGuiLayer : public ZuWidget {
 public:
  explicit ZuGuiLayer(ZuWidget* parent);
  ~ZuGuiLayer() override;

  int RouteMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  // "AllEvent": the all-event, document-event and layer lists; "DocumentEvent": the document list.
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  // Stores the bounds and lays the first child over them, offset and grown by its padding.
  void SetPos(const ZuRect& rect) override;
  // True while this layer is the root's context layer or the root's pop-up layer.
  bool IsShownOnScreen(ZuWidget* widget = nullptr) override;
  ZuGuiEvent& GetLayerEventHandlers() { return layer_event_handlers_; }

 private:
  ZuGuiEvent layer_event_handlers_;
};

class ZuGuiFrame : public ZuWidget {
 public:
  explicit ZuGuiFrame(ZuWidget* parent);
  ~ZuGuiFrame() override;

  // The document to build at the first layout.
  void SetPendingLayout(const std::u16string& name);
  bool IsLayoutPending() const { return layout_pending_; }
  const std::u16string& GetPendingLayout() const { return pending_layout_; }
  ZuWidget* GetContent() const { return content_.get(); }

  void SetPos(const ZuRect& rect) override;
  // The handler joins the frame's own events only, not those of its content.
  void BindAllEventTree(ZuWidget* source, ZuGuiEventHandler* handler) override;
  bool HasPendingRemoteDoc() override;
  int LoadRemoteDocument() override;

 private:
  base::WeakPtr<ZuWidget> content_;
  std::u16string pending_layout_;
  bool layout_pending_ = false;
};

// The formatted closing script a pop-up layer gives to its "destory_elements", for the owner id;
// empty when the id would break the script (quotes, brackets, '#', ';', blanks, or too long).
std::string MakeLayerClosingScript(const std::u16string& owner_id);
