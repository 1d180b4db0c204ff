// Per-thread slots: each thread sees its own value (null / false until it sets one).
#pragma once
#include <pthread.h>
#include "velm_platform_export.h"

// Each object owns one pthread key, and the boolean is built on the pointer slot.
VELM_PLATFORM_API_BEGIN

namespace base {

template <typename T>
class ThreadLocalPointer {
 public:
  // With no destructor function on the key, a thread's exit frees nothing; the pointee stays the
  // setter's to delete.
  ThreadLocalPointer() { pthread_key_create(&key_, nullptr); }
  ~ThreadLocalPointer() { pthread_key_delete(key_); }
  ThreadLocalPointer(const ThreadLocalPointer&) = delete;
  ThreadLocalPointer& operator=(const ThreadLocalPointer&) = delete;
  T* Get() const { return static_cast<T*>(pthread_getspecific(key_)); }
  void Set(T* ptr) { pthread_setspecific(key_, const_cast<void*>(static_cast<const void*>(ptr))); }

 private:
  pthread_key_t key_;
};

class ThreadLocalBoolean {
 public:
  bool Get() const { return slot_.Get() != nullptr; }
  // The object's own address serves merely as a non-null mark.
  void Set(bool value) { slot_.Set(value ? this : nullptr); }

 private:
  ThreadLocalPointer<void> slot_;
};

}  // namespace base

VELM_PLATFORM_API_END
