/*
 * Checks that edits are recorded as undo entries, grouped, limited, dropped and played back
 * through the undo and redo stacks. Each user action opens a call context and then an autocommit
 * builder; the builder collects the records of the edit and pushes them as one entry when it goes
 * out of scope, still inside the call. Undo and Redo then open a call of their own and run the
 * newest entry. The rich-text test does the same with character formats and compares the format
 * runs after each step.
 */
#include "richtext/support/quor_test_util.h"

namespace {

// No call context is left open here: the helpers open one per action, as separate calls from a
// host would. The range carries RF_SELECTION and is deleted before the engine goes.
class UndoTest : public QuorTest {
 protected:
  void SetUp() override {
    MakeEdit(FALSE);
    _sel = new CTxtRange(_ped, 0, 0);
    _sel->_dwFlags |= RF_SELECTION;
  }
  void TearDown() override {
    delete _sel;
    QuorTest::TearDown();
  }
  void Type(const std::u16string& s) {
    // A context and a builder per character imitate single keystrokes; StartGroupTyping is what
    // lets them join in one entry.
    for (char16_t ch : s) {
      CCallContext cc(_ped);
      CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
      ub.SetNameId(UID_TYPING);
      ub.StartGroupTyping();
      _sel->InsertText(1, &ch, TRUE, &ub);
    }
  }
  void Backspace() {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    ub.SetNameId(UID_DELETE);
    // A length of 1 selects the character before the insertion point, which the empty replacement
    // then removes.
    _sel->Set(_sel->GetCp(), 1);
    _sel->ReplaceRange(0, nullptr, &ub, TRUE);
  }
  void Action(LONG cp, LONG cchOld, const std::u16string& s) {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    // Ending the typing group keeps each action an entry of its own. There is no undo manager
    // until something has been recorded, hence the test for null.
    if (_ped->GetUndoMgr()) _ped->GetUndoMgr()->StopGroupTyping();
    _sel->Set(cp + cchOld, cchOld);
    _sel->ReplaceRange(static_cast<LONG>(s.size()), s.data(), &ub, TRUE);
  }
  HRESULT Undo() {
    CCallContext cc(_ped);
    return _ped->GetUndoMgr()->Execute(nullptr);
  }
  HRESULT Redo() {
    CCallContext cc(_ped);
    return _ped->GetRedoMgr()->Execute(nullptr);
  }
  CUndoStack* UndoStack() { return static_cast<CUndoStack*>(_ped->GetUndoMgr()); }
  CUndoStack* RedoStack() { return static_cast<CUndoStack*>(_ped->GetRedoMgr()); }
  CTxtRange* _sel = nullptr;
};

TEST_F(UndoTest, TypingIsOneEntry) {
  Type(u"hello");
  EXPECT_EQ(TextOf(_ped), u"hello");
  ASSERT_NE(UndoStack(), nullptr);
  EXPECT_EQ(UndoStack()->EntryCount(), 1);
  EXPECT_EQ(UndoStack()->GetNameId(nullptr), UID_TYPING);
  EXPECT_EQ(Undo(), S_OK);
  EXPECT_EQ(TextOf(_ped), u"");
  // The typing entry was the sole one; undoing it moves it to the redo stack, which takes over its
  // name.
  EXPECT_FALSE(UndoStack()->CanExecute());
  ASSERT_NE(RedoStack(), nullptr);
  EXPECT_EQ(RedoStack()->GetNameId(nullptr), UID_TYPING);
  EXPECT_EQ(Redo(), S_OK);
  EXPECT_EQ(TextOf(_ped), u"hello");
  EXPECT_TRUE(UndoStack()->CanExecute());
}

TEST_F(UndoTest, StopGroupTypingStartsANewEntry) {
  Type(u"ab");
  UndoStack()->StopGroupTyping();  // the host moved the caret
  Type(u"cd");
  EXPECT_EQ(UndoStack()->EntryCount(), 2);
  Undo();
  EXPECT_EQ(TextOf(_ped), u"ab");
  Undo();
  EXPECT_EQ(TextOf(_ped), u"");
}

TEST_F(UndoTest, BackspaceShrinksTheTypingEntry) {
  Type(u"abc");
  Backspace();
  Backspace();
  EXPECT_EQ(TextOf(_ped), u"a");
  // The two deletions shorten the typing entry to "a" and add none of their own.
  EXPECT_EQ(UndoStack()->EntryCount(), 1);
  Undo();
  EXPECT_EQ(TextOf(_ped), u"");
}

TEST_F(UndoTest, LimitDropsTheOldest) {
  _ped->SetUndoLimit(2);
  Action(0, 0, u"one ");
  Action(4, 0, u"two ");
  Action(8, 0, u"three");
  EXPECT_EQ(UndoStack()->EntryCount(), 2);
  Undo();
  Undo();
  EXPECT_FALSE(UndoStack()->CanExecute());
  // The entry for "one " was dropped when the third action came in, so its text can no longer be
  // undone.
  EXPECT_EQ(TextOf(_ped), u"one ");
}

TEST_F(UndoTest, NewEditClearsRedoButUndoItselfDoesNot) {
  Action(0, 0, u"abc");
  Action(3, 0, u"def");
  Undo();
  EXPECT_TRUE(RedoStack()->CanExecute());
  Undo();  // an edit made by the undo: redo keeps both
  EXPECT_EQ(RedoStack()->EntryCount(), 2);
  Redo();
  EXPECT_EQ(TextOf(_ped), u"abc");
  Action(0, 1, u"X");
  // One redo entry was still waiting for "def"; a fresh edit drops it because its positions no
  // longer fit the text.
  EXPECT_FALSE(RedoStack()->CanExecute());
  EXPECT_EQ(TextOf(_ped), u"Xbc");
}

TEST_F(UndoTest, SingleLevelUndoActsAsRedo) {
  Action(0, 0, u"abc");
  {
    CCallContext cc(_ped);
    ASSERT_EQ(UndoStack()->EnableSingleLevelMode(), S_OK);
  }
  Action(3, 0, u"def");
  EXPECT_EQ(UndoStack()->GetLimit(), 1);
  Undo();
  EXPECT_EQ(TextOf(_ped), u"abc");
  EXPECT_TRUE(UndoStack()->CanExecute());  // through the redo stack
  // With one level, undo swaps between two states: "abcdef" and "abc" take turns, and this call
  // runs the redo entry.
  Undo();
  EXPECT_EQ(TextOf(_ped), u"abcdef");
  Undo();
  EXPECT_EQ(TextOf(_ped), u"abc");
}

TEST_F(UndoTest, SmallerLimitKeepsTheNewest) {
  for (int i = 0; i < 15; i++) Action(i, 0, std::u16string(1, static_cast<char16_t>(u'a' + i)));
  EXPECT_EQ(UndoStack()->EntryCount(), 15);
  EXPECT_EQ(UndoStack()->SetLimit(10), 10);
  EXPECT_EQ(UndoStack()->EntryCount(), 10);
  for (int i = 0; i < 10; i++) Undo();
  // The fifteen actions typed a to o; the lower limit drops the entries for a to e, so ten undos
  // stop there.
  EXPECT_EQ(TextOf(_ped), u"abcde");
  EXPECT_FALSE(UndoStack()->CanExecute());
}

TEST_F(UndoTest, ExecuteUpToARecord) {
  Action(0, 0, u"abc");
  // The record serves as a marker: Execute runs from the newest entry down to the one it belongs
  // to, that one included.
  IAntiEvent* paeFirst = UndoStack()->PeekTop();
  Action(3, 0, u"def");
  Action(6, 0, u"ghi");
  {
    CCallContext cc(_ped);
    CReplaceRangeAE stranger;
    // A record that is on no stack is refused before anything runs, so the text stays whole.
    EXPECT_EQ(UndoStack()->Execute(&stranger), E_INVALIDARG);
  }
  EXPECT_EQ(TextOf(_ped), u"abcdefghi");
  {
    CCallContext cc(_ped);
    EXPECT_EQ(UndoStack()->Execute(paeFirst), S_OK);  // runs the three entries
  }
  EXPECT_EQ(TextOf(_ped), u"");
  EXPECT_EQ(RedoStack()->EntryCount(), 1);  // one action: one redo entry
  {
    CCallContext cc(_ped);
    RedoStack()->Execute(nullptr);
  }
  EXPECT_EQ(TextOf(_ped), u"abcdefghi");
}

// A record whose undo calls back into the engine, as a host callback would.
class ReenteringAE : public CBaseAE {
 public:
  // It changes no text; opening a call context while the stack is executing is the reentry that
  // the stack notices.
  HRESULT Undo(CTxtEdit* ped, IUndoBuilder*) override {
    CCallContext cc(ped);
    return S_OK;
  }
};

TEST_F(UndoTest, ReentryRunsTheRestOfTheChainAndStops) {
  Action(0, 0, u"abc");
  IAntiEvent* paeOld = UndoStack()->PeekTop();
  {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    UndoStack()->StopGroupTyping();
    _sel->Set(3, 0);
    _sel->ReplaceRange(3, u"def", &ub, FALSE);
    // Records run in reverse order, so the one added last reenters before "def" is removed. The
    // rest of its entry must still run, or the text would be left half undone.
    ub.AddAntiEvent(new ReenteringAE);  // runs first
  }
  ASSERT_EQ(UndoStack()->EntryCount(), 2);
  {
    CCallContext cc(_ped);
    // The marker asks for both entries, yet the run stops after the newest one and still reports
    // S_OK.
    EXPECT_EQ(UndoStack()->Execute(paeOld), S_OK);
  }
  EXPECT_EQ(TextOf(_ped), u"abc");  // the newest entry ran whole, the older one did not
  EXPECT_EQ(UndoStack()->EntryCount(), 1);
}

TEST_F(UndoTest, RecordingOutOfMemoryStillEdits) {
  Action(0, 0, std::u16string(5000, u'x'));  // a block with slack
  LONG before = UndoStack()->EntryCount();
  {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    _sel->Set(0, 0);
    QuorSetAllocFailAfterForTesting(0);
    // The character fits in the block's spare room, so the failed allocation hits the recording
    // and not the text. The edit goes through, and since it could not be recorded, the older
    // entries must go too: their positions would be off by one.
    _sel->ReplaceRange(1, u"y", &ub, FALSE);
    QuorSetAllocFailAfterForTesting(-1);
    EXPECT_TRUE(cc.GetFlags() & CCF_OUTOFMEMORY);
  }
  EXPECT_EQ(_ped->GetTextLength(), 5001);
  EXPECT_EQ(TextOf(_ped)[0], u'y');
  EXPECT_GE(before, 1);
  EXPECT_FALSE(UndoStack()->CanExecute());  // the history was emptied
}

TEST_F(UndoTest, NoChangeInTheCallDiscardsTheChain) {
  {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    // A selection record alone changes no text, so the chain is dropped and not even the undo
    // manager is created.
    RecordSelection(&ub, _ped, 0, 0, 0, 0, 0);
  }
  EXPECT_EQ(_ped->GetUndoMgr(), nullptr);
}

TEST_F(UndoTest, NestedBuildersForwardToTheOuterOne) {
  CCallContext cc(_ped);
  {
    CGenUndoBuilder outer(_ped, UB_AUTOCOMMIT);
    {
      CCallContext inner(_ped);
      CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
      _sel->Set(0, 0);
      _sel->ReplaceRange(2, u"ab", &ub, FALSE);
      // The inner builder hands its records to the outer one, which pushes them as a single entry
      // when its own scope ends.
      EXPECT_NE(outer.GetTopAntiEvent(), nullptr);
    }
    EXPECT_EQ(_ped->GetUndoMgr(), nullptr);  // nothing pushed by the inner builder
  }
  EXPECT_EQ(UndoStack()->EntryCount(), 1);
}

class RichUndoTest : public QuorTest {
 protected:
  void SetUp() override { MakeEdit(TRUE); }
};

TEST_F(RichUndoTest, FormattingAndReplaceRoundTrip) {
  LONG bold = CacheEffects(_ped, CFE_BOLD);
  {
    CCallContext cc(_ped);
    // No builder is passed, so this insertion is not recorded and the two undos below end at
    // exactly this state.
    Insert(_ped, 0, u"abcdef", nullptr, bold);
  }
  // Lists length and format index of each run, so a comparison also notices runs that are split or
  // joined differently; without a run array the list is empty.
  auto runs = [&] {
    std::vector<std::pair<LONG, LONG>> r;
    CFormatRunArray* prg = _ped->GetStory()->GetCFRuns();
    for (LONG i = 0; prg && i < prg->Count(); i++) r.push_back({prg->Elem(i)->_cch, prg->Elem(i)->_iFormat});
    return r;
  };
  auto before = runs();
  {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    CTxtRange rg(_ped, 4, 3);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_ITALIC;
    cf.dwEffects = CFE_ITALIC;
    EXPECT_EQ(rg.SetCharFormat(&cf, 0, &ub), S_OK);
  }
  auto formatted = runs();
  // Italic on 1..4 splits the bold run into a, bcd and ef; the final mark is the fourth run.
  EXPECT_EQ(formatted.size(), 4u);
  {
    CCallContext cc(_ped);
    CGenUndoBuilder ub(_ped, UB_AUTOCOMMIT);
    CTxtRange rg(_ped, 5, 4);  // "bcde"
    rg.ReplaceRange(1, u"Z", &ub, FALSE);
  }
  EXPECT_EQ(TextOf(_ped), u"aZf\r");
  {
    CCallContext cc(_ped);
    _ped->GetUndoMgr()->Execute(nullptr);
  }
  EXPECT_EQ(TextOf(_ped), u"abcdef\r");
  // The replaced text 1..5 spanned the italic run and part of the next, so undo must restore the
  // run borders as well as the characters.
  EXPECT_EQ(runs(), formatted);
  {
    CCallContext cc(_ped);
    _ped->GetUndoMgr()->Execute(nullptr);
  }
  EXPECT_EQ(runs(), before);
  {
    CCallContext cc(_ped);
    _ped->GetRedoMgr()->Execute(nullptr);
  }
  EXPECT_EQ(runs(), formatted);
  {
    CCallContext cc(_ped);
    _ped->GetRedoMgr()->Execute(nullptr);
  }
  EXPECT_EQ(TextOf(_ped), u"aZf\r");
  GetCharFormatCache()->ReleaseFormat(bold);
}

}  // namespace
