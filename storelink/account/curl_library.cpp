#include "curl_library.h"

#include "system_library.h"

namespace account {

namespace {

// The library's soname: found the way the loader finds a linked library, never from a setting.
constexpr char kCurlLibrary[] = "libcurl.so.4";

// The library stays loaded for the life of the process, as it did when it was linked.
const CurlApi* Load(const char* library_name) {
  const CurlApi* api = LoadSystemApi<CurlApi>(library_name, "no transfer is possible", [](void* handle, CurlApi* api) {
    return Resolve(handle, "curl_global_init", &api->global_init) &&
           Resolve(handle, "curl_easy_init", &api->easy_init) &&
           Resolve(handle, "curl_easy_setopt", &api->easy_setopt) &&
           Resolve(handle, "curl_easy_getinfo", &api->easy_getinfo) &&
           Resolve(handle, "curl_easy_perform", &api->easy_perform) &&
           Resolve(handle, "curl_easy_cleanup", &api->easy_cleanup) &&
           Resolve(handle, "curl_easy_escape", &api->easy_escape) &&
           Resolve(handle, "curl_easy_strerror", &api->easy_strerror) &&
           Resolve(handle, "curl_free", &api->free_string) &&
           Resolve(handle, "curl_slist_append", &api->slist_append) &&
           Resolve(handle, "curl_slist_free_all", &api->slist_free_all) &&
           Resolve(handle, "curl_mime_init", &api->mime_init) &&
           Resolve(handle, "curl_mime_addpart", &api->mime_addpart) &&
           Resolve(handle, "curl_mime_name", &api->mime_name) &&
           Resolve(handle, "curl_mime_type", &api->mime_type) &&
           Resolve(handle, "curl_mime_data", &api->mime_data) &&
           Resolve(handle, "curl_mime_filedata", &api->mime_filedata) &&
           Resolve(handle, "curl_mime_free", &api->mime_free);
  });
  if (api) api->global_init(CURL_GLOBAL_ALL);
  return api;
}

}  // namespace

const CurlApi* Curl() {
  static const CurlApi* const api = Load(kCurlLibrary);  // loaded once, by whichever thread comes first
  return api;
}

#ifdef VELM_TEST_HOOKS
const CurlApi* LoadCurlForTesting(const char* library_name) { return Load(library_name); }
#endif

}  // namespace account
