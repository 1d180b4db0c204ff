#include "common/zu_object.h"

ZuObject::ZuObject() { AddRef(); }
ZuObject::~ZuObject() = default;

void ZuObject::ObjectHook(void*) {}
void ZuObject::ObjectExec(const std::u16string&, ZuGuiArgs*) {}
ZuObject* ZuObject::ObjectFindChild(const std::u16string&) { return nullptr; }
bool ZuObject::ObjectHasId(const std::u16string&) { return false; }

int32_t ZuObject::AddRef() { return ref_count_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t ZuObject::Release() {
  int32_t left = ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

ZuGuiEvent::~ZuGuiEvent() { Clear(); }

void ZuGuiEvent::AddHandler(ZuGuiEventHandler* handler) {
  if (!handler) return;
  handler->AddRef();
  handlers_.push_back(handler);
}

int ZuGuiEvent::Fire(ZuObject* sender, ZuGuiArgs* args) {
  for (size_t i = 0; i < handlers_.size(); ++i) {
    ZuGuiEventHandler* h = handlers_[i];
    // A handler may clear this event while it runs; keep it alive until it returns.
    h->AddRef();
    h->Invoke(sender, args);
    h->Release();
  }
  return static_cast<int>(handlers_.size());
}

void ZuGuiEvent::Clear() {
  // Detach the list first: a handler's destructor may touch this event again.
  std::vector<ZuGuiEventHandler*> old;
  old.swap(handlers_);
  for (ZuGuiEventHandler* h : old) h->Release();
}
