// libcurl, loaded by the first transfer instead of at every start of the program: libcurl and the
// two dozen libraries it needs (TLS, Kerberos, LDAP, SSH, IDN ...) cost every start time to load and
// bind, while most starts never touch the network.
#pragma once

#include <curl/curl.h>

namespace account {

// The functions of libcurl the transport calls, with the library's own types (setopt and getinfo
// stay variadic, as libcurl declares them).
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_escape) easy_escape;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_free) free_string;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_mime_init) mime_init;
  decltype(&curl_mime_addpart) mime_addpart;
  decltype(&curl_mime_name) mime_name;
  decltype(&curl_mime_type) mime_type;
  decltype(&curl_mime_data) mime_data;
  decltype(&curl_mime_filedata) mime_filedata;
  decltype(&curl_mime_free) mime_free;
};

// The system's libcurl.so.4, loaded and initialised once for the process at the first call (any
// thread). nullptr when it cannot be loaded or lacks a function: every transfer then fails as one
// that could not connect.
const CurlApi* Curl();

// Tests only: loads libcurl under another library name, apart from the process's own, to show
// what a process without libcurl does. nullptr when it cannot be loaded.
const CurlApi* LoadCurlForTesting(const char* library_name);

}  // namespace account
