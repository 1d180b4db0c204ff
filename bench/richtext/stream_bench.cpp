// Text-stream benchmark: 5 MB of UTF-8 Chinese text streamed into a rich engine as plain text and
// streamed out again, through EM_STREAMIN / EM_STREAMOUT. Prints MB/s both ways (targets: at least
// 50 in, 100 out).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "base/utf_string_conversions.h"
#include "richtext/engine/library.h"
#include "richtext/engine/text_edit.h"
#include "richtext/engine/text_streams.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Ideographs with Chinese punctuation and a line break every few hundred characters, as a book's text.
std::string ChineseUtf8(size_t bytes) {
  std::u16string s;
  std::mt19937 rng(11);
  size_t sinceBreak = 0;
  // Counts three UTF-8 bytes per unit, which is right for the ideographs and the comma. A line
  // break counts as six but encodes to two, so the result falls a little short of the request;
  // main therefore computes its megabytes from the real size.
  while (s.size() * 3 < bytes) {
    if (sinceBreak > 200 && rng() % 50 == 0) {
      // The pair adds two units, so it can step over a comma position: from a size of 21 modulo 23
      // it goes straight to 0.
      s += u"\r\n";
      sinceBreak = 0;
    } else if (s.size() % 23 == 22) {
      s.push_back(u'，');
    } else {
      s.push_back(static_cast<char16_t>(0x4E00 + rng() % 0x51A6));
    }
    sinceBreak++;
  }
  return base::UTF16ToUTF8(s);
}

struct Sink {
  std::string bytes;
};

// Reports the whole piece as taken and returns 0, which tells the engine to carry on.
DWORD CALLBACK WriteSink(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  reinterpret_cast<Sink*>(cookie)->bytes.append(reinterpret_cast<const char*>(pb), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

}  // namespace

int main() {
  if (!QuorProcessAttach(QuorModuleHandle())) return 1;
  std::string utf8 = ChineseUtf8(5u * 1024 * 1024);
  double mb = static_cast<double>(utf8.size()) / (1024.0 * 1024.0);
  const int kRounds = 5;
  double bestIn = 1e9, bestOut = 1e9;
  size_t written = 0;
  for (int round = 0; round < kRounds; round++) {
    // A fresh engine each round means the text goes into an empty document and the output holds
    // nothing from earlier rounds.
    auto* ped = new CTxtEdit;
    if (!ped || !ped->InitWithoutHost(TRUE)) return 1;
    // The cookie only points at the bytes of utf8, so that string must stay alive and unchanged
    // while streaming.
    MemoryReadCookie rc = {reinterpret_cast<const BYTE*>(utf8.data()), static_cast<LONG>(utf8.size())};
    EDITSTREAM in = {reinterpret_cast<DWORD_PTR>(&rc), 0, MemoryReadStream};
    auto t0 = std::chrono::steady_clock::now();
    LRESULT cch = 0;
    ped->TxSendMessage(EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&in), &cch);
    // This one reading ends the input time and starts the output time, so setting up the sink
    // below counts towards the output.
    auto t1 = std::chrono::steady_clock::now();
    Sink sink;
    // Reserving a little more than the input avoids regrowing the string during the output.
    sink.bytes.reserve(utf8.size() + 1024);
    EDITSTREAM out = {reinterpret_cast<DWORD_PTR>(&sink), 0, WriteSink};
    LRESULT cb = 0;
    ped->TxSendMessage(EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&out), &cb);
    auto t2 = std::chrono::steady_clock::now();
    // The comparison comes after the last clock reading, so it costs neither figure. It is byte
    // for byte, so a changed line ending would fail the run too.
    if (in.dwError || out.dwError || sink.bytes != utf8) {
      std::fprintf(stderr, "round trip differs (%zu of %zu bytes)\n", sink.bytes.size(), utf8.size());
      return 1;
    }
    bestIn = std::min(bestIn, Seconds(t0, t1));
    bestOut = std::min(bestOut, Seconds(t1, t2));
    written = sink.bytes.size();
    delete ped;
  }
  std::printf("stream in:  %.1f MB of UTF-8 Chinese in %.1f ms: %.0f MB/s (target >= 50)\n", mb, bestIn * 1000,
              mb / bestIn);
  std::printf("stream out: %.1f MB in %.1f ms: %.0f MB/s (target >= 100)\n",
              static_cast<double>(written) / (1024.0 * 1024.0), bestOut * 1000, mb / bestOut);
  // Detaching comes after the last round's engine has been deleted.
  QuorProcessDetach();
  return 0;
}
