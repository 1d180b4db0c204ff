// The load and unload of libVelmQuor.so: the library's attach and detach steps run from its load
// constructor and unload destructor. Only the shared library has this file; a program that links
// the engine statically calls QuorProcessAttach / QuorProcessDetach itself.
#include "richtext/engine/library.h"

namespace {

__attribute__((constructor)) void QuorLibraryLoaded() {
  if (!QuorProcessAttach(QuorModuleHandle())) QuorLib().fAttachFailed = TRUE;
}

__attribute__((destructor)) void QuorLibraryUnloaded() {
  if (!QuorLib().fAttachFailed) QuorProcessDetach();
}

}  // namespace
