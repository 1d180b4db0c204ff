// What libstoreLink.so exports: its three entry points, StoreLinkInit, StoreLinkExecCmd and
// StoreLinkShutDown. The library is built with hidden visibility; the object tree, the databases, the
// account code and the library's own copy of the argument bags stay inside it. store_link.exports
// beside this header lists what the library may export; tests/exports checks it. Tests reach the
// rest through storeLinkCore.
#pragma once

#define STORELINK_EXPORT __attribute__((visibility("default")))
