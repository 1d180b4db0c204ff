// UninstallTavo: no window of its own; it talks to the user through message boxes and always
// exits with 0.
#include "uninstall_tavo.h"
#include "win32.h"

int main() { return uninstall::Run(GetCommandLineW(), uninstall::Inputs::FromProcess()); }
