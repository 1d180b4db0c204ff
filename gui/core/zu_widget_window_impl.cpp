/*
 * Turns calls on a window into work on the widgets under its root. Commands and event bindings
 * made on the UI thread act at once; from another thread their texts are copied and posted to the
 * UI loop with a weak handle, so a call that outlives the window does nothing. Widgets are looked
 * up when the call runs, not when it is queued. Scripts go to a context made on first use.
 */
#include "gui/core/zu_widget_window_impl.h"

#include "base/message_loop.h"
#include "common/zu_gui_args.h"
#include "gui/core/zu_message_box.h"
#include "gui/core/zu_native_widget.h"
#include "gui/core/zu_ui_context.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_window_script.h"

namespace {

// Building a string from a null pointer is undefined, hence the test. Null and empty look the same
// afterwards, so a caller that must tell them apart tests the pointer itself.
std::u16string OrEmpty(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// Posts a call to the registered UI loop; without one the user is told and the call is dropped.
bool PostToUiLoop(base::Closure call) {
  base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop();
  // Dropping the call destroys what it captured: the copied bag, the handler reference or the
  // unrun task.
  if (!loop) return false;
  loop->PostTask(FROM_HERE, std::move(call));
  return true;
}

}  // namespace

ZuWidgetWindowImpl::ZuWidgetWindowImpl(ZuWidget* root) : root_(root) {
  // One handle is made here and copied later, so calls from other threads need not touch the
  // factory.
  weak_ = weak_factory_.GetWeakPtr();
}

ZuWidgetWindowImpl::~ZuWidgetWindowImpl() {
  // Comes first so that queued calls already find no window while the script context is torn down.
  weak_factory_.InvalidateWeakPtrs();
  script_.reset();
}

// Without a layer the whole root is searched. With one, only that layer is: if the layer is
// missing the result is null, even when the element exists elsewhere under the root.
ZuWidget* ZuWidgetWindowImpl::FindTarget(const std::u16string* layer_id, const std::u16string& element_id) {
  if (!root_) return nullptr;
  if (layer_id) {
    ZuWidget* layer = root_->FindElementExceptPopups(*layer_id);
    return layer ? layer->FindElement(element_id) : nullptr;
  }
  return root_->FindElement(element_id);
}

HWND ZuWidgetWindowImpl::GetHWND() { return root_ ? root_->GetHwnd() : nullptr; }

void ZuWidgetWindowImpl::Close(int) {
  // The cast gives null for a null root as well as for a root of another type, and then nothing is
  // closed.
  if (auto* native = dynamic_cast<NativeWidget*>(root_)) native->Close();
}

void ZuWidgetWindowImpl::ExecCmd(const WCHAR* layer_id, const WCHAR* element_id, const WCHAR* command,
                                 ZuGuiArgs* args) {
  if (::IsUiThread()) {
    if (!root_) return;
    const std::u16string layer = OrEmpty(layer_id);
    // The pointer decides here: a null layer id searches from the root, while an empty text is
    // still looked up as a layer.
    ZuWidget* target = FindTarget(layer_id ? &layer : nullptr, OrEmpty(element_id));
    if (target) target->ExecCommand(OrEmpty(command), args);
    return;
  }
  // The copy lives with the posted call: freed after the command, or when the call is dropped.
  std::shared_ptr<ZuGuiArgs> copy(args ? args->Clone() : nullptr);
  // A local copy is captured because naming the member in the lambda would capture the raw window
  // pointer instead.
  base::WeakPtr<ZuWidgetWindowImpl> self = weak_;
  std::u16string layer = OrEmpty(layer_id), element = OrEmpty(element_id), cmd = OrEmpty(command);
  PostToUiLoop([self, layer, element, cmd, copy] {
    if (ZuWidgetWindowImpl* w = self.get()) w->ExecCmdQueued(layer, element, cmd, copy);
  });
}

void ZuWidgetWindowImpl::ExecCmdQueued(std::u16string layer_id, std::u16string element_id, std::u16string command,
                                       std::shared_ptr<ZuGuiArgs> copy) {
  if (!::IsUiThread()) {
    base::WeakPtr<ZuWidgetWindowImpl> self = weak_;
    // A repost shares the same bag; it is not cloned again.
    PostToUiLoop([self, layer_id, element_id, command, copy] {
      if (ZuWidgetWindowImpl* w = self.get()) w->ExecCmdQueued(layer_id, element_id, command, copy);
    });
    return;
  }
  if (!root_) return;
  // The queued texts no longer tell null from empty, so an empty layer id means no layer.
  ZuWidget* target = FindTarget(layer_id.empty() ? nullptr : &layer_id, element_id);
  if (target && copy) target->ExecCommand(command, copy.get());
}

void ZuWidgetWindowImpl::AddEventHandler(const WCHAR* layer_id, const WCHAR* element_id, const WCHAR* event,
                                         ZuGuiEventHandler* handler) {
  if (::IsUiThread()) {
    if (!root_) return;
    const std::u16string layer = OrEmpty(layer_id);
    ZuWidget* target = FindTarget(layer_id ? &layer : nullptr, OrEmpty(element_id));
    if (target) target->BindEvent(OrEmpty(event), handler);
    return;
  }
  // The posted bind holds its own reference on the handler until it has run (or is dropped).
  std::shared_ptr<ZuGuiEventHandler> held;
  if (handler) {
    handler->AddRef();
    // The deleter gives back the one reference taken above. However often the closure is copied,
    // the handler sees one AddRef and one Release from here.
    held.reset(handler, [](ZuGuiEventHandler* h) { h->Release(); });
  }
  base::WeakPtr<ZuWidgetWindowImpl> self = weak_;
  std::u16string layer = OrEmpty(layer_id), element = OrEmpty(element_id), name = OrEmpty(event);
  PostToUiLoop([self, layer, element, name, held] {
    if (ZuWidgetWindowImpl* w = self.get()) w->AddEventHandlerQueued(layer, element, name, held);
  });
}

void ZuWidgetWindowImpl::AddEventHandlerQueued(std::u16string layer_id, std::u16string element_id,
                                               std::u16string event, std::shared_ptr<ZuGuiEventHandler> handler) {
  if (!::IsUiThread()) {
    base::WeakPtr<ZuWidgetWindowImpl> self = weak_;
    PostToUiLoop([self, layer_id, element_id, event, handler] {
      if (ZuWidgetWindowImpl* w = self.get()) w->AddEventHandlerQueued(layer_id, element_id, event, handler);
    });
    return;
  }
  if (!root_) return;
  ZuWidget* target = FindTarget(layer_id.empty() ? nullptr : &layer_id, element_id);
  if (target && handler) target->BindEvent(event, handler.get());
}

// Posts even when called on the UI thread, unlike ExecCmd and AddEventHandler.
void ZuWidgetWindowImpl::PostTask(ZuGuiTask* task) {
  // The task is ours from here: run and deleted, or deleted unrun when the window went first.
  struct Holder {
    ZuGuiTask* task = nullptr;
    ~Holder() { delete task; }
  };
  // Copies of the closure share one holder, so the task is not deleted once per copy.
  auto holder = std::make_shared<Holder>();
  holder->task = task;
  base::WeakPtr<ZuWidgetWindowImpl> self = weak_;
  PostToUiLoop([self, holder] {
    ZuWidgetWindowImpl* w = self.get();
    if (!w) return;
    ZuGuiTask* t = holder->task;
    // Cleared before the run, since RunPostedGuiTask deletes the task and the holder's destructor
    // would otherwise delete it again.
    holder->task = nullptr;
    RunPostedGuiTask(w, t);
  });
}

void RunPostedGuiTask(ZuWidgetWindowImpl*, ZuGuiTask* task) {
  ZuGuiArgs args;
  if (!task) return;
  task->Run(&args);
  delete task;
}

// The leading colons are needed: without them the method would call itself without end.
bool ZuWidgetWindowImpl::IsUiThread() { return ::IsUiThread(); }

// Returns 0 on every path, so the result does not tell whether a box was made.
int ZuWidgetWindowImpl::ShowMessageBox(int) {
  if (!::IsUiThread()) return 0;
  ZuGuiMessageBox box;
  box.Create(GetHWND());
  return 0;
}

bool ZuWidgetWindowImpl::ExecuteScript(const std::string& source, const std::string& origin, bool print_result,
                                       bool report_errors) {
  // The script context is made with the window's first script: most windows never run one, and the
  // engine's start costs the first window a good part of its build time.
  if (!script_) script_ = std::make_unique<ZuWindowScript>(this);
  return script_->ExecuteScript(source, origin, print_result, report_errors);
}

void ZuWidgetWindowImpl::CallOnload() {
  // No script has run without a context, so there is no onload to call and none is made for it.
  if (script_) script_->CallOnload();
}

bool ZuWidgetWindowImpl::HasOnload() const { return script_ && script_->HasOnload(); }
