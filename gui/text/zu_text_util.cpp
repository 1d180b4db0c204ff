/*
 * Cuts text by searching again just past each delimiter, so "a,,b" split at "," gives "a", an
 * empty piece and "b".
 */
#include "gui/text/zu_text_util.h"

bool SplitWString(const std::u16string& text, const std::u16string& delimiter, std::vector<std::u16string>* out) {
  if (text.empty() || delimiter.empty() || !out) return false;
  out->clear();
  size_t start = 0;
  while (true) {
    const size_t at = text.find(delimiter, start);
    if (at == std::u16string::npos) {
      out->push_back(text.substr(start));
      return true;
    }
    out->push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
}
