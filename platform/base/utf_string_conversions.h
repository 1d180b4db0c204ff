// UTF-8 <-> UTF-16: the one conversion of the process (the Win32 subset's CP_UTF8 and velm::Utf8ToUtf16
// are this one). Ill-formed UTF-8 becomes U+FFFD, one for each maximal invalid subsequence (the
// Unicode standard's practice, as Windows does); an unpaired surrogate becomes U+FFFD. The
// conversions never fail.
#pragma once
#include <string>
#include <string_view>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

std::u16string UTF8ToUTF16(std::string_view utf8);
// The same into *out (replacing what it held); false when something was replaced.
bool UTF8ToUTF16(std::string_view utf8, std::u16string* out);
std::string UTF16ToUTF8(std::u16string_view utf16);
std::u16string ASCIIToUTF16(std::string_view ascii);

}  // namespace base

VELM_PLATFORM_API_END
