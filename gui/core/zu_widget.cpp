// The widget tree: construction, children, lookups by id, class and data source, and lifetime
// (destruction and the deferred deletion of retired layers).
#include "gui/core/zu_widget.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_set>

#include "base/message_loop.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_image.h"

namespace {

// A layer still handling a message when its deletion is due is tried again this much later.
constexpr int64_t kDeletionRetryMs = 10;

// Follows the parent fields alone and calls no method, so the destructor can use it on a
// half-destroyed widget. A widget without a parent is its own root.
ZuWidget* RootOfChain(ZuWidget* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

}  // namespace

// Frees the GDI bitmap before the object that holds its handle. It also serves as the deleter of
// the snapshot and the native image in LayerBlock.
void DeleteSkinImage(SkinImage* image) {
  if (!image) return;
  if (image->bitmap) DeleteObject(image->bitmap);
  delete image;
}

ZuScriptCall::ZuScriptCall() = default;
ZuScriptCall::~ZuScriptCall() = default;

// A unique_ptr whose deleter is a function pointer has no default constructor, so both images get
// theirs here.
ZuWidget::LayerBlock::LayerBlock() : snapshot(nullptr, &DeleteSkinImage), native_image(nullptr, &DeleteSkinImage) {}
ZuWidget::LayerBlock::~LayerBlock() = default;

ZuWidget::ZuWidget(ZuWidget* p, const ZuRect&) : parent(p) {
  // The new widget becomes the last child and belongs to the parent from here on. Its derived part
  // is not constructed yet, so AddChild may store the pointer but must not rely on overrides.
  if (parent) parent->AddChild(this);
}

ZuWidget::~ZuWidget() {
  // Posted calls that still name this widget become no-ops.
  weak_factory_.InvalidateWeakPtrs();
  // Runs while layers_ still exists, because DeleteChildren also takes the click-context layer out
  // of it.
  DeleteChildren();
  if (layers_) {
    std::vector<ZuWidget*> waiting;
    // These layers were waiting for RunDeferredDeletion. Its posted task now finds a null weak
    // pointer, so they would leak if they were not deleted here. The swap keeps the list being
    // walked out of reach of their destructors.
    waiting.swap(layers_->detached_layers);
    for (ZuWidget* w : waiting) delete w;
    // Widgets shown through this one but owned elsewhere must not climb to it any more.
    if (ZuWidget* m = layers_->context_menu.get(); m && m->parent == this) m->parent = nullptr;
    if (ZuWidget* h = layers_->hover_layer.get(); h && h->parent == this) h->parent = nullptr;
  }
  if (data_) data_->click_calls.clear();
  FreeShadowBuffer();
  // The global holders let go of this widget without calling it back; a holder that has meanwhile
  // taken another widget is left as it is.
  GetFocusManager()->ClearWidget(this);
  GetCaptureWidgetHolder()->ClearWidget(this);
  GetOpenMenuHolder()->ClearWidget(this);
  // The root must not keep showing this widget, nor a context layer that hangs below it.
  ZuWidget* root = RootOfChain(this);
  if (root && root != this && root->layers_) {
    ZuWidget* shown = root->layers_->context_layer.get();
    if (shown && shown != this && shown->parent == this) {
      shown->parent = nullptr;
      root->layers_->context_layer.reset();
    }
  }
  // Stop the show/hide animation before the widget parts it reports to go away.
  if (layers_ && layers_->visible_anime) {
    layers_->visible_anime->SetDelegate(nullptr);
    layers_->visible_anime.reset();
  }
  all_event_handlers.Clear();
  document_event_handlers.Clear();
}

// The texts, data and layers blocks are made on first use, so a plain widget does not pay for
// them. Setters go through these functions, while most getters test the pointer and return an
// empty value rather than create a block just to read it.
ZuWidget::TextBlock& ZuWidget::texts() {
  if (!texts_) texts_ = std::make_unique<TextBlock>();
  return *texts_;
}

ZuWidget::DataBlock& ZuWidget::data() {
  if (!data_) data_ = std::make_unique<DataBlock>();
  return *data_;
}

ZuWidget::LayerBlock& ZuWidget::layers() {
  if (!layers_) layers_ = std::make_unique<LayerBlock>();
  return *layers_;
}

// ---- Children ----

void ZuWidget::AddChild(ZuWidget* child) { InsertChild(child, GetChildCount()); }

// The index is clamped: with three children, -1 inserts at the front and 9 at the end. The child's
// parent pointer is not touched, and the child must not be in the list already, because
// DeleteChildren deletes each entry.
void ZuWidget::InsertChild(ZuWidget* child, int index) {
  if (!child) return;
  index = std::clamp(index, 0, GetChildCount());
  children.insert(children.begin() + index, child);
}

// Besides a bad index, a slot that DeleteChildren has already emptied gives null, so callers have
// to check.
ZuWidget* ZuWidget::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children[static_cast<size_t>(index)];
}

// Removing deletes the child; DetachChild is the call that leaves it alive.
void ZuWidget::RemoveChild(ZuWidget* child) { DestroyChild(child); }

void ZuWidget::DestroyChild(ZuWidget* child) {
  if (!child) return;
  auto it = std::find(children.begin(), children.end(), child);
  if (it == children.end()) return;
  // The child leaves the list before it is deleted, so its destructor cannot find it among the
  // siblings. A widget that is not a direct child is left alone.
  children.erase(it);
  delete child;
}

// Takes the child out without deleting it, which leaves its ownership to the caller. The child's
// parent pointer still names this widget.
void ZuWidget::DetachChild(ZuWidget* child) {
  if (!child) return;
  auto it = std::find(children.begin(), children.end(), child);
  if (it != children.end()) children.erase(it);
}

void ZuWidget::RemoveContentChild(ZuWidget*) {}

void ZuWidget::DeleteChildren() {
  if (layer) {
    // The member is cleared before the delete, so code that runs during the layer's destruction
    // sees no layer instead of a dying one. The click-context layer below is handled the same way.
    ZuWidget* l = layer;
    layer = nullptr;
    delete l;
  }
  if (layers_ && layers_->click_context_layer) {
    ZuWidget* l = layers_->click_context_layer;
    layers_->click_context_layer = nullptr;
    delete l;
  }
  if (!children.empty()) {
    // Each child is taken out of the list before it goes, so a child that looks at its siblings
    // while it is destroyed never meets a deleted one.
    for (size_t i = 0; i < children.size(); ++i) {
      ZuWidget* c = children[i];
      children[i] = nullptr;
      delete c;
    }
    // Until this point the list keeps its length with null slots, which is why the walks over
    // children test each entry. Swapping with an empty vector also gives the memory back, which
    // clear would not.
    std::vector<ZuWidget*>().swap(children);
  }
}

// ---- Lookups ----

ZuWidget* ZuWidget::FindElement(const std::u16string& id) {
  // Depth first, in a fixed order: the widget itself, its layer, the click-context layer, the
  // context layer, then the children. When an id occurs twice, the one in a layer is found before
  // the one in a child.
  if (element_id == id) return this;
  if (layer)
    if (ZuWidget* w = layer->FindElement(id)) return w;
  if (layers_) {
    if (ZuWidget* l = layers_->click_context_layer)
      if (ZuWidget* w = l->FindElement(id)) return w;
    if (ZuWidget* l = layers_->context_layer.get())
      if (ZuWidget* w = l->FindElement(id)) return w;
  }
  for (ZuWidget* c : children)
    if (c)
      if (ZuWidget* w = c->FindElement(id)) return w;
  return nullptr;
}

ZuWidget* ZuWidget::FindElementExceptPopups(const std::u16string& id) {
  // Only this widget's own click-context and context layers are left out; below it the search is
  // the whole one, so a menu that a button keeps as its click layer is still found by its id.
  if (element_id == id) return this;
  if (layer)
    if (ZuWidget* w = layer->FindElement(id)) return w;
  for (ZuWidget* c : children)
    if (c)
      if (ZuWidget* w = c->FindElement(id)) return w;
  return nullptr;
}

ZuWidget* ZuWidget::GetElement(std::u16string id) { return FindElement(id); }

ZuWidget* ZuWidget::FindElementInAncestor(const std::u16string& id, int n) {
  // An empty id is refused because FindElement would match it with the first widget that has no
  // id.
  if (n < 0 || id.empty()) return nullptr;
  ZuWidget* w = this;
  // n counts the levels to climb: 0 searches from this widget, 2 from its grandparent. A chain
  // shorter than n gives null instead of stopping at the top.
  for (int i = 0; i < n; ++i) {
    w = w->GetParent();
    if (!w) return nullptr;
  }
  return w->FindElement(id);
}

ZuWidget* ZuWidget::FindByClass(const std::u16string& name) {
  // Compares the type name from GetWidgetClass, not the name given to SetClassName. Only children
  // are searched, so a widget inside a layer is not found.
  if (GetWidgetClass() == name) return this;
  for (ZuWidget* c : children)
    if (c)
      if (ZuWidget* w = c->FindByClass(name)) return w;
  return nullptr;
}

ZuWidget* ZuWidget::FindFirstBound() {
  // The flag is set by SetDataSource. The widget is tested before its children, so an outer bound
  // widget hides the bound ones below it.
  if (bound_to_source) return this;
  for (ZuWidget* c : children)
    if (c)
      if (ZuWidget* w = c->FindFirstBound()) return w;
  return nullptr;
}

ZuWidget* ZuWidget::FindByDataSource(const std::string& name) {
  if (bound_to_source && data_source_ && *data_source_ == name) return this;
  for (ZuWidget* c : children)
    if (c)
      if (ZuWidget* w = c->FindByDataSource(name)) return w;
  return nullptr;
}

ZuWidget* ZuWidget::GetRoot() { return parent ? parent->GetRoot() : this; }

ZuWidget* ZuWidget::GetCachedRoot() {
  // The root is looked up once and then reused while cached_root is set. Unlike GetRoot, a widget
  // with no parent and nothing cached gives null, not itself.
  if (!cached_root && parent) cached_root = parent->GetRoot();
  return cached_root;
}

ZuWidget* ZuWidget::GetLayer() { return layer; }

ZuWidgetWindow* ZuWidget::GetWidgetWindow() { return parent ? parent->GetWidgetWindow() : nullptr; }

bool ZuWidget::HasElementId(const std::string& id) const { return element_id == NarrowToWide(id, 0); }

std::u16string ZuWidget::GetWidgetClass() { return u"ZuWidget"; }

ZuObject* ZuWidget::ObjectFindChild(const std::u16string& id) {
  ZuWidget* w = FindElement(id);
  return w ? static_cast<ZuObject*>(w) : nullptr;
}

bool ZuWidget::ObjectHasId(const std::u16string& id) { return element_id == id; }

void ZuWidget::ObjectExec(const std::u16string& command, ZuGuiArgs* args) { ExecCommand(command, args); }

void ZuWidget::RunCommand(std::u16string name, ZuGuiArgs* args) { ExecCommand(name, args); }

// ---- Deferred deletion of layers ----

void ZuWidget::SetLayer(ZuWidget* l) { layer = l; }

bool ZuWidget::HasDetachedLayers() const { return layers_ && !layers_->detached_layers.empty(); }

// Retires the layer without deleting it on the spot, since the call may come from a handler of
// that very layer. The layer disappears from lookups at once, and the delete happens in a posted
// task. Several layers retired before that task runs share it through deletion_posted.
void ZuWidget::DetachLayerDeferred() {
  if (!layer) return;
  LayerBlock& lb = layers();
  lb.detached_layers.push_back(layer);
  layer = nullptr;
  if (lb.deletion_posted) return;
  base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop();
  // Without a loop the layer stays in the list and the flag stays false, so the next retirement
  // tries to post again; otherwise the destructor deletes it.
  if (!loop) return;
  lb.deletion_posted = true;
  // The widget may be gone when the task runs; the weak pointer turns the task into a no-op then.
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  loop->PostTask(FROM_HERE, [self] {
    if (ZuWidget* w = self.get()) w->RunDeferredDeletion();
  });
}

void ZuWidget::RunDeferredDeletion() {
  if (!layers_) return;
  // Cleared before the deletes, so a layer retired by one of the destructors can post a new task.
  // The list is swapped out for the same reason: additions go into the member, not into the vector
  // being walked.
  layers_->deletion_posted = false;
  std::vector<ZuWidget*> waiting;
  waiting.swap(layers_->detached_layers);
  std::vector<ZuWidget*> busy;
  for (ZuWidget* w : waiting) {
    // A layer still handling a message (a nested loop inside its handler) is kept for later.
    if (w->dispatching)
      busy.push_back(w);
    else
      delete w;
  }
  if (!layers_) return;
  for (ZuWidget* w : busy) layers_->detached_layers.push_back(w);
  Invalidate();
  // A destructor above may have posted a task already, and that one will cover the busy layers
  // too. If not, this method is posted again with a delay, and so on until no layer is
  // dispatching.
  if (!layers_->detached_layers.empty() && !layers_->deletion_posted) {
    base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop();
    if (!loop) return;
    layers_->deletion_posted = true;
    base::WeakPtr<ZuWidget> self = GetWeakPtr();
    loop->PostDelayedTask(
        FROM_HERE,
        [self] {
          if (ZuWidget* w = self.get()) w->RunDeferredDeletion();
        },
        kDeletionRetryMs);
  }
}

// The layer is picked when the task runs, not when it is posted: one set in between is the one
// hidden, and if there is none by then nothing happens.
void ZuWidget::HideLayerDeferred() {
  base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop();
  if (!loop) return;
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  loop->PostTask(FROM_HERE, [self] {
    if (ZuWidget* w = self.get()) w->RunHideLayer();
  });
}

void ZuWidget::RunHideLayer() {
  if (layer) layer->AnimateHide();
}

void ZuWidget::RunPendingHide() { AnimateHide(); }

// ---- Accessors of the out-of-line blocks ----

void ZuWidget::SetUserText(const std::u16string& text) { texts().user_text = text; }
std::u16string ZuWidget::GetUserText() const { return texts_ ? texts_->user_text : std::u16string(); }
std::u16string ZuWidget::GetTooltip() const { return texts_ ? texts_->tooltip : std::u16string(); }
void ZuWidget::SetTooltip(const std::u16string& text) { texts().tooltip = text; }
std::u16string ZuWidget::GetTabId() const { return texts_ ? texts_->tab_id : std::u16string(); }
std::u16string ZuWidget::GetTabText() const { return texts_ ? texts_->tab_text : std::u16string(); }
void ZuWidget::SetTabText(const std::u16string& text) { texts().tab_text = text; }
std::u16string ZuWidget::GetHoverVisible() const { return texts_ ? texts_->hover_visible : std::u16string(); }

std::string ZuWidget::GetDataSource() const { return data_source_ ? *data_source_ : std::string(); }
std::string ZuWidget::GetRemoteDocName() const { return data_ ? data_->remote_doc : std::string(); }
void ZuWidget::SetRemoteDocName(const std::string& name) { data().remote_doc = name; }
std::string ZuWidget::GetLoadingDoc() const { return data_ ? data_->loading_doc : std::string(); }
std::string ZuWidget::GetDataLoadRule() const { return data_ ? data_->data_load_rule : std::string(); }
bool ZuWidget::GetDocumentBoundFlag() const { return data_ && data_->doc_binding && data_->doc_binding->bound; }
std::string ZuWidget::GetBoundDocument() const {
  return data_ && data_->doc_binding ? data_->doc_binding->document : std::string();
}
std::string ZuWidget::GetBoundDataKey() const {
  return data_ && data_->doc_binding ? data_->doc_binding->data_key : std::string();
}
std::string ZuWidget::GetBoundDataSource() const {
  return data_ && data_->doc_binding ? data_->doc_binding->data_source : std::string();
}

void ZuWidget::SaveBounds() { layers().saved_bounds = bounds; }
ZuRect ZuWidget::GetSavedBounds() const { return layers_ ? layers_->saved_bounds : ZuRect(); }

// The arguments live inside this widget's data block, so the caller must neither delete the
// pointer nor keep it longer than the widget.
ZuGuiArgs* ZuWidget::GetGuiArgs() { return &data().gui_args; }

ZuEventTargetTable* ZuWidget::GetEventTargets() {
  DataBlock& d = data();
  if (!d.event_targets) d.event_targets = std::make_unique<ZuEventTargetTable>(this);
  return d.event_targets.get();
}

const std::vector<std::unique_ptr<ZuScriptCall>>& ZuWidget::GetClickCalls() const {
  // The method returns a reference, so a widget without a data block needs a lasting empty list to
  // refer to; a temporary would dangle.
  static const std::vector<std::unique_ptr<ZuScriptCall>> kNone;
  return data_ ? data_->click_calls : kNone;
}

namespace {
// Gives an empty weak pointer for null, so the setters below can store a widget or clear the link
// with the same line.
base::WeakPtr<ZuWidget> WeakOf(ZuWidget* w) { return w ? w->GetWeakPtr() : base::WeakPtr<ZuWidget>(); }
}  // namespace

ZuWidget* ZuWidget::GetContextLayer() const { return layers_ ? layers_->context_layer.get() : nullptr; }
ZuWidget* ZuWidget::GetContextMenu() const { return layers_ ? layers_->context_menu.get() : nullptr; }
void ZuWidget::SetContextMenu(ZuWidget* menu) {
  // Clearing a link that was never set does not create the layer block. The menu is held weakly
  // and stays owned elsewhere, so the getter returns null once it is destroyed.
  if (menu || layers_) layers().context_menu = WeakOf(menu);
}
ZuWidget* ZuWidget::GetClickContextLayer() const { return layers_ ? layers_->click_context_layer : nullptr; }

void ZuWidget::SetClickContextLayer(ZuWidget* l) {
  LayerBlock& lb = layers();
  // This widget owns its click-context layer. Setting the same one again must stop here, or the
  // delete below would destroy the layer still in use.
  if (lb.click_context_layer == l) return;
  ZuWidget* old = lb.click_context_layer;
  // The new layer is in place before the old one is deleted, so the old one's destructor does not
  // meet a pointer to itself.
  lb.click_context_layer = l;
  delete old;
}

ZuWidget* ZuWidget::GetHoverLayer() const { return layers_ ? layers_->hover_layer.get() : nullptr; }
void ZuWidget::SetHoverLayer(ZuWidget* l) {
  if (l || layers_) layers().hover_layer = WeakOf(l);
}
void ZuWidget::SetPendingResolver(ZuWidget* w) {
  if (w || layers_) layers().pending_resolver = WeakOf(w);
}
ZuWidget* ZuWidget::GetPendingResolver() const { return layers_ ? layers_->pending_resolver.get() : nullptr; }
void ZuWidget::SetDragTarget(ZuWidget* w) {
  if (w || layers_) layers().drag_target = WeakOf(w);
}
ZuWidget* ZuWidget::GetDragTarget() const { return layers_ ? layers_->drag_target.get() : nullptr; }
ZuPoint ZuWidget::GetLayerOffset() const { return layers_ ? layers_->layer_offset : ZuPoint(); }
void ZuWidget::SetLayerOffset(const ZuPoint& offset) { layers().layer_offset = offset; }
ZuRect ZuWidget::GetDesoryPadding() const { return layers_ ? layers_->desory_padding : ZuRect(); }
ZuRect ZuWidget::GetMaskPadding() const { return layers_ ? layers_->mask_padding : ZuRect(); }
ZuRect ZuWidget::GetShadowPadding() const { return layers_ ? layers_->shadow_padding : ZuRect(); }
void ZuWidget::SetInitBounds(const ZuRect& r) { layers().init_bounds = r; }
ZuRect ZuWidget::GetInitBounds() const { return layers_ ? layers_->init_bounds : ZuRect(); }
void ZuWidget::SetFinalBounds(const ZuRect& r) { layers().final_bounds = r; }
ZuRect ZuWidget::GetFinalBounds() const { return layers_ ? layers_->final_bounds : ZuRect(); }
ZuRect ZuWidget::GetAnimeTarget() const { return layers_ ? layers_->anime_target : ZuRect(); }
void ZuWidget::SetAnimeTarget(const ZuRect& r) { layers().anime_target = r; }
ZuRect ZuWidget::hit_rect() const { return layers_ ? layers_->hit_rect : ZuRect(); }
void ZuWidget::SetHitRect(const ZuRect& r) { layers().hit_rect = r; }
ZuPoint ZuWidget::GetContextAnchor() const { return layers_ ? layers_->context_anchor : ZuPoint(); }
void ZuWidget::SetContextAnchor(const ZuPoint& p) { layers().context_anchor = p; }
SkinImage* ZuWidget::GetSnapshot() const { return layers_ ? layers_->snapshot.get() : nullptr; }
void ZuWidget::SetSnapshot(SkinImage* image) {
  // Takes ownership and frees the image held before. The image must not be the one already held,
  // since reset would delete it and keep the dangling pointer; the same goes for the native image
  // and the shadow buffer.
  if (image || layers_) layers().snapshot.reset(image);
}
SkinImage* ZuWidget::GetNativeImage() const { return layers_ ? layers_->native_image.get() : nullptr; }
void ZuWidget::SetNativeImage(SkinImage* image) {
  if (image || layers_) layers().native_image.reset(image);
}
PixelBuffer* ZuWidget::GetShadowBuffer() const { return layers_ ? layers_->shadow_buffer.get() : nullptr; }
void ZuWidget::SetShadowBuffer(PixelBuffer* buffer) {
  if (buffer || layers_) layers().shadow_buffer.reset(buffer);
}
void ZuWidget::FreeShadowBuffer() {
  if (layers_) layers_->shadow_buffer.reset();
}
ZuVisibleAnime* ZuWidget::FindVisibleAnime() const { return layers_ ? layers_->visible_anime.get() : nullptr; }

// ---- State ----

void ZuWidget::SetEnabled(bool value) {
  // Setting the same state again causes neither a notification nor a repaint. Otherwise the field
  // is changed first, so OnEnableChanged already sees the new state.
  if (enabled == value) return;
  enabled = value;
  OnEnableChanged(value);
  Invalidate();
}

void ZuWidget::SetBackgroundImage(const std::u16string& name) { bk_image = GetSkinImage(name); }

void ZuWidget::SetMinWidth(int w) {
  if (w < 1) return;
  min_width = w;
  // The maximum is raised to keep the range valid: a maximum of 100 with a new minimum of 150
  // becomes 150. max_width_given is not touched, as this maximum was not asked for.
  if (max_width < w) max_width = w;
}

void ZuWidget::SetMaxWidth(int w) {
  if (w < 1) return;
  max_width = w;
  max_width_given = true;
}

void ZuWidget::SetClassName(const std::u16string& name) {
  static std::mutex mutex;
  static auto* names = new std::set<std::u16string>();
  std::lock_guard<std::mutex> lock(mutex);
  // Widgets with the same class name share one stored string. The pointer stays good because set
  // elements do not move when others are inserted, and nothing is erased from the set.
  class_name_ = &*names->insert(name).first;
}

void ZuWidget::SetDataSource(const std::string& name) {
  // Names come from layouts and commands; the set of distinct names stays small, so each is kept once
  // for the life of the process.
  static std::mutex mutex;
  static auto* names = new std::unordered_set<std::string>();
  std::lock_guard<std::mutex> lock(mutex);
  // Growing an unordered_set rehashes it but does not move its elements, so pointers handed out
  // earlier remain valid.
  data_source_ = &*names->insert(name).first;
  bound_to_source = true;
}

void ZuWidget::BindDocument(const std::string&, ZuGuiArgs* args) {
  // Anything but the exact text "true" leaves an existing binding as it was; this call does not
  // unbind.
  if (!args || args->GetChildString("bind_document") != "true") return;
  DataBlock& d = data();
  if (!d.doc_binding) d.doc_binding = std::make_unique<ZuDocBinding>();
  ZuDocBinding& b = *d.doc_binding;
  b.bound = true;
  b.document = args->GetChildString("document");
  b.data_key = args->GetChildString("data_key");
  b.data_source = args->GetChildString("data_source");
}
