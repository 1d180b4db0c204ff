// What libVelmWebMon.so exports: the two slots the web view looks up by name,
// VelmWebViewExecuteProcess and VelmWebViewCreateBrowser, and VelmWebMonLivePages, the count of live
// pages its own test reads. Everything else, WebKit's glue included, stays inside the library.
// velm_web_mon.exports beside this header lists what the library may export; tests/exports checks it.
#pragma once

#define VELM_WEBMON_EXPORT __attribute__((visibility("default")))
