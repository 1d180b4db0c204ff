// Small text helpers of the text widgets.
#pragma once
#include <string>
#include <vector>

// The pieces of `text` between the delimiters, in order, empty pieces and the piece after the last
// delimiter included; false (the list untouched) for an empty text or an empty delimiter.
bool SplitWString(const std::u16string& text, const std::u16string& delimiter, std::vector<std::u16string>* out);
