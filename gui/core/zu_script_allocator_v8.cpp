// Array buffers live outside the script heap: one window's are counted against a budget of their
// own.
#include "gui/core/zu_script_allocator_v8.h"

#include <atomic>

namespace {

class BudgetAllocator : public v8::ArrayBuffer::Allocator {
 public:
  explicit BudgetAllocator(size_t budget)
      : budget_(budget), inner_(v8::ArrayBuffer::Allocator::NewDefaultAllocator()) {}
  void* Allocate(size_t length) override { return Take(length) ? Kept(inner_->Allocate(length), length) : nullptr; }
  void* AllocateUninitialized(size_t length) override {
    return Take(length) ? Kept(inner_->AllocateUninitialized(length), length) : nullptr;
  }
  void Free(void* data, size_t length) override {
    inner_->Free(data, length);
    if (data) used_ -= length;
  }

 private:
  // Buffers may be freed on the engine's own threads: the count is atomic.
  bool Take(size_t length) {
    size_t used = used_.load();
    do {
      if (length > budget_ - used) return false;
    } while (!used_.compare_exchange_weak(used, used + length));
    return true;
  }
  void* Kept(void* data, size_t length) {
    if (!data) used_ -= length;
    return data;
  }

  const size_t budget_;
  std::atomic<size_t> used_{0};
  std::unique_ptr<v8::ArrayBuffer::Allocator> inner_;
};

}  // namespace

std::unique_ptr<v8::ArrayBuffer::Allocator> NewBudgetAllocator(size_t budget) {
  return std::make_unique<BudgetAllocator>(budget);
}
