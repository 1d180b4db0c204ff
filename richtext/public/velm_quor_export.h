// What libVelmQuor.so exports: its factory, VelmQuor. Hosts reach the engine through the interfaces
// the factory hands out, and its window classes are registered by name when the library loads. The
// engine is built with hidden visibility and linked with engine/exports.map, which keeps everything
// else - the C++ runtime's code it instantiates included - inside the library. velm_quor.exports
// beside this header lists what the library may export; tests/exports checks it.
#pragma once

#define VELM_QUOR_EXPORT __attribute__((visibility("default")))
