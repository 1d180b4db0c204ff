// Build-time embedded module resources (see cmake/VelmResources.cmake). Each generated source
// registers its bytes under the module (shared library or program) it is linked into, and takes
// them back when that module is unloaded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

struct VelmResourceKey {
  bool is_int = true;
  uint32_t id = 0;
  std::u16string name;  // upper-cased, as resource names compare without case
  static VelmResourceKey FromInt(uint32_t v);
  static VelmResourceKey FromName(const char16_t* n);
};

class VelmEmbeddedResource {
 public:
  // Registers the resource for the module that holds this object.
  VelmEmbeddedResource(VelmResourceKey id, VelmResourceKey type, const unsigned char* data, size_t size);
  ~VelmEmbeddedResource();
  VelmEmbeddedResource(const VelmEmbeddedResource&) = delete;
  VelmEmbeddedResource& operator=(const VelmEmbeddedResource&) = delete;

 private:
  const unsigned char* data_;
};

VELM_PLATFORM_API_END
