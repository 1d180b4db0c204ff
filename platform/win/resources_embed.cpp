/*
 * Builds resource keys and ties each registry entry to the lifetime of the object that adds it.
 */
#include "win/resources_embed.h"

#include "win/resources_registry.h"

#include <dlfcn.h>

VelmResourceKey VelmResourceKey::FromInt(uint32_t v) {
  VelmResourceKey k;
  k.is_int = true;
  k.id = v;
  return k;
}

VelmResourceKey VelmResourceKey::FromName(const char16_t* n) {
  VelmResourceKey k;
  k.is_int = false;
  // Only ASCII letters are folded; a null name gives an empty one.
  for (; n && *n; ++n) k.name.push_back((*n >= u'a' && *n <= u'z') ? char16_t(*n - 32) : *n);
  return k;
}

VelmEmbeddedResource::VelmEmbeddedResource(VelmResourceKey id, VelmResourceKey type,
                                           const unsigned char* data, size_t size)
    : data_(data) {
  Dl_info info{};
  void* base = nullptr;
  // The object's own address identifies its module; if the lookup fails, the entry is filed under
  // a null base.
  if (dladdr(static_cast<const void*>(this), &info) && info.dli_fbase) base = info.dli_fbase;
  velm::ResourceRegistry::Get().Add(base, std::move(id), std::move(type), data, size);
}

VelmEmbeddedResource::~VelmEmbeddedResource() { velm::ResourceRegistry::Get().Remove(data_); }
