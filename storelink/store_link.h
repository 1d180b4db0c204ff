// The exported interface of libstoreLink.so.
#pragma once

class ZuGuiArgs;
class dataObjEventHandler;

extern "C" {
// Starts the worker threads and builds the object tree from object_config/module.xml. Always true.
bool StoreLinkInit();
// Sends a command to the object of the tree that carries the id.
void StoreLinkExecCmd(void* reserved, const char* object_id, const char* command, ZuGuiArgs* args,
                      dataObjEventHandler* listener);
// Does nothing.
void StoreLinkShutDown();
}
