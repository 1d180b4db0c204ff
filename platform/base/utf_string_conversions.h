// UTF-8 <-> UTF-16. Ill-formed input becomes U+FFFD; the conversion never fails.
#pragma once
#include <string>
#include <string_view>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

std::u16string UTF8ToUTF16(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view utf16);
std::u16string ASCIIToUTF16(std::string_view ascii);

}  // namespace base

VELM_PLATFORM_API_END
