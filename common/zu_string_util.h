// Text conversions and splitting shared by every module. Code page 0 is the system ANSI code page,
// which is UTF-8 on this platform.
#pragma once
#include <string>
#include <vector>

std::u16string NarrowToWide(const std::string& text, unsigned int code_page = 0);
std::string WideToNarrow(const std::u16string& text, unsigned int code_page = 0);
// UTF-8 (script strings, layout text) to the ANSI code page.
std::string Utf8ToAnsi(const std::string& utf8);
// atoi semantics: leading white space and a sign, then digits; no digits give 0 (saturating).
int StringToInt(const std::string& text);
// atoi of the narrow form in the ANSI code page.
int WStringToInt(const std::u16string& text);
std::string IntToString(long long value);
std::u16string IntToWString(long long value);
// Splits at every occurrence of the delimiter, keeping empty pieces but no empty tail. False for an
// empty text or an empty delimiter (the vector is then left untouched).
bool SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>* out);
