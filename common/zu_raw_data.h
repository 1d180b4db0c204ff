// The interface under which the reader view reads a book's pages and lines. Shared by storeLink and
// the reader view; header only.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

template <class T>
class ZuRawData {
 public:
  using Unit = typename T::value_type;
  using View = std::basic_string_view<Unit>;
  // 0: the page texts, as views into the object's own memory (valid as long as the object; the
  // vector never changes); any other value: null, the lines are read one at a time below, so a
  // book is never held a second time as a string per line.
  virtual const std::vector<View>* GetData(int which) = 0;
  virtual void Reserved(void*, void*) {}
  // The lines as cut: their number, and line `i` as a view into its page's text (valid as long as
  // the object; empty past the last line).
  virtual size_t GetLineCount() = 0;
  virtual std::basic_string_view<Unit> GetLine(size_t i) = 0;
  // The object is reference counted: a holder that keeps it past the reply calls AddRef, and
  // Release when done. The last Release frees it.
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~ZuRawData() = default;
};
