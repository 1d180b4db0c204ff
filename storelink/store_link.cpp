// The three exports of libstoreLink.so.
#include "store_link.h"

#include "data_obj.h"
#include "worker_threads.h"

extern "C" bool StoreLinkInit() {
  GetWorkerThreadTable()->StartAll();
  GetObjFactory()->LoadModuleFile("module.xml");
  return true;
}

// A null id, an id no object carries or an absent root makes the call do nothing, and the caller
// is not told; the other arguments are handed on as they came.
extern "C" void StoreLinkExecCmd(void* /*reserved*/, const char* object_id, const char* command, ZuGuiArgs* args,
                                 dataObjEventHandler* listener) {
  dataConnObj* root = GetRootObject();
  if (!root || !object_id) return;
  if (dataConnObj* obj = root->FindById(object_id)) obj->ExecCmd(command, args, listener);
}

extern "C" void StoreLinkShutDown() {}
