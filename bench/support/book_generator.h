// The generated books of the benchmarks: Chinese prose or poetry written piece by piece in a code
// page (936 GB18030/GBK, 65001 UTF-8). Shared by bench/open_book and bench/reader.
#pragma once
#include <fstream>
#include <random>
#include <string>

#include "storelink/text_convert.h"

namespace bench_books {

inline const std::u16string kPool =
    u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后"
    u"多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还"
    u"因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结";

// Prose: paragraphs of one to four sentences of 8-31 characters, a chapter title every 300 lines.
inline void Prose(std::mt19937& rng, int& line_no, int& chapter, std::u16string& chunk) {
  for (int k = 0; k < 200; ++k, ++line_no) {
    if (line_no % 300 == 0) {
      chunk += u'第';
      chunk += Utf8ToUtf16(std::to_string(++chapter));
      chunk += u"章 远方的来客\r\n";
      continue;
    }
    chunk += u"　　";
    int sentences = 1 + int(rng() % 4);
    for (int s = 0; s < sentences; ++s) {
      int len = 8 + int(rng() % 24);
      for (int i = 0; i < len; ++i) chunk += kPool[rng() % kPool.size()];
      chunk += (rng() % 3) ? u'，' : u'。';
    }
    chunk += u"。\r\n";
  }
}

// Poetry: couplets of five- or seven-character lines, one line of text each, a title every 40
// lines and a chapter title every 400.
inline void Poetry(std::mt19937& rng, int& line_no, int& chapter, std::u16string& chunk) {
  for (int k = 0; k < 200; ++k, ++line_no) {
    if (line_no % 400 == 0) {
      chunk += u'第';
      chunk += Utf8ToUtf16(std::to_string(++chapter));
      chunk += u"章 山居\r\n";
      continue;
    }
    if (line_no % 40 == 0) {
      chunk += u'其';
      chunk += Utf8ToUtf16(std::to_string(line_no / 40));
      chunk += u"\r\n";
      continue;
    }
    int len = (line_no / 40) % 2 ? 7 : 5;
    for (int half = 0; half < 2; ++half) {
      for (int i = 0; i < len; ++i) chunk += kPool[rng() % kPool.size()];
      chunk += half ? u'。' : u'，';
    }
    chunk += u"\r\n";
  }
}

// Writes the book piece by piece, so making it costs no memory worth counting.
inline size_t WriteBook(const std::string& path, size_t target, bool poetry, int codepage) {
  std::mt19937 rng(20240506);
  std::ofstream out(path, std::ios::binary);
  size_t written = 0;
  int line_no = 0, chapter = 0;
  std::u16string chunk;
  while (written < target) {
    chunk.clear();
    (poetry ? Poetry : Prose)(rng, line_no, chapter, chunk);
    std::string bytes = WideToMultiByte(chunk, codepage);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    written += bytes.size();
  }
  return written;
}

}  // namespace bench_books
