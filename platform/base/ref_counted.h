// Reference counting: base classes with AddRef/Release and a smart pointer for any type that has them
// (the framework's objects count with their own AddRef/Release and work with scoped_refptr as they are).
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>
#include "velm_platform_export.h"

// An object starts with a count of zero, each non-null scoped_refptr adds one while it holds the
// object, and the Release that brings the count back to zero deletes it. The two base classes
// differ in the counter: a plain int for objects kept on one thread, an atomic for objects shared
// between threads.
VELM_PLATFORM_API_BEGIN

namespace base {

template <class T>
class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  void AddRef() const { ++count_; }
  // T must be the class that derives from RefCounted<T>: the destructor here is not virtual, so
  // the delete has to go through T to destroy the whole object.
  void Release() const {
    if (--count_ == 0) delete static_cast<const T*>(this);
  }
  bool HasOneRef() const { return count_ == 1; }

 protected:
  ~RefCounted() = default;

 private:
  mutable int count_ = 0;
};

template <class T>
class RefCountedThreadSafe {
 public:
  RefCountedThreadSafe() = default;
  RefCountedThreadSafe(const RefCountedThreadSafe&) = delete;
  RefCountedThreadSafe& operator=(const RefCountedThreadSafe&) = delete;
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes what other threads wrote before their own Release visible to
    // the destructor.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete static_cast<const T*>(this);
  }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }

 protected:
  ~RefCountedThreadSafe() = default;

 private:
  mutable std::atomic<int> count_{0};
};

template <class T>
class scoped_refptr {
 public:
  using element_type = T;
  scoped_refptr() = default;
  scoped_refptr(std::nullptr_t) {}
  // The count lives in the object, so several pointers made from the same raw pointer share it; a
  // new object goes from 0 to 1 here.
  scoped_refptr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  scoped_refptr(const scoped_refptr& o) : scoped_refptr(o.ptr_) {}
  scoped_refptr(scoped_refptr&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  template <class U>
  scoped_refptr(const scoped_refptr<U>& o) : scoped_refptr(o.get()) {}
  ~scoped_refptr() {
    if (ptr_) ptr_->Release();
  }
  // The argument is taken by value, so it already holds its own reference; after the swap its
  // destructor releases the old object. Self-assignment therefore cannot drop the last reference
  // early.
  scoped_refptr& operator=(scoped_refptr o) noexcept {
    std::swap(ptr_, o.ptr_);
    return *this;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator==(const scoped_refptr& o) const { return ptr_ == o.ptr_; }
  bool operator==(const T* p) const { return ptr_ == p; }
  // ptr_ is null before the temporary releases the old object, so a destructor that looks back at
  // this pointer finds it empty.
  void reset() { scoped_refptr().swap(*this); }
  void swap(scoped_refptr& o) noexcept { std::swap(ptr_, o.ptr_); }

 private:
  T* ptr_ = nullptr;
};

template <class T>
scoped_refptr<T> make_scoped_refptr(T* p) {
  return scoped_refptr<T>(p);
}

}  // namespace base

using base::scoped_refptr;

VELM_PLATFORM_API_END
