// ZuWidget, the base of every widget: a node of the widget tree with its geometry, face, layers,
// event bindings, script calls, attribute and command vocabularies and data binding; the process-wide
// widget holders; the memory DC used for painting; the call-string, brace-map and event-target
// parsers.
//
// Sources, by concern: zu_widget.cpp (tree, lookups, lifetime), zu_widget_geometry.cpp (geometry, hit
// tests, routing), zu_widget_paint.cpp (painting, show/hide, snapshots, ZuMemoryDC),
// zu_widget_events.cpp (events, parsers), zu_widget_utils.cpp (focus, drag, clipboard, images),
// zu_widget_attributes.cpp, zu_widget_commands.cpp, zu_widget_layers.cpp (holders, context layers,
// document observer); the pop-up layers in zu_gui_layer.cpp, the file dialogs in zu_message_box.cpp,
// the document commands in zu_document_registry.cpp.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/weak_ptr.h"
#include "common/zu_geometry.h"
#include "common/zu_gui_args.h"
#include "common/zu_object.h"
#include "gui/core/zu_ui_context.h"
#include "gui/core/zu_widget_arena.h"
#include "gui/draw/zu_animation.h"
#include "gui/public/zu_widget_window.h"
#include "win32.h"

class ZuWidget;
class ZuGuiClient;
class ZuVisibleAnime;
class PixelBuffer;
struct SkinImage;
struct StyleStateSet;

// ---- Interfaces every widget implements ----------------------------------------------------------------

// The primary interface: the widget's own operations are declared on ZuWidget.
class ZuMessageHandler {
 public:
  virtual ~ZuMessageHandler() = default;
};

// The widget's own face.
class ZuRenderInterface {
 public:
  virtual void Render(HDC hdc) = 0;
  virtual ~ZuRenderInterface() = default;
};

// Told by a dragger widget about the drag offset since the press.
class ZuDraggerListener {
 public:
  virtual void OnDragMove(ZuWidget* dragger, const ZuPoint& offset) = 0;
  virtual void OnDragEnd(ZuWidget* dragger, const ZuPoint& offset) = 0;
  virtual void ResetLayerOffset() = 0;
  virtual void DragSpare() {}
  virtual ~ZuDraggerListener() = default;
};

// The document registry's view of a widget tree.
class VelmRemoteDocumentObserver {
 public:
  virtual void OnDocumentEvent(ZuGuiArgs* args) = 0;
  virtual void CommitToRemoteDocument(ZuGuiArgs* args) = 0;
  virtual void LoadDataFromVelm(std::u16string layer_id, std::u16string element_id) = 0;
  virtual void UpdateDataFromVelm(std::u16string layer_id, std::u16string element_id, ZuGuiArgs* args) = 0;
  virtual void ClearListDataFromVelm(std::u16string layer_id, std::u16string element_id, ZuGuiArgs* args) = 0;
  virtual ~VelmRemoteDocumentObserver() = default;
};

// Told when a pop-up layer was created and when it starts closing.
class ZuNewFrameObserver {
 public:
  virtual void OnFrameOption(const std::u16string& frame_id, ZuWidget* frame) = 0;
  virtual void OnFrameClosed(const std::u16string& frame_id, ZuWidget* frame) = 0;
  virtual ~ZuNewFrameObserver() = default;
};

// The process-wide list of new-frame observers, made by the pop-up layer code (zu_gui_layer.cpp).
class NewFrameNotifier {
 public:
  virtual void AddObserver(ZuNewFrameObserver* observer) = 0;
  virtual void RemoveObserver(ZuNewFrameObserver* observer) = 0;
  virtual void NotifyFrameCreated(const std::u16string& frame_id, ZuWidget* frame) = 0;
  virtual void NotifyFrameClosed(const std::u16string& frame_id, ZuWidget* frame) = 0;
  virtual ~NewFrameNotifier() = default;
};
NewFrameNotifier* GetNewFrameNotifier();

// ---- Script calls and event targets -----------------------------------------------------------------

// One parsed statement $('#frame#id').function('key:value',...);
struct ZuScriptCall {
  std::u16string frame_id;    // empty when the statement names none
  std::u16string element_id;
  std::u16string function;
  std::unique_ptr<ZuGuiArgs> args;  // one child per argument: key -> narrow value
  ZuScriptCall();
  ~ZuScriptCall();
};

// One "event_traget" binding: run `call` on an element when the owner raises `event`.
struct ZuEventTarget {
  int32_t find_depth = 0;
  bool valid = false;
  std::u16string event;
  ZuScriptCall call;  // its frame id stays empty
};

class ZuEventTargetTable {
 public:
  explicit ZuEventTargetTable(ZuWidget* owner = nullptr) : owner_(owner) {}
  ZuEventTargetTable(const ZuEventTargetTable&) = delete;
  ZuEventTargetTable& operator=(const ZuEventTargetTable&) = delete;
  void SetOwner(ZuWidget* owner) { owner_ = owner; }
  ZuWidget* owner() const { return owner_; }
  // Targets with an empty event name are dropped. Answers whether the target was kept.
  bool AddEventTarget(std::unique_ptr<ZuEventTarget> target);
  void FireEventTargets(const std::u16string& name);
  size_t CountFor(const std::u16string& name) const;
  const std::vector<std::unique_ptr<ZuEventTarget>>* TargetsFor(const std::u16string& name) const;

 private:
  ZuWidget* owner_;
  std::map<std::u16string, std::vector<std::unique_ptr<ZuEventTarget>>> targets_;
};

// Parsers shared by the attributes. Narrow text is in the ANSI code page.
// Replaces every occurrence, resuming after each inserted replacement; always true.
bool StrReplaceAll(std::string* text, const std::string& pattern, const std::string& replacement);
// key:value with every ' removed; one piece is a key with an empty value.
bool ParseKeyValue(const std::string& item, std::string* key, std::string* value);
// first#second with every ' removed; exactly two non-empty pieces.
bool ParseIdPair(const std::string& text, std::string* first, std::string* second);
std::unique_ptr<ZuScriptCall> ParseCall(const std::string& statement);
// Blanks removed, split at ';', each statement parsed; the calls that parse are appended in order.
void ParseCallList(const std::string& text, std::vector<std::unique_ptr<ZuScriptCall>>* out);
// {key:value,key:value}; false for an empty text or at the first bad item (earlier pairs stay).
bool ParseBraceMap(const std::string& text, std::map<std::string, std::string>* out);
bool ParseBraceMapWide(const std::string& text, std::map<std::u16string, std::u16string>* out);
bool ParseBraceMapWide(const std::u16string& text, std::map<std::u16string, std::u16string>* out);
std::unique_ptr<ZuEventTarget> ParseEventTarget(const std::string& piece);
// Stores the pairs of a brace map as the child "gui_arg" of the widget's bag.
bool ParseGuiArgs(const std::string& text, ZuGuiArgs* widget_bag);

// Layout numbers (positions, sizes, paddings, radii) are held to +-2^28 pixels, so that sums of a
// position and a size never overflow; no screen comes near.
constexpr int32_t kMaxLayoutCoord = 1 << 28;
inline int32_t ClampLayoutCoord(long long v) {
  return v > kMaxLayoutCoord ? kMaxLayoutCoord : v < -kMaxLayoutCoord ? -kMaxLayoutCoord : static_cast<int32_t>(v);
}

// Value forms of attributes and commands: four integers read one separator character apart (a
// missing number reads 0), and the colour word packed from alpha, red, green, blue.
void ParseFourInts(const std::string& value, int32_t out[4]);
ZuRect ParseRectFormA(const std::string& value);
ZuRect ParseRectFormB(const std::string& value);
uint32_t ParseColorValue(const std::string& value);

// ---- Widget holders --------------------------------------------------------------------------------

// The hovered widget (the control under the pointer, or the one that took the press).
PointerHolder* GetCaptureWidgetHolder();
// The widget with the keyboard focus.
PointerHolder* GetFocusManager();
// The pop-up menu container shown now.
PointerHolder* GetOpenMenuHolder();

// ---- Memory DC -------------------------------------------------------------------------------------

// A memory DC with a 32-bit DIB section selected (bottom-up for a positive height), zero-filled.
class ZuMemoryDC {
 public:
  ZuMemoryDC() = default;
  ~ZuMemoryDC() { Release(); }
  ZuMemoryDC(const ZuMemoryDC&) = delete;
  ZuMemoryDC& operator=(const ZuMemoryDC&) = delete;

  // Null reference: compatible with the display.
  bool Create(HDC reference, int width, int height, bool delete_old = true);
  void Release();
  // Sets the pixels inside the rectangle (top-down coordinates) to 0, as in a new bitmap.
  void Clear(const ZuRect& rect);
  HDC GetDC() const { return dc_; }
  HBITMAP GetBitmap() const { return bitmap_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  uint32_t* GetPixels() const { return pixels_; }
  const BITMAPINFO& GetBitmapInfo() const { return info_; }

 private:
  HDC dc_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  BITMAPINFO info_{};
  uint32_t* pixels_ = nullptr;
};

// ---- The widget ------------------------------------------------------------------------------------

// Message handler results; the handled flag accumulates.
using ZuHandledFlag = BOOL;

class ZuWidget : public ZuMessageHandler,
                 public ZuRenderInterface,
                 public ZuDraggerListener,
                 public ZuGuiAnimationDelegate,
                 public VelmRemoteDocumentObserver,
                 public ZuObject {
 public:
  // Appends the widget to the parent's children when a parent is given. The rectangle is not used:
  // the bounds start empty.
  explicit ZuWidget(ZuWidget* parent, const ZuRect& rect = ZuRect());
  // Deletes the children, the layer, the click context layer and layers waiting for deletion; lets
  // go of every holder and the root's context layer that point at this widget.
  ~ZuWidget() override;
  ZuWidget(const ZuWidget&) = delete;
  ZuWidget& operator=(const ZuWidget&) = delete;
  // Widgets live in the widget arena (zu_widget_arena.h); a virtual destructor passes the size of the
  // most derived class here.
  static void* operator new(size_t size) { return ZuWidgetAllocate(size); }
  static void operator delete(void* p, size_t size) { ZuWidgetFree(p, size); }
  // Reads null once the widget is gone; posted calls and remembered widgets hold these.
  base::WeakPtr<ZuWidget> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  // ---- Messages (routing, see zu_widget_geometry.cpp) ----
  virtual int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled);
  virtual int RouteMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled);
  virtual int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled);
  virtual int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // A message the native root forwards to the widget under the cursor.
  virtual int OnForwardedMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual int OnRButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual int OnMouseWheel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // The hand cursor over an enabled widget whose cursor is "hand"; 1 when it set it.
  virtual int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  virtual int OnKeyDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  // ---- Children ----
  // The public request to remove and delete a child (scroll areas refuse it for their own parts).
  virtual void RemoveChild(ZuWidget* child);
  virtual void DestroyChild(ZuWidget* child);
  virtual void DetachChild(ZuWidget* child);
  // Scroll areas remove the widget from their content; nothing here.
  virtual void RemoveContentChild(ZuWidget* child);
  void AddChild(ZuWidget* child);
  // Before the index (0 to count); null is ignored; the child's parent is not changed.
  void InsertChild(ZuWidget* child, int index);
  int GetChildCount() const { return static_cast<int>(children.size()); }
  ZuWidget* GetChild(int index) const;
  bool HasChildren() const { return !children.empty(); }
  const std::vector<ZuWidget*>& GetChildren() const { return children; }
  ZuWidget* GetParent() const { return parent; }
  void SetParent(ZuWidget* widget) { parent = widget; }
  void DeleteChildren();

  // ---- Lookups ----
  // The widget, its layer, click context layer and context layer, then the children, depth first.
  virtual ZuWidget* FindElement(const std::u16string& id);
  virtual ZuWidget* FindElementInAncestor(const std::u16string& id, int n);
  virtual ZuWidget* GetElement(std::u16string id);
  virtual ZuWidget* FindElementExceptPopups(const std::u16string& id);
  virtual ZuWidget* FindByClass(const std::u16string& name);
  virtual ZuWidget* FindFirstBound();
  virtual ZuWidget* GetRoot();
  virtual ZuWidget* FindByDataSource(const std::string& name);
  virtual ZuWidget* GetLayer();
  // The layer that takes this widget's input: none once it is being taken away (its hide animation
  // runs, or waits for its show to end), though it goes on painting until it is gone, so the input
  // after the close reaches what lies under it.
  ZuWidget* InputLayer() const;
  // The native root answers with its window object; null for a parentless plain widget.
  virtual ZuWidgetWindow* GetWidgetWindow();
  ZuWidget* GetCachedRoot();
  bool HasElementId(const std::u16string& id) const { return element_id == id; }
  bool HasElementId(const std::string& id) const;
  std::u16string GetElementId() const { return element_id; }
  void SetElementId(const std::u16string& id) { element_id = id; }
  bool HasWidgetClass(const std::u16string& name) { return GetWidgetClass() == name; }
  // "ZuWidget" here; every class answers its own name.
  virtual std::u16string GetWidgetClass();

  // ---- Painting (zu_widget_paint.cpp) ----
  // Composes the attached layer over the widget; nothing without a layer.
  virtual void Paint(HDC hdc, const ZuRect& dirty);
  virtual int DoPaint(HDC hdc, const ZuRect& dirty);
  virtual void PaintItemForeground(HDC hdc, const ZuRect& rect);
  virtual void PaintItemBackground(HDC hdc, const ZuRect& rect);
  // Face and children unconditionally, then (with_layers) the layer and its veil, then the context layer.
  virtual void RenderToDC(HDC hdc, const ZuRect& dirty, bool with_layers);
  virtual void NotifyItemController();
  virtual void PaintChildren(HDC hdc, const ZuRect& dirty);
  // Whether painting this widget leaves every pixel of `rect` (frame coordinates) opaque whatever
  // lay there before: its own opaque face covers the rectangle, or a child that does. Only a class
  // that paints as the base does (PaintsPlainly) answers true; the others paint their own way.
  virtual bool PaintsOpaque(const ZuRect& rect);
  void Render(HDC hdc) override;
  virtual void PaintBkImage(HDC hdc);
  virtual void PaintBorder(HDC hdc);
  virtual void PaintBkColor(HDC hdc);
  virtual void PaintClipped(HDC hdc);
  // Lays the widget out and keeps a fresh bitmap of it painted without layers.
  void CacheSnapshot();
  // A new image of the widget (its frame rectangle) that the caller owns; see RenderSnapshotBitmap.
  SkinImage* RenderToBitmap(bool with_layers);
  SkinImage* RenderSnapshotBitmap(bool with_layers);
  SkinImage* GetSnapshot() const;
  void SetSnapshot(SkinImage* image);  // takes ownership
  void ClearSnapshot() { SetSnapshot(nullptr); }
  SkinImage* GetNativeImage() const;
  void SetNativeImage(SkinImage* image);  // takes ownership

  // ---- Show and hide ----
  virtual void Show();
  virtual void Hide();
  virtual void SetVisible(bool visible);
  virtual void SetVisibleQuiet(bool visible);
  virtual void AnimateShow();
  virtual void AnimateHide();
  virtual bool IsVisible() { return visible; }
  // Created on first use with the widget's animation interval.
  ZuVisibleAnime* GetVisibleAnime();
  ZuVisibleAnime* FindVisibleAnime() const;
  void AnimationEnded(ZuGuiAnimation* animation) override;
  void AnimationProgressed(ZuGuiAnimation* animation) override;
  void AnimationCanceled(ZuGuiAnimation*) override {}

  // ---- Geometry, hit tests (zu_widget_geometry.cpp) ----
  virtual ZuWidget* FindWidgetAtPoint(int x, int y, int flag);
  virtual ZuWidget* FindTargetAtPoint(int x, int y);
  virtual ZuWidget* FindWheelTargetAt(const ZuPoint& point);
  virtual int GetScrollY() { return 0; }
  virtual int GetScrollX() { return 0; }
  virtual bool HitTest(int x, int y);
  virtual bool HitTestRectOrigin(const ZuPoint& point);
  virtual bool HitTestRowBand(int x, int y);
  virtual bool HitTestRightOfLeft(int x, int y);
  virtual bool IsPastRight(int x, int y);
  bool HitRectContains(int x, int y) const { return hit_rect().Contains(x, y); }
  virtual bool HasCapture();
  virtual void CaptureMouse();
  virtual void ReleaseMouse();
  virtual void InvalidateChildRect(ZuWidget* child, const ZuRect& rect);
  virtual void Invalidate();
  // The cursor in root-client coordinates; (0, 0) without a root window.
  virtual ZuPoint GetCursorClientPos();
  virtual void SetBoundsRect(const ZuRect& rect);
  virtual void SetAnimatedBounds(const ZuRect& rect);
  virtual ZuRect GetFrameRect();
  virtual ZuRect QueryFrameRect();
  virtual ZuRect GetBounds() { return bounds; }
  void CopyBounds(ZuRect* out) const {
    if (out) *out = bounds;
  }
  virtual ZuRect GetScreenRect();
  virtual void MapRectToFrame(ZuWidget* widget, ZuRect* rect);
  virtual ZuRect ClientRectToFrame(const ZuRect& rect);
  virtual ZuPoint ClientPointToFrame(const ZuPoint& point);
  virtual ZuPoint ClientToScreen(int x, int y);
  // The layout entry: stores the bounds and places the attached layer.
  virtual void SetPos(const ZuRect& rect);
  void Relayout() { SetPos(GetBounds()); }
  void RelayoutOnce();
  virtual int GetX() { return bounds.left; }
  virtual int GetY() { return bounds.top; }
  virtual int GetWidth() { return bounds.Width(); }
  virtual int GetHeight() { return bounds.Height(); }
  virtual int GetLayoutWidth() { return GetWidth(); }
  virtual int GetFixedWidth() { return fixed_size.Width(); }
  virtual int GetFixedHeight() { return fixed_size.Height(); }
  void SetBoundsWidth(int w) { bounds.right = bounds.left + w; }
  void SetBoundsHeight(int h) { bounds.bottom = bounds.top + h; }
  void SetWidth(int w);
  void SetHeight(int h);
  bool IsFixedWidth() const { return fixed_width; }
  bool HasFixedHeight() const { return fixed_height; }
  void SetFixedSize(const ZuRect& r) { fixed_size = r; }
  void SetMinWidth(int w);
  void SetMaxWidth(int w);
  int GetMinWidth() const { return min_width; }
  int GetMaxWidth() const { return max_width; }
  bool IsMaxWidthGiven() const { return max_width_given; }
  void SaveBounds();
  ZuRect GetSavedBounds() const;
  virtual HWND GetHwnd();
  void SetHwnd(HWND h) { hwnd = h; }
  virtual bool IsWindowDragArea() { return true; }
  virtual bool IsShownOnScreen(ZuWidget* widget = nullptr);
  virtual ZuGuiClient* GetOwnerFrame();

  // ---- Hover ----
  virtual void OnHoverLost(ZuWidget* /*next*/) {}
  // An enabled widget becomes the hovered widget (nobody is told).
  void SetHovered();
  // When held: the holder lets go (OnHoverLost (null)) and the arrow cursor comes back.
  void ClearHovered();

  // ---- Attributes and commands ----
  virtual void SetAttribute(const char* name, const char* value);
  virtual void ExecCommand(const std::u16string& name, ZuGuiArgs* args);
  virtual void RunCommand(std::u16string name, ZuGuiArgs* args);
  void ObjectExec(const std::u16string& command, ZuGuiArgs* args) override;
  ZuObject* ObjectFindChild(const std::u16string& id) override;
  bool ObjectHasId(const std::u16string& id) override;

  // ---- Events and script calls (zu_widget_events.cpp) ----
  // "AllEvent": the all-event and document-event lists; "DocumentEvent": the document list only.
  virtual void BindEvent(std::u16string name, ZuGuiEventHandler* handler);
  // Binds this widget's FireEvent on every descendant.
  virtual void BindAllEvent();
  virtual void BindAllEventTree(ZuWidget* source, ZuGuiEventHandler* handler);
  virtual void BindAllEventSelf(ZuWidget* source, ZuGuiEventHandler* handler);
  // Adds the own texts of the bag's top-level children and "ContainerId", then calls the all-event
  // handlers; answers how many were called.
  virtual int FireEvent(ZuObject* sender, ZuGuiArgs* args);
  // FireEvent as an event handler (what BindAllEvent binds).
  void RelayEvent(ZuObject* sender, ZuGuiArgs* args) { FireEvent(sender, args); }
  virtual void FireScriptEvent(const std::u16string& name);
  void RunOnClickCalls();
  ZuGuiEvent& GetAllEventHandlers() { return all_event_handlers; }
  ZuGuiEvent& GetDocumentEventHandlers() { return document_event_handlers; }
  ZuEventTargetTable* GetEventTargets();
  const std::vector<std::unique_ptr<ZuScriptCall>>& GetClickCalls() const;
  void AppendClickCalls(const std::string& text);
  // The widget's own bag, kept for the widget's life.
  ZuGuiArgs* GetGuiArgs();
  std::string GetGuiArg(const std::string& key);
  bool GuiArgEquals(const std::string& key, const std::string& value);
  bool GuiArgsContain(const std::string& text);
  bool HasDataValue(const std::string& key, const std::string& value) { return GuiArgEquals(key, value); }

  // ---- Focus, drag, context layers (zu_widget_utils.cpp, zu_widget_layers.cpp) ----
  virtual void SetTabFocus() {}
  virtual void ClearTabFocus();
  virtual void MoveTabFocus();
  virtual bool HasTabFocus() { return tab_focus; }
  virtual void CloseSubMenus();
  virtual void OnLoseFocus();
  virtual bool ClosePopup() { return false; }
  virtual bool AcceptsDefault() { return true; }
  virtual void SetContextLayer(ZuWidget* layer);
  ZuWidget* GetContextLayer() const;
  // Only stores the context layer (weakly); overrides of SetContextLayer use it.
  void StoreContextLayer(ZuWidget* layer);
  virtual void ShowClickContextLayer();
  void ShowHoverLayer();
  void PopupContextLayer();
  void ShowAsContextLayer();
  // Puts `menu` under this widget at the cursor moved by `nudge`, opening to the left or upwards
  // near the root's right or bottom edge; `frame` is where this widget's content lies in the root.
  void PlaceMenuAtCursor(ZuWidget* menu, ZuPoint nudge, const ZuRect& frame);
  void HideContextLayer();
  ZuWidget* GetContextMenu() const;
  void SetContextMenu(ZuWidget* menu);
  ZuWidget* GetClickContextLayer() const;
  // Owned from now on; an earlier one is deleted.
  void SetClickContextLayer(ZuWidget* layer);
  ZuWidget* GetHoverLayer() const;
  void SetHoverLayer(ZuWidget* layer);
  bool HasHoverLayer() const { return GetHoverLayer() != nullptr; }
  void MarkAsContextMenu(bool mark = true) { is_context_menu = mark; }
  bool IsContextMenu() const { return is_context_menu; }
  void MarkAsHoverLayer(bool mark = true) { is_hover_layer = mark; }
  bool IsHoverLayer() const { return is_hover_layer; }
  void SetFocused(bool value) { focused = value; }
  bool IsFocused() const { return focused; }
  // Builds a layout as a pop-up layer over this widget (the layer code provides it).
  void CreatePopupLayer(const std::u16string& name, ZuGuiArgs* args);
  // Stores a layer without placing it (the layer code attaches what it built).
  void SetLayer(ZuWidget* layer);
  // The layer moves to the waiting list and is deleted by a task on a later turn of the UI loop.
  void DetachLayerDeferred();
  // A task on a later turn starts the hide animation of the layer present then.
  void HideLayerDeferred();
  bool HasDetachedLayers() const;
  void OnDragMove(ZuWidget* dragger, const ZuPoint& offset) override;
  void OnDragEnd(ZuWidget* dragger, const ZuPoint& offset) override;
  void ResetLayerOffset() override;
  ZuPoint GetLayerOffset() const;
  void SetLayerOffset(const ZuPoint& offset);
  virtual void AttachDragger(ZuWidget*) {}
  virtual void AttachCheckBox(ZuWidget*) {}
  virtual void ResolveReferences(ZuWidget*) {}
  void SetPendingResolver(ZuWidget* widget);
  ZuWidget* GetPendingResolver() const;
  void ClearPendingResolver() { SetPendingResolver(nullptr); }
  bool HasPendingResolver() const { return GetPendingResolver() != nullptr; }
  void SetDragTarget(ZuWidget* widget);
  ZuWidget* GetDragTarget() const;
  virtual void ResizeChildBy(ZuWidget*, int) {}

  // ---- Utilities ----
  std::u16string GetClipboardText();
  static int GetImageEncoderClsid(const std::u16string& mime, CLSID* clsid);
  // Writes the image scaled to width x height as base + ".png" (and base + ".jpg" unless width is 100).
  static void SaveScaledImage(const SkinImage& image, const std::u16string& base, int width, int height);
  static bool IsHighDpi();
  static double GetScaleFactor();
  // Clears the own bag, keeps a deep copy of args in it and hands each value to the element it names.
  bool ApplyArgsToChildren(ZuGuiArgs* args);
  void FreeShadowBuffer();
  PixelBuffer* GetShadowBuffer() const;
  void SetShadowBuffer(PixelBuffer* buffer);  // takes ownership

  // ---- Data binding ----
  virtual void SetDataSource(const std::string& name);
  std::string GetDataSource() const;
  bool IsBoundToSource() const { return bound_to_source; }
  virtual void DataHook(intptr_t, intptr_t) {}
  virtual void SpareHook(intptr_t, intptr_t) {}
  virtual void BindDocument(const std::string& key, ZuGuiArgs* args);
  virtual void ClearListData(const std::string&, ZuGuiArgs*) {}
  virtual bool HasPendingRemoteDoc() { return remote_doc_pending; }
  virtual int LoadRemoteDocument();
  virtual int RequestRemoteDoc();
  virtual void CommitData(ZuGuiArgs*) {}
  bool IsLoadData() const { return load_data; }
  // Clears the flag and fires {"EventName": "FrameNeedData", "FrameId": id} to the all-event handlers.
  void FireFrameNeedData();
  bool GetDocumentBoundFlag() const;
  std::string GetBoundDocument() const;
  std::string GetBoundDataKey() const;
  std::string GetBoundDataSource() const;
  std::string GetRemoteDocName() const;
  void SetRemoteDocName(const std::string& name);
  void SetRemoteDocPending(bool pending) { remote_doc_pending = pending; }
  std::string GetLoadingDoc() const;
  std::string GetDataLoadRule() const;
  bool IsResizeLoadRemoteDoc() const { return resize_load_remote_doc; }
  void ClearResizeLoadRemoteDoc() { resize_load_remote_doc = false; }
  void OnDocumentEvent(ZuGuiArgs* args) override;
  void CommitToRemoteDocument(ZuGuiArgs* args) override;
  void LoadDataFromVelm(std::u16string layer_id, std::u16string element_id) override;
  void UpdateDataFromVelm(std::u16string layer_id, std::u16string element_id, ZuGuiArgs* args) override;
  void ClearListDataFromVelm(std::u16string layer_id, std::u16string element_id, ZuGuiArgs* args) override;

  // ---- Caret ----
  virtual ZuPoint GetCaretPos() { return ZuPoint(); }
  virtual bool WantsCaret() { return false; }

  // ---- State ----
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled; }
  virtual void OnEnableChanged(bool) {}
  void SetBackgroundImage(const std::u16string& name);
  SkinImage* GetBackgroundImage() const { return bk_image; }
  void SetUserText(const std::u16string& text);
  std::u16string GetUserText() const;
  void SetClassStyle(StyleStateSet* style) { class_style = style; }
  StyleStateSet* GetClassStyle() const { return class_style; }
  void SetIconClassStyle(StyleStateSet* style) { icon_class_style = style; }
  StyleStateSet* GetIconClassStyle() const { return icon_class_style; }
  std::u16string GetClassName() const { return class_name_ ? *class_name_ : std::u16string(); }
  // Style class names are few and shared by many widgets; each is kept once for the process.
  void SetClassName(const std::u16string& name);
  void SetBkColor(uint32_t color) { bk_color = color; }
  uint32_t GetBkColor() const { return bk_color; }
  bool HasBkColor() const { return has_bk_color; }
  void SetPadding(const ZuRect& r) { padding = r; }
  ZuRect GetPadding() const { return padding; }
  void SetTextPadding(const ZuRect& r) { text_padding = r; }
  ZuRect GetTextPadding() const { return text_padding; }
  ZuRect GetDesoryPadding() const;
  ZuRect GetMaskPadding() const;
  ZuRect GetShadowPadding() const;
  ZuRect GetFontAwesomePadding() const { return font_awesome_padding; }
  bool HasFontAwesomePadding() const { return font_awesome_padding_given; }
  void SetInitBounds(const ZuRect& r);
  ZuRect GetInitBounds() const;
  void SetFinalBounds(const ZuRect& r);
  ZuRect GetFinalBounds() const;
  ZuRect GetAnimeTarget() const;
  void SetAnimeTarget(const ZuRect& r);
  ZuRect hit_rect() const;
  void SetHitRect(const ZuRect& r);
  ZuPoint GetContextAnchor() const;
  void SetContextAnchor(const ZuPoint& p);
  int GetAnimeType() const { return anime_type; }
  void SetAnimeType(int type) { anime_type = type; }
  int GetRenderType() const { return render_type; }
  double GetAnimeInterval() const { return anime_interval; }
  void SetAnimeInterval(double ms) { anime_interval = ms; }
  int GetForwardMode() const { return forward_mode; }
  void SetForwardMode(int mode) { forward_mode = mode; }
  int GetCursorKind() const { return cursor; }
  void SetCursorKind(int kind) { cursor = kind; }
  std::u16string GetTooltip() const;
  void SetTooltip(const std::u16string& text);
  std::u16string GetTabId() const;
  std::u16string GetTabText() const;
  void SetTabText(const std::u16string& text);
  std::u16string GetHoverVisible() const;
  bool HasHoverVisible() const { return has_hover_visible; }
  bool IsListAutoCenter() const { return list_auto_center; }
  bool IsListUpCenter() const { return list_up_center; }
  bool IsContextFix() const { return context_fix; }
  bool IsRealTime() const { return real_time; }
  bool IsUnicode() const { return unicode; }
  bool IsDispatching() const { return dispatching; }
  bool IsCacheParent() const { return cache_parent; }
  void SetCacheParent(bool value) { cache_parent = value; }
  bool IsAutoBindLayer() const { return auto_bind_layer; }
  bool IsAutoWidth() const { return auto_width; }
  bool IsAllUpdate() const { return all_update; }
  bool IsEdgeHighlight() const { return edge_highlight; }
  bool IsHidePending() const { return hide_pending; }
  bool IsSnapshotting() const { return snapshotting; }
  void SetSnapshotting(bool value) { snapshotting = value; }
  bool IsSnapshotValid() const { return snapshot_valid; }
  void SetSnapshotValid(bool value) { snapshot_valid = value; }
  bool IsExecDisabled() const { return disable_exec; }
  bool IsWheelTarget() const { return wheel_target; }
  void SetWheelTarget(bool value) { wheel_target = value; }
  bool HasBorder() const { return border; }
  bool IsNineTexture() const { return nine_texture; }
  bool IsIcoAnti() const { return ico_anti; }
  bool IsDashline3() const { return dashline3; }
  void SetActiveMark(int mark) { active_mark = mark; }
  int GetActiveMark() const { return active_mark; }
  uint16_t GetIconCode() const { return icon_code; }
  void SetIconCode(uint16_t code) { icon_code = code; }

 protected:
  // Placing the layer over the widget: centred, plus padding and offset, kept inside.
  ZuRect ComputeLayerRect(const ZuPoint& extra) const;
  // The veil under an attached layer (owner bounds widened by the layer's paddings).
  ZuRect ComputeVeilRect(bool with_mask) const;
  void PaintVeil(HDC hdc, uint32_t color, bool with_mask);
  void RunDeferredDeletion();
  void RunPendingHide();
  void RunHideLayer();

  // The file dialogs (zu_message_box.cpp) and the document commands (zu_document_registry.cpp).
  void ExecSaveFile(ZuGuiArgs* args);
  void ExecOpenFile(ZuGuiArgs* args);
  void ExecReLoadData(ZuGuiArgs* args);
  void ExecLoadData(ZuGuiArgs* args);
  void ExecLoadRemoteDoc(ZuGuiArgs* args);
  void ExecUpdataDocData(ZuGuiArgs* args);
  void ExecLoadDataFromVelm(ZuGuiArgs* args);
  void ExecUpdateDataFromVelm(ZuGuiArgs* args);
  void ExecClearListDataFromVelm(ZuGuiArgs* args);

 public:
  // ---- Fields kept in the widget ----
  // Rarely used state lives in three blocks made on first write (texts, data, layers and
  // animation), so that a plain widget stays small; read it through the accessors above.
  std::vector<ZuWidget*> children;  // owned, in insertion order
  ZuWidget* parent = nullptr;
  ZuWidget* layer = nullptr;  // owned; its parent is this widget, it is not in `children`
  ZuWidget* cached_root = nullptr;
  StyleStateSet* class_style = nullptr;       // not owned
  StyleStateSet* icon_class_style = nullptr;  // not owned
  SkinImage* bk_image = nullptr;              // the skin cache owns it
  HWND hwnd = nullptr;
  std::u16string element_id;
  ZuGuiEvent all_event_handlers;
  ZuGuiEvent document_event_handlers;
  ZuRect bounds;
  ZuRect fixed_size;
  ZuRect padding;            // form A
  ZuRect text_padding;       // form B
  ZuRect font_awesome_padding;  // form B
  ZuRect draw_bk_corner = ZuRect().SetXYWH(5, 5, 5, 5);  // form A
  double anime_interval = 800.0;
  int32_t border_width = 1;
  int32_t min_width = 30;
  int32_t max_width = 300;
  int32_t round_radius = 0;
  uint32_t bk_color = 0xFFFFFFFF;  // -1: none
  uint32_t layer_bk_color = 0x32000000;
  uint32_t border_color = 0xFF696969;
  uint32_t ntext_color = 0xFF696969;
  uint32_t htext_color = 0xFF696969;
  uint32_t ptext_color = 0xFF696969;
  uint32_t dtext_color = 0x96301C00;
  uint32_t stext_color = 0xFF696969;
  uint32_t focus_line_color = 0xFF8A8D90;
  uint32_t shadow_color = 0;
  int32_t forward_mode = 0;  // 0 children, 1 layer and children, 2 layer only
  int32_t anime_type = 1;    // 0 default, 1 no_size, 2 visible, 3 custom, 4 hiding
  int32_t cursor = 2;        // 31 hand, 0 normal, 2 not set
  int32_t render_type = 0;   // 0 normal, 1 alpha
  int32_t active_mark = 0;
  uint16_t icon_code = 0;
  // Flags as bits: every widget carries all of them.
  bool has_hover_visible : 1 = false;
  bool tab_focus : 1 = false;
  bool bound_to_source : 1 = false;
  bool visible : 1 = true;
  bool relayout_once_pending : 1 = true;
  bool enabled : 1 = true;
  bool edge_highlight : 1 = false;
  bool has_bk_color : 1 = false;
  bool border : 1 = false;
  bool is_hover_layer : 1 = false;
  bool nine_texture : 1 = true;
  bool is_context_menu : 1 = false;
  bool has_layer_bk_color : 1 = false;
  bool hide_pending : 1 = false;
  bool list_auto_center : 1 = false;
  bool list_up_center : 1 = false;
  bool auto_bind_layer : 1 = false;
  bool cache_parent : 1 = false;
  bool remote_doc_pending : 1 = false;
  bool resize_load_remote_doc : 1 = false;
  bool load_data : 1 = false;
  bool unicode : 1 = false;
  bool focused : 1 = false;
  bool context_fix : 1 = false;
  bool real_time : 1 = false;
  bool dashline3 : 1 = false;
  bool fixed_width : 1 = false;
  bool fixed_height : 1 = false;
  bool disable_exec : 1 = false;
  bool snapshotting : 1 = false;
  bool wheel_target : 1 = false;
  bool max_width_given : 1 = false;
  bool dispatching : 1 = false;
  bool ico_anti : 1 = false;
  bool font_awesome_padding_given : 1 = false;
  bool auto_width : 1 = false;
  bool all_update : 1 = false;
  bool snapshot_valid : 1 = false;

  struct TextBlock;
  struct DataBlock;
  struct LayerBlock;

 protected:
  TextBlock& texts();
  DataBlock& data();
  LayerBlock& layers();
  // Whether Render is the plain face and PaintChildren paints every child in order, as the base
  // class does: true for the base class itself and the layouts that keep both.
  virtual bool PaintsPlainly();
  // The last child that paints `rect` opaque, null when none or when this class does not paint
  // plainly: what is painted before it there (this widget's face, earlier children) is never seen.
  ZuWidget* OpaqueChildOver(const ZuRect& rect);
  // Whether this widget's own face alone fills its frame opaque.
  bool HasOpaqueFace() const;
  const TextBlock* texts_or_null() const { return texts_.get(); }
  const DataBlock* data_or_null() const { return data_.get(); }
  const LayerBlock* layers_or_null() const { return layers_.get(); }

 private:
  std::unique_ptr<TextBlock> texts_;
  std::unique_ptr<DataBlock> data_;
  std::unique_ptr<LayerBlock> layers_;
  // Interned (see SetDataSource): rows repeat the same few names many thousand times.
  const std::string* data_source_ = nullptr;
  const std::u16string* class_name_ = nullptr;
  base::WeakPtrFactory<ZuWidget> weak_factory_{this};
};

// ---- Out-of-line blocks ------------------------------------------------------------------------------

struct ZuWidget::TextBlock {
  static void* operator new(size_t size) { return ZuWidgetAllocate(size); }
  static void operator delete(void* p, size_t size) { ZuWidgetFree(p, size); }
  std::u16string tooltip;
  std::u16string user_text;
  std::u16string tab_id;
  std::u16string tab_text;
  std::u16string hover_visible;
};

struct ZuDocBinding {
  bool bound = false;
  std::string document;
  std::string data_key;
  std::string data_source;
  ZuGuiArgs args;
};

struct ZuWidget::DataBlock {
  static void* operator new(size_t size) { return ZuWidgetAllocate(size); }
  static void operator delete(void* p, size_t size) { ZuWidgetFree(p, size); }
  std::string remote_doc;
  std::string loading_doc;
  std::string data_load_rule;
  ZuGuiArgs gui_args;
  std::unique_ptr<ZuDocBinding> doc_binding;         // made when the widget is bound
  base::WeakPtr<ZuWidget> cached_pointer;
  std::vector<std::unique_ptr<ZuScriptCall>> click_calls;
  std::unique_ptr<ZuEventTargetTable> event_targets;  // made by the first "event_traget"
};

struct ZuWidget::LayerBlock {
  static void* operator new(size_t size) { return ZuWidgetAllocate(size); }
  static void operator delete(void* p, size_t size) { ZuWidgetFree(p, size); }
  LayerBlock();
  ~LayerBlock();
  // Widgets this one only points at are held weakly: any of them may go away first.
  base::WeakPtr<ZuWidget> context_layer;
  base::WeakPtr<ZuWidget> context_menu;
  ZuWidget* click_context_layer = nullptr;  // owned
  base::WeakPtr<ZuWidget> hover_layer;
  base::WeakPtr<ZuWidget> pending_resolver;
  base::WeakPtr<ZuWidget> drag_target;
  std::vector<ZuWidget*> detached_layers;  // owned, waiting for deletion
  bool deletion_posted = false;
  std::unique_ptr<SkinImage, void (*)(SkinImage*)> snapshot;
  std::unique_ptr<SkinImage, void (*)(SkinImage*)> native_image;
  std::unique_ptr<ZuVisibleAnime> visible_anime;
  std::unique_ptr<PixelBuffer> shadow_buffer;
  ZuRect anime_target;
  ZuRect saved_bounds;
  ZuRect init_bounds;
  ZuRect final_bounds;
  ZuRect hit_rect;
  ZuRect mask_padding;    // form A
  ZuRect shadow_padding;  // form A
  ZuRect desory_padding;  // form B
  ZuPoint layer_offset;
  ZuPoint context_anchor;
};

// Frees a skin-image record with its bitmap.
void DeleteSkinImage(SkinImage* image);
