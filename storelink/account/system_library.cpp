/*
 * Wraps dlopen and dlclose so that a library that cannot be used is reported on standard error
 * before the caller goes on without it.
 */
#include "system_library.h"

#include <cstdio>

namespace account {

void* OpenSystemLibrary(const char* soname, const char* without) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Kept in a variable because dlerror clears its message once read.
    const char* why = dlerror();
    fprintf(stderr, "account: %s cannot be loaded (%s); %s\n", soname, why != nullptr ? why : "unknown error",
            without);
  }
  return handle;
}

void ReportMissingFunction(void* handle, const char* soname, const char* without) {
  fprintf(stderr, "account: %s lacks a function we need; %s\n", soname, without);
  dlclose(handle);
}

}  // namespace account
