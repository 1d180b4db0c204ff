// File names between the system and wide text. A name on this system is a string of bytes, most
// often UTF-8 but not always (archives unpacked from other systems keep GBK or Latin-1 names). Wide
// file names carry such names unchanged: well-formed UTF-8 becomes its characters, and every other
// byte B becomes the lone surrogate U+DC00+B (U+DC80-U+DCFF), which no text holds and which goes back
// to the same byte. So a name survives the trip through wide text byte for byte, and a wide name
// names exactly one file or none.
//
// Only file names go through here; text uses the ordinary conversions, and a name shown as text
// win/file_name_display.h.
#pragma once
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

// The wide form of a name the system gave. Never fails.
std::u16string FileNameToWide(std::string_view bytes);

// The bytes a wide name stands for. False, with *bytes cleared, when it stands for none: a NUL, a
// lone surrogate that carries no byte, or carried bytes that would read back as characters (two
// wide names would then name one file). Such a name must not be used at all, never a look-alike.
bool WideToFileName(std::u16string_view wide, std::string* bytes);

// True when the wide name carries bytes that are not UTF-8 text.
bool HasCarriedBytes(std::u16string_view wide);

// A name as a file URI: "file://" and the name with every byte but ASCII letters, digits and
// "/-_.~" percent-encoded. Plain ASCII text that names the file whatever its bytes, and that
// nothing reads as another name.
std::string FileNameToUri(std::string_view bytes);

// The bytes a file URI of an absolute name ("file:///...") stands for. False, with *bytes cleared,
// for anything else: another scheme or a host, a broken escape, an escaped NUL.
bool UriToFileName(std::string_view uri, std::string* bytes);

// The full path of the file a name names, as the system resolves the name, in the system's bytes: a
// relative name is taken from the current folder; the part of the name that exists is replaced by
// its real path (each link followed where it stands, ".." taken from the folder reached, as the
// kernel does: "lnk/../x" with lnk -> q/sub is "q/x"), a final link by what it names (a dangling
// one by the path it would make). Below the first part that does not exist (or that a dangling
// link leads to) the system finds nothing, ".." included: the rest is kept as given, "." left out
// ("new/../x" stays so and names nothing, as it does for the system, whatever "x" is). What the
// system could not pass (a file with more parts after it, a folder that may not be looked into) is
// kept as given, and a name that needs more links than the system follows in one name (40: a loop,
// a long chain) is kept whole as given, so the result names what the name names for the system,
// nothing where it finds nothing, and never another file. Repeated slashes go; every other byte is
// kept, and so is a final slash. No part is ever looked up by more than its own name, so a name of
// any length resolves. False, with *absolute cleared, for an empty name or when the current folder
// cannot be had.
bool AbsoluteFileName(std::string_view name, std::string* absolute);

// The same for a wide name; false also for one that stands for no bytes.
bool AbsoluteWideFileName(std::u16string_view name, std::u16string* absolute);

// open(2) and stat(2) (links followed) for a name of any length. The kernel takes no whole name of
// PATH_MAX bytes or more (ENAMETOOLONG); such a name is opened a stretch of folders at a time, each
// from the handle of the one before, so the system resolves it just as it would resolve it whole.
// -1 and false with errno set as those calls set it.
int OpenFileName(const std::string& name, int flags, unsigned mode = 0);
bool StatFileName(const std::string& name, struct stat* st);

}  // namespace base

VELM_PLATFORM_API_END
