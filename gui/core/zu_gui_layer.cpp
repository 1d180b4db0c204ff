/*
 * Implements the layers shown over a widget, the frames that build their content late, and the
 * notifier that tells observers about new and closed frames. CreatePopupLayer loads a layout,
 * takes it out of the child list, centres it, installs it as the widget's layer and then announces
 * it. A frame keeps a layout name until its first SetPos without children, builds the tree there
 * and relays its events. Announcements run foreign code, so the widget and its layer are checked
 * through weak pointers after them.
 */
#include "gui/core/zu_gui_layer.h"

#include <algorithm>
#include <vector>

#include "gui/core/zu_widget_factory.h"
#include "gui/public/zu_gui_client.h"

namespace {

// The constant exists for the side effect of its initialiser, which registers the tag during
// static initialisation.
[[maybe_unused]] const bool kLayerTag =
    RegisterWidgetTag("Layer", [](ZuWidget* parent) -> ZuWidget* { return new ZuGuiLayer(parent); });
// Both tags build the same class; IsShownOnScreen accepts the layer in either of the root's two
// places.
[[maybe_unused]] const bool kContextLayerTag =
    RegisterWidgetTag("ContextLayer", [](ZuWidget* parent) -> ZuWidget* { return new ZuGuiLayer(parent); });

// The first child laid over the container: its padding's first two numbers offset it, the last two
// are added to its size.
void PlaceFirstChild(ZuWidget* container) {
  ZuWidget* first = container->GetChild(0);
  if (!first) return;
  const ZuRect p = first->GetPadding();
  // A container of 400 by 300 with offsets 10 and 20, p.Width() of -20 and p.Height() of -40
  // places the child at 10, 20 with 380 by 260. The container's own bounds must be set before.
  first->SetPos(ZuRect().SetXYWH(p.left, p.top, container->GetWidth() + p.Width(), container->GetHeight() + p.Height()));
}

class NewFrameNotifierImpl : public NewFrameNotifier {
 public:
  void AddObserver(ZuNewFrameObserver* observer) override {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
      observers_.push_back(observer);
  }
  void RemoveObserver(ZuNewFrameObserver* observer) override {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  }
  void NotifyFrameCreated(const std::u16string& frame_id, ZuWidget* frame) override {
    ForEach([&](ZuNewFrameObserver* o) { o->OnFrameOption(frame_id, frame); });
  }
  void NotifyFrameClosed(const std::u16string& frame_id, ZuWidget* frame) override {
    ForEach([&](ZuNewFrameObserver* o) { o->OnFrameClosed(frame_id, frame); });
  }

 private:
  // Observers may remove themselves (or others) while they are told: those gone are skipped.
  template <class F>
  void ForEach(F f) {
    // An observer added during the round is not in the copy and hears from the next event on.
    std::vector<ZuNewFrameObserver*> snapshot = observers_;
    for (ZuNewFrameObserver* o : snapshot)
      if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) f(o);
  }
  // Plain pointers that are not owned: an observer has to remove itself before it is destroyed.
  std::vector<ZuNewFrameObserver*> observers_;
};

}  // namespace

NewFrameNotifier* GetNewFrameNotifier() {
  static NewFrameNotifierImpl notifier;
  return &notifier;
}

// ---- ZuGuiLayer ----

ZuGuiLayer::ZuGuiLayer(ZuWidget* parent) : ZuWidget(parent) {}
ZuGuiLayer::~ZuGuiLayer() = default;

int ZuGuiLayer::RouteMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  // Callers may pass null; the local flag then takes the result, which is also the return value.
  if (!handled) handled = &local;
  dispatching = true;
  if (visible && enabled) {
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
      const std::string id = WideToNarrow(element_id, 0);
      ZuGuiArgs args{std::string(id)};
      args.SetChildString("ElementId", id);
      args.SetChildString("EventName", "KeyEvent");
      // Enter is reported before the message is handled, and just to handlers bound with
      // "AllEvent", since BindEvent fills this list under no other name.
      layer_event_handlers_.Fire(this, &args);
    }
    OnMessage(h, msg, wp, lp, handled);
    // The children get the message even if OnMessage has marked it handled. WM_SIZE stops here;
    // the first child is sized through SetPos.
    if (msg != WM_SIZE && msg != WM_SETCURSOR) ForwardMessage(h, msg, wp, lp, handled);
  }
  dispatching = false;
  return *handled;
}

// "AllEvent" enters the handler in three lists, "DocumentEvent" in one; any other name binds
// nothing.
void ZuGuiLayer::BindEvent(std::u16string name, ZuGuiEventHandler* handler) {
  if (!handler) return;
  if (name == u"AllEvent") {
    all_event_handlers.AddHandler(handler);
    document_event_handlers.AddHandler(handler);
    layer_event_handlers_.AddHandler(handler);
  } else if (name == u"DocumentEvent") {
    document_event_handlers.AddHandler(handler);
  }
}

void ZuGuiLayer::SetPos(const ZuRect& rect) {
  SetBoundsRect(rect);
  PlaceFirstChild(this);
}

bool ZuGuiLayer::IsShownOnScreen(ZuWidget*) {
  ZuWidget* root = GetRoot();
  return root && (root->GetContextLayer() == this || root->layer == this);
}

// ---- ZuGuiFrame ----

ZuGuiFrame::ZuGuiFrame(ZuWidget* parent) : ZuWidget(parent) {}
ZuGuiFrame::~ZuGuiFrame() = default;

// Just notes the name. The layout is built by the next SetPos that finds the frame without
// children.
void ZuGuiFrame::SetPendingLayout(const std::u16string& name) {
  pending_layout_ = name;
  layout_pending_ = true;
}

void ZuGuiFrame::SetPos(const ZuRect& rect) {
  SetBoundsRect(rect);
  if (HasChildren()) {
    PlaceFirstChild(this);
    return;
  }
  if (!layout_pending_) return;
  // Tried once: a document that cannot be built leaves the frame empty.
  layout_pending_ = false;
  AbstractWidgetFactory* factory = GetWidgetFactory();
  if (!factory) return;
  ZuWidget* tree = factory->LoadLayoutDocument(pending_layout_, GetHwnd());
  if (!tree) return;
  tree->SetParent(this);
  AddChild(tree);
  // Bound before FireFrameNeedData below, so that events of the new tree already have their way up
  // through the frame.
  auto* relay = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
  tree->BindEvent(u"AllEvent", relay);
  relay->Release();
  PlaceFirstChild(this);
  if (tree->IsLoadData()) tree->FireFrameNeedData();
  content_ = tree->GetWeakPtr();
}

// Binds to the frame alone and does not pass the handler down, as the content's events come up
// through the relay set in SetPos. The source itself is left out, so it is not bound to its own
// relay.
void ZuGuiFrame::BindAllEventTree(ZuWidget* source, ZuGuiEventHandler* handler) {
  if (this != source) BindEvent(u"AllEvent", handler);
}

bool ZuGuiFrame::HasPendingRemoteDoc() {
  // The content is held weakly: once its tree is gone the frame answers false here and
  // LoadRemoteDocument does nothing.
  ZuWidget* c = content_.get();
  return c && c->HasPendingRemoteDoc();
}

int ZuGuiFrame::LoadRemoteDocument() {
  if (ZuWidget* c = content_.get()) return c->LoadRemoteDocument();
  return 0;
}

// ---- Pop-up layers ----

std::string MakeLayerClosingScript(const std::u16string& owner_id) {
  // The id sits inside a call string: characters of the call syntax would make another call of it.
  for (char16_t c : owner_id)
    if (c == u'\'' || c == u'"' || c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'{' || c == u'}' ||
        c == u'#' || c == u';' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
      return std::string();
  // The id "dlg" gives $('#dlg').popup_layer('command':'anime_destory'); and an empty result tells
  // CreatePopupLayer to leave the elements' onclick alone.
  std::u16string script = u"$('#" + owner_id + u"').popup_layer('command':'anime_destory');";
  if (script.size() > 1024) return std::string();
  return WideToNarrow(script, 0);
}

void ZuWidget::CreatePopupLayer(const std::u16string& name, ZuGuiArgs* args) {
  AbstractWidgetFactory* factory = GetWidgetFactory();
  if (!factory) return;
  ZuWidget* T = factory->LoadLayout(name, this);
  if (!T) return;
  GetCaptureWidgetHolder()->ReleaseWidget(nullptr);
  ZuGuiClient* client = GetOwnerFrame();
  if (!client) return;  // the layout stays an ordinary child
  DetachChild(T);
  DetachLayerDeferred();
  // Copied now, because the announcements below still need the id when the layer may be gone.
  const std::u16string id = T->element_id;
  if (ZuWidget* root = GetRoot()) {
    if (ZuWidget* resolver = root->GetPendingResolver()) {
      // Cleared before it runs, so a nested call cannot resolve the same references again.
      root->ClearPendingResolver();
      resolver->ResolveReferences(root);
    }
  }
  const int fw = T->GetFixedWidth(), fh = T->GetFixedHeight();
  // Centres the layer: 300 by 200 in a widget of 800 by 600 starts at 250, 200, and the padding
  // shifts it from there. A layer wider than the widget gets a negative start, 900 in 800 giving
  // -50.
  const int x0 = (GetWidth() - fw) / 2, y0 = (GetHeight() - fh) / 2;
  const ZuRect p = T->GetPadding();
  const ZuRect rect = ZuRect().SetXYWH(p.left + x0, p.top + y0, fw + p.Width(), fh + p.Height());
  // "document" and "command" alone make two children, as in LoadRemoteDocument, and are not passed
  // on; a third makes the layer keep a copy of them all.
  if (args && args->GetChildren().size() > 2) T->GetGuiArgs()->SetChild("arg", args->Clone());
  const std::string elements = args ? args->GetChildString("destory_elements") : std::string();
  if (!elements.empty()) {
    // Each element listed, as in "ok,cancel", gets an onclick that closes the layer of this
    // widget, replacing the one from the layout.
    const std::string script = MakeLayerClosingScript(element_id);
    std::vector<std::string> pieces;
    if (!script.empty() && SplitString(elements, ",", &pieces)) {
      for (const std::string& piece : pieces)
        if (ZuWidget* e = T->FindElement(NarrowToWide(piece, 0))) e->SetAttribute("onclick", script.c_str());
    }
  }
  // Rendered before SetLayer, so the picture of the root does not contain the new layer. For other
  // widgets an earlier snapshot is dropped.
  if (T->IsCacheParent()) {
    if (GetRoot() == this)
      SetSnapshot(RenderToBitmap(false));
    else
      ClearSnapshot();
  }
  T->SetPos(rect);
  SetLayer(T);
  T->SetParent(this);
  if (auto_bind_layer) {
    auto* relay = MakeZuEventHandler<ZuWidget>(this, &ZuWidget::RelayEvent);
    T->BindAllEventTree(this, relay);
    relay->Release();
  }
  // The application is told now; what it does may retire the layer or the widget itself.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // Watched apart from the widget: a handler may close the layer while the widget lives on, and
  // then there is nothing left to animate.
  base::WeakPtr<ZuWidget> shown = T->GetWeakPtr();
  if (NewFrameNotifier* notifier = GetNewFrameNotifier()) notifier->NotifyFrameCreated(id, T);
  if (!self.get()) return;
  if (ZuGuiClient* c = GetOwnerFrame()) c->OnDocumentCreated(id.c_str());
  if (!self.get()) return;
  ZuGuiArgs created;
  created.SetChildString("FrameId", WideToNarrow(id, 0));
  created.SetChildString("EventName", "NewFrameCreated");
  all_event_handlers.Fire(this, &created);
  if (!self.get()) return;
  if (ZuWidget* t = shown.get()) t->AnimateShow();
  forward_mode = 2;
  Invalidate();
}
