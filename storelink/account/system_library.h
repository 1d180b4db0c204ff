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

// Said when a library lacks one of the functions `resolve` looks up; the library is then closed.
void ReportMissingFunction(void* handle, const char* soname, const char* without);

// Opens the library and fills a table of its functions with `resolve` (Resolve for each); the table
// lives as long as the process. Null when the library or one of the functions is missing.
template <typename Api, typename Resolver>
const Api* LoadSystemApi(const char* soname, const char* without, Resolver resolve) {
  void* handle = OpenSystemLibrary(soname, without);
  if (handle == nullptr) return nullptr;
  Api api{};
  if (!resolve(handle, &api)) {
    ReportMissingFunction(handle, soname, without);
    return nullptr;
  }
  return new Api(api);
}

}  // namespace account
