// A system library the account code loads when it first needs it instead of at every start of the
// program (the network and cipher libraries: most starts never sign in).
#pragma once

#include <dlfcn.h>

namespace account {

// Opens the library by its soname, found the way the loader finds a linked library (never from a
// setting); it stays loaded for the life of the process. Null, said once on standard error with
// what is lost (`without`), when it cannot be loaded.
void* OpenSystemLibrary(const char* soname, const char* without);

// Looks one function up; false when the library lacks it.
template <typename Fn>
bool Resolve(void* handle, const char* name, Fn* out) {
  void* symbol = dlsym(handle, name);
  *out = reinterpret_cast<Fn>(symbol);
  return symbol != nullptr;
}

}  // namespace account
