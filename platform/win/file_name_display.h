// A file name as text to show, never to open (base/file_name_conversions.h carries the bytes of
// names that are not UTF-8 as lone surrogates; they must not reach the screen as such).
#pragma once
#include <string>
#include <string_view>

#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm {

// A part of the path (between '/') whose bytes are not UTF-8 is read as GBK (GB18030) when it is
// that whole (and writes back as the same bytes), else each such byte shows as \xNN (two hex
// digits), so names that differ in such bytes show apart; any other lone surrogate shows as U+FFFD.
std::u16string FileNameForDisplay(std::u16string_view wide);

}  // namespace velm

VELM_PLATFORM_API_END
