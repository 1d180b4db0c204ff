// The interface under which the reader view sees a book's pages and lines. Shared by storeLink and
// the reader view; header only.
#pragma once
#include <vector>

template <class T>
class ZuRawData {
 public:
  // 0: the page texts; any other value: the lines as cut. The vectors never change.
  virtual const std::vector<T>* GetData(int which) = 0;
  virtual void Reserved(void*, void*) {}
  // The object is reference counted: a holder that keeps it past the reply calls AddRef, and
  // Release when done. The last Release frees it.
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~ZuRawData() = default;
};
