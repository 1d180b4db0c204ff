// The window handle (commands and bindings from any thread, tasks, the message box from a worker) and
// the window's script context (excCmd, onload, script errors, the limits of its time and memory).
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gui/core/zu_native_widget.h"
#include "gui/core/zu_widget_window_impl.h"
#include "window_fixture.h"

using namespace factory_test;

namespace {

const char kLayout[] = R"(<Window Size="200,120" id="root">
  <Widget id="a"><Widget id="inner"/></Widget>
  <Widget id="b"/>
</Window>)";

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A widget that records the commands it runs and the bag it saw.
struct Seen {
  std::u16string command;
  std::map<std::string, std::string> args;
  bool null_bag = false;
};
std::vector<Seen> g_seen;
int g_live_bags = 0;

class Recorder : public ZuWidget {
 public:
  explicit Recorder(ZuWidget* parent) : ZuWidget(parent) {}
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override {
    ZuWidget::ExecCommand(name, args);
    Seen s;
    s.command = name;
    s.null_bag = !args;
    if (args)
      for (const auto& [k, v] : args->GetChildren()) s.args[k] = v ? v->GetString() : "<null>";
    g_seen.push_back(s);
    if (args && name == u"Echo") args->SetChildString("result", "echoed");
    // A command that keeps its caller's thread busy for longer than a script may run, one that
    // closes the window.
    if (name == u"Busy") {
      const double until = ThreadCpuSeconds() + 2.5;
      while (ThreadCpuSeconds() < until) {
      }
    }
    if (name == u"CloseWindow") DestroyWindow(GetHwnd());
  }
};

ZuWidget* NewRecorder(ZuWidget* p) { return new Recorder(p); }

class CountedArgs : public ZuGuiArgs {
 public:
  CountedArgs() { ++g_live_bags; }
  ~CountedArgs() override { --g_live_bags; }
};

struct Window {
  ScopedFramework fw;
  ScopedWidgetTag widget{"Widget", &NewRecorder};
  TestPackage pkg{{"Main.xml", kLayout}};
  RecordingClient client;
  ZuWidgetWindowImpl* window = nullptr;
  Window() {
    g_seen.clear();
    client.Create(nullptr);
    window = dynamic_cast<ZuWidgetWindowImpl*>(client.window);
  }
  ~Window() {
    if (IsWindow(client.hwnd)) DestroyWindow(client.hwnd);
  }
  ZuWidget* Find(const char16_t* id) { return window->root()->FindElement(id); }
};

struct Counter {
  int calls = 0;
  std::string last;
  void On(ZuObject*, ZuGuiArgs* args) {
    ++calls;
    last = args ? args->GetChildString("EventName") : "";
  }
};

}  // namespace

// ---- Commands and bindings ----

TEST(WindowHandle, CommandsOnTheUiThreadRunAtOnceOnTheElementFound) {
  Window w;
  ASSERT_NE(w.window, nullptr);
  EXPECT_EQ(w.window->GetHWND(), w.client.hwnd);
  EXPECT_TRUE(w.window->IsUiThread());
  ZuGuiArgs bag;
  bag.SetChildString("k", "v");
  w.window->ExecCmd(nullptr, u"inner", u"Echo", &bag);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].command, u"Echo");
  EXPECT_EQ(bag.GetChildString("result"), "echoed");  // the caller reads results from its bag
  // Through a layer id: found inside "a" only.
  w.window->ExecCmd(u"a", u"inner", u"Echo", &bag);
  w.window->ExecCmd(u"b", u"inner", u"Echo", &bag);
  w.window->ExecCmd(u"nothing", u"inner", u"Echo", &bag);
  w.window->ExecCmd(nullptr, u"missing", u"Echo", &bag);
  EXPECT_EQ(g_seen.size(), 2u);
  // An empty, non-null layer id is an id like any other: here every widget has an id, so nothing
  // holds the element.
  w.window->ExecCmd(u"", u"b", u"Echo", &bag);
  EXPECT_EQ(g_seen.size(), 2u);
  // On the UI thread a null bag reaches the command.
  w.window->ExecCmd(nullptr, u"b", u"Echo", nullptr);
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_TRUE(g_seen[2].null_bag);
}

TEST(WindowHandle, CommandsFromOtherThreadsRunLaterOnACopyInOrder) {
  Window w;
  std::thread worker([&] {
    EXPECT_FALSE(w.window->IsUiThread());
    ZuGuiArgs bag;
    bag.SetChildString("n", "1");
    w.window->ExecCmd(u"", u"b", u"First", &bag);
    bag.SetChildString("n", "changed after the call");
    w.window->ExecCmd(nullptr, u"b", u"Second", &bag);
    w.window->ExecCmd(nullptr, u"b", u"NullBag", nullptr);
    auto* counted = new CountedArgs();
    w.window->ExecCmd(nullptr, u"nobody", u"Lost", counted);
    delete counted;
  });
  worker.join();
  EXPECT_TRUE(g_seen.empty());
  velm::testing::PumpUntilIdle();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].command, u"First");
  EXPECT_EQ(g_seen[0].args["n"], "1");
  EXPECT_EQ(g_seen[1].command, u"Second");
  EXPECT_EQ(g_seen[1].args["n"], "changed after the call");
  EXPECT_EQ(g_live_bags, 0);
}

TEST(WindowHandle, CallsQueuedForAWindowThatWentAreDroppedAndTheirCopiesFreed) {
  Window w;
  Counter counter;
  auto* handler = MakeZuEventHandler<Counter>(&counter, &Counter::On);
  std::thread worker([&] {
    ZuGuiArgs bag;
    bag.SetChildString("x", "y");
    w.window->ExecCmd(nullptr, u"b", u"Late", &bag);
    w.window->AddEventHandler(nullptr, u"b", u"AllEvent", handler);
  });
  worker.join();
  // The bind in flight holds its own reference.
  EXPECT_EQ(handler->RefCount(), 2);
  DestroyWindow(w.client.hwnd);
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(handler->RefCount(), 1);
  handler->Release();
}

TEST(WindowHandle, HandlersBindFromAnyThreadAndHoldAReferenceUntilBound) {
  Window w;
  Counter counter;
  auto* handler = MakeZuEventHandler<Counter>(&counter, &Counter::On);
  std::thread worker([&] { w.window->AddEventHandler(u"a", u"inner", u"AllEvent", handler); });
  worker.join();
  EXPECT_EQ(handler->RefCount(), 2);
  handler->Release();  // the creator lets go; the posted bind keeps it alive
  velm::testing::PumpUntilIdle();
  ZuGuiArgs args;
  args.SetChildString("EventName", "Ping");
  w.Find(u"inner")->FireEvent(w.Find(u"inner"), &args);
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(counter.last, "Ping");
  // A handler for an element that is not there is not bound, and freed with its creator's release.
  auto* lost = MakeZuEventHandler<Counter>(&counter, &Counter::On);
  w.window->AddEventHandler(nullptr, u"missing", u"AllEvent", lost);
  EXPECT_EQ(lost->RefCount(), 1);
  lost->Release();
}

namespace {

int g_task_runs = 0;
int g_live_tasks = 0;
struct TaskTarget {
  bool saw_empty_bag = false;
  void Run(ZuGuiArgs* args) {
    ++g_task_runs;
    saw_empty_bag = args && !args->HasChildren() && !args->HasItems();
  }
};
class CountedTask : public ZuGuiTaskImpl<TaskTarget> {
 public:
  explicit CountedTask(TaskTarget* t) : ZuGuiTaskImpl<TaskTarget>(t, &TaskTarget::Run) { ++g_live_tasks; }
  ~CountedTask() override { --g_live_tasks; }
};

}  // namespace

TEST(WindowHandle, PostedTasksRunLaterWithAnEmptyBagAndAreDeleted) {
  Window w;
  TaskTarget target;
  g_task_runs = 0;
  w.window->PostTask(new CountedTask(&target));
  EXPECT_EQ(g_task_runs, 0);  // deferred even on the UI thread
  std::thread worker([&] { w.window->PostTask(new CountedTask(&target)); });
  worker.join();
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(g_task_runs, 2);
  EXPECT_TRUE(target.saw_empty_bag);
  EXPECT_EQ(g_live_tasks, 0);
  // A task for a window that goes first is deleted unrun.
  w.window->PostTask(new CountedTask(&target));
  DestroyWindow(w.client.hwnd);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(g_task_runs, 2);
  EXPECT_EQ(g_live_tasks, 0);
}

TEST(WindowHandle, TheMessageBoxIsNotShownFromAWorkerThread) {
  Window w;
  int result = -1;
  std::thread worker([&] { result = w.window->ShowMessageBox(); });
  worker.join();
  EXPECT_EQ(result, 0);
  velm::testing::PumpUntilIdle();
  EXPECT_TRUE(IsWindow(w.client.hwnd));
}

TEST(WindowHandle, CloseAsksTheWindowToCloseThroughItsQueue) {
  Window w;
  w.window->Close();
  EXPECT_TRUE(IsWindow(w.client.hwnd));
  velm::testing::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(w.client.hwnd));
}

// ---- Scripts ----

TEST(WindowScript, ExcCmdPassesItsObjectAsTextsAndNeedsFourArguments) {
  Window w;
  const struct {
    const char* script;
    size_t runs;
    std::map<std::string, std::string> args;
  } cases[] = {
      {"window.excCmd('', 'b', 'Echo', {flag: false});", 1, {{"flag", "false"}}},
      {"window.excCmd('', 'b', 'Echo');", 0, {}},
      {"window.excCmd('', 'b', 'Echo', 1, 2);", 0, {}},
      {"window.excCmd('', 'b', 'Echo', 42);", 1, {}},
      {"window.excCmd('a', 'inner', 'Echo', {n: 1.5, s: 'x', o: {p: 1}, u: undefined, z: null, 0: 'index'});", 1,
       {{"n", "1.5"}, {"s", "x"}, {"o", "[object Object]"}, {"u", "undefined"}, {"z", "null"}}},
      {"window.excCmd('', 'b', 'Echo', [1, 2]);", 1, {}},
      {"var o = Object.create({inherited: 1}); o.own = 2; window.excCmd('', 'b', 'Echo', o);", 1, {{"own", "2"}}},
      {"window.excCmd('', 'b', 'Echo', {get bad() { throw new Error('no'); }, ok: 'y'});", 1,
       {{"bad", "null"}, {"ok", "y"}}},
      {"window.excCmd('b', 'inner', 'Echo', {});", 0, {}},
      {"window.excCmd('', '\xE4\xB8\xAD', 'Echo', {});", 0, {}},
  };
  for (const auto& c : cases) {
    g_seen.clear();
    EXPECT_TRUE(w.window->ExecuteScript(c.script, "(test)", false, true)) << c.script;
    ASSERT_EQ(g_seen.size(), c.runs) << c.script;
    if (c.runs) {
      EXPECT_EQ(g_seen[0].command, u"Echo");
      EXPECT_EQ(g_seen[0].args, c.args) << c.script;
    }
  }
}

TEST(WindowScript, OnloadKeepsTheLastFunctionAndReadsUndefined) {
  Window w;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(w.window->ExecuteScript(
      "window.onload = function () { window.excCmd('', 'b', 'First', {}); };"
      "window.onload = 'not a function';"
      "typeof window.onload",
      "(test)", true, true));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "undefined\n");
  ASSERT_TRUE(w.window->HasOnload());
  g_seen.clear();
  w.window->CallOnload();
  w.window->CallOnload();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].command, u"First");
}

TEST(WindowScript, ErrorsArePrintedWithOriginLineSourceAndCaret) {
  Window w;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(w.window->ExecuteScript("var a = 1;\nvar b = ;\n", "(ZuGuiShell)", true, true));
  std::string out = testing::internal::GetCapturedStdout();
  // The source line, a caret under the fault, then the engine's stack text (for a syntax error, the
  // error again).
  EXPECT_EQ(out, "(ZuGuiShell):2: SyntaxError: Unexpected token ';'\nvar b = ;\n        ^\n"
                 "SyntaxError: Unexpected token ';'\n");
  // A run error, then the stack trace.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(w.window->ExecuteScript("\n  missing_function();", "(ZuGuiShell)", true, true));
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("(ZuGuiShell):2: ReferenceError: missing_function is not defined\n  missing_function();\n  "
                      "^\nReferenceError: missing_function is not defined\n    at (ZuGuiShell):2:3",
                      0),
            0u)
      << out;
  // Reporting off: nothing printed. Results print only when asked.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(w.window->ExecuteScript("(", "(x)", true, false));
  EXPECT_TRUE(w.window->ExecuteScript("1 + 1", "(x)", false, true));
  EXPECT_TRUE(w.window->ExecuteScript("'done'", "(x)", true, true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "done\n");
  // An onload that throws is reported like any script error.
  EXPECT_TRUE(w.window->ExecuteScript("window.onload = function () { throw new Error('in onload'); };", "(x)",
                                      false, true));
  testing::internal::CaptureStdout();
  w.window->CallOnload();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("(x):1: Error: in onload"), std::string::npos) << out;
}

TEST(WindowScript, EveryWindowHasItsOwnContext) {
  Window w;
  RecordingClient second;
  second.Create(nullptr);
  auto* other = dynamic_cast<ZuWidgetWindowImpl*>(second.window);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(w.window->ExecuteScript("var mine = 1;", "(x)", false, true));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(other->ExecuteScript("typeof mine", "(x)", true, true));
  EXPECT_TRUE(w.window->ExecuteScript("typeof mine", "(x)", true, true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "undefined\nnumber\n");
  // A command sent from the second window's script reaches the second window's tree only.
  g_seen.clear();
  EXPECT_TRUE(other->ExecuteScript("window.excCmd('', 'b', 'Echo', {});", "(x)", false, true));
  ASSERT_EQ(g_seen.size(), 1u);
  DestroyWindow(second.hwnd);
}

TEST(WindowScript, AScriptPastItsTimeOrHeapIsStoppedAndOnlyItsWindowLosesItsScripts) {
  const std::string time = "(ZuGuiShell): the script ran longer than 2 s and was stopped; the window runs no more scripts\n";
  const std::string heap = "(ZuGuiShell): the script used more than 64 MB and was stopped; the window runs no more scripts\n";
  const struct {
    const char* what;
    const char* script;
    bool onload;
    const std::string& said;
  } cases[] = {
      {"a loop", "for (;;) {}", false, time},
      {"a loop that catches", "for (;;) { try { for (;;) {} } catch (e) {} }", false, time},
      {"a loop in onload", "window.onload = function () { for (;;) {} };", true, time},
      // Loops of a few bytecodes around built-ins that keep the collector busy.
      {"a loop of garbage", "for (;;) { var x = new Array(50000).fill(1.5); }", false, time},
      {"a loop of failing buffers", "for (;;) { try { new ArrayBuffer(1 << 30); } catch (e) {} }", false, time},
      {"arrays", "var keep = []; for (;;) keep.push(new Array(1000000).fill(1.5));", false, heap},
      {"arrays in onload", "window.onload = function () { var k = []; for (;;) k.push(new Array(1000000).fill(2.5)); };",
       true, heap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    RecordingClient other;
    other.Create(nullptr);
    auto* other_window = dynamic_cast<ZuWidgetWindowImpl*>(other.window);
    ASSERT_NE(other_window, nullptr);
    EXPECT_TRUE(other_window->ExecuteScript("var mine = 'still here';", "(x)", false, true));
    EXPECT_TRUE(w.window->ExecuteScript("var kept = 5;", "(x)", false, true));
    testing::internal::CaptureStdout();
    const double cpu_before = ThreadCpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    EXPECT_EQ(w.window->ExecuteScript(c.script, "(ZuGuiShell)", !c.onload, true), c.onload);
    if (c.onload) w.window->CallOnload();
    const std::string said = testing::internal::GetCapturedStdout();
    const double cpu = ThreadCpuSeconds() - cpu_before;
    const auto wall = std::chrono::steady_clock::now() - wall_before;
    // A script that fills its heap may meet its time first where the memory it touches is slow to
    // come by (page faults count as its processor time), but only once its time is really spent
    // (2 s of processor time, or 10 s of wall time on a machine too busy to give it that).
    if (c.said == heap && said == time)
      EXPECT_TRUE(cpu >= 2.0 || wall >= std::chrono::seconds(10)) << cpu << " s of processor time";
    else
      EXPECT_EQ(said, c.said);
    // The limit holds: the run is stopped soon after its 2 s of processor time (not counted in wall
    // time, which a busy machine stretches).
    EXPECT_LT(cpu, 8.0);
    // The window is there and takes commands; its scripts are over (quietly from now on).
    EXPECT_TRUE(IsWindow(w.client.hwnd));
    g_seen.clear();
    ZuGuiArgs args;
    w.window->ExecCmd(nullptr, u"b", u"Echo", &args);
    EXPECT_EQ(args.GetChildString("result"), "echoed");
    EXPECT_FALSE(w.window->HasOnload());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(w.window->ExecuteScript("window.excCmd('', 'b', 'Echo', {}); kept", "(x)", true, true));
    w.window->CallOnload();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_seen.size(), 1u);
    // Another window's scripts go on.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(other_window->ExecuteScript("mine", "(x)", true, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still here\n");
    DestroyWindow(other.hwnd);
  }
}

TEST(WindowScript, AScriptCannotBlockInAWaitOrCompileWebAssembly) {
  Window w;
  for (const char* script : {"Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0);",
                             "new WebAssembly.Memory({initial: 1});"}) {
    SCOPED_TRACE(script);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(w.window->ExecuteScript(script, "(x)", true, true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("(x):1: ", 0), 0u) << out;
    // An ordinary script error: the window's scripts go on.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(w.window->ExecuteScript("'on'", "(x)", true, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "on\n");
  }
}

TEST(WindowScript, TimeSpentInTheWindowsOwnCommandsIsNotTheScripts) {
  Window w;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(w.window->ExecuteScript("window.excCmd('', 'b', 'Busy', {}); window.excCmd('', 'b', 'Echo', {});",
                                      "(x)", true, true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].command, u"Echo");
}

TEST(WindowScript, ArrayBuffersPastTheirBudgetFailInTheScript) {
  Window w;
  EXPECT_TRUE(w.window->ExecuteScript(
      "var bufs = [];"
      "try { for (;;) bufs.push(new ArrayBuffer(1 << 24)); }"
      "catch (e) { window.excCmd('', 'b', 'Echo', {error: e.name, kept: bufs.length}); }",
      "(x)", false, true));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].args["error"], "RangeError");
  EXPECT_EQ(g_seen[0].args["kept"], "4");  // 4 x 16 MB
  // Buffers no longer reachable give their budget back (collected when an allocation needs it).
  testing::internal::CaptureStdout();
  EXPECT_TRUE(w.window->ExecuteScript(
      "bufs = null; var again = []; for (var i = 0; i < 4; ++i) again.push(new ArrayBuffer(1 << 24)); again.length",
      "(x)", true, true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "4\n");
}

TEST(WindowScript, AWindowClosedByItsOwnScriptLetsTheScriptEnd) {
  Window w;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(w.window->ExecuteScript(
      "window.excCmd('', 'b', 'CloseWindow', {}); window.excCmd('', 'b', 'Echo', {}); 'ended'", "(x)", true, true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ended\n");
  EXPECT_FALSE(IsWindow(w.client.hwnd));
  // Only the command before the close reached a widget.
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].command, u"CloseWindow");
}
