// The script engine behind a window's script context (see zu_window_script.h): the script module
// libVelmGuiScript.so, which the framework loads with a window's first script. Only this module's
// sources (named *_v8.cpp) include the engine's headers, so only this module links the engine.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gui/core/velm_gui_script_export.h"
#include "gui/core/zu_script_allocator_v8.h"
#include "gui/core/zu_widget_window_impl.h"
#include "gui/core/zu_window_script.h"

namespace {

// What one window's scripts may use: heap, array-buffer memory outside the heap, and time for one
// run. The time is the processor time of the script's thread, so that a busy machine does not cut
// a script short; a run is also stopped after a much longer wall time, and scripts may not block
// in Atomics.wait. Time spent in the window's own commands (excCmd) does not count: a command may
// wait for the user in a dialog of its own.
constexpr size_t kHeapLimit = size_t{64} << 20;
constexpr size_t kArrayBufferLimit = size_t{64} << 20;
constexpr auto kRunTimeLimit = std::chrono::seconds(2);
constexpr auto kRunWallLimit = std::chrono::seconds(10);
// Room a script is given past its heap limit so that it can be stopped in an orderly way.
constexpr size_t kHeapHeadroom = size_t{32} << 20;

// The platform for the process, kept to the end: the engine cannot start twice. Every window has an
// isolate of its own on it.
v8::Platform* GetPlatform() {
  static v8::Platform* platform = [] {
    // Layout scripts have no use for WebAssembly, whose memories no heap limit covers.
    v8::V8::SetFlagsFromString("--no-expose-wasm");
    // A stop reaches a running script at its next check for interrupts. The interpreter checks in a
    // loop only when the loop has used up this much of its budget of bytecode; with the engine's
    // default (132 KB) a loop whose few bytecodes call slow built-ins (allocations that keep the
    // collector busy) went on for thousands of rounds, tens of seconds, after its stop.
    v8::V8::SetFlagsFromString("--interrupt-budget=1024");
    std::unique_ptr<v8::Platform> p = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(p.get());
    v8::V8::Initialize();
    return p.release();
  }();
  return platform;
}

// Stops script runs that take too long: a thread of its own that looks at the running scripts
// every few milliseconds and terminates a run's isolate once the run has used up its time. Runs are
// paused while the script waits in a window command.
class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  static Watchdog& Get() {
    static Watchdog* watchdog = new Watchdog();  // its thread runs to the end of the process
    return *watchdog;
  }

  // Watches a run on the calling thread.
  int Start(v8::Isolate* isolate) {
    Run run;
    run.isolate = isolate;
    if (pthread_getcpuclockid(pthread_self(), &run.cpu_clock) != 0) run.cpu_clock = CLOCK_THREAD_CPUTIME_ID;
    run.cpu_since = Cpu(run.cpu_clock);
    run.wall_since = Clock::now();
    std::lock_guard<std::mutex> lock(mu_);
    if (!thread_started_) {
      thread_started_ = true;
      std::thread([this] { Loop(); }).detach();
    }
    const int id = ++next_id_;
    runs_[id] = run;
    cv_.notify_all();
    return id;
  }
  void Pause(int id) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = runs_.find(id);
    if (it == runs_.end() || it->second.paused) return;
    Run& run = it->second;
    run.paused = true;
    run.cpu_spent += Cpu(run.cpu_clock) - run.cpu_since;
    run.wall_spent += Clock::now() - run.wall_since;
  }
  void Resume(int id) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = runs_.find(id);
    if (it == runs_.end() || !it->second.paused) return;
    Run& run = it->second;
    run.paused = false;
    run.cpu_since = Cpu(run.cpu_clock);
    run.wall_since = Clock::now();
    cv_.notify_all();
  }
  // Ends the watch; true when the run was terminated for its time.
  bool Finish(int id) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = runs_.find(id);
    if (it == runs_.end()) return false;
    const bool fired = it->second.fired;
    runs_.erase(it);
    return fired;
  }

 private:
  struct Run {
    v8::Isolate* isolate = nullptr;
    clockid_t cpu_clock = CLOCK_THREAD_CPUTIME_ID;
    double cpu_since = 0;  // seconds of the thread's processor time when the run (re)started
    double cpu_spent = 0;  // before its last pause
    Clock::time_point wall_since;
    Clock::duration wall_spent = Clock::duration::zero();
    bool paused = false;
    bool fired = false;
  };

  Watchdog() = default;

  static double Cpu(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }

  void Loop() {
    pthread_setname_np(pthread_self(), "VelmScriptWatch");
    const double cpu_limit = std::chrono::duration<double>(kRunTimeLimit).count();
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      bool watching = false;
      for (auto& entry : runs_) {
        Run& run = entry.second;
        if (run.paused || run.fired) continue;
        watching = true;
        const double cpu = run.cpu_spent + Cpu(run.cpu_clock) - run.cpu_since;
        const Clock::duration wall = run.wall_spent + (Clock::now() - run.wall_since);
        if (cpu > cpu_limit || wall > kRunWallLimit) {
          // Finish() waits for this lock, so the isolate is still there and still running.
          run.fired = true;
          run.isolate->TerminateExecution();
        }
      }
      if (watching)
        cv_.wait_for(lock, std::chrono::milliseconds(20));
      else
        cv_.wait(lock);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<int, Run> runs_;
  int next_id_ = 0;
  bool thread_started_ = false;
};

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

// One window's scripts: an isolate of its own (with its heap limit and array-buffer budget), the
// context, the window object and the onload function.
struct ScriptContext {
  v8::Isolate* isolate = nullptr;
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator;
  v8::Global<v8::Context> context;
  v8::Global<v8::Object> window_object;
  v8::Global<v8::Function> onload;
  // Runs under way: a script's command may start another script of the same window.
  std::vector<int> runs;
  // A run was stopped (at the heap limit, or past its time): the window runs no more scripts, so a
  // layout cannot stall its window once per included copy of a runaway script.
  bool ended = false;
  bool out_of_memory = false;
  bool told = false;
  // The window went while a run was under way; the isolate goes when the outermost run ends.
  bool destroy_pending = false;
};

ScriptContext* StateOfHolder(v8::Local<v8::Object> holder) {
  if (holder.IsEmpty() || holder->InternalFieldCount() < 2) return nullptr;
  v8::Local<v8::Value> field = holder->GetInternalField(0).As<v8::Value>();
  if (field.IsEmpty() || !field->IsExternal()) return nullptr;
  return static_cast<ScriptContext*>(field.As<v8::External>()->Value());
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
  // The command's own time is not the script's. The state outlives the command even when the
  // window goes meanwhile: it is freed only when no run is under way.
  ScriptContext* state = StateOfHolder(info.Holder());
  const int run = state && !state->runs.empty() ? state->runs.back() : 0;
  if (run) Watchdog::Get().Pause(run);
  window->ExecCmd(layer.empty() ? nullptr : layer.c_str(), element.c_str(), command.c_str(), &bag);
  if (run) Watchdog::Get().Resume(run);
}

void OnloadGetter(v8::Local<v8::String>, const v8::PropertyCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().SetUndefined();
}

void OnloadSetter(v8::Local<v8::String>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info) {
  if (!value->IsFunction()) return;
  ScriptContext* state = StateOfHolder(info.Holder());
  if (!state) return;  // the window is gone
  state->onload.Reset(info.GetIsolate(), value.As<v8::Function>());
}

// Near the heap limit the running script is stopped; it gets a little more room to end in. The
// window's scripts end with it (the heap cannot be trusted any more).
size_t OnNearHeapLimit(void* data, size_t current_heap_limit, size_t) {
  auto* state = static_cast<ScriptContext*>(data);
  state->out_of_memory = true;
  state->isolate->TerminateExecution();
  return current_heap_limit + kHeapHeadroom;
}

void DisposeIsolate(ScriptContext* state) {
  if (!state->isolate) return;
  state->onload.Reset();
  state->window_object.Reset();
  state->context.Reset();
  v8::platform::NotifyIsolateShutdown(GetPlatform(), state->isolate);
  state->isolate->Dispose();
  state->isolate = nullptr;
}

void* CreateContext(ZuWidgetWindowImpl* window) {
  auto state = std::make_unique<ScriptContext>();
  GetPlatform();
  state->allocator = NewBudgetAllocator(kArrayBufferLimit);
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = state->allocator.get();
  params.constraints.ConfigureDefaultsFromHeapSize(0, kHeapLimit);
  // A script blocked in a wait would use no processor time: it may not wait.
  params.allow_atomics_wait = false;
  v8::Isolate* isolate = v8::Isolate::New(params);
  state->isolate = isolate;
  isolate->AddNearHeapLimitCallback(OnNearHeapLimit, state.get());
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
  if (!state->runs.empty()) {
    // A script of this window is running (it closed the window): the isolate goes after it.
    state->destroy_pending = true;
    return;
  }
  DisposeIsolate(state);
  delete state;
}

// One run of a window's script, from the C++ side: it is watched for its time, and a run that was
// stopped (past its time or at the heap limit) is reported like a script error. When the outermost
// run ends, a window whose script was stopped loses its scripts (and their memory), and a window
// that went meanwhile its isolate.
class ScriptRun {
 public:
  ScriptRun(ScriptContext* state, bool report) : state_(state), report_(report) {
    state_->runs.push_back(Watchdog::Get().Start(state_->isolate));
  }
  ~ScriptRun() {
    state_->runs.pop_back();
    if (report_ && stopped_ && !state_->told) {
      state_->told = true;
      if (state_->out_of_memory)
        std::printf("%s: the script used more than %zu MB and was stopped; the window runs no more scripts\n",
                    origin_.c_str(), kHeapLimit >> 20);
      else
        std::printf("%s: the script ran longer than %lld s and was stopped; the window runs no more scripts\n",
                    origin_.c_str(), static_cast<long long>(kRunTimeLimit.count()));
      std::fflush(stdout);
    }
    if (!state_->runs.empty()) return;
    if (state_->destroy_pending) {
      DisposeIsolate(state_);
      delete state_;
    } else if (state_->ended) {
      DisposeIsolate(state_);
    }
  }

  void set_origin(std::string origin) { origin_ = std::move(origin); }

  // At the end of the run, inside its scopes and while its TryCatch is there.
  void Settle(v8::TryCatch* try_catch) {
    const bool timed_out = Watchdog::Get().Finish(state_->runs.back());
    stopped_ = try_catch->HasTerminated();
    if (stopped_ || state_->out_of_memory) state_->ended = true;
    v8::Isolate* isolate = state_->isolate;
    if (state_->ended && state_->runs.size() > 1) {
      // The runs below this one (a command of theirs started it) stop as well.
      isolate->TerminateExecution();
    } else if (timed_out || stopped_) {
      // A run that ended just as its time ran out leaves no stop behind either.
      isolate->CancelTerminateExecution();
    }
  }

 private:
  ScriptContext* state_;
  bool report_;
  std::string origin_;
  bool stopped_ = false;
};

bool ExecuteScript(void* handle, const std::string& source, const std::string& origin, bool print_result,
                   bool report_errors) {
  auto* state = static_cast<ScriptContext*>(handle);
  v8::Isolate* isolate = state->isolate;
  // A window whose script was stopped runs no more (it said so then).
  if (!isolate || state->context.IsEmpty()) return false;
  // Made first so that it ends last, after the scopes below have left the isolate.
  ScriptRun run(state, report_errors);
  run.set_origin(origin);
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = state->context.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  auto run_source = [&]() -> bool {
    v8::Local<v8::String> text, name;
    if (!v8::String::NewFromUtf8(isolate, source.data(), v8::NewStringType::kNormal, static_cast<int>(source.size()))
             .ToLocal(&text) ||
        !v8::String::NewFromUtf8(isolate, origin.data(), v8::NewStringType::kNormal, static_cast<int>(origin.size()))
             .ToLocal(&name))
      return false;
    v8::ScriptOrigin script_origin(isolate, name);
    v8::Local<v8::Script> script;
    v8::Local<v8::Value> result;
    if (!v8::Script::Compile(context, text, &script_origin).ToLocal(&script) ||
        !script->Run(context).ToLocal(&result)) {
      if (report_errors && !try_catch.HasTerminated()) ReportScriptException(isolate, &try_catch);
      return false;
    }
    if (print_result && !result->IsUndefined()) {
      std::printf("%s\n", ToUtf8(isolate, result, "").c_str());
      std::fflush(stdout);
    }
    return true;
  };
  const bool ok = run_source();
  run.Settle(&try_catch);
  return ok;
}

void CallOnload(void* handle) {
  auto* state = static_cast<ScriptContext*>(handle);
  if (!state->isolate || state->onload.IsEmpty() || state->context.IsEmpty()) return;
  v8::Isolate* isolate = state->isolate;
  ScriptRun run(state, true);
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = state->context.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Function> fn = state->onload.Get(isolate);
  // A stopped onload is named after the script that set it.
  v8::Local<v8::Value> name = fn->GetScriptOrigin().ResourceName();
  run.set_origin(!name.IsEmpty() && name->IsString() ? ToUtf8(isolate, name, "(onload)") : std::string("(onload)"));
  v8::Local<v8::Value> result;
  if (!fn->Call(context, context->Global(), 0, nullptr).ToLocal(&result) && !try_catch.HasTerminated())
    ReportScriptException(isolate, &try_catch);
  run.Settle(&try_catch);
}

bool HasOnload(void* handle) { return !static_cast<ScriptContext*>(handle)->onload.IsEmpty(); }

const ZuScriptModuleApi kApi = {kZuScriptModuleVersion, CreateContext, DestroyContext, ExecuteScript,
                                CallOnload,             HasOnload,     DetachWindow};

}  // namespace

extern "C" VELM_GUI_SCRIPT_EXPORT const ZuScriptModuleApi* VelmGuiScriptApi() { return &kApi; }
