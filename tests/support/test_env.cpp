// Linked into every test program: the headless settings and sanitizer options every test runs with,
// set from inside the program so they hold however the test is started.
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" {
// Libraries that keep process-long caches by design (fontconfig, SDL, the script engine) are not ours
// to free; everything else must not leak.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libSDL2\nleak:libnode.so\nleak:libicuuc\nleak:libdbus\nleak:libX11\n";
}
// A test program may add options of its own (VELM_TEST_ASAN_OPTIONS, VELM_TEST_LSAN_OPTIONS).
#ifndef VELM_TEST_ASAN_OPTIONS
#define VELM_TEST_ASAN_OPTIONS ""
#endif
const char* __asan_default_options() { return "detect_odr_violation=0" VELM_TEST_ASAN_OPTIONS; }
#ifdef VELM_TEST_LSAN_OPTIONS
const char* __lsan_default_options() { return VELM_TEST_LSAN_OPTIONS; }
#endif
const char* __ubsan_default_options() { return "print_stacktrace=1"; }
}

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Without a sanitizer a crash says only "SegFault": write the stack (object and offset per frame, for
// addr2line against the same build) before the signal ends the program, so a rare crash in a shared
// run tells where it was.
void ReportCrash(int sig) {
  static const char kHead[] = "\n*** test program crashed: ";
  const char* name = strsignal(sig);
  ssize_t ignored = ::write(2, kHead, sizeof kHead - 1);
  ignored = ::write(2, name, std::strlen(name));
  ignored = ::write(2, "\n", 1);
  (void)ignored;
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
  ::raise(sig);  // the handler was reset: the default action ends the program with this signal
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void InstallCrashReport() {
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not inside the handler
  static char alt_stack[1 << 16];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = ReportCrash;
  sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (const int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
}
#else
void InstallCrashReport() {}  // the sanitizer reports crashes itself
#endif

struct TestEnvironment {
  TestEnvironment() {
    InstallCrashReport();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#ifdef VELM_TEST_FONT_PATH
    setenv("VELM_TEST_FONT", VELM_TEST_FONT_PATH, 0);
#endif
  }
};
const TestEnvironment g_env;
}  // namespace
