/*
 * Keeps a wide text in the object's own array while it is short and in a malloc block once it is
 * longer, with text_ pointing at whichever is in use. Assign alone moves between the two; the
 * constructor with a text, FormatV and through it Format store their results by calling it.
 * TrimLeft edits the text where it lies, so it changes neither the storage nor heap_bytes_.
 */
#include "gui/draw/small_wstring.h"

#include <cstdlib>
#include <cstring>
#include <cwctype>

SmallWString::SmallWString() : text_(inline_) { std::memset(inline_, 0, sizeof inline_); }

SmallWString::SmallWString(const WCHAR* text, int length) : SmallWString() { Assign(text, length); }

SmallWString::~SmallWString() {
  if (!IsInline()) std::free(text_);
}

int SmallWString::Length() const {
  int n = 0;
  while (text_[n]) ++n;
  return n;
}

bool SmallWString::Assign(const WCHAR* text, int length) {
  static const WCHAR kEmpty[1] = {0};
  if (!text) {
    text = kEmpty;
    length = 0;
  }
  if (length < 0) {
    length = 0;
    while (text[length]) ++length;
  }
  const size_t units = static_cast<size_t>(length);
  if (length > kMaxInlineLength) {
    // Two bytes per character plus two for the terminator: 100 characters need 202 bytes.
    const size_t need = 2 * units + 2;
    // The source may be this string's own text: keep a copy until the new text is in place.
    WCHAR* copy = static_cast<WCHAR*>(std::malloc(units * sizeof(WCHAR)));
    if (!copy) return false;
    std::memcpy(copy, text, units * sizeof(WCHAR));
    if (IsInline() || heap_bytes_ < need) {
      // From inline, realloc of null acts as malloc; otherwise a failed realloc leaves the old
      // block valid, so the old text survives.
      void* block = std::realloc(IsInline() ? nullptr : text_, need);
      if (!block) {
        std::free(copy);
        return false;
      }
      text_ = static_cast<WCHAR*>(block);
      heap_bytes_ = need;
    }
    std::memcpy(text_, copy, units * sizeof(WCHAR));
    text_[units] = 0;
    std::free(copy);
    return true;
  }
  // Short texts go back inline; copy first in case the source lives in the heap block.
  WCHAR buffer[kInlineChars];
  std::memcpy(buffer, text, units * sizeof(WCHAR));
  if (!IsInline()) {
    std::free(text_);
    text_ = inline_;
    heap_bytes_ = 0;
  }
  std::memcpy(inline_, buffer, units * sizeof(WCHAR));
  inline_[units] = 0;
  return true;
}

int SmallWString::FormatV(const WCHAR* format, va_list args) {
  WCHAR buffer[1025];
  std::memset(buffer, 0, sizeof buffer);
  if (!format) {
    Assign(nullptr, 0);
    return 0;
  }
  int n = wvsprintfW(buffer, format, args);
  Assign(buffer, -1);
  return n;
}

int SmallWString::Format(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(format, args);
  va_end(args);
  return n;
}

void SmallWString::TrimLeft() {
  int start = 0;
  while (text_[start] && std::iswspace(static_cast<wint_t>(text_[start]))) ++start;
  if (start == 0) return;
  int i = 0;
  // The terminator is copied too and ends the loop: two spaces before "ab" give start 2, and a, b
  // and the zero move down.
  do {
    text_[i] = text_[start + i];
  } while (text_[i++]);
}
