// Narrow/wide conversions, code pages and the encoding rule of a book.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/zu_string_util.h"  // NarrowToWide, WideToNarrow, Utf8ToAnsi

// Opens a file for reading (`mode` "rb" or "r"): regular files only, never waiting (a named pipe
// is refused, not waited on). OpenFileWide takes a wide path, whose bytes it opens.
FILE* OpenRegularFile(const std::string& path, const char* mode);
FILE* OpenFileWide(const std::u16string& path, const char* mode);

// The system's bytes of a wide path (names that are not UTF-8 travel as wide text unchanged,
// base/file_name_conversions.h); false for a path that names no file, which is then not used.
bool PathBytes(const std::u16string& path, std::string* bytes);

// UTF-16 <-> UTF-8: the platform's one conversion (base/utf_string_conversions.h) under storeLink's names.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

// Narrow text of a code page to wide; code page 0 is the ANSI code page. Empty on failure.
std::u16string NarrowToWideCp(const std::string& text, int codepage);
// Wide to narrow in a code page (the platform's conversion: what the page cannot hold becomes '?');
// empty for empty input or a failed conversion.
std::string WideToMultiByte(const std::u16string& text, int codepage);

// StringToInt and IntToString come from common/zu_string_util.h.

// Code page 0 (ANSI), 65001 and the other names of UTF-8 on this system.
bool IsUtf8CodePage(int codepage);

// Decodes bytes of a code page to UTF-16 (code page 0 = ANSI) as the platform's MultiByteToWideChar
// does. Returns false when the conversion fails or the platform does not convert the page; bytes
// that are invalid become replacement characters.
bool DecodeCodePage(int codepage, const char* bytes, size_t length, std::u16string* out);

// Detects the code page of the bytes with the platform's multi-language service; returns the
// default when nothing was decided (the description is then left untouched).
int DetectCodePage(const char* bytes, size_t length, int default_cp, std::u16string* description);

// The encoding rule of a book: mark first, then the detected code page (UTF-16 without a mark in
// either byte order). The text ends at the first
// zero unit. `detected_cp` is what DetectCodePage answered for the same bytes.
std::u16string DecodeBookText(const char* bytes, size_t length, int detected_cp);
