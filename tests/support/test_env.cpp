// Linked into every test program: the headless settings and sanitizer options every test runs with,
// set from inside the program so they hold however the test is started.
#include <cstdlib>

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
struct TestEnvironment {
  TestEnvironment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#ifdef VELM_TEST_FONT_PATH
    setenv("VELM_TEST_FONT", VELM_TEST_FONT_PATH, 0);
#endif
  }
};
const TestEnvironment g_env;
}  // namespace
