// Book decoding and pagination: any bytes, with any detected code page, decode the same fed in
// pieces as whole, and page the same; and the whole road (read, hash, detect, decode, page) over
// the bytes as a file gives those pages.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "storelink/book_stream.h"
#include "storelink/md5.h"
#include "storelink/pagination.h"
#include "storelink/text_convert.h"

namespace {

constexpr int kPages[] = {0, 65001, 1200, 1201, 936, 950, 932, 949, 874, 1250, 1251, 1252, 1255, 437, 850, 20127};

std::unique_ptr<TextMeasure> Measure() {
  return std::make_unique<TextMeasure>(
      [](char16_t u) -> int {
        if (u == 0x4E00) return 700;  // wider than a line
        if (u == 0x4E01) return -1;   // the graphics system fails
        return u < 0x80 ? 7 : 13;
      },
      7);
}

struct Collect final : UnitSink {
  std::u16string text;
  void Units(const char16_t* u, size_t n) override { text.append(u, n); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int detected = data[0] < 240 ? kPages[data[0] % (sizeof kPages / sizeof kPages[0])] : -1;
  const unsigned step = 1 + data[1] % 97;
  const uint8_t* b = data + 2;
  const size_t n = size - 2;
  std::u16string info;
  const int cp = detected >= 0 ? detected : DetectCodePage(reinterpret_cast<const char*>(b), n, 0, &info);

  const std::u16string whole = DecodeBookText(reinterpret_cast<const char*>(b), n, cp);
  Collect pieces;
  BookDecoder decoder(b, n, cp);
  for (size_t at = 0; at < n; at += step) decoder.Feed(b + at, std::min<size_t>(step, n - at), pieces);
  decoder.Finish(pieces);
  if (pieces.text != whole) std::abort();

  // Measuring contexts live as long as the process, as the paginator's does.
  static TextDocumentParser& parser = *new TextDocumentParser(Measure());
  static TextDocumentParser& again = *new TextDocumentParser(Measure());
  std::vector<ChapterEntry> chapters;
  const bool paged = parser.ParseWide(whole, &chapters);
  if (paged != !whole.empty()) std::abort();
  TextPages* expected = paged ? parser.AcquirePages() : nullptr;
  if (expected) {
    std::vector<ChapterEntry> chapters2;
    std::unique_ptr<PageBuilder> builder = again.Begin(&chapters2);
    for (size_t at = 0; at < whole.size(); at += step) builder->Feed(whole.data() + at, std::min<size_t>(step, whole.size() - at));
    if (!again.Commit(*builder)) std::abort();
    TextPages* got = again.AcquirePages();
    if (got->pages() != expected->pages() || got->CopyLines() != expected->CopyLines() || chapters2.size() != chapters.size())
      std::abort();
    got->Release();
  }

  // The whole road, for one input in sixteen: the file's pages are those of its bytes.
  if (data[1] % 16 == 0) {
    static const std::string path = [] {
      const char* tmp = std::getenv("TMPDIR");
      return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_book_" + std::to_string(getpid()) + ".txt";
    }();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(b), std::streamsize(n));
    }
    static TextDocumentParser& road = *new TextDocumentParser(Measure());
    OpenedBook book;
    if (!ReadBook(Utf8ToUtf16(path), road, &book)) std::abort();
    if (book.size != int64_t(n) || book.key != Utf8ToUtf16(Md5HexOfBuffer(b, n))) std::abort();
    std::u16string d;
    const int road_cp = DetectCodePage(reinterpret_cast<const char*>(b), std::min<size_t>(n, 65536), 0, &d);
    const std::u16string road_text = DecodeBookText(reinterpret_cast<const char*>(b), n, road_cp);
    // Below 64 KiB the detector sees every byte and there is no second look: the road's text is the
    // one rule's text.
    if (n < 65536) {
      static TextDocumentParser& direct = *new TextDocumentParser(Measure());
      if (!direct.ParseWide(road_text, nullptr)) direct.ReleaseCurrent();
      TextPages* want = direct.AcquirePages();
      if ((want == nullptr) != (book.pages == nullptr)) std::abort();
      if (want && want->pages() != book.pages->pages()) std::abort();
      if (want) want->Release();
    }
    if (book.pages) book.pages->Release();
  }
  if (expected) expected->Release();
  return 0;
}
