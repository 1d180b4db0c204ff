// The widget factory: layout documents read from the package or the skin folder, parsed once where
// they are cached, built into widget trees element by element; the resource elements ("Frame",
// "script", "stylesheet", "colormap", "jsondata"); top-level windows from a "Window" root.
#include "gui/core/zu_widget_factory.h"

#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <memory>

#include "common/zu_string_util.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_gui_layer.h"
#include "gui/core/zu_layout_json.h"
#include "gui/core/zu_list_interfaces.h"
#include "gui/core/zu_native_widget.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/draw/zu_style_sheet.h"
#include "gui/public/zu_gui_client.h"

namespace {

using Bytes = std::unique_ptr<uint8_t[]>;

// CreateWindow writes this text on every path through its fail step: an unreadable or malformed
// document, a root other than "Window", a build past its bound, or a native window that could not
// be made.
const WCHAR kNoDocumentText[] = u">ZuGui:------ 窗口创建失败, 找不到xml文档。\r\n";
const WCHAR kJsonErrorText[] = u">ZuGui:------ 解析json文档时发生错误\r\n";
const char kScriptOrigin[] = "(ZuGuiShell)";

// Skin-folder reads stay inside the folder: no absolute names, no "..".
bool IsSafeRelativeName(const std::string& name) {
  // An empty name is refused here too; otherwise the skin directory itself would be opened as the
  // file.
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t start = 0;
  // Walks the name segment by segment, with either slash as separator, and compares whole
  // segments: "a/../b" yields "a", then "..", and is refused, while "a..b" is one segment and
  // passes. After the last segment, start becomes size + 1, which ends the loop; a trailing slash
  // gives one empty segment, which passes.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string ToSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A resource named in ANSI text: the package entry in package mode (through the given package
// path), else the file under the skin folder.
Bytes ReadResource(const std::string& name, const std::string& package_path, size_t* length) {
  *length = 0;
  if (name.empty()) return nullptr;
  // The returned array passes to Bytes, which frees it with delete[], so both readers must hand
  // over memory from new[]. The name check below applies to the folder branch; here the name is an
  // entry looked up inside the package.
  if (GetUseResourcePackage())
    return Bytes(GetPackageReader()->ReadEntry(package_path.c_str(), name.c_str(), length));
  if (!IsSafeRelativeName(name)) return nullptr;
  return Bytes(ReadWholeFile(ToSlashes(GetSkinDirectory() + name).c_str(), "rb", length));
}

// A tab layout whose pages are built late.
bool IsDelayLoadTabLayout(ZuWidget* parent) {
  // The cast gives null for a null parent as well as for a parent of another kind, so callers need
  // no test of their own.
  auto* tabs = dynamic_cast<ZuTablLayoutInterface*>(parent);
  return tabs && tabs->IsDelayLoad();
}

// Layouts and the resources they name come from this package, while window documents come from the
// one GetPackageName names. Outside package mode ReadResource ignores both paths and reads the
// skin folder.
std::string LayoutPackagePath() { return GetSkinDirectory() + "res.dat"; }
std::string WindowPackagePath() { return GetSkinDirectory() + WideToNarrow(GetPackageName(), 0); }

// tinyxml2 copies the text it parses, so the caller may free its bytes while the document lives on
// in a cache. Whitespace is preserved because inline script text comes from here: collapsing its
// line breaks into spaces would let a line comment swallow the code after it.
std::unique_ptr<tinyxml2::XMLDocument> ParseDocument(const uint8_t* data, size_t length) {
  auto doc = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!data || length == 0) return nullptr;
  doc->Parse(reinterpret_cast<const char*>(data), length);
  // A document without a root element counts as a failure, so a document that was returned has a
  // root its users may rely on.
  if (doc->Error() || !doc->RootElement()) return nullptr;
  return doc;
}

// Turns parsed elements into widgets depth first: a tag is tried as a widget first and as a
// resource element only when no widget comes of it. Builds can nest, because a "Frame" leads back
// into LoadLayout and a script may start a build of its own; nested builds share the counters
// below, and whichever loader made a root discards it when the bound is passed.
class ZuWidgetFactoryImpl : public AbstractWidgetFactory {
 public:
  ZuWidget* CreateWidget(std::string tag, ZuWidget* parent) override;
  ZuWidget* CreateWidgetBound(std::string tag, ZuWidget* parent, ZuGuiEventHandler* handler) override;
  ZuWidget* LoadLayout(const std::u16string& name, ZuWidget* parent) override;
  ZuWidget* LoadLayoutDocument(const std::u16string& name, HWND owner) override;
  void CreateWindow(const std::u16string& name, ZuGuiClient* client, HWND owner) override;
  uint8_t* ReadLayoutDocument(const std::u16string& name, size_t* out_length) override;

  void ApplyAttributes(const tinyxml2::XMLElement* element, ZuWidget* widget);
  std::string GetAttributeValue(const tinyxml2::XMLElement* element, const char* name);
  void BuildChildren(const tinyxml2::XMLElement* element, ZuWidget* parent);
  void BuildChildrenBound(const tinyxml2::XMLElement* element, ZuWidget* parent, ZuGuiEventHandler* handler);
  // Must not run during a build: the loaders hold plain pointers into the cached documents while
  // they walk them.
  void ResetCaches() {
    attached_cache_.clear();
    detached_cache_.clear();
  }

 private:
  // A row tag built below another element belongs to no tree.
  static bool IsParentlessRow(const std::string& tag) { return tag == "ListItem" || tag == "TreeViewItem"; }
  ZuWidget* BuildRoot(const tinyxml2::XMLElement* root, ZuWidget* parent);
  void HandleFrame(const tinyxml2::XMLElement* element, ZuWidget* parent);
  void HandleScript(const tinyxml2::XMLElement* element, ZuWidget* parent);
  void HandleStyleSheet(const tinyxml2::XMLElement* element, bool color_map);
  void HandleJsonData(const tinyxml2::XMLElement* element);

  // One build of a document, with every layout it includes and whatever its scripts build
  // meanwhile, may make this many widgets and nest includes this deep; past either bound the
  // document fails to load like a malformed one. Loops are cut by name (building_); this cuts
  // fan-out (each layout including the next several times) and very long chains.
  static constexpr int kMaxDocumentWidgets = 100000;
  static constexpr size_t kMaxIncludeDepth = 16;
  class BuildScope {
   public:
    explicit BuildScope(ZuWidgetFactoryImpl* f) : f_(f) {
      // Only the outermost scope starts a new count. If a nested one did, each include would get a
      // full allowance and the bound would no longer limit the whole build.
      if (f_->build_depth_++ == 0) {
        f_->widgets_made_ = 0;
        f_->over_budget_ = false;
      }
    }
    // Being a destructor, this also covers the early returns; a missed decrement would keep later
    // builds from ever resetting the count.
    ~BuildScope() { --f_->build_depth_; }

   private:
    ZuWidgetFactoryImpl* f_;
  };
  // Counts a widget the build made; false once the build has gone past its bound.
  bool Made() {
    // Widget number 100000 still passes and number 100001 sets the flag. The flag stays set until
    // the next outermost build, so the child loops at each level stop as the calls unwind.
    if (++widgets_made_ > kMaxDocumentWidgets) over_budget_ = true;
    return !over_budget_;
  }
  // A tree that a build past its bound left half made goes, as does its place in its parent.
  static void DiscardTree(ZuWidget* w) {
    if (!w) return;
    // Detaching comes before the delete, so the parent's child list is not left with a pointer to
    // a dead widget.
    if (ZuWidget* p = w->GetParent()) p->DetachChild(w);
    delete w;
  }

  // Filled by LoadLayout in package mode only, whereas the second map serves LoadLayoutDocument in
  // both modes. Entries are not replaced while the factory runs, and the documents are held by
  // pointer, so an include that adds an entry does not move a document that an outer build is
  // still walking.
  std::map<std::u16string, std::unique_ptr<tinyxml2::XMLDocument>> attached_cache_;
  std::map<std::u16string, std::unique_ptr<tinyxml2::XMLDocument>> detached_cache_;
  // Layouts being built under a parent now: a "Frame" that names one of them would never end.
  std::vector<std::u16string> building_;
  int build_depth_ = 0;
  int widgets_made_ = 0;
  bool over_budget_ = false;
};

ZuWidget* ZuWidgetFactoryImpl::CreateWidget(std::string tag, ZuWidget* parent) {
  ZuWidgetConstructor constructor = GetWidgetTagConstructor(tag);
  return constructor ? constructor(parent) : nullptr;
}

ZuWidget* ZuWidgetFactoryImpl::CreateWidgetBound(std::string tag, ZuWidget* parent, ZuGuiEventHandler* handler) {
  ZuWidget* w = CreateWidget(std::move(tag), parent);
  if (w) w->BindEvent(u"AllEvent", handler);
  return w;
}

void ZuWidgetFactoryImpl::ApplyAttributes(const tinyxml2::XMLElement* element, ZuWidget* widget) {
  if (!element || !widget) return;
  // Attributes are applied in document order. The converted value is a temporary, so the pointer
  // given to SetAttribute is good only until that call returns.
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next())
    widget->SetAttribute(a->Name(), Utf8ToAnsi(a->Value()).c_str());
}

std::string ZuWidgetFactoryImpl::GetAttributeValue(const tinyxml2::XMLElement* element, const char* name) {
  const char* value = element ? element->Attribute(name) : nullptr;
  // A missing attribute and an empty one look the same to the caller; ReadResource then answers
  // null for the empty name.
  return value ? Utf8ToAnsi(value) : std::string();
}

void ZuWidgetFactoryImpl::BuildChildren(const tinyxml2::XMLElement* element, ZuWidget* parent) {
  // The flag is tested before each sibling because a nested element, an include or a script may
  // have passed the bound during the previous one.
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child && !over_budget_;
       child = child->NextSiblingElement()) {
    const std::string tag = child->Name();
    if (ZuWidget* w = CreateWidget(tag, parent)) {
      // A row that its constructor attached to the parent is kept. One left without a parent is
      // deleted before it is counted, and its child elements are skipped with it.
      if (parent && !w->GetParent() && IsParentlessRow(tag)) {
        delete w;
        continue;
      }
      // The widget stays where it is in the half-made tree; the loader that owns the root removes
      // everything together.
      if (!Made()) break;
      ApplyAttributes(child, w);
      if (child->FirstChildElement()) BuildChildren(child, w);
      continue;
    }
    // Resource elements act at their place in the document: a script runs before the siblings
    // after it exist, and a style sheet is parsed before they are built.
    if (tag == "Frame")
      HandleFrame(child, parent);
    else if (tag == "script")
      HandleScript(child, parent);
    else if (tag == "stylesheet")
      HandleStyleSheet(child, false);
    else if (tag == "colormap")
      HandleStyleSheet(child, true);
    else if (tag == "jsondata")
      HandleJsonData(child);
  }
}

// The variant for separate trees: it binds the handler on each widget before its attributes are
// applied. An element that yields no widget is skipped with everything below it, so resource
// elements are not acted on here.
void ZuWidgetFactoryImpl::BuildChildrenBound(const tinyxml2::XMLElement* element, ZuWidget* parent,
                                             ZuGuiEventHandler* handler) {
  for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child && !over_budget_;
       child = child->NextSiblingElement()) {
    const std::string tag = child->Name();
    ZuWidget* w = CreateWidgetBound(tag, parent, handler);
    if (!w) continue;
    if (parent && !w->GetParent() && IsParentlessRow(tag)) {
      delete w;
      continue;
    }
    if (!Made()) break;
    ApplyAttributes(child, w);
    if (child->FirstChildElement()) BuildChildrenBound(child, w, handler);
  }
}

ZuWidget* ZuWidgetFactoryImpl::BuildRoot(const tinyxml2::XMLElement* root, ZuWidget* parent) {
  ZuWidget* w = CreateWidget(root->Name(), parent);
  if (!w) return nullptr;
  // The root is returned even past the bound, since LoadLayout needs the pointer to discard it.
  if (!Made()) return w;
  ApplyAttributes(root, w);
  BuildChildren(root, w);
  return w;
}

ZuWidget* ZuWidgetFactoryImpl::LoadLayout(const std::u16string& name, ZuWidget* parent) {
  // A layout that includes itself, directly or through others, loses just the inner include. If a
  // includes b and b includes a, the second a answers null and the outer two still load. This test
  // comes before the scope and leaves the budget flag alone.
  if (std::find(building_.begin(), building_.end(), name) != building_.end()) return nullptr;
  BuildScope scope(this);
  // With 16 layouts already open, the seventeenth sets the flag, which fails the whole build and
  // not just this include.
  if (building_.size() >= kMaxIncludeDepth) over_budget_ = true;
  if (over_budget_) return nullptr;
  const std::string entry = WideToNarrow(name, 0);
  // Owns the document in folder mode, where it is parsed for each build and freed on return, so an
  // edited file shows at the next load. In package mode the cache owns it.
  std::unique_ptr<tinyxml2::XMLDocument> once;
  const tinyxml2::XMLDocument* doc = nullptr;
  if (GetUseResourcePackage()) {
    auto it = attached_cache_.find(name);
    if (it != attached_cache_.end()) {
      doc = it->second.get();
    } else {
      size_t length = 0;
      Bytes data = ReadResource(entry, LayoutPackagePath(), &length);
      if (!data || length == 0) return nullptr;
      auto parsed = ParseDocument(data.get(), length);
      if (!parsed) return nullptr;
      // The plain pointer is taken before the move. Moving the owner into the map does not move
      // the document, so it remains valid.
      doc = parsed.get();
      attached_cache_[name] = std::move(parsed);
    }
  } else {
    size_t length = 0;
    Bytes data = ReadResource(entry, LayoutPackagePath(), &length);
    once = ParseDocument(data.get(), length);
    doc = once.get();
  }
  if (!doc || !doc->RootElement()) return nullptr;
  // Entered only once the document is in hand, so the failure returns above have nothing to pop.
  building_.push_back(name);
  ZuWidget* w = BuildRoot(doc->RootElement(), parent);
  building_.pop_back();
  // The bound may have been passed in a nested include. That include has already discarded its own
  // root and answered null, and this level now does the same with the larger tree.
  if (over_budget_) {
    DiscardTree(w);
    return nullptr;
  }
  return w;
}

ZuWidget* ZuWidgetFactoryImpl::LoadLayoutDocument(const std::u16string& name, HWND owner) {
  BuildScope scope(this);
  // The flag can be set here only when this call runs inside another build that has already passed
  // its bound, because an outermost scope clears it.
  if (over_budget_) return nullptr;
  const tinyxml2::XMLDocument* doc = nullptr;
  auto it = detached_cache_.find(name);
  if (it != detached_cache_.end()) {
    doc = it->second.get();
  } else {
    size_t length = 0;
    Bytes data = ReadResource(WideToNarrow(name, 0), LayoutPackagePath(), &length);
    auto parsed = ParseDocument(data.get(), length);
    if (!parsed) return nullptr;
    doc = parsed.get();
    // Cached in folder mode as well, so a changed skin file is not read again by this path until
    // the caches are reset.
    detached_cache_[name] = std::move(parsed);
  }
  const tinyxml2::XMLElement* root = doc->RootElement();
  ZuWidget* w = CreateWidget(root->Name(), nullptr);
  if (!w) return nullptr;
  // The window is set before attributes and children, so code they run can already ask the tree
  // for it.
  w->SetHwnd(owner);
  ApplyAttributes(root, w);
  // One relay serves all the widgets below the root. The root is made with plain CreateWidget and
  // is not bound, since the relay's target is the root itself.
  auto* relay = MakeZuEventHandler<ZuWidget>(w, &ZuWidget::RelayEvent);
  if (Made()) BuildChildrenBound(root, w, relay);
  relay->Release();  // the widgets it was bound on keep it
  if (over_budget_) {
    delete w;
    return nullptr;
  }
  return w;
}

void ZuWidgetFactoryImpl::HandleFrame(const tinyxml2::XMLElement* element, ZuWidget* parent) {
  const std::string src = GetAttributeValue(element, "src");
  if (src.empty()) return;
  const std::u16string name = NarrowToWide(src, 0);
  // A page of a delayed tab layout becomes a placeholder that remembers the layout name. Nothing
  // is read yet, so a wrong name does not show at this point, and the page counts as one widget.
  if (IsDelayLoadTabLayout(parent)) {
    auto* frame = new ZuGuiFrame(parent);
    frame->SetPendingLayout(name);
    // The result can be ignored: BuildChildren tests the flag before its next element.
    Made();
    return;
  }
  // A row root is handed back unattached; under an element nobody would own it.
  ZuWidget* w = LoadLayout(name, parent);
  if (w && parent && !w->GetParent()) delete w;
}

void ZuWidgetFactoryImpl::HandleScript(const tinyxml2::XMLElement* element, ZuWidget* parent) {
  std::string source;
  // Inline text wins over "src"; the file is read only when the element has no text.
  if (const char* inline_text = element->GetText()) {
    source = inline_text;
  } else {
    size_t length = 0;
    Bytes data = ReadResource(GetAttributeValue(element, "src"), LayoutPackagePath(), &length);
    if (!data || length == 0) return;
    source.assign(reinterpret_cast<const char*>(data.get()), length);
  }
  // Only a tree under a native root has a window object to run in.
  auto* window = parent ? dynamic_cast<ZuWidgetWindowImpl*>(parent->GetWidgetWindow()) : nullptr;
  if (!window) return;
  window->ExecuteScript(source, kScriptOrigin, true, true);
}

void ZuWidgetFactoryImpl::HandleStyleSheet(const tinyxml2::XMLElement* element, bool color_map) {
  // Only the "src" form is supported; an element with inline text is ignored, even if it also has
  // a "src".
  if (element->GetText()) return;
  size_t length = 0;
  Bytes data = ReadResource(GetAttributeValue(element, "src"), LayoutPackagePath(), &length);
  if (!data || length == 0) return;
  // The copy supplies the terminating zero that Parse needs from c_str(); the bytes read carry a
  // length instead.
  const std::string text(reinterpret_cast<const char*>(data.get()), length);
  if (color_map)
    GetColorMap()->Parse(text.c_str());
  else
    GetStyleSheet()->Parse(text.c_str());
}

void ZuWidgetFactoryImpl::HandleJsonData(const tinyxml2::XMLElement* element) {
  if (element->GetText()) return;
  size_t length = 0;
  Bytes data = ReadResource(GetAttributeValue(element, "src"), LayoutPackagePath(), &length);
  if (!data || length == 0) return;
  ZuGuiArgs* tree = nullptr;
  if (!ParseLayoutJson(reinterpret_cast<const char*>(data.get()), length, &tree)) {
    OutputDebugStringW(kJsonErrorText);
    return;
  }
  // Parsing can succeed and still give no tree, in which case there is nothing to register.
  if (!tree) return;
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  if (!registry) {
    // Without a registry nobody takes the tree over, so it is freed here.
    delete tree;
    return;
  }
  registry->SetJsonData(tree->GetString(), tree);
}

// The window creation record from the root's attributes, in document order.
ZuWindowCreateParams ReadWindowParams(const tinyxml2::XMLElement* root) {
  // Attributes not named below are ignored, and fields without an attribute keep the record's own
  // defaults.
  ZuWindowCreateParams p;
  for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
    const std::string name = Utf8ToAnsi(a->Name());
    const std::string value = Utf8ToAnsi(a->Value());
    int32_t n[4];
    if (name == "Size") {
      ParseFourInts(value, n);
      // Only the first two numbers count: 800 and 600 give the rectangle 0, 0, 800, 600.
      // "min_size" is read the same way.
      p.rect = ZuRect(0, 0, n[0], n[1]);
    } else if (name == "bkimage") {
      p.bk_image = NarrowToWide(value, 0);
    } else if (name == "Title") {
      p.title = NarrowToWide(value, 0);
    } else if (name == "id") {
      p.id = NarrowToWide(value, 0);
    } else if (name == "modal") {
      // Only the exact text "true" switches a flag on; "True" or "1" switches it off.
      p.modal = value == "true";
    } else if (name == "min_size") {
      ParseFourInts(value, n);
      p.min_size = ZuRect(0, 0, n[0], n[1]);
    } else if (name == "resizeable") {
      p.resizable = value == "true";
    } else if (name == "shadow") {
      p.shadow = value == "true";
    } else if (name == "shadow_type") {
      // Any other value leaves the shadow type as it was.
      if (value == "default")
        p.default_shadow_type = true;
      else if (value == "custom")
        p.default_shadow_type = false;
    } else if (name == "draw_bk_corner") {
      ParseFourInts(value, n);
      p.corners = ZuRect(n[0], n[1], n[2], n[3]);
    }
  }
  return p;
}

void ZuWidgetFactoryImpl::CreateWindow(const std::u16string& name, ZuGuiClient* client, HWND owner) {
  // Each failure that goes through here tells the client with two nulls, so it is not left waiting
  // for a window.
  auto fail = [client] {
    OutputDebugStringW(kNoDocumentText);
    if (client) client->OnCreated(nullptr, nullptr);
  };
  BuildScope scope(this);
  if (over_budget_) return fail();
  size_t length = 0;
  Bytes data = ReadResource(WideToNarrow(name, 0), WindowPackagePath(), &length);
  if (!data || length == 0) return fail();
  auto doc = ParseDocument(data.get(), length);
  const tinyxml2::XMLElement* root = doc ? doc->RootElement() : nullptr;
  // The name is wrapped in a string so that its text is compared and not the pointer.
  if (!root || std::string(root->Name()) != "Window") return fail();
  ZuWindowCreateParams params = ReadWindowParams(root);
  if (owner) {
    params.owned = true;
    params.owner = owner;
  }
  const ZuRect layout_rect = params.rect;
  NativeWidget* native = NativeWidget::CreateFromLayout(params);
  // With no window there is no final window message to delete the widget, so it is deleted
  // directly.
  if (!native->GetHwnd()) {
    delete native;
    return fail();
  }
  // Taken before the children are built, because their scripts may close the window and so delete
  // the widget. Each later step that can run such code is followed by a test of this pointer
  // before the widget is used again.
  base::WeakPtr<ZuWidget> alive = native->GetWeakPtr();
  if (Made()) BuildChildren(root, native);
  if (!alive.get()) return;
  if (over_budget_) {
    // The window goes with its half-made tree (its final message deletes it).
    DestroyWindow(native->GetHwnd());
    return fail();
  }
  // The window's creation already laid out the then empty tree at this size.
  native->InvalidateLayout();
  native->SetPos(layout_rect);
  native->AttachClient(client);
  if (client) client->OnCreated(native->GetHwnd(), native->GetWidgetWindow());
  // The client may have run the window modally and closed it (the message box).
  if (!alive.get()) return;
  // Shown after OnCreated, so the client can fill in the window before it appears; onload comes
  // last, with the tree built and the window shown.
  native->Show();
  if (!alive.get()) return;
  if (auto* window = dynamic_cast<ZuWidgetWindowImpl*>(native->GetWidgetWindow())) window->CallOnload();
}

uint8_t* ZuWidgetFactoryImpl::ReadLayoutDocument(const std::u16string& name, size_t* out_length) {
  return ReadResourceDocument(name, out_length);
}

}  // namespace

namespace {
ZuWidgetFactoryImpl* Factory() {
  // Never deleted, so no static destructor tears the caches down at exit. The concrete type is
  // returned because ResetCaches is not part of the public interface.
  static ZuWidgetFactoryImpl* factory = new ZuWidgetFactoryImpl();
  return factory;
}
}  // namespace

AbstractWidgetFactory* GetWidgetFactory() { return Factory(); }

#ifdef VELM_TEST_HOOKS
void ResetWidgetFactoryForTesting() { Factory()->ResetCaches(); }
#endif

// The in-place edit of the horizontal layout builds its panel through this.
ZuWidget* ZuLoadLayoutDocument(const std::u16string& name, HWND owner) {
  return GetWidgetFactory()->LoadLayoutDocument(name, owner);
}
