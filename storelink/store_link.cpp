// The three exports of libstoreLink.so.
#include "store_link.h"

#include "data_obj.h"
#include "worker_threads.h"
#include <cstdio>
#include <ctime>
// ENDMARK-TEMP
static inline void EndMarkTemp(const char* what) { timespec t; clock_gettime(CLOCK_MONOTONIC, &t); std::fprintf(stderr, "[endmark %ld.%03ld] %s\n", (long)t.tv_sec, t.tv_nsec / 1000000, what); }
__attribute__((destructor)) static void FiniMarkTemp() { EndMarkTemp("storelink fini"); }  // ENDMARK-TEMP

extern "C" bool StoreLinkInit() {
  GetWorkerThreadTable()->StartAll();
  GetObjFactory()->LoadModuleFile("module.xml");
  return true;
}

extern "C" void StoreLinkExecCmd(void* /*reserved*/, const char* object_id, const char* command, ZuGuiArgs* args,
                                 dataObjEventHandler* listener) {
  dataConnObj* root = GetRootObject();
  if (!root || !object_id) return;
  if (dataConnObj* obj = root->FindById(object_id)) obj->ExecCmd(command, args, listener);
}

extern "C" void StoreLinkShutDown() {}
