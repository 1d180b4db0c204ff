// What libVelmPlatform.so exports. The library is built with hidden visibility; the other modules and
// the tests (which link this library, never a copy: the platform exists once per process) see only
// what is marked here. The public headers - the Win32 subset, the platform kit, the GDI records the
// tests draw through, the test support - are the interface as a whole: each encloses its declarations
// in VELM_PLATFORM_API_BEGIN / VELM_PLATFORM_API_END. Internal headers (window_queue.h, sdl_display.h,
// the message pumps, ...) and what a source declares for itself stay inside the library. A single
// declaration outside those headers takes VELM_PLATFORM_EXPORT. velm_platform.exports beside this
// header lists what the library may export; tests/exports checks it.
#pragma once

#define VELM_PLATFORM_EXPORT __attribute__((visibility("default")))
#define VELM_PLATFORM_API_BEGIN _Pragma("GCC visibility push(default)")
#define VELM_PLATFORM_API_END _Pragma("GCC visibility pop")
