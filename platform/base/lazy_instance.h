// Lazily created singletons. The first Get() creates the object, safely when several threads get
// there at once (one creates, the others yield until it is stored); the AtExitManager destroys it and
// a later Get() creates it again. Leaky instances are never destroyed.
//
//   static base::LazyInstance<Foo> g_foo = LAZY_INSTANCE_INITIALIZER;
//   g_foo.Get().Bar();
#pragma once
#include <atomic>
#include <cstdint>
#include <new>

#include "base/at_exit.h"
#include "base/platform_thread.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

namespace internal {
// Returns true when the caller must create the instance; otherwise waits until it exists.
bool NeedsLazyInstance(std::atomic<intptr_t>* state);
void CompleteLazyInstance(std::atomic<intptr_t>* state, intptr_t value, void (*destructor)(void*), void* arg);
constexpr intptr_t kLazyInstanceCreating = 1;
}  // namespace internal

template <typename T, bool kLeaky = false>
class LazyInstance {
 public:
  using Leaky = LazyInstance<T, true>;

  constexpr LazyInstance() = default;
  LazyInstance(const LazyInstance&) = delete;
  LazyInstance& operator=(const LazyInstance&) = delete;

  T& Get() { return *Pointer(); }
  T* Pointer() {
    intptr_t v = state_.load(std::memory_order_acquire);
    if (v > internal::kLazyInstanceCreating) return reinterpret_cast<T*>(v);
    if (internal::NeedsLazyInstance(&state_)) {
      T* p = new (buf_) T();
      internal::CompleteLazyInstance(&state_, reinterpret_cast<intptr_t>(p), kLeaky ? nullptr : &Destroy, this);
    }
    return reinterpret_cast<T*>(state_.load(std::memory_order_acquire));
  }
  bool IsCreated() const { return state_.load(std::memory_order_acquire) > internal::kLazyInstanceCreating; }
  T* operator->() { return Pointer(); }

 private:
  static void Destroy(void* arg) {
    auto* self = static_cast<LazyInstance*>(arg);
    T* p = reinterpret_cast<T*>(self->state_.load(std::memory_order_acquire));
    self->state_.store(0, std::memory_order_release);
    if (p) p->~T();
  }

  std::atomic<intptr_t> state_{0};
  alignas(T) unsigned char buf_[sizeof(T)];
};

#define LAZY_INSTANCE_INITIALIZER \
  {}

// Heap-allocated singleton of T, created on first get(), destroyed by the AtExitManager.
template <typename T>
struct DefaultSingletonTraits {
  static T* New() { return new T(); }
  static void Delete(T* p) { delete p; }
  static constexpr bool kRegisterAtExit = true;
};
template <typename T>
struct LeakySingletonTraits : DefaultSingletonTraits<T> {
  static constexpr bool kRegisterAtExit = false;
};

template <typename T, typename Traits = DefaultSingletonTraits<T>, typename DifferentiatingType = T>
class Singleton {
 public:
  static T* get() {
    intptr_t v = state_.load(std::memory_order_acquire);
    if (v > internal::kLazyInstanceCreating) return reinterpret_cast<T*>(v);
    if (internal::NeedsLazyInstance(&state_)) {
      T* p = Traits::New();
      internal::CompleteLazyInstance(&state_, reinterpret_cast<intptr_t>(p),
                                     Traits::kRegisterAtExit ? &Destroy : nullptr, nullptr);
    }
    return reinterpret_cast<T*>(state_.load(std::memory_order_acquire));
  }

 private:
  static void Destroy(void*) {
    T* p = reinterpret_cast<T*>(state_.exchange(0, std::memory_order_acq_rel));
    if (p) Traits::Delete(p);
  }
  static inline std::atomic<intptr_t> state_{0};
};

}  // namespace base

VELM_PLATFORM_API_END
