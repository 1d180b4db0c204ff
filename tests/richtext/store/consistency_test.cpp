// Random edits of a rich text: runs always cover the text exactly, and undoing everything and
// redoing everything walks back and forth through the same states.
#include <random>
#include <vector>

#include "richtext/support/quor_test_util.h"

#ifndef SEED_FIRST
// The range at the end of the file excludes its upper bound, so these give the seeds 1 to 8. A
// build that defines SEED_FIRST has to define SEED_LAST too, as both defaults are skipped
// together.
#define SEED_FIRST 1
#define SEED_LAST 9
#endif

namespace {

// What undo and redo must restore. Formats are compared by cache index, not by content, so two
// states are equal only if the same cache entries are in use.
struct State {
  std::u16string text;
  std::vector<LONG> cf;  // character format per character
  std::vector<LONG> pf;  // paragraph format per character
  bool operator==(const State&) const = default;
};

// Found by GoogleTest when a comparison of states fails; paragraph marks are shown as | to keep
// the text on one line.
void PrintTo(const State& s, std::ostream* os) {
  *os << "\"";
  for (char16_t c : s.text) *os << (c == 13 ? '|' : static_cast<char>(c));
  *os << "\" cf:";
  for (LONG f : s.cf) *os << " " << f;
  *os << " pf:";
  for (LONG f : s.pf) *os << " " << f;
}

// Spreads runs over characters, so that runs (3, 5) and (2, 7) become 5 5 5 7 7. A missing or
// empty array means that the text has the default format, shown as -1 for each character.
std::vector<LONG> Expand(CFormatRunArray* prg, LONG cch) {
  std::vector<LONG> v;
  if (!prg || !prg->Count()) return std::vector<LONG>(cch, -1);
  for (LONG i = 0; i < prg->Count(); i++) v.insert(v.end(), prg->Elem(i)->_cch, prg->Elem(i)->_iFormat);
  return v;
}

State Snapshot(CTxtEdit* ped) {
  State s;
  s.text = TextOf(ped);
  LONG cch = ped->GetTextLength();
  s.cf = Expand(ped->GetStory()->GetCFRuns(), cch);
  s.pf = Expand(ped->GetStory()->GetPFRuns(), cch);
  return s;
}

// Checks the rules for a run array: no run is empty, neighbours differ in format, and the lengths
// add up to the text length including the final mark. An array without runs is valid and stands
// for default formatting.
void CheckRuns(CTxtEdit* ped) {
  for (CFormatRunArray* prg : {ped->GetStory()->GetCFRuns(), ped->GetStory()->GetPFRuns()}) {
    if (!prg || !prg->Count()) continue;
    LONG total = 0;
    for (LONG i = 0; i < prg->Count(); i++) {
      EXPECT_GT(prg->Elem(i)->_cch, 0);
      if (i) {
        EXPECT_NE(prg->Elem(i)->_iFormat, prg->Elem(i - 1)->_iFormat) << "equal neighbours not merged";
      }
      total += prg->Elem(i)->_cch;
    }
    EXPECT_EQ(total, ped->GetTextLength());
  }
}

class ConsistencyTest : public QuorTest {
 protected:
  void SetUp() override {
    MakeEdit(TRUE);
    // Above the 400 steps of the longest run, so no entry is dropped and undo can get back to the
    // first state.
    _ped->SetUndoLimit(1000);
    // These references are held until TearDown, so the formats stay in the cache even when no text
    // uses them.
    for (DWORD eff : {CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE}) _formats.push_back(CacheEffects(_ped, eff));
  }
  void TearDown() override {
    for (LONG i : _formats) GetCharFormatCache()->ReleaseFormat(i);
    QuorTest::TearDown();
  }
  std::vector<LONG> _formats;
};

class ConsistencySeeds : public ConsistencyTest, public ::testing::WithParamInterface<int> {};

// Applies random edits and keeps one state for each undo entry, then undoes and redoes them all
// and compares with the kept states in both directions.
TEST_P(ConsistencySeeds, RandomEditsUndoAndRedo) {
  std::mt19937 rng(GetParam());
  // Of the default seeds, 4 and 8 use the big text, with fewer steps.
  const bool fBig = GetParam() % 4 == 0;
  if (fBig) {  // some seeds work in a text of several blocks
    CCallContext cc(_ped);
    std::u16string big(60000, u'x');
    for (size_t i = 0; i < big.size(); i += 97) big[i] = u'\r';
    Insert(_ped, 0, big);
  }
  // Taken after the big text is inserted, so that text belongs to the state at which undo ends.
  std::vector<State> states{Snapshot(_ped)};
  const std::u16string alphabet = u"abC De\rfG. hI";
  bool typing = false;
  for (int step = 0; step < (fBig ? 40 : 400); step++) {
    auto* pundoNow = static_cast<CUndoStack*>(_ped->GetUndoMgr());
    LONG cEntries = pundoNow ? pundoNow->EntryCount() : 0;
    {
      // The builder and the call end with this block, before the runs and the undo entries are
      // looked at.
      CCallContext cc(_ped);
      CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
      LONG cchText = _ped->GetTextLength();
      // The final mark keeps the length at 1 or more, so the division is valid.
      LONG cp = static_cast<LONG>(rng() % cchText);
      // Gives 16346 to 16357. Forty steps remove at most 11 characters each, so the text stays far
      // longer than that.
      if (fBig && step % 2) cp = 16352 - 6 + static_cast<LONG>(rng() % 12);  // around a block boundary
      // Gives 0 to 11 characters that never reach past the end: at the last position the limit is
      // 2, which allows 0 or 1.
      LONG cch = static_cast<LONG>(rng() % std::min<LONG>(12, cchText - cp + 1));
      CTxtRange rg(_ped, cp + cch, cch);
      int op = static_cast<int>(rng() % 7);
      typing = op == 5;
      // Ends the typing group before another kind of edit, so that typing after it starts an entry
      // of its own.
      if (!typing && _ped->GetUndoMgr()) _ped->GetUndoMgr()->StopGroupTyping();
      switch (op) {
        case 5: {  // typing merges into one entry
          ub.StartGroupTyping();
          ub.SetNameId(UID_TYPING);
          rg.Set(cp, 0);
          char16_t ch = alphabet[rng() % alphabet.size()];
          rg.InsertText(1, &ch, TRUE, &ub);
          break;
        }
        case 6: {
          CRchTxtPtr rtp(_ped, cp);
          rtp.ChangeCase(cch, static_cast<LONG>(rng() % 5), &ub);
          break;
        }
        case 0:
        case 1: {
          std::u16string ins;
          for (LONG n = static_cast<LONG>(rng() % 6); n > 0; n--) ins.push_back(alphabet[rng() % alphabet.size()]);
          if (rng() % 3 == 0) rg.SetInsertionFormat(_formats[rng() % _formats.size()]);
          rg.ReplaceRange(static_cast<LONG>(ins.size()), ins.data(), &ub, TRUE);
          break;
        }
        case 2:
          rg.ReplaceRange(0, nullptr, &ub, TRUE);
          break;
        case 3: {
          CHARFORMAT2W cf = {};
          cf.cbSize = sizeof(cf);
          // Both bits are in the mask but only one is set, so making text bold also clears italic,
          // and the other way round.
          cf.dwMask = CFM_BOLD | CFM_ITALIC;
          cf.dwEffects = rng() % 2 ? CFE_BOLD : CFE_ITALIC;
          rg.SetCharFormat(&cf, 0, &ub);
          break;
        }
        default: {
          PARAFORMAT2 pf = {};
          pf.cbSize = sizeof(pf);
          pf.dwMask = PFM_STARTINDENT | PFM_ALIGNMENT;
          pf.dxStartIndent = 360 * static_cast<LONG>(rng() % 3);
          pf.wAlignment = static_cast<WORD>(1 + rng() % 3);
          rg.SetParaFormat(&ub, &pf);
          break;
        }
      }
    }
    CheckRuns(_ped);
    State s = Snapshot(_ped);
    auto* pundoAfter = static_cast<CUndoStack*>(_ped->GetUndoMgr());
    // A new entry adds a state. Typing that merged adds none, so it replaces the newest state, as
    // one undo will take back the whole group. In other cases the edit must have changed nothing.
    if (pundoAfter && pundoAfter->EntryCount() > cEntries) {
      states.push_back(s);
    } else if (typing && pundoAfter && pundoAfter->IsMerging()) {
      states.back() = s;  // merged into the typing entry
    } else {
      EXPECT_EQ(s, states.back()) << "a change without an undo entry at step " << step;
    }
    if (HasFailure()) return;
  }
  auto* pundo = static_cast<CUndoStack*>(_ped->GetUndoMgr());
  ASSERT_NE(pundo, nullptr);
  for (size_t i = states.size() - 1; i > 0; i--) {
    {
      CCallContext cc(_ped);
      ASSERT_EQ(pundo->Execute(nullptr), S_OK);
    }
    CheckRuns(_ped);
    ASSERT_EQ(Snapshot(_ped), states[i - 1]) << "undo to state " << i - 1;
  }
  // Nothing may be left after as many undos as there were recorded changes, or an entry was made
  // that no state stands for.
  EXPECT_FALSE(pundo->CanExecute());
  auto* predo = static_cast<CUndoStack*>(_ped->GetRedoMgr());
  for (size_t i = 1; i < states.size(); i++) {
    {
      CCallContext cc(_ped);
      ASSERT_EQ(predo->Execute(nullptr), S_OK);
    }
    CheckRuns(_ped);
    ASSERT_EQ(Snapshot(_ped), states[i]) << "redo to state " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConsistencySeeds, ::testing::Range(SEED_FIRST, SEED_LAST));

}  // namespace
