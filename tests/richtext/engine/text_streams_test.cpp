// Plain-text and RTF streams in both directions, the break normalisation and the memory streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf_string_conversions.h"
#include "richtext/engine/text_streams.h"
#include "richtext/input/selection.h"
#include "richtext/store/rich_text_ptr.h"
#include "richtext/support/quor_test_util.h"
#include "richtext/rtf/rtf_stream.h"
#include "richtext/support/rtf_test_util.h"
#include "richtext/support/test_host.h"

namespace {

// A source that hands out its bytes in chunks of at most `chunk`, and can fail at a given call.
struct Source {
  std::string bytes;
  size_t at = 0;
  LONG chunk = 1 << 20;
  int calls = 0;
  int failAtCall = -1;
  DWORD failWith = 0;
};

DWORD CALLBACK ReadSource(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<Source*>(cookie);
  if (s->calls++ == s->failAtCall) return s->failWith;
  LONG n = std::min<LONG>({cb, s->chunk, static_cast<LONG>(s->bytes.size() - s->at)});
  std::memcpy(pb, s->bytes.data() + s->at, static_cast<size_t>(n));
  s->at += static_cast<size_t>(n);
  *pcb = n;
  return 0;
}

struct Sink {
  std::string bytes;
  std::vector<LONG> chunks;
  int failAtCall = -1;
  DWORD failWith = 0;
  LONG shortBy = 0;  // writes this much less than offered
};

DWORD CALLBACK WriteSink(DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<Sink*>(cookie);
  if (static_cast<int>(s->chunks.size()) == s->failAtCall) return s->failWith;
  s->chunks.push_back(cb);
  LONG n = std::max<LONG>(0, cb - s->shortBy);
  s->bytes.append(reinterpret_cast<const char*>(pb), static_cast<size_t>(n));
  *pcb = n;
  return 0;
}

class Streams : public ::testing::Test {
 protected:
  void Make(DWORD bits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE) {
    host_.propertyBits = bits;
    ASSERT_TRUE(host_.Create());
    ASSERT_EQ(host_.Activate(), S_OK);
  }
  LONG In(Source& src, WPARAM flags = SF_TEXT, DWORD* perr = nullptr) {
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&src), 0, ReadSource};
    LONG n = static_cast<LONG>(host_.Send(EM_STREAMIN, flags, reinterpret_cast<LPARAM>(&es)));
    if (perr) *perr = es.dwError;
    return n;
  }
  std::string Out(WPARAM flags = SF_TEXT, Sink* psink = nullptr, DWORD* perr = nullptr) {
    Sink local;
    Sink& sink = psink ? *psink : local;
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&sink), 0, WriteSink};
    host_.Send(EM_STREAMOUT, flags, reinterpret_cast<LPARAM>(&es));
    if (perr) *perr = es.dwError;
    return sink.bytes;
  }
  QuorTestHost host_;
};

TEST(NormalizeBreaks, Table) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"a\nb", u"a\rb"},           {u"a\r\nb", u"a\rb"},      {u"a\r\r\nb", u"a b"},
      {u"a\u2029b", u"a\rb"},       {u"a\u2028b", u"a\vb"},     {u"\r\r", u"\r\r"},
      {u"x\r\n\r\ny", u"x\r\ry"},   {u"plain", u"plain"},
  };
  for (const Case& c : cases) {
    std::u16string buf = c.in;
    LONG n = NormalizeBreaks(buf.data(), static_cast<LONG>(buf.size()), buf.data());
    EXPECT_EQ(buf.substr(0, n), c.out) << Utf8(c.in);
  }
}

TEST_F(Streams, PlainTextReadsWithBreaksNormalised) {
  Make();
  struct Case {
    std::string bytes;
    LONG chunk;
    std::u16string text;
  } cases[] = {
      {"a\nb", 100, u"a\rb\r"},
      {"a\r\nb", 2, u"a\rb\r"},       // CR | LF across chunks is one break
      {"a\r\r\nb", 2, u"a b\r"},      // ... and so is a soft break cut after its first CR
      {"a\r\r\nb", 3, u"a b\r"},
      {"x\r", 1, u"x\r\r"},           // a CR at the very end is a break
      {"", 10, u"\r"},
  };
  for (const Case& c : cases) {
    Source src{c.bytes};
    src.chunk = c.chunk;
    In(src);
    EXPECT_EQ(host_.Text(), c.text) << c.bytes << " / " << c.chunk;
  }
  // The whole text is replaced and the selection collapsed at 0.
  host_.Send(EM_SETSEL, 1, 2);
  Source src{"new"};
  EXPECT_EQ(In(src), 3);
  EXPECT_EQ(host_.Text(), u"new\r");
  DWORD a = 9, b = 9;
  host_.Send(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
}

TEST_F(Streams, SingleLineStopsAtTheFirstBreak) {
  Make(TXTBIT_RICHTEXT);
  Source src{"ab\r\ncd"};
  EXPECT_EQ(In(src), 2);
  EXPECT_EQ(host_.Text(), u"ab\r");
}

TEST_F(Streams, SelectionOnlyStreamsReplaceTheSelection) {
  Make();
  host_.services->TxSetText(u"hello world");
  host_.Send(EM_SETSEL, 0, 5);
  Source src{"HELLO"};
  In(src, SF_TEXT | SFF_SELECTION);
  EXPECT_EQ(host_.Text(), u"HELLO world\r");
  host_.Send(EM_SETSEL, 6, 11);
  EXPECT_EQ(Out(SF_TEXT | SFF_SELECTION), "world");
}

TEST_F(Streams, Utf8ChineseCutAtEveryChunkOffsetReadsBackExactly) {
  Make();
  std::u16string text = u"\u4e2d\u6587\u6d4b\u8bd5\U0001F600\u00b7abc\u4e16\u754c";
  std::string utf8 = base::UTF16ToUTF8(text);
  for (LONG chunk = 1; chunk <= 8; chunk++) {
    Source src{utf8};
    src.chunk = chunk;
    In(src);
    EXPECT_EQ(host_.Text(), text + u"\r") << chunk;
  }
  // A text longer than one read, cut inside a character at the 4,094-byte boundary.
  std::u16string lots;
  for (int i = 0; i < 3000; i++) lots += u"\u6c49";
  Source big{"x" + base::UTF16ToUTF8(lots)};
  EXPECT_EQ(In(big), 3001);
  EXPECT_EQ(host_.Text(), u"x" + lots + u"\r");
  EXPECT_EQ(Out(), "x" + base::UTF16ToUTF8(lots));
}

// Plain text in code page 936 (a GBK document): the euro sign as Windows' 0x80, GB18030's pairs and
// four-byte forms (what Windows' table lacks) read and are written back as they were, also where
// a read's end cuts a four-byte form.
TEST_F(Streams, Page936PlainTextKeepsEveryCharacter) {
  Make();
  host_.Engine()->_docCodePage = 936;
  const std::string piece = "\x80\x94\x39\xFC\x36\xD6\xD0\xA8\xBC\x81\x36\xBE\x34";
  const std::u16string text = u"\u20AC\U0001F600\u4E2D\u1E3F\u2122";
  for (LONG chunk = 1; chunk <= 6; chunk++) {
    Source src{piece};
    src.chunk = chunk;
    In(src);
    EXPECT_EQ(host_.Text(), text + u"\r") << chunk;
  }
  // Longer than one read (4,094 bytes): forms cut at every offset of the read's end.
  std::string bytes = "x";
  std::u16string expected = u"x";
  for (int i = 0; i < 700; i++) {
    bytes += piece;
    expected += text;
  }
  Source big{bytes};
  In(big);
  EXPECT_TRUE(host_.Text() == expected + u"\r");
  EXPECT_TRUE(Out() == bytes);
}

TEST_F(Streams, UnicodeFlagReadsAndWritesUtf16LittleEndian) {
  Make();
  std::string bytes("a\0\x2d\x4e\r\0\n\0b\0", 10);  // a, U+4E2D, CR, LF, b
  Source src{bytes};
  src.chunk = 3;  // odd chunks split the units
  In(src, SF_TEXT | SF_UNICODE);
  EXPECT_EQ(host_.Text(), u"a\u4e2d\rb\r");
  EXPECT_EQ(Out(SF_TEXT | SF_UNICODE), std::string("a\0\x2d\x4e\r\0\n\0b\0", 10));
}

TEST_F(Streams, WritingGivesCrLfForBreaksAndASpaceForSoftBreaks) {
  Make();
  host_.services->TxSetText(u"ab");
  {
    // A soft break (CR CR LF) and a paragraph mark, put into the store as they are.
    CCallContext cc(host_.Engine());
    CRchTxtPtr rtp(host_.Engine(), 2);
    static const WCHAR kTail[] = {13, 13, 10, 'c', 'd', 13, 'e'};
    rtp.ReplaceRange(0, 7, kTail, nullptr, -1);
  }
  EXPECT_EQ(Out(), "ab cd\r\ne");
  // The final paragraph mark of a rich text is not written.
  EXPECT_EQ(host_.Text().back(), u'\r');
  // Chunks of up to 2,048 characters: 3 bytes each in UTF-8 (6,144 bytes), never one more.
  std::u16string lots;
  for (int i = 0; i < 5000; i++) lots += u"\u6c49";
  host_.services->TxSetText(lots.c_str());
  Sink sink;
  EXPECT_EQ(Out(SF_TEXT, &sink), base::UTF16ToUTF8(lots));
  ASSERT_EQ(sink.chunks.size(), 3u);
  EXPECT_EQ(sink.chunks[0], 6144);
  EXPECT_EQ(sink.chunks[2], (5000 - 4096) * 3);
}

TEST_F(Streams, CallbackErrorsStayInTheErrorField) {
  Make();
  Source src{"abcdef"};
  src.chunk = 2;
  src.failAtCall = 1;
  src.failWith = 77;
  DWORD err = 0;
  EXPECT_EQ(In(src, SF_TEXT, &err), 2);
  EXPECT_EQ(err, 77u);
  EXPECT_EQ(host_.Text(), u"ab\r");  // what was read before the error stays

  host_.services->TxSetText(u"0123456789");
  Sink failing;
  failing.failAtCall = 0;
  failing.failWith = 5;
  Out(SF_TEXT, &failing, &err);
  EXPECT_EQ(err, 5u);
  Sink shortWrite;
  shortWrite.shortBy = 1;
  EXPECT_EQ(Out(SF_TEXT, &shortWrite, &err), "012345678");
  EXPECT_EQ(err, kStreamMediumFull);
}

TEST_F(Streams, PasteRespectsTheLimitAndReportsMaxText) {
  Make();
  host_.Send(EM_LIMITTEXT, 5);
  host_.Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  host_.ClearLog();
  CTxtEdit* ped = host_.Engine();
  {
    CCallContext cc(ped);
    Source src{"abcdefgh"};
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&src), 0, ReadSource};
    CTxtSelection* psel = ped->GetSelection();
    EXPECT_EQ(StreamIn(nullptr, ped, psel, SF_TEXT | SFF_SELECTION, &es, TRUE), 5);
  }
  EXPECT_EQ(host_.Text(), u"abcde\r");
  EXPECT_EQ(host_.CountNotes(EN_MAXTEXT), 1u);
  // Not a paste: the stream is not cut.
  Source src{"abcdefgh"};
  EXPECT_EQ(In(src), 8);
}

TEST_F(Streams, ARangeThatTakesFewerCharactersEndsReadingWithMediumFull) {
  Make();
  std::string bytes(3000, 'x');
  Source src{bytes};
  src.chunk = 1000;
  // The store takes the first chunk, then has no memory for more.
  QuorSetAllocFailAfterForTesting(3);
  DWORD err = 0;
  LONG n = In(src, SF_TEXT, &err);
  QuorSetAllocFailAfterForTesting(-1);
  EXPECT_LT(n, 3000);
  EXPECT_EQ(err, kStreamMediumFull);
  EXPECT_EQ(static_cast<LONG>(host_.Text().size()), n + 1);
}

// RTF as common writers make it, read as a whole document: exactly the text, with the document's
// own closing break dropped (the text keeps its one final mark).
TEST_F(Streams, RtfOfCommonWritersReadsExactly) {
  Make();
  struct Case {
    const char* name;
    std::string rtf;
    std::u16string text;
  } cases[] = {
      {"western word processor",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
       "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
       "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 caf\\'e9 cr\\'e8me br\\'fbl\\'e9e \\'80 5\\par\r\n}\r\n",
       u"café crème brûlée € 5"},
      {"western, no font at all", "{\\rtf1\\ansi\\ansicpg1252 na\\'efve\\par}", u"naïve"},
      {"western, another code page", "{\\rtf1\\ansi\\ansicpg1250 \\'9a\\'e8\\par}", u"šč"},
      {"cocoa",
       "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\r\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss"
       "\\fcharset0 Helvetica;}\r\n{\\colortbl;\\red255\\green255\\blue255;}\r\n{\\*\\expandedcolortbl;;}\r\n"
       "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\r\n"
       "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\r\n\r\n\\f0\\fs24 \\cf0 \\uc0\\u8220 Hello\\u8221  "
       "caf\\'e9 \\uc0\\u20320 \\u22909 !}",
       u"\u201CHello\u201D café 你好!"},
      {"chinese",
       "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
       "\\'cb\\'ce\\'cc\\'e5;}}\r\n\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 \\'c4\\'e3\\'ba\\'c3\\'a3\\'ac"
       "\\'ca\\'c0\\'bd\\'e7\\par\r\n}\r\n",
       u"你好，世界"},
      {"mixed",
       "{\\rtf1\\ansi\\ansicpg936\\uc2\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
       "{\\f1\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n\\pard\\f0 na\\'efve \\f1\\'d6\\'d0\\'ce\\'c4 "
       "\\u20013\\'d6\\'d0 {\\uc1\\u8364?}\\u8364\\'80\\'3f\\par\r\n\\f0 caf\\'e9\\par\r\n}",
       u"naïve 中文 中 €€\rcafé"},
      {"skipped bytes end at a brace", "{\\rtf1\\uc3\\u233{ab}c}", u"éabc"},
      {"a keyword counts as one skipped character", "{\\rtf1\\uc2\\u233\\'41\\tab B}", u"éB"},
  };
  for (const Case& c : cases) {
    Source src{c.rtf};
    DWORD err = 0;
    In(src, SF_RTF, &err);
    EXPECT_EQ(err, 0u) << c.name;
    EXPECT_EQ(host_.Text(), c.text + u"\r") << c.name;
  }
}

// A document written as RTF and read back, four times over: the same text, formats and bytes.
TEST_F(Streams, RtfWrittenAndReadBackStaysTheSame) {
  Make();
  Source src{"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset134 "
             "\\'cb\\'ce\\'cc\\'e5;}}\\pard\\qc\\f0 Caf\\'e9 {\\b bold} \\u8364?\\par\\pard\\f1\\'d6\\'d0\\'ce\\'c4"
             "\\par\\par\\f0 last\\par}"};
  DWORD err = 0;
  In(src, SF_RTF, &err);
  ASSERT_EQ(err, 0u);
  const std::u16string text = u"Café bold €\r中文\r\rlast\r";
  ASSERT_EQ(host_.Text(), text);
  std::string first;
  for (int cycle = 0; cycle < 4; cycle++) {
    std::string rtf = Out(SF_RTF, nullptr, &err);
    ASSERT_EQ(err, 0u) << cycle;
    if (cycle == 0) first = rtf;
    EXPECT_EQ(rtf, first) << cycle;
    Source again{rtf};
    In(again, SF_RTF, &err);
    ASSERT_EQ(err, 0u) << cycle;
    EXPECT_EQ(host_.Text(), text) << cycle;
    EXPECT_EQ(ParaFormatAt(host_.Engine(), 0).wAlignment, PFA_CENTER) << cycle;
    EXPECT_EQ(ParaFormatAt(host_.Engine(), 12).wAlignment, PFA_LEFT) << cycle;
    EXPECT_TRUE(CharFormatAt(host_.Engine(), 5).dwEffects & CFE_BOLD) << cycle;
    EXPECT_FALSE(CharFormatAt(host_.Engine(), 0).dwEffects & CFE_BOLD) << cycle;
    EXPECT_EQ(CharFormatAt(host_.Engine(), 12).bCharSet, 134) << cycle;
    EXPECT_EQ(std::u16string(CharFormatAt(host_.Engine(), 0).szFaceName), u"Arial") << cycle;
  }
  // Western text is written in its own code page: é as one byte, € as the code page's 0x80.
  EXPECT_NE(first.find("Caf\\'e9"), std::string::npos) << first;
  EXPECT_NE(first.find("\\'80"), std::string::npos) << first;
}

TEST_F(Streams, RtfStreamsThroughTheReaderAndWriter) {
  Make();
  Source src{"{\\rtf1 He{\\i ll}o}"};
  DWORD err = 0;
  EXPECT_EQ(In(src, SF_RTF, &err), 5);
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(host_.Text(), u"Hello\r");  // the whole text was replaced
  EXPECT_TRUE(CharFormatAt(host_.Engine(), 2).dwEffects & CFE_ITALIC);
  EXPECT_FALSE(CharFormatAt(host_.Engine(), 4).dwEffects & CFE_ITALIC);

  // Out and back in: the italics survive the round trip; the writer's closing paragraph mark is
  // dropped when the reader is asked to.
  std::string rtf = Out(SF_RTF, nullptr, &err);
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  host_.services->TxSetText(u"");
  Source again{rtf};
  EXPECT_GT(In(again, SF_RTF | kRtfDeleteFinalBreak, &err), 0);
  EXPECT_EQ(host_.Text(), u"Hello\r");
  EXPECT_TRUE(CharFormatAt(host_.Engine(), 3).dwEffects & CFE_ITALIC);
  EXPECT_FALSE(CharFormatAt(host_.Engine(), 1).dwEffects & CFE_ITALIC);

  // Only the selection is replaced and written with SFF_SELECTION.
  host_.Send(EM_SETSEL, 1, 4);
  Source sel{"{\\rtf1 {\\ul A}}"};
  EXPECT_EQ(In(sel, SF_RTF | SFF_SELECTION, &err), 1);
  EXPECT_EQ(host_.Text(), u"HAo\r");
  EXPECT_TRUE(CharFormatAt(host_.Engine(), 1).dwEffects & CFE_UNDERLINE);
  EXPECT_FALSE(CharFormatAt(host_.Engine(), 2).dwEffects & CFE_UNDERLINE);
  host_.Send(EM_SETSEL, 0, 1);
  std::string one = Out(SF_RTF | SFF_SELECTION);
  EXPECT_NE(one.find("H"), std::string::npos);
  EXPECT_EQ(one.find("A"), std::string::npos);

  // A stream that is not RTF reads nothing and says so.
  Source bad{"plain words"};
  host_.Send(EM_SETSEL, 0, 0);
  In(bad, SF_RTF | SFF_SELECTION, &err);
  EXPECT_NE(err, 0u);
  EXPECT_EQ(host_.Text(), u"HAo\r");

  // A plain-text engine reads no RTF at all.
  QuorTestHost plain;
  plain.propertyBits = TXTBIT_MULTILINE;
  ASSERT_TRUE(plain.Create());
  Source src2{"{\\rtf1 x}"};
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&src2), 0, ReadSource};
  EXPECT_EQ(plain.Send(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es)), 0);
  EXPECT_EQ(es.dwError, 0u);
}

TEST_F(Streams, UrlDetectionByMessageScansStreamedText) {
  Make();
  EXPECT_EQ(host_.Send(EM_GETAUTOURLDETECT), 0);
  EXPECT_EQ(host_.Send(EM_AUTOURLDETECT, 2), E_INVALIDARG);
  EXPECT_EQ(host_.Send(EM_AUTOURLDETECT, 1), S_OK);
  EXPECT_EQ(host_.Send(EM_GETAUTOURLDETECT), 1);
  Source src{"see http://a.b now"};
  In(src, SF_TEXT);
  std::string links;
  for (LONG cp = 0; cp < 18; ++cp) links += (CharFormatAt(host_.Engine(), cp).dwEffects & CFE_LINK) ? 'L' : '.';
  EXPECT_EQ(links, "....LLLLLLLLLL....");
  EXPECT_EQ(host_.Send(EM_AUTOURLDETECT, 0), S_OK);
  EXPECT_EQ(host_.Send(EM_GETAUTOURLDETECT), 0);

  // Switching to plain text takes the detector away; plain text refuses it.
  host_.Send(EM_AUTOURLDETECT, 1);
  host_.services->TxSetText(u"");
  host_.Send(EM_EMPTYUNDOBUFFER);
  EXPECT_EQ(host_.Send(EM_SETTEXTMODE, TM_PLAINTEXT), 0);
  EXPECT_EQ(host_.Send(EM_GETAUTOURLDETECT), 0);
  EXPECT_EQ(host_.Send(EM_AUTOURLDETECT, 1), E_FAIL);
}

TEST(MemoryStreams, ReadFromMemoryAndWriteIntoGrowingGlobalMemory) {
  const char data[] = "0123456789";
  MemoryReadCookie rc = {reinterpret_cast<const BYTE*>(data), 10};
  BYTE buf[8];
  LONG got = 0;
  EXPECT_EQ(MemoryReadStream(reinterpret_cast<DWORD_PTR>(&rc), buf, 8, &got), 0u);
  EXPECT_EQ(got, 8);
  EXPECT_EQ(MemoryReadStream(reinterpret_cast<DWORD_PTR>(&rc), buf, 8, &got), 0u);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(buf[1], '9');
  EXPECT_EQ(MemoryReadStream(reinterpret_cast<DWORD_PTR>(&rc), buf, 8, &got), 0u);
  EXPECT_EQ(got, 0);

  GlobalWriteCookie wc = {GlobalAlloc(GMEM_MOVEABLE, 4), 4, 0};
  LONG wrote = 0;
  EXPECT_EQ(GlobalWriteStream(reinterpret_cast<DWORD_PTR>(&wc), reinterpret_cast<LPBYTE>(const_cast<char*>(data)), 3,
                              &wrote),
            0u);
  EXPECT_EQ(wc.cbSize, 4);
  EXPECT_EQ(GlobalWriteStream(reinterpret_cast<DWORD_PTR>(&wc), reinterpret_cast<LPBYTE>(const_cast<char*>(data)), 5,
                              &wrote),
            0u);
  EXPECT_EQ(wc.cbSize, 14);  // the larger of twice the size and the size plus twice the write
  EXPECT_EQ(wc.cbUsed, 8);
  const char* p = static_cast<const char*>(GlobalLock(wc.hglobal));
  EXPECT_EQ(std::string(p, 8), "01201234");
  GlobalUnlock(wc.hglobal);
  GlobalFree(wc.hglobal);
}

}  // namespace
