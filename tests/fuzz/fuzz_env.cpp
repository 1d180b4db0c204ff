// Linked into every fuzz target: the libraries that keep process-long caches by design (fontconfig,
// whose patterns hold their parts through encoded offsets a leak checker cannot follow; SDL; the
// script engine; ICU) are not ours to free. Everything else must not leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libSDL2\nleak:libnode.so\nleak:libicuuc\nleak:libdbus\nleak:libX11\n";
}
