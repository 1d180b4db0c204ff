// The process-wide widget holders, the context layers shown over a window (click and hover layers,
// menus), and the widget's answers as the document registry's observer.
#include "gui/core/zu_widget.h"

// ---- Holders ----

void PointerHolder::SetWidget(ZuWidget* widget) {
  ZuWidget* held = GetWidget();
  // Setting the widget that is already held does nothing, so it is not told that it lost the
  // hover.
  if (held == widget) return;
  if (held) held->OnHoverLost(nullptr);
  Set(widget);
}

// The holder is empty afterwards unless the old widget took itself again while it was told; next
// is only passed on to that widget and is never stored here.
void PointerHolder::ReleaseWidget(ZuWidget* next) {
  ZuWidget* held = GetWidget();
  // Cleared first: the widget may take itself again, or go away, while it is told.
  Set(nullptr);
  if (held) held->OnHoverLost(next);
}

PointerHolder* GetCaptureWidgetHolder() {
  static PointerHolder* holder = new PointerHolder();
  return holder;
}

PointerHolder* GetFocusManager() {
  static PointerHolder* holder = new PointerHolder();
  return holder;
}

PointerHolder* GetOpenMenuHolder() {
  static PointerHolder* holder = new PointerHolder();
  return holder;
}

// ---- Context layers ----

void ZuWidget::StoreContextLayer(ZuWidget* l) {
  // A null layer on a widget without a layer block has nothing to clear, so the block is left
  // alone.
  if (l || layers_) layers().context_layer = l ? l->GetWeakPtr() : base::WeakPtr<ZuWidget>();
}

void ZuWidget::SetContextLayer(ZuWidget* l) {
  StoreContextLayer(l);
  // Whatever holds the capture is released on every change of layer, including a change to none.
  GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
  Invalidate();
}

void ZuWidget::ShowClickContextLayer() {
  ZuWidget* l = GetClickContextLayer();
  ZuWidget* root = GetRoot();
  if (!l || !root) return;
  // A layer that is already up is left as it is; going on would place it again and restart its
  // show animation.
  if (root->GetContextLayer() == l) return;
  // PopupContextLayer asks the layer itself for its root, so the layer is attached to this widget
  // first.
  l->SetParent(this);
  l->SetPos(l->GetBounds());
  l->PopupContextLayer();
}

void ZuWidget::ShowHoverLayer() {
  ZuWidget* l = GetHoverLayer();
  ZuWidget* root = GetRoot();
  if (!l || !root) return;
  if (root->GetContextLayer() == l) return;
  l->SetFocused(true);
  l->SetParent(this);
  l->SetPos(l->GetBounds());
  l->PopupContextLayer();
}

void ZuWidget::PopupContextLayer() {
  ZuWidget* root = GetRoot();
  if (!root) return;
  root->SetContextLayer(this);
  // Without an interval AnimateShow only sets visible and invalidates, so the layer is placed
  // here.
  if (anime_interval == 0) SetPos(GetBounds());
  AnimateShow();
  root->Invalidate();
}

void ZuWidget::ShowAsContextLayer() {
  ZuWidget* root = GetRoot();
  if (!root) return;
  // The old layer is dropped before this one is stored, even when both are the same widget. Unlike
  // PopupContextLayer, no position is set.
  root->SetContextLayer(nullptr);
  root->SetContextLayer(this);
  AnimateShow();
  root->Invalidate();
}

void ZuWidget::HideContextLayer() {
  ZuWidget* shown = GetContextLayer();
  if (!shown) return;
  // The layer's handlers may close other layers meanwhile; hold it weakly.
  base::WeakPtr<ZuWidget> l = shown->GetWeakPtr();
  shown->OnLoseFocus();
  if (ZuWidget* w = l.get())
    if (ZuWidget* p = w->GetParent()) p->OnLoseFocus();
  // The reference goes only after both lose-focus calls, so their handlers still find the layer
  // through GetContextLayer. The block is tested again because those handlers have run in between.
  if (layers_) layers_->context_layer.reset();
  GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
  Invalidate();
}

// ---- Document observer ----

void ZuWidget::OnDocumentEvent(ZuGuiArgs* args) { document_event_handlers.Fire(this, args); }

void ZuWidget::CommitToRemoteDocument(ZuGuiArgs* args) {
  if (args) args->SetChildString("EventName", "CommitToRemoteDocument");
  document_event_handlers.Fire(this, args);
}

void ZuWidget::LoadDataFromVelm(std::u16string, std::u16string element) {
  // The search starts at the root, so the element may lie outside this widget's own subtree. The
  // first string is not used.
  ZuWidget* root = GetRoot();
  ZuWidget* target = root ? root->FindElement(element) : nullptr;
  if (!target) return;
  ZuGuiArgs args;
  target->ExecCommand(u"LoadDataFromVelm", &args);
}

void ZuWidget::UpdateDataFromVelm(std::u16string, std::u16string element, ZuGuiArgs* args) {
  ZuWidget* root = GetRoot();
  if (ZuWidget* target = root ? root->FindElement(element) : nullptr) target->ExecCommand(u"UpdateDataFromVelm", args);
}

void ZuWidget::ClearListDataFromVelm(std::u16string, std::u16string element, ZuGuiArgs* args) {
  ZuWidget* root = GetRoot();
  if (ZuWidget* target = root ? root->FindElement(element) : nullptr)
    target->ExecCommand(u"ClearListDataFromVelm", args);
}

void ZuWidget::FireFrameNeedData() {
  // Lowered before the handlers run, so a handler that raises it again keeps its request.
  load_data = false;
  ZuGuiArgs args;
  args.SetChildString("EventName", "FrameNeedData");
  args.SetChildString("FrameId", WideToNarrow(element_id, 0));
  all_event_handlers.Fire(this, &args);
}
