/*
 * Exercises memory blocks, locks, atomics, named mutexes, clocks, debug output and version queries
 * through the Win32 calls. Handles go from the creating call through the queries to the closing
 * call, and some tests then use the dead handle to pin down how failure is reported. Several
 * checks read the thread's last error, so the call that sets it has to come right before the read.
 * Time is moved by a test clock instead of by sleeping.
 */
#include "win32.h"

#include "test_support/test_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(KernelGlobal, FixedAndMovableBlocks) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block is its own address
  EXPECT_EQ(static_cast<char*>(fixed)[15], 0);
  EXPECT_EQ(GlobalSize(fixed), 16u);
  EXPECT_EQ(GlobalHandle(fixed), fixed);
  EXPECT_EQ(GlobalFree(fixed), nullptr);

  // GHND is GMEM_MOVEABLE plus GMEM_ZEROINIT, so the handle is not the data address and the block
  // has to be locked to get a pointer.
  HGLOBAL h = GlobalAlloc(GHND, 4);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  std::memcpy(p, "abcd", 4);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalHandle(p), h);
  // GlobalUnlock returns FALSE both on failure and when the count reaches zero; the last error of
  // ERROR_SUCCESS tells the two apart.
  EXPECT_FALSE(GlobalUnlock(h));  // no longer locked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);

  // Growing keeps the contents and zero-fills with GMEM_ZEROINIT; the handle stays.
  EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  // An unlocked block may move when it is reallocated, so the old pointer is stale and must be
  // fetched again.
  p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::string(p, 4), "abcd");
  EXPECT_EQ(p[4095], 0);
  EXPECT_EQ(GlobalSize(h), 4096u);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);

  // Freed and made-up handles fail instead of touching memory.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  // GlobalFree answers null on success and the handle itself on failure, so a second free gives h
  // back.
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalFlags(reinterpret_cast<HGLOBAL>(0x99)), static_cast<UINT>(GMEM_INVALID_HANDLE));
  // SIZE_T widens the 1 before the shift, which would overflow an int; the request is for one
  // tebibyte.
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(1) << 40), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(KernelSync, CriticalSectionIsRecursiveAndExcludes) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // Starts as true, so the check below passes only if the thread ran and stored a refusal.
  std::atomic<bool> other_got_it{true};
  // The try has to come from another thread, because the owner would simply enter once more.
  std::thread([&] { other_got_it = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other_got_it);
  // Two enters need two leaves; after only one, this thread would still own the section and the
  // next try would fail.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other_got_it = TryEnterCriticalSection(&cs);
    // Only the owning thread may leave. Without this the section would stay held by a finished
    // thread and the workers below would block for good.
    if (other_got_it) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other_got_it);

  // A plain LONG, so the section is its only protection. Four threads adding 1000 each give 4000,
  // and a lost update would leave less.
  LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
  DeleteCriticalSection(&cs);
}

TEST(KernelSync, Interlocked) {
  volatile LONG v = 5;
  // Increment and decrement return the new value, while the exchange calls and ExchangeAdd return
  // the old one.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  // The new value comes before the comparand: v is 9, not 3, so the 1 is not stored.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 3), 9);  // no match: unchanged
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 1);
  EXPECT_EQ(v, 11);
  void* volatile ptr = nullptr;
  int x;
  EXPECT_EQ(InterlockedCompareExchangePointer(&ptr, &x, nullptr), nullptr);
  EXPECT_EQ(ptr, &x);
}

TEST(KernelSync, NamedMutexExistsWhileAHandleIsOpen) {
  // Unique per process, so parallel runs do not meet.
  std::u16string unique = u"VelmKernelTest{16A01EEB-5456}" + velm::Utf8ToUtf16(std::to_string(GetCurrentProcessId()));
  const char16_t* name = unique.c_str();
  SetLastError(0);
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE first = CreateMutexW(nullptr, TRUE, name);
  ASSERT_NE(first, nullptr);
  // The failed open left ERROR_FILE_NOT_FOUND behind, so this also shows that creating a new mutex
  // resets the error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name);
  EXPECT_NE(opened, nullptr);
  HANDLE second = CreateMutexW(nullptr, TRUE, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The three handles share one mutex and its name lasts until the last of them closes, so the
  // open below fails only after all three.
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(opened));
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, TRUE, name), nullptr);
  // Created afresh once every handle is gone.
  HANDLE again = CreateMutexW(nullptr, TRUE, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(again));
}

TEST(KernelTime, TickCountFollowsThePlatformClock) {
  base::TestClock clock;
  DWORD t0 = GetTickCount();
  clock.AdvanceMillis(1500);
  // Unsigned subtraction gives 1500 even if the 32-bit count wraps between the two readings.
  EXPECT_EQ(GetTickCount() - t0, 1500u);
  EXPECT_EQ(timeGetTime(), GetTickCount());
  EXPECT_EQ(GetTickCount64() % 0x100000000ull, GetTickCount());

  SYSTEMTIME st{};
  GetLocalTime(&st);
  EXPECT_GE(st.wYear, 2024);
  EXPECT_GE(st.wMonth, 1);
  EXPECT_LE(st.wMonth, 12);
  EXPECT_LE(st.wDayOfWeek, 6);
  EXPECT_LE(st.wMilliseconds, 999);
}

TEST(KernelDebug, OutputDebugStringReachesTheSink) {
  velm::ScopedDebugOutputCapture capture;
  OutputDebugStringW(u"读书 ");
  OutputDebugStringA("narrow\n");
  OutputDebugStringW(nullptr);
  EXPECT_EQ(capture.Text(), u"读书 narrow\n");
}

TEST(KernelVersion, WindowsSevenWorkstation) {
  OSVERSIONINFOEXW ex{};
  // The size must be set before the call, since it tells the extended structure from the shorter
  // one that the cast claims.
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  OSVERSIONINFOA a{};
  a.dwOSVersionInfoSize = sizeof a;
  ASSERT_TRUE(GetVersionExA(&a));
  EXPECT_EQ(a.dwMajorVersion, 6u);
  OSVERSIONINFOW bad{};
  bad.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&bad));
  // The major version is in the low byte and the minor in the next: 6 + (1 << 8) = 0x0106.
  EXPECT_EQ(GetVersion() & 0xFFFF, 0x0106u);
}

}  // namespace
