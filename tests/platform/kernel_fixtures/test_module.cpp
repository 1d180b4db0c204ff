// A module loaded at run time by the kernel tests.
#include "win32.h"

extern "C" __attribute__((visibility("default"))) int KernelTestModuleAnswer() { return 42; }

// Calls back into the platform so the module depends on it.
extern "C" __attribute__((visibility("default"))) DWORD KernelTestModuleTick() { return GetTickCount(); }
