// The exported interface of libstoreLink.so.
#pragma once
#include "store_link_export.h"

class ZuGuiArgs;
class dataObjEventHandler;

extern "C" {
// Starts the worker threads and builds the object tree from object_config/module.xml. Always true.
STORELINK_EXPORT bool StoreLinkInit();
// Sends a command to the object of the tree that carries the id.
STORELINK_EXPORT void StoreLinkExecCmd(void* reserved, const char* object_id, const char* command, ZuGuiArgs* args,
                                       dataObjEventHandler* listener);
// Does nothing.
STORELINK_EXPORT void StoreLinkShutDown();
}
