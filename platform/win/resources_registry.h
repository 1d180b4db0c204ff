// Process-wide table of embedded resources by module base address, id and type.
#pragma once
#include "win/resources_embed.h"

#include <mutex>
#include <vector>

namespace velm {

struct ResourceEntry {
  void* module_base;
  VelmResourceKey id;
  VelmResourceKey type;
  const unsigned char* data;
  size_t size;
};

class ResourceRegistry {
 public:
  static ResourceRegistry& Get();
  void Add(void* module_base, VelmResourceKey id, VelmResourceKey type, const unsigned char* data, size_t size);
  // Drops the entry of these bytes (their module is being unloaded).
  void Remove(const unsigned char* data);
  // Finds an entry of the module; nullptr if none.
  const ResourceEntry* Find(void* module_base, const VelmResourceKey& id, const VelmResourceKey& type) const;
  // Whether the module has any resource of the type.
  bool HasType(void* module_base, const VelmResourceKey& type) const;
  // Whether the pointer is a live entry (an HRSRC handed out earlier).
  bool Contains(const ResourceEntry* entry) const;

 private:
  mutable std::mutex mu_;
  std::vector<ResourceEntry*> entries_;
};

}  // namespace velm
