/*
 * Runs the range-level entry points for streaming RTF in and out. Reading replaces the range and
 * is checked for undo and for the option to drop a final break; writing is checked for its byte
 * count and content. Reads go through a helper that builds the source, range and undo builder
 * anew.
 */
#include "richtext/rtf/rtf_stream.h"

#include "richtext/support/rtf_test_util.h"

namespace {

class RtfStreamTest : public QuorTest {
 protected:
  void SetUp() override { MakeEdit(TRUE); }
  // The range extends back from cpActive, so (3, 2) covers positions 1 to 3. The undo builder
  // commits as this returns, before a test can call Undo.
  RtfReadResult StreamIn(LONG cpActive, LONG cch, const std::string& rtf, DWORD flags = SF_RTF) {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    RtfSource src;
    src.bytes = rtf;
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&src), 0, RtfSourceCallback};
    CTxtRange rg(_ped, cpActive, cch);
    LONG n = RtfStreamInRange(_ped, &rg, &ub, flags, &es);
    return {n, es.dwError};
  }
  void Undo() {
    CCallContext cc(_ped);
    ASSERT_EQ(_ped->GetUndoMgr()->Execute(nullptr), S_OK);
  }
};

TEST_F(RtfStreamTest, OneUndoTakesBackTheWholeRead) {
  {
    CCallContext cc(_ped);
    Insert(_ped, 0, u"abcd\rnext");
    CTxtRange rg(_ped, 3, 2);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_BOLD;
    cf.dwEffects = CFE_BOLD;
    rg.SetCharFormat(&cf, 0, nullptr);
  }
  RtfReadResult r = StreamIn(3, 2, "{\\rtf1\\qc X\\par\\i Y}");
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(BodyOf(_ped), u"aX\rYd\rnext");
  EXPECT_EQ(ParaFormatAt(_ped, 0).wAlignment, PFA_CENTER);
  // One step must restore the text, the alignment and the bold on "bc".
  Undo();
  EXPECT_EQ(BodyOf(_ped), u"abcd\rnext");
  EXPECT_EQ(ParaFormatAt(_ped, 0).wAlignment, PFA_LEFT);
  EXPECT_TRUE(CharFormatAt(_ped, 1).dwEffects & CFE_BOLD);
  EXPECT_FALSE(CharFormatAt(_ped, 0).dwEffects & CFE_BOLD);
}

TEST_F(RtfStreamTest, AFinalBreakCanBeDropped) {
  StreamIn(0, 0, "{\\rtf1 a\\par}", SF_RTF | kRtfDeleteFinalBreak);
  EXPECT_EQ(BodyOf(_ped), u"a");
  StreamIn(1, 1, "{\\rtf1 b\\par}");  // replaces the "a"
  EXPECT_EQ(BodyOf(_ped), u"b\r");
}

TEST_F(RtfStreamTest, StreamOutWritesTheRange) {
  {
    CCallContext cc(_ped);
    Insert(_ped, 0, u"xyz");
  }
  RtfSink sink;
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&sink), 0, RtfSinkCallback};
  // Covers only "y", the character between positions 1 and 2.
  CTxtRange rg(_ped, 2, 1);
  LONG n = RtfStreamOutRange(&rg, SF_RTF, &es);
  EXPECT_EQ(n, static_cast<LONG>(sink.bytes.size()));
  EXPECT_NE(sink.bytes.find(" y}\r\n"), std::string::npos) << sink.bytes;
}

}  // namespace
