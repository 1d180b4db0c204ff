// Binding, at-exit manager and lazy instances, events, thread-local slots, logging, huge-page blocks.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/huge_pages.h"
#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/thread_local.h"
#include "base/utf_string_conversions.h"
#include "base/waitable_event.h"
#include "base/weak_ptr.h"
#include "win32.h"

namespace {

// A target with its own counting, as the framework's objects have.
struct Target {
  // Starts at the test's own reference, so a callback holding the object shows as 2.
  int refs = 1;
  std::vector<std::string> calls;
  void AddRef() { ++refs; }
  // Deletes nothing at zero, so a Target may live on the stack and its count can be read at the
  // end.
  void Release() { --refs; }
  void Take(const std::string& s, int n) { calls.push_back(s + std::to_string(n)); }
  int Twice(int n) const { return 2 * n; }
};

// Blocks in huge pages: both start on a huge-page boundary and come zeroed and writable to their
// end; the whole-page one is rounded up to whole huge pages, the other only to small pages.
TEST(HugePages, BlocksStartOnABoundaryAndAreRoundedAsAsked) {
  const size_t small = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // A multiple of neither page size, so both roundings show: three huge pages for the whole block,
  // or, with small pages of 4096 bytes, two huge pages and 16384 bytes.
  const size_t bytes = base::kHugePageSize * 2 + 12345;
  struct Case {
    bool whole;
    size_t length;
  } cases[] = {{true, base::kHugePageSize * 3}, {false, (bytes + small - 1) / small * small}};
  for (const Case& c : cases) {
    size_t length = 0;
    void* block = c.whole ? base::MapHugePageAligned(bytes, false, &length) : base::MapHugePageHead(bytes, &length);
    ASSERT_TRUE(block) << c.whole;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % base::kHugePageSize, 0u);
    EXPECT_EQ(length, c.length);
    auto* p = static_cast<uint8_t*>(block);
    EXPECT_TRUE(std::all_of(p, p + length, [](uint8_t b) { return b == 0; }));
    p[0] = 1;
    // The reported length, not the requested one, is what the caller may use and must later unmap.
    p[length - 1] = 2;
    EXPECT_EQ(p[length - 1], 2);
    EXPECT_EQ(munmap(block, length), 0);
  }
}

TEST(HugePages, BackgroundPopulateFaultsInPagesKeepingTheirContentsAndSkipsWhatIsGone) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t length = 0;
  // Past the huge page lie five small pages and 123 bytes, so the block ends in a partly requested
  // sixth.
  auto* p = static_cast<uint8_t*>(base::MapHugePageHead(base::kHugePageSize + 5 * page + 123, &length));
  ASSERT_TRUE(p);
  // Written before the block is queued, so populating has to fault pages in without clearing them.
  p[0] = 7;
  p[length - 1] = 9;
  // A block unmapped before the thread gets to it is passed over, and later blocks are still done.
  size_t gone_length = 0;
  void* gone = base::MapHugePageHead(base::kHugePageSize * 2, &gone_length);
  ASSERT_TRUE(gone);
  ASSERT_EQ(munmap(gone, gone_length), 0);
  // Queued ahead of the live block: a thread that gave up on this range would leave the next one
  // undone.
  base::PopulateInBackground(gone, gone_length);
  base::PopulateInBackground(p, length);
  // Needed before residency is checked, and before the block is unmapped at the end.
  base::WaitForBackgroundPopulate();
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[length - 1], 9);
  EXPECT_TRUE(std::all_of(p + 1, p + length - 1, [](uint8_t b) { return b == 0; }));
  // Where the system can populate, every page is in memory now.
  void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  // Tried on a page of its own, because older kernels refuse this advice; there the residency
  // check is left out.
  const bool supported = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
  munmap(probe, page);
  if (supported) {
    // mincore writes one byte for each page, a partial one included, and its lowest bit says
    // whether the page is in memory.
    std::vector<unsigned char> resident((length + page - 1) / page);
    ASSERT_EQ(mincore(p, length, resident.data()), 0);
    EXPECT_TRUE(std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }));
  }
  EXPECT_EQ(munmap(p, length), 0);
}

TEST(HugePages, BackgroundTouchLosesNoWriteOfTheOwnerAndStopsOnceSettled) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = 2048 * page;
  // Shared memory, as a screen buffer is; the owner writes into it while the thread touches it.
  auto* p = static_cast<uint8_t*>(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(p, MAP_FAILED);
  // Started before the writes, so that the owner and the thread work on the same pages at once.
  base::TouchInBackground(p, length);
  for (size_t i = 0; i < length / page; ++i) {
    // A touch that read a byte and wrote it back in two steps could put the old zero over this
    // value. The cast keeps it within a byte: page 40 gets 281 - 256 = 25.
    p[i * page] = static_cast<uint8_t>(i * 7 + 1);  // the very word the thread writes to
    p[i * page + 100] = static_cast<uint8_t>(i);
  }
  base::WaitForBackgroundPopulate();
  // Counted and checked once, so a failure gives one number instead of thousands of lines.
  size_t lost = 0;
  for (size_t i = 0; i < length / page; ++i)
    lost += p[i * page] != static_cast<uint8_t>(i * 7 + 1) || p[i * page + 100] != static_cast<uint8_t>(i);
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(munmap(p, length), 0);

  // Settled, the thread no longer touches a range, which its owner may then unmap at once.
  for (int round = 0; round < 20; ++round) {
    // Large, so that the thread is likely to be still at work when it is told to settle.
    const size_t big = 16384 * page;
    void* q = mmap(nullptr, big, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(q, MAP_FAILED);
    base::TouchInBackground(q, big);
    // Odd rounds give the thread a head start, so settling is tried both early and in the middle
    // of the range.
    if (round % 2) ::usleep(200);
    base::SettleBackgroundTouches();
    // A touch that came after this would hit unmapped memory and end the process.
    ASSERT_EQ(munmap(q, big), 0);
  }
  base::WaitForBackgroundPopulate();
}

TEST(Bind, CountedReceiversAreHeldForTheLifeOfTheCallback) {
  Target t;
  {
    std::string text = "a";
    base::Closure c = base::Bind(&Target::Take, &t, text, 1);
    text = "changed";  // the callback keeps its own copy
    EXPECT_EQ(t.refs, 2);
    base::Closure copy = c;
    EXPECT_EQ(t.refs, 2);  // copies share one bound state
    c.Run();
    copy.Run();
  }
  EXPECT_EQ(t.refs, 1);
  EXPECT_EQ(t.calls, (std::vector<std::string>{"a1", "a1"}));

  // The last parameter is left open and supplied by Run, so "b" and 7 make "b7". As no reference
  // is taken, the target has to outlive the callback.
  base::Callback<void(int)> partial = base::Bind(&Target::Take, base::Unretained(&t), std::string("b"));
  EXPECT_EQ(t.refs, 1);  // Unretained: no reference
  partial.Run(7);
  EXPECT_EQ(t.calls.back(), "b7");

  base::Callback<int(int)> twice = base::Bind(&Target::Twice, &t);
  EXPECT_EQ(twice.Run(21), 42);
  // Bound values come first and those given to Run follow: 40 + 2.
  auto add = base::Bind([](int a, int b) { return a + b; }, 40);
  EXPECT_EQ(add.Run(2), 42);
}

struct Widget {
  int hits = 0;
  void Hit(int n) { hits += n; }
  // The last member, so it is destroyed first and weak pointers are cut off before the rest of the
  // widget goes.
  base::WeakPtrFactory<Widget> weak{this};
};

TEST(Bind, WeakReceiversSkipTheCallOnceGone) {
  auto w = std::make_unique<Widget>();
  base::Closure call = base::Bind(&Widget::Hit, w->weak.GetWeakPtr(), 2);
  call.Run();
  EXPECT_EQ(w->hits, 2);
  // A second pointer, to see directly that destruction clears it, apart from the callback's own.
  base::WeakPtr<Widget> p = w->weak.GetWeakPtr();
  w.reset();
  EXPECT_FALSE(p);
  call.Run();  // does nothing; the widget is gone
}

struct Tracked {
  // Static, because the lazy instance makes the object itself and the test has no way to hand it a
  // counter.
  static inline std::atomic<int> constructed{0};
  static inline std::atomic<int> destroyed{0};
  Tracked() {
    ++constructed;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // widen the race window
  }
  ~Tracked() { ++destroyed; }
  int value = 5;
};

base::LazyInstance<Tracked> g_tracked = LAZY_INSTANCE_INITIALIZER;

TEST(AtExit, LazyInstanceIsCreatedOnceAcrossThreadsAndDestroyedAtExit) {
  // Statics keep their values when the test is repeated in one process.
  Tracked::constructed = 0;
  Tracked::destroyed = 0;
  {
    // Takes the instance's destruction while it lives, so that it happens at the end of the block
    // and not at the end of the process.
    base::ShadowingAtExitManager at_exit;
    std::vector<std::thread> threads;
    std::atomic<int> sum{0};
    // Eight threads ask at once and each must see the finished object: 8 * 5 = 40. A thread that
    // did not wait for the constructor could read something else.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { sum += g_tracked.Get().value; });
    for (auto& th : threads) th.join();
    EXPECT_EQ(sum, 40);
    EXPECT_EQ(Tracked::constructed, 1);
    EXPECT_EQ(Tracked::destroyed, 0);
  }
  EXPECT_EQ(Tracked::destroyed, 1);
  // Destruction puts the holder back to its uncreated state, which is what lets the next block
  // build the object again.
  EXPECT_FALSE(g_tracked.IsCreated());
  {
    base::ShadowingAtExitManager at_exit;
    EXPECT_EQ(g_tracked.Get().value, 5);  // made again after the manager ran
    EXPECT_EQ(Tracked::constructed, 2);
  }
}

TEST(AtExit, CallbacksRunLastRegisteredFirst) {
  std::vector<int> order;
  {
    base::ShadowingAtExitManager outer;
    base::AtExitManager::RegisterTask(base::Closure([&] { order.push_back(0); }));
    {
      base::ShadowingAtExitManager inner;  // takes the registrations while it lives
      base::AtExitManager::RegisterTask(base::Closure([&] { order.push_back(1); }));
      base::AtExitManager::RegisterTask(base::Closure([&] { order.push_back(2); }));
    }
    // The inner manager ran its own two as it was destroyed; the outer one's 0 is still waiting.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
  }
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(WaitableEvent, ManualStaysSignalledAutomaticLetsOneThrough) {
  // The first argument chooses manual reset, the second the starting state.
  base::WaitableEvent manual(true, false), automatic(false, true);
  EXPECT_FALSE(manual.IsSignaled());
  manual.Signal();
  EXPECT_TRUE(manual.IsSignaled());
  // Asked twice, because looking must not use up a manual event's signal.
  EXPECT_TRUE(manual.IsSignaled());
  manual.Reset();
  EXPECT_FALSE(manual.TimedWait(base::TimeDelta::FromMilliseconds(1)));
  manual.Signal();
  // The longest possible wait must not overflow into a time already past; the event is signalled,
  // so it returns at once.
  EXPECT_TRUE(manual.TimedWait(base::TimeDelta::Max()));
  EXPECT_TRUE(automatic.IsSignaled());
  // For an automatic event, asking takes the signal, so the second answer is false.
  EXPECT_FALSE(automatic.IsSignaled());
  std::thread t([&] { automatic.Signal(); });
  // The signal is kept if it comes before the wait, so it does not matter which thread gets there
  // first.
  automatic.Wait();
  t.join();
}

TEST(ThreadLocal, EachThreadSeesItsOwnValue) {
  base::ThreadLocalPointer<int> slot;
  base::ThreadLocalBoolean flag;
  int mine = 1, theirs = 2;
  slot.Set(&mine);
  flag.Set(true);
  // Both start as the opposite of what is expected, so a thread that wrote nothing would fail the
  // test.
  int* seen = &mine;
  bool seen_flag = true;
  std::thread t([&] {
    seen = slot.Get();
    seen_flag = flag.Get();
    slot.Set(&theirs);
  });
  t.join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_FALSE(seen_flag);
  EXPECT_EQ(slot.Get(), &mine);
}

// Capture takes no context argument, so it reaches the test's vector through this global, which
// must be set before the handler is installed.
std::vector<std::string>* g_lines = nullptr;
bool Capture(int, const char*, int, size_t start, const std::string& str) {
  // The text from start onwards is the message without its prefix, which holds changing parts such
  // as the line number.
  g_lines->push_back(str.substr(start));
  return true;
}

TEST(Logging, ChecksReportTheConditionAndDchecksGoOn) {
  std::vector<std::string> lines;
  g_lines = &lines;
  logging::SetLogMessageHandler(&Capture);
  int x = 2;
  // Fails and is reported with its condition as text, yet execution goes on; the check after it
  // holds and adds no line.
  DCHECK(x == 1) << "more";
  DCHECK(x == 2);
  LOG(WARNING) << "value " << x;
  // Taken out before the vector goes out of scope, as a later message would write through a
  // dangling pointer.
  logging::SetLogMessageHandler(nullptr);
  g_lines = nullptr;
  EXPECT_EQ(lines, (std::vector<std::string>{"Check failed: x == 1. more\n", "value 2\n"}));
}

TEST(Logging, LinesGoToTheLogFile) {
  std::string path = ::testing::TempDir() + "kit_debug.log";
  // A file left by an earlier run could satisfy the search below by itself.
  std::remove(path.c_str());
  std::string old = logging::GetLogFilePath();
  EXPECT_NE(old.find("debug.log"), std::string::npos);
  logging::SetLogFilePath(path);
  LOG(INFO) << "to the file";
  // Put back before the file is read, so later messages go to the usual place.
  logging::SetLogFilePath(old);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  // The prefix names the source file without its folder; the line number after the bracket is not
  // checked.
  EXPECT_NE(ss.str().find(":INFO:base_support_test.cpp("), std::string::npos) << ss.str();
  EXPECT_NE(ss.str().find("] to the file\n"), std::string::npos);
}

TEST(Utf, ConversionsRoundTripAndReplaceBadInput) {
  std::u16string w = u"上午 9:05 \U0001F600";
  EXPECT_EQ(base::UTF8ToUTF16(base::UTF16ToUTF8(w)), w);
  // Split into two literals because a hex escape runs on over hex digits and would take the "b" as
  // well.
  EXPECT_EQ(base::UTF8ToUTF16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(base::UTF8ToUTF16("\xE4\xB8"), u"\uFFFD");  // cut short: one maximal invalid subsequence
  // Half a surrogate pair has no UTF-8 form and becomes the three bytes of U+FFFD.
  EXPECT_EQ(base::UTF16ToUTF8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

// Ill-formed UTF-8 and what the process's one decoder makes of it: one U+FFFD for each maximal
// invalid subsequence. The kit's name, the Win32 subset's name and CP_UTF8 all answer the same.
TEST(Utf, EveryNameOfTheDecoderReplacesEachMaximalInvalidSubsequenceOnce) {
  const struct {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a lone continuation byte", "a\x80" "b", u"a\uFFFDb"},
      {"a sequence cut short", "\xE4\xB8" "b", u"\uFFFDb"},
      {"a sequence cut short at the end", "a\xF0\x9F\x98", u"a\uFFFD"},
      {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a byte no sequence starts with", "\xFF\xFE", u"\uFFFD\uFFFD"},
      {"good text around a bad byte", "\xE4\xB8\x8A\xFF\xF0\x9F\x98\x80", u"\u4E0A\uFFFD\U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(base::UTF8ToUTF16(c.utf8), c.utf16);
    // Filled beforehand, to show that the output is replaced and not appended to.
    std::u16string out = u"left over";
    // False says that something was replaced; the converted text is delivered all the same.
    EXPECT_FALSE(base::UTF8ToUTF16(c.utf8, &out));
    EXPECT_EQ(out, c.utf16);
    EXPECT_EQ(velm::Utf8ToUtf16(c.utf8), c.utf16);
    // The first call has no buffer and returns the length needed, the second fills it. The byte
    // count is given, so no terminator is counted: "a", a bad byte and "b" make 3.
    const int n = MultiByteToWideChar(CP_UTF8, 0, c.utf8.data(), static_cast<int>(c.utf8.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, c.utf8.data(), static_cast<int>(c.utf8.size()), wide.data(), n);
    EXPECT_EQ(wide, c.utf16);
  }
  std::u16string out;
  EXPECT_TRUE(base::UTF8ToUTF16("\xE4\xB8\x8A", &out));
  EXPECT_EQ(out, u"\u4E0A");
}

}  // namespace
