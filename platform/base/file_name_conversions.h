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

// The absolute form of a name, in the system's bytes: a relative name is taken from the current
// folder, then "." and ".." parts and repeated slashes are taken out by their names alone (no link
// is followed and nothing need exist; ".." at the root stays there). Every other byte is kept, and
// so is a final slash. False, with *absolute cleared, for an empty name or when the current folder
// cannot be had.
bool AbsoluteFileName(std::string_view name, std::string* absolute);

// The same for a wide name; false also for one that stands for no bytes.
bool AbsoluteWideFileName(std::u16string_view name, std::u16string* absolute);

}  // namespace base

VELM_PLATFORM_API_END
