// The script engine behind a window's script context (see zu_window_script.h): the script module
// libVelmGuiScript.so, which the framework loads with a window's first script. The only source of
// the framework that includes the engine's headers, so only this module links the engine.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/logging.h"
#include "gui/core/velm_gui_script_export.h"
#include "gui/core/zu_gui_args.h"
#include "gui/core/zu_string_util.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/core/zu_window_script.h"

namespace {

// One platform and isolate for the process, kept to the end: the engine cannot start twice.
struct ScriptEngine {
  std::unique_ptr<v8::Platform> platform;
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator;
  v8::Isolate* isolate = nullptr;
};

ScriptEngine* GetScriptEngine() {
  static ScriptEngine* engine = [] {
    auto* e = new ScriptEngine();
    e->platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(e->platform.get());
    v8::V8::Initialize();
    e->allocator.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = e->allocator.get();
    e->isolate = v8::Isolate::New(params);
    return e;
  }();
  return engine;
}

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value, const char* fallback) {
  v8::String::Utf8Value text(isolate, value);
  return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string(fallback);
}

// Prints a script error: the text alone without a message; else origin:line: text, the source line
// and a caret line under the faulty part; then the stack trace when there is one.
void ReportScriptException(v8::Isolate* isolate, v8::TryCatch* try_catch) {
  v8::HandleScope scope(isolate);
  const std::string exception = ToUtf8(isolate, try_catch->Exception(), "<string conversion failed>");
  v8::Local<v8::Message> message = try_catch->Message();
  if (message.IsEmpty()) {
    std::printf("%s\n", exception.c_str());
    std::fflush(stdout);
    return;
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  const std::string origin = ToUtf8(isolate, message->GetScriptResourceName(), "<string conversion failed>");
  const int line = message->GetLineNumber(context).FromMaybe(0);
  std::printf("%s:%i: %s\n", origin.c_str(), line, exception.c_str());
  v8::Local<v8::String> source_line;
  std::string source_text = "<string conversion failed>";
  if (message->GetSourceLine(context).ToLocal(&source_line))
    source_text = ToUtf8(isolate, source_line, "<string conversion failed>");
  std::printf("%s\n", source_text.c_str());
  const int start = message->GetStartColumn(context).FromMaybe(0);
  const int end = message->GetEndColumn(context).FromMaybe(0);
  for (int i = 0; i < start; ++i) std::printf(" ");
  for (int i = start; i < end; ++i) std::printf("^");
  std::printf("\n");
  v8::Local<v8::Value> stack;
  if (try_catch->StackTrace(context).ToLocal(&stack) && stack->IsString()) {
    const std::string trace = ToUtf8(isolate, stack, "");
    if (!trace.empty()) std::printf("%s\n", trace.c_str());
  }
  std::fflush(stdout);
}

ZuWidgetWindowImpl* WindowOfHolder(v8::Local<v8::Object> holder) {
  if (holder.IsEmpty() || holder->InternalFieldCount() < 2) return nullptr;
  v8::Local<v8::Value> field = holder->GetInternalField(1).As<v8::Value>();
  if (field.IsEmpty() || !field->IsExternal()) return nullptr;
  return static_cast<ZuWidgetWindowImpl*>(field.As<v8::External>()->Value());
}

// Array indexes are elements, not named properties: they never reach the bag.
bool IsIndexKey(v8::Local<v8::Context> context, v8::Local<v8::Value> key) {
  if (key->IsNumber()) return true;
  if (!key->IsString()) return false;
  v8::Local<v8::Uint32> index;
  if (!key->ToArrayIndex(context).ToLocal(&index)) return false;
  return true;
}

// Copies the object's own named properties into the bag as texts.
bool JsObjectToGuiArgs(v8::Isolate* isolate, v8::Local<v8::Object> object, ZuGuiArgs* bag) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> names;
  if (!object->GetPropertyNames(context).ToLocal(&names)) return true;
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> key;
    if (!names->Get(context, i).ToLocal(&key) || IsIndexKey(context, key) || !key->IsName()) continue;
    if (!object->HasRealNamedProperty(context, key.As<v8::Name>()).FromMaybe(false)) continue;
    const std::string name = ToUtf8(isolate, key, "");
    v8::Local<v8::Value> value;
    {
      v8::TryCatch try_catch(isolate);
      if (!object->Get(context, key).ToLocal(&value)) {
        logging::LogMessage("ZuWidgetWindowImpl", 0, logging::LOG_ERROR).stream()
            << "Getter for property " << name << " threw an exception.";
        value = v8::Null(isolate);
      }
    }
    std::string text;
    {
      // A value whose own conversion throws arrives as an empty text.
      v8::TryCatch try_catch(isolate);
      text = ToUtf8(isolate, value, "");
    }
    bag->SetChildString(Utf8ToAnsi(name), Utf8ToAnsi(text));
  }
  return true;
}

// window.excCmd(layer, element, command, arguments)
void ExcCmdCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::HandleScope scope(isolate);
  if (info.Length() != 4) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::string texts[3];
  for (int i = 0; i < 3; ++i) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::String> s;
    if (info[i]->ToString(context).ToLocal(&s)) texts[i] = Utf8ToAnsi(ToUtf8(isolate, s, ""));
  }
  ZuGuiArgs bag;
  if (info[3]->IsObject()) JsObjectToGuiArgs(isolate, info[3].As<v8::Object>(), &bag);
  ZuWidgetWindowImpl* window = WindowOfHolder(info.Holder());
  if (!window) return;
  const std::u16string layer = NarrowToWide(texts[0], 0);
  const std::u16string element = NarrowToWide(texts[1], 0);
  const std::u16string command = NarrowToWide(texts[2], 0);
  window->ExecCmd(layer.empty() ? nullptr : layer.c_str(), element.c_str(), command.c_str(), &bag);
}

void OnloadGetter(v8::Local<v8::String>, const v8::PropertyCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().SetUndefined();
}

}  // namespace

struct ScriptContext {
  v8::Isolate* isolate = nullptr;
  v8::Global<v8::Context> context;
  v8::Global<v8::Object> window_object;
  v8::Global<v8::Function> onload;
};

namespace {

void OnloadSetter(v8::Local<v8::String>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info) {
  if (!value->IsFunction()) return;
  v8::Local<v8::Object> holder = info.Holder();
  if (holder.IsEmpty() || holder->InternalFieldCount() < 2) return;
  v8::Local<v8::Value> field = holder->GetInternalField(0).As<v8::Value>();
  if (field.IsEmpty() || !field->IsExternal()) return;
  auto* state = static_cast<ScriptContext*>(field.As<v8::External>()->Value());
  if (!state) return;  // the window is gone
  state->onload.Reset(info.GetIsolate(), value.As<v8::Function>());
}

void* CreateContext(ZuWidgetWindowImpl* window) {
  auto state = std::make_unique<ScriptContext>();
  v8::Isolate* isolate = GetScriptEngine()->isolate;
  state->isolate = isolate;
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::ObjectTemplate> global_template = v8::ObjectTemplate::New(isolate);
  v8::Local<v8::Context> context = v8::Context::New(isolate, nullptr, global_template);
  state->context.Reset(isolate, context);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::ObjectTemplate> window_template = v8::ObjectTemplate::New(isolate);
  // Field 0 reaches the script state (the onload setter), field 1 the window.
  window_template->SetInternalFieldCount(2);
  window_template->Set(isolate, "excCmd", v8::FunctionTemplate::New(isolate, ExcCmdCallback));
  window_template->SetAccessor(v8::String::NewFromUtf8Literal(isolate, "onload"), OnloadGetter, OnloadSetter);
  v8::Local<v8::Object> instance;
  if (!window_template->NewInstance(context).ToLocal(&instance)) return state.release();
  instance->SetInternalField(0, v8::External::New(isolate, state.get()));
  instance->SetInternalField(1, v8::External::New(isolate, window));
  state->window_object.Reset(isolate, instance);
  context->Global()->Set(context, v8::String::NewFromUtf8Literal(isolate, "window"), instance).Check();
  return state.release();
}

void DetachWindow(void* handle) {
  auto* state = static_cast<ScriptContext*>(handle);
  if (state->window_object.IsEmpty()) return;
  v8::Isolate* isolate = state->isolate;
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> instance = state->window_object.Get(isolate);
  // A function kept elsewhere may still reach this object: it then finds no window and no state.
  instance->SetInternalField(0, v8::External::New(isolate, nullptr));
  instance->SetInternalField(1, v8::External::New(isolate, nullptr));
}

void DestroyContext(void* handle) {
  auto* state = static_cast<ScriptContext*>(handle);
  DetachWindow(handle);
  state->onload.Reset();
  state->window_object.Reset();
  state->context.Reset();
  delete state;
}

bool ExecuteScript(void* handle, const std::string& source, const std::string& origin, bool print_result,
                   bool report_errors) {
  auto* state = static_cast<ScriptContext*>(handle);
  v8::Isolate* isolate = state->isolate;
  if (state->context.IsEmpty()) return false;
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = state->context.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::String> text, name;
  if (!v8::String::NewFromUtf8(isolate, source.data(), v8::NewStringType::kNormal, static_cast<int>(source.size()))
           .ToLocal(&text) ||
      !v8::String::NewFromUtf8(isolate, origin.data(), v8::NewStringType::kNormal, static_cast<int>(origin.size()))
           .ToLocal(&name))
    return false;
  v8::ScriptOrigin script_origin(isolate, name);
  v8::Local<v8::Script> script;
  if (!v8::Script::Compile(context, text, &script_origin).ToLocal(&script)) {
    if (report_errors) ReportScriptException(isolate, &try_catch);
    return false;
  }
  v8::Local<v8::Value> result;
  if (!script->Run(context).ToLocal(&result)) {
    if (report_errors) ReportScriptException(isolate, &try_catch);
    return false;
  }
  if (print_result && !result->IsUndefined()) {
    std::printf("%s\n", ToUtf8(isolate, result, "").c_str());
    std::fflush(stdout);
  }
  return true;
}

void CallOnload(void* handle) {
  auto* state = static_cast<ScriptContext*>(handle);
  if (state->onload.IsEmpty() || state->context.IsEmpty()) return;
  v8::Isolate* isolate = state->isolate;
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = state->context.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Function> fn = state->onload.Get(isolate);
  v8::Local<v8::Value> result;
  if (!fn->Call(context, context->Global(), 0, nullptr).ToLocal(&result)) ReportScriptException(isolate, &try_catch);
}

bool HasOnload(void* handle) { return !static_cast<ScriptContext*>(handle)->onload.IsEmpty(); }

const ZuScriptModuleApi kApi = {kZuScriptModuleVersion, CreateContext, DestroyContext, ExecuteScript,
                                CallOnload,             HasOnload,     DetachWindow};

}  // namespace

extern "C" VELM_GUI_SCRIPT_EXPORT const ZuScriptModuleApi* VelmGuiScriptApi() { return &kApi; }
