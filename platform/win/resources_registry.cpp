#include "win/resources_registry.h"

namespace velm {
namespace {
bool SameKey(const VelmResourceKey& a, const VelmResourceKey& b) {
  return a.is_int == b.is_int && (a.is_int ? a.id == b.id : a.name == b.name);
}
}  // namespace

ResourceRegistry& ResourceRegistry::Get() {
  static ResourceRegistry* r = new ResourceRegistry();  // lives to the end: static constructors use it
  return *r;
}

void ResourceRegistry::Add(void* module_base, VelmResourceKey id, VelmResourceKey type,
                           const unsigned char* data, size_t size) {
  std::lock_guard<std::mutex> l(mu_);
  entries_.push_back(new ResourceEntry{module_base, std::move(id), std::move(type), data, size});
}

const ResourceEntry* ResourceRegistry::Find(void* module_base, const VelmResourceKey& id,
                                            const VelmResourceKey& type) const {
  std::lock_guard<std::mutex> l(mu_);
  for (const ResourceEntry* e : entries_)
    if (e->module_base == module_base && SameKey(e->id, id) && SameKey(e->type, type)) return e;
  return nullptr;
}

}  // namespace velm
