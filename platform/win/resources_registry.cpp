/*
 * Keeps a linearly searched list of entries, with one mutex held for each operation on it. Add
 * allocates an entry and Remove frees it. Find lends out a pointer that Contains can later look up
 * in the list.
 */
#include "win/resources_registry.h"

#include <algorithm>

namespace velm {
namespace {
// Number 5 and the name "5" differ, since the kinds must match first.
bool SameKey(const VelmResourceKey& a, const VelmResourceKey& b) {
  return a.is_int == b.is_int && (a.is_int ? a.id == b.id : a.name == b.name);
}
}  // namespace

// Never deleted, so resource destructors running at exit can still call Remove.
ResourceRegistry& ResourceRegistry::Get() {
  static ResourceRegistry* r = new ResourceRegistry();  // lives to the end: static constructors use it
  return *r;
}

void ResourceRegistry::Add(void* module_base, VelmResourceKey id, VelmResourceKey type,
                           const unsigned char* data, size_t size) {
  std::lock_guard<std::mutex> l(mu_);
  // Each entry has its own allocation, so pointers from Find survive the vector's growth.
  entries_.push_back(new ResourceEntry{module_base, std::move(id), std::move(type), data, size});
}

void ResourceRegistry::Remove(const unsigned char* data) {
  std::lock_guard<std::mutex> l(mu_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ResourceEntry* e) { return e->data == data; });
  if (it == entries_.end()) return;
  delete *it;
  entries_.erase(it);
}

// Among duplicates the earliest added wins; the result is valid until Remove deletes it.
const ResourceEntry* ResourceRegistry::Find(void* module_base, const VelmResourceKey& id,
                                            const VelmResourceKey& type) const {
  std::lock_guard<std::mutex> l(mu_);
  for (const ResourceEntry* e : entries_)
    if (e->module_base == module_base && SameKey(e->id, id) && SameKey(e->type, type)) return e;
  return nullptr;
}

bool ResourceRegistry::HasType(void* module_base, const VelmResourceKey& type) const {
  std::lock_guard<std::mutex> l(mu_);
  for (const ResourceEntry* e : entries_)
    if (e->module_base == module_base && SameKey(e->type, type)) return true;
  return false;
}

bool ResourceRegistry::Contains(const ResourceEntry* entry) const {
  std::lock_guard<std::mutex> l(mu_);
  // Compares addresses only, without reading through the pointer.
  return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
}

}  // namespace velm
