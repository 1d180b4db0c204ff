// Shared fixture of the text-core tests: an engine core with its process-wide tables.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "richtext/engine/library.h"
#include "richtext/engine/text_edit.h"
#include "richtext/store/text_range.h"
#include "richtext/store/rich_text_ptr.h"
#include "richtext/store/undo.h"
#include "richtext/store/word_break.h"

// The library's load and unload steps around the whole test program, as the shared library runs
// them from its load constructor and unload destructor.
class QuorEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(QuorProcessAttach(QuorModuleHandle())); }
  void TearDown() override { QuorProcessDetach(); }
};

inline std::u16string TextOf(CTxtEdit* ped) {
  std::u16string s(ped->GetTextLength(), u'\0');
  CPlainTxtPosition tp(ped, 0);
  LONG n = tp.CopyText(static_cast<LONG>(s.size()), s.data());
  s.resize(n);
  return s;
}

inline LONG Insert(CTxtEdit* ped, LONG cp, const std::u16string& s, IUndoBuilder* publdr = nullptr,
                   LONG iFormat = -1) {
  CRchTxtPtr rtp(ped, cp);
  return rtp.ReplaceRange(0, static_cast<LONG>(s.size()), s.data(), publdr, iFormat);
}

inline LONG Replace(CTxtEdit* ped, LONG cp, LONG cchOld, const std::u16string& s, IUndoBuilder* publdr = nullptr,
                    LONG iFormat = -1) {
  CRchTxtPtr rtp(ped, cp);
  return rtp.ReplaceRange(cchOld, static_cast<LONG>(s.size()), s.data(), publdr, iFormat);
}

// One engine core per test, plain or rich, with a call context open for the whole test.
class QuorTest : public ::testing::Test {
 protected:
  void MakeEdit(BOOL fRich, BOOL fMultiLine = TRUE) {
    _ped = new CTxtEdit;
    ASSERT_NE(_ped, nullptr);
    ASSERT_TRUE(_ped->InitWithoutHost(fRich, fMultiLine));
    _ped->_cchTextMost = 1 << 30;
  }
  void TearDown() override {
    _pcc.reset();
    delete _ped;
    QuorSetAllocFailAfterForTesting(-1);
  }
  void OpenCall() { _pcc = std::make_unique<CCallContext>(_ped); }
  void CloseCall() { _pcc.reset(); }
  CTxtEdit* _ped = nullptr;
  std::unique_ptr<CCallContext> _pcc;
};

// Caches a character format built from the default with the given effects.
inline LONG CacheEffects(CTxtEdit* ped, DWORD dwEffects) {
  CCharFormat cf = *ped->GetCharFormat(-1);
  cf.cbSize = sizeof(CHARFORMAT2W);
  cf.dwEffects = (cf.dwEffects & ~0x3Fu) | dwEffects;
  cf.bHash = HashCharFormat(&cf);
  LONG i = -1;
  EXPECT_EQ(GetCharFormatCache()->CacheFormat(&cf, &i), S_OK);
  return i;
}
