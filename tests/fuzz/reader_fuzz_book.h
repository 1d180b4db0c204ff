// What the reader-view fuzz targets hold their view with: a book of given page texts, and a parent
// that gives each child its own width and the parent's height.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/zu_raw_data.h"
#include "gui/core/zu_widget.h"
#include "gui/support/reader_container.h"

namespace fuzz_reader {

class Book : public ZuRawData<std::u16string> {
 public:
  explicit Book(std::vector<std::u16string> pages) : pages_(std::move(pages)), views_(pages_.begin(), pages_.end()) {}
  const std::vector<std::u16string_view>* GetData(int which) override { return which == 0 ? &views_ : nullptr; }
  size_t GetLineCount() override { return 0; }
  std::u16string_view GetLine(size_t) override { return {}; }
  void AddRef() override { ++refs_; }
  void Release() override {
    if (--refs_ == 0) delete this;
  }

 private:
  ~Book() override = default;
  std::vector<std::u16string> pages_;
  std::vector<std::u16string_view> views_;
  int refs_ = 1;
};

}  // namespace fuzz_reader
