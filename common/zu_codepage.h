// Code-page conversion behind NarrowToWide/WideToNarrow.
#pragma once
#include <string>

namespace zu_internal {

constexpr unsigned int kCodePageUtf8 = 65001;

// Both give an empty string when the conversion fails.
std::u16string MultiByteToWide(const std::string& text, unsigned int code_page);
std::string WideToMultiByte(const std::u16string& text, unsigned int code_page);

}  // namespace zu_internal
