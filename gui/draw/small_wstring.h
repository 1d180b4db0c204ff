// The framework's wide string for short formatted texts (counters, percentages, page numbers): up to
// 62 characters live inside the object, longer texts in a heap block.
#pragma once
#include <cstdarg>
#include <cstddef>

#include "win32.h"

class SmallWString {
 public:
  static constexpr int kInlineChars = 64;
  static constexpr int kMaxInlineLength = 62;

  SmallWString();
  SmallWString(const WCHAR* text, int length);
  ~SmallWString();
  SmallWString(const SmallWString&) = delete;
  SmallWString& operator=(const SmallWString&) = delete;

  // A null text is the empty text; a negative length means up to the terminator. Answers false
  // (keeping the old text) when a heap block cannot be had.
  bool Assign(const WCHAR* text, int length = -1);
  int Length() const;
  // wvsprintfW rules (at most 1,024 characters); answers the number of characters written.
  int Format(const WCHAR* format, ...);
  int FormatV(const WCHAR* format, va_list args);
  void TrimLeft();

  const WCHAR* c_str() const { return text_; }
  bool IsInline() const { return text_ == inline_; }
  // Bytes of the heap block (0 while inline).
  size_t HeapBytes() const { return IsInline() ? 0 : heap_bytes_; }

 private:
  WCHAR* text_;
  size_t heap_bytes_ = 0;
  WCHAR inline_[kInlineChars];
};
