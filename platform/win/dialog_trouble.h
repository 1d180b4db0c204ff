// Why a common dialog of the desktop's showed the person nothing to answer (win/dialog.h): for a
// message that says what to do, which a plain cancel never needs.
#pragma once
#include <string>

#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm {

// What this thread's last file or colour dialog (GetOpenFileNameW, GetSaveFileNameW, ChooseColorW)
// met when it gave no answer although the person was given none to make: no dialog program is
// installed (neither zenity nor kdialog), or the one run failed: it could not be started, ended
// with an error status, died of a signal that was not the program's own ending (the owner's loop
// asked to quit, the process told to end), or answered nothing a dialog answers (no name, a name
// that is no full path, no colour, more than any answer). Such a dialog answers FALSE with
// CommDlgExtendedError 0 all the same, as a cancel does. A choice, the person's cancel (the program
// ended with 1) and a provider the program installed leave kNone.
enum class DialogTrouble { kNone, kNoProgram, kProgramFailed };
// `program` (when given) is set to the program that failed ("zenity", "kdialog"), empty for none.
DialogTrouble LastDialogTrouble(std::string* program = nullptr);

}  // namespace velm

VELM_PLATFORM_API_END
