// Kernel objects behind HANDLEs (files, mutexes, ...). A handle is the address of its object; the
// table says which addresses are live, so a stale or made-up handle is refused instead of used.
#pragma once
#include "win/types.h"

#include <memory>

namespace velm {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Takes ownership and answers the new handle.
HANDLE RegisterKernelObject(std::unique_ptr<KernelObject> object);
// The live object of the handle, or nullptr; the reference keeps it alive past a concurrent CloseHandle.
std::shared_ptr<KernelObject> LookupKernelObject(HANDLE h);
template <class T>
std::shared_ptr<T> LookupKernelObjectAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(LookupKernelObject(h));
}
// Removes and destroys the object; false when the handle is not live.
bool CloseKernelObject(HANDLE h);

}  // namespace velm
