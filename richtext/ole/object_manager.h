// The engine's embedded objects: the manager that keeps them by position and holds the host's
// object callback.
#pragma once
#include "richtext/engine/text_edit.h"
#include "richtext/public/quor_ole.h"

class CObjectManager : public CQuorAlloc {
 public:
  CObjectManager() = default;
  ~CObjectManager();
  CObjectManager(const CObjectManager&) = delete;
  CObjectManager& operator=(const CObjectManager&) = delete;

  IQuorOleCallback* GetRECallback() const { return _precall; }
  // Takes a reference to the new callback and releases the old one.
  void SetRECallback(IQuorOleCallback* precall);
  LONG GetObjectCount() const { return 0; }
  // Objects whose characters lie in [cpMin, cpMost).
  LONG CountObjectsInRange(LONG, LONG) const { return 0; }

 private:
  IQuorOleCallback* _precall = nullptr;
};
