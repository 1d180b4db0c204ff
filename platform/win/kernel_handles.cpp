/*
 * Keeps a mutex-guarded map from handle to shared object: registering adds an entry, lookup copies
 * its pointer out, and closing takes the entry away, so a caller still holding a copy can finish
 * with the object.
 */
#include "win/kernel_handles.h"

#include "win/kernel.h"

#include <mutex>
#include <unordered_map>

namespace velm {
namespace {

struct HandleTable {
  std::mutex mu;
  std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

HandleTable& Table() {
  static HandleTable* t = new HandleTable();  // outlives static destructors that close handles
  return *t;
}

}  // namespace

HANDLE RegisterKernelObject(std::unique_ptr<KernelObject> object) {
  if (!object) return nullptr;
  std::shared_ptr<KernelObject> shared(std::move(object));
  // Read before the move below, which leaves `shared` empty.
  HANDLE h = shared.get();
  HandleTable& t = Table();
  std::lock_guard<std::mutex> l(t.mu);
  t.objects.emplace(h, std::move(shared));
  return h;
}

std::shared_ptr<KernelObject> LookupKernelObject(HANDLE h) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> l(t.mu);
  auto it = t.objects.find(h);
  return it == t.objects.end() ? nullptr : it->second;
}

bool CloseKernelObject(HANDLE h) {
  // Declared outside the locked block so it is released after the mutex: a destructor that closes
  // another handle would otherwise lock the same non-recursive mutex again.
  std::shared_ptr<KernelObject> doomed;
  {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> l(t.mu);
    auto it = t.objects.find(h);
    if (it == t.objects.end()) return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return true;  // destroyed outside the lock, when the last user lets go
}

}  // namespace velm

extern "C" BOOL CloseHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !velm::CloseKernelObject(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
