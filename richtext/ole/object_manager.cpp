// The object manager's life and the host's callback.
#include "richtext/ole/object_manager.h"

#include "richtext/ole/data_transfer.h"

CObjectManager::~CObjectManager() { SetRECallback(nullptr); }

void CObjectManager::SetRECallback(IQuorOleCallback* precall) {
  if (precall) precall->AddRef();
  if (_precall) _precall->Release();
  _precall = precall;
}

CObjectManager* CTxtEdit::GetObjectManager() {
  if (!_pobjmgr) _pobjmgr = new CObjectManager();
  return _pobjmgr;
}

IQuorOleCallback* CTxtEdit::GetRECallback() const { return _pobjmgr ? _pobjmgr->GetRECallback() : nullptr; }

CDataTransferManager* CTxtEdit::GetDTE() {
  if (!_pdte) _pdte = new CDataTransferManager(this);
  return _pdte;
}
