// The edit box's typing rules, commands, events, context-menu actions, tab moves and data binding,
// typed through the fake engine in a headless window.
#include "gui/controls/zu_label.h"
#include "gui/core/window_fixture.h"
#include "gui/core/zu_document_registry.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "text_test_util.h"

namespace {

using text_test::Key;
using text_test::Press;
using text_test::RecordingListener;
using text_test::TextFixture;
using text_test::Type;

// Every event a handler got: "EventName" and "Value" (or "-" without one).
struct EventLog {
  std::vector<std::string> seen;
  void OnEvent(ZuObject*, ZuGuiArgs* args) {
    // A missing "Value" is logged as "-" and an empty one as nothing after the colon, so a test
    // can tell the two apart.
    const ZuGuiArgs* value = args->FindChild("Value");
    seen.push_back(args->GetChildString("EventName") + ":" + (value ? value->GetString() : std::string("-")));
  }
};

// Makes boxes through the widget factory and gives them one shared listener, so outer_.log holds
// the calls of every box a test makes, in order.
class EditBoxRulesTest : public TextFixture {
 protected:
  // The default place contains the point (100, 20), which the tests press to focus the box; moving
  // it means moving those presses.
  ZuRichEditWrapper* Make(const ZuRect& at = ZuRect().SetXYWH(10, 10, 200, 28)) {
    auto* box = dynamic_cast<ZuRichEditWrapper*>(GetWidgetFactory()->CreateWidget("Edit", host()));
    box->SetPos(at);
    box->SetEditListener(&outer_);
    return box;
  }
  // A number box focused with `text` in it and the caret at its end.
  ZuRichEditWrapper* NumberBox(const std::u16string& text) {
    // The press gives the focus but may put the caret elsewhere, so the caret is moved to the end
    // after it. The log is cleared last, which keeps this preparation out of what a test expects
    // to hear.
    ZuRichEditWrapper* box = Make();
    box->SetNumberOnly();
    box->SetText(text);
    Press(host(), 100, 20);
    box->GetRichEdit()->MoveCaretToEnd();
    outer_.log.clear();
    return box;
  }
  void Bind(ZuRichEditWrapper* box, const char16_t* name, EventLog* log) {
    auto* handler = MakeZuEventHandler<EventLog>(log, &EventLog::OnEvent);
    box->BindEvent(name, handler);
    // Drops the reference held since creation; the box's own keeps the handler alive for later
    // events.
    handler->Release();
  }
  RecordingListener outer_;
};

TEST_F(EditBoxRulesTest, NumberModeTable) {
  // A row gives the text and limits before typing, then what must follow: `shown` is GetText,
  // `current` is GetCurrentText and `heard` is the listener's log. The two texts can differ: 5
  // typed after 0 shows "5" while the current text is "05", and 0 typed after 100 shows the
  // maximum 999 while the current text stays "100".
  struct Case {
    const char* name;
    std::u16string start;
    int max_length;
    int max;
    std::u16string typed;
    std::u16string shown;
    std::u16string current;
    std::vector<std::string> heard;
  } cases[] = {
      {"backspace of the last digit", u"7", 5, 999, u"\b", u"0", u"7", {"changed:0"}},
      {"a letter is swallowed", u"1", 5, 999, u"a", u"1", u"1", {"ime"}},
      {"a dot is told first", u"1", 5, 999, u".", u"1", u"1", {"dot", "ime"}},
      {"a fourth digit overflows", u"255", 3, 999, u"4", u"255", u"255", {"overflow:255|4"}},
      {"length one overflows without text", u"2", 1, 999, u"3", u"2", u"2", {"overflow:2|"}},
      {"above the maximum shows it", u"100", 5, 999, u"0", u"999", u"100", {"changed:999"}},
      {"a leading zero goes", u"0", 5, 999, u"5", u"5", u"05", {"changed:05"}},
      {"in range as typed", u"4", 5, 999, u"2", u"42", u"42", {"changed:42"}},
  };
  for (const Case& c : cases) {
    ZuRichEditWrapper* box = NumberBox(c.start);
    box->SetMaxLength(c.max_length);
    box->SetNumberMax(c.max);
    velm::testing::FakeTextServices* engine = EngineOf(box->GetRichEdit());
    // Drops the messages of the setup, so that the WM_CHAR count below covers the typed character
    // alone.
    engine->ClearMessages();
    Type(host(), c.typed);
    EXPECT_EQ(box->GetText(), c.shown) << c.name;
    EXPECT_EQ(box->GetCurrentText(), c.current) << c.name;
    EXPECT_EQ(outer_.log, c.heard) << c.name;
    // The refused characters are stopped before the engine: it must not see a WM_CHAR for them at
    // all.
    if (c.typed == u"a" || c.typed == u".") {
      EXPECT_EQ(engine->Count(WM_CHAR), 0) << c.name;
    }
    // The next row's box takes the same place, so the old one has to go or the press could land on
    // it.
    host()->DestroyChild(box);
  }
}

TEST_F(EditBoxRulesTest, TypingFromEmptyUpTo1000) {
  ZuRichEditWrapper* box = NumberBox(u"");
  // The digits build 1, 10 and 100. The last would make 1000, above the maximum that holds here
  // without a SetNumberMax call, so the box shows 999 while the current text stays at 100, the
  // last value in range.
  Type(host(), u"1000");
  EXPECT_EQ(box->GetText(), u"999");
  EXPECT_EQ(box->GetCurrentText(), u"100");
  EXPECT_EQ(outer_.log, (std::vector<std::string>{"changed:1", "changed:10", "changed:100", "changed:999"}));
  // A number box keeps the input method off.
  EXPECT_TRUE(box->IsImeDisabled());
}

TEST_F(EditBoxRulesTest, TextModeRulesAndEvents) {
  ZuRichEditWrapper* box = Make();
  EventLog all, keys, changes, documents;
  Bind(box, u"AllEvent", &all);
  Bind(box, u"KeyEvent", &keys);
  Bind(box, u"TextChanged", &changes);
  Bind(box, u"DocumentEvent", &documents);
  // Binding null leaves the earlier handler in place: `all` still gets its events below.
  box->BindEvent(u"AllEvent", nullptr);
  Press(host(), 100, 20);
  Type(host(), u"ab");
  Key(host(), VK_RETURN);
  Key(host(), VK_LEFT);
  EXPECT_EQ(box->GetText(), u"ab");
  EXPECT_EQ(box->GetCurrentText(), u"ab");
  const std::vector<std::string> changed = {"TextChangeEvent:a", "TextChangeEvent:ab"};
  // AllEvent hears both kinds of event. The two typed characters bring their text along, while
  // Return and Left leave the text at "ab" and still lead to two change events without a "Value".
  EXPECT_EQ(all.seen, (std::vector<std::string>{"TextChangeEvent:a", "TextChangeEvent:ab", "KeyEvent:Return",
                                                "TextChangeEvent:-", "TextChangeEvent:-"}));
  EXPECT_EQ(keys.seen, (std::vector<std::string>{"KeyEvent:Return"}));
  // The same four change events as above: two with text and two without.
  EXPECT_EQ(changes.seen.size(), 4u);
  EXPECT_TRUE(documents.seen.empty());
  // The listener hears a typed character before the change it makes. Return arrives as key 13, and
  // Left reports the selection, here the caret after both characters.
  EXPECT_EQ(outer_.log,
            (std::vector<std::string>{"char:a", "changed:a", "char:b", "changed:ab", "key:13+edit", "left:2,2"}));
  // disable_tab swallows typed tabs.
  box->SetAttribute("disable_tab", "true");
  Type(host(), u"\t");
  EXPECT_EQ(box->GetText(), u"ab");
}

TEST_F(EditBoxRulesTest, CheckLimitCountsDownOnTheLabel) {
  auto* label = new ZuLableWidget(host());
  // The box picks up its label by this id, in exactly this spelling.
  label->SetAttribute("id", "LableLimit");
  ZuRichEditWrapper* box = Make();
  ASSERT_EQ(box->GetLimitLabel(), label);
  EXPECT_EQ(box->GetLimit(), 128);
  // Two characters over the limit of 128: the text is not cut, the command answers "false" and the
  // label shows 128 - 130 = -2.
  box->SetText(std::u16string(130, u'x'));
  ZuGuiArgs args;
  box->ExecCommand(u"CheckLimit", &args);
  EXPECT_EQ(args.GetChildString("Value"), "false");
  EXPECT_EQ(label->GetText(), u"-2");
  // Exactly at the limit still passes, with 0 left.
  box->SetText(std::u16string(128, u'x'));
  box->ExecCommand(u"CheckLimit", &args);
  EXPECT_EQ(args.GetChildString("Value"), "true");
  EXPECT_EQ(label->GetText(), u"0");
  // Typing and keys refresh it too.
  box->SetAttribute("limit", "10");
  box->SetText(u"");
  Press(host(), 100, 20);
  Type(host(), u"abc");
  // The new limit of 10 less the three typed characters, without a CheckLimit command.
  EXPECT_EQ(label->GetText(), u"7");
}

TEST_F(EditBoxRulesTest, Commands) {
  ZuRichEditWrapper* box = Make();
  ZuGuiArgs set;
  // The narrow "Value" is UTF-8, and "Get" answers the same text both as UTF-8 and as wide text.
  set.SetChildString("Value", "你好 world");
  box->ExecCommand(u"Set", &set);
  ZuGuiArgs get;
  box->ExecCommand(u"Get", &get);
  EXPECT_EQ(get.GetChildString("Value"), "你好 world");
  EXPECT_EQ(get.GetChildWString("ValueW"), u"你好 world");
  // "GetText" answers under its own key, "EditText", so the answers of "Get" in the same arguments
  // do not disturb the check.
  box->ExecCommand(u"GetText", &get);
  EXPECT_EQ(get.GetChildWString("EditText"), u"你好 world");
  EXPECT_EQ(box->GetCurrentText(), u"你好 world");
  ZuGuiArgs append;
  append.SetChildString("Value", "!");
  box->ExecCommand(u"AppendText", &append);
  EXPECT_EQ(box->GetText(), u"你好 world!");
  // With the unicode flag "Set" takes the wide value.
  box->SetAttribute("unicode", "true");
  ZuGuiArgs wide;
  // The two forms differ on purpose, so the result shows which of them was taken.
  wide.SetChildStrings("Value", "narrow", u"wide");
  box->ExecCommand(u"Set", &wide);
  EXPECT_EQ(box->GetText(), u"wide");
  // The command needs no arguments. Besides selecting, it focuses the box, which has had no press
  // in this test.
  box->ExecCommand(u"SetSelAll", nullptr);
  EXPECT_TRUE(box->IsActiveLook());
  EXPECT_TRUE(box->GetRichEdit()->HasSelection());
  EXPECT_TRUE(box->GetRichEdit()->IsFocused());
  // "disable_exec" switches the box's own commands off.
  ZuGuiArgs off;
  off.SetChildString("Value", "true");
  box->ExecCommand(u"disable_exec", &off);
  // This would have put the first text back; the text staying "wide" shows that the command was
  // ignored.
  box->ExecCommand(u"Set", &set);
  EXPECT_EQ(box->GetText(), u"wide");
}

TEST_F(EditBoxRulesTest, NumberSteppingClampsAndAnswersTheStep) {
  ZuRichEditWrapper* box = Make();
  box->SetNumberOnly();
  box->SetNumberMax(10);
  box->SetNumberMin(2);
  box->SetText(u"10");
  // The answer is the step before clamping, 10 + 1 = 11, while the text stays at the maximum of
  // 10. A caller can tell from it that the step went past the range.
  EXPECT_EQ(box->IncrementNumber(), 11);
  EXPECT_EQ(box->GetText(), u"10");
  box->SetText(u"2");
  // The same downwards: 2 - 1 = 1 is answered and the minimum of 2 is kept.
  EXPECT_EQ(box->DecrementNumber(), 1);
  EXPECT_EQ(box->GetText(), u"2");
  box->SetText(u"abc");
  // Text that is not a number counts as 0, so the step answers 1 and the text is raised to the
  // minimum of 2.
  EXPECT_EQ(box->IncrementNumber(), 1);
  EXPECT_EQ(box->GetText(), u"2");
  box->SetNumberMin(-3);  // ignored
  EXPECT_EQ(box->GetNumberMin(), 2);
}

TEST_F(EditBoxRulesTest, TabMovesTheFocusAfterTheKey) {
  ZuRichEditWrapper* a = Make(ZuRect().SetXYWH(10, 10, 200, 28));
  // The second box spans y 60 to 88, so presses at y 20 and y 70 reach different boxes.
  ZuRichEditWrapper* b = Make(ZuRect().SetXYWH(10, 60, 200, 28));
  b->SetAttribute("id", "second");
  a->SetAttribute("tab_id", "second");
  Press(host(), 100, 20);
  a->GetRichEdit()->SetSelection(0, 0);
  // Leaves the Tab key as the one thing counted below; VK_TAB is 9.
  outer_.log.clear();
  Key(host(), VK_TAB);
  // Reported at once, moved only by the posted task.
  EXPECT_EQ(outer_.CountOf("key:9"), 1);
  EXPECT_TRUE(a->GetRichEdit()->IsFocused());
  // Lets the posted task run; until then the first box still has the focus, as checked just above.
  Run(1);
  EXPECT_FALSE(a->GetRichEdit()->IsFocused());
  EXPECT_TRUE(b->GetRichEdit()->IsFocused());
  // A box gone before the task runs is not reached.
  Press(host(), 100, 70);
  b->SetAttribute("tab_id", "nowhere");
  Key(host(), VK_TAB);
  // Destroyed between the key and its task. No expectation follows the run, so the check is that
  // the task gets through without the box.
  host()->DestroyChild(b);
  Run(1);
  // SetTabTargetAndMove runs it at once and then gives up the focus.
  auto* c = Make(ZuRect().SetXYWH(10, 110, 200, 28));
  c->SetAttribute("id", "third");
  Press(host(), 100, 20);
  // No Run is needed before the checks here, unlike after the Tab key.
  a->SetTabTargetAndMove(u"third");
  EXPECT_TRUE(c->GetRichEdit()->IsFocused());
  EXPECT_FALSE(a->GetRichEdit()->HasFocus());
}

TEST_F(EditBoxRulesTest, MenuActionsAndPasswordNeverCopies) {
  ZuRichEditWrapper* box = Make();
  EventLog changes;
  Bind(box, u"TextChanged", &changes);
  box->SetText(u"secret");
  velm::testing::FakeTextServices* engine = EngineOf(box->GetRichEdit());
  // Sends the box the event of a clicked menu item; the item's id travels in "ElementId".
  auto click = [&](const char* id) {
    ZuGuiArgs args;
    args.SetChildString("EventName", "BtnClicked");
    args.SetChildString("ElementId", id);
    box->FireEvent(nullptr, &args);
  };
  click("SELECTALL");
  EXPECT_EQ(engine->sel_start(), 0);
  // "secret" has six characters, so the selection runs from 0 to 6.
  EXPECT_EQ(engine->sel_end(), 6);
  engine->ClearMessages();
  click("COPY");
  click("PASTE");
  EXPECT_EQ(engine->Count(WM_COPY), 1);
  EXPECT_EQ(engine->Count(WM_PASTE), 1);
  // Setting the text, SELECTALL, COPY and PASTE together bring a single change event; CUT adds the
  // second.
  EXPECT_EQ(changes.seen, (std::vector<std::string>{"TextChangeEvent:-"}));
  click("CUT");
  EXPECT_EQ(box->GetText(), u"");
  EXPECT_EQ(changes.seen.size(), 2u);
  // Other events and unknown items change nothing.
  ZuGuiArgs other;
  // A known item under another event name, then an unknown item under the right name: both have to
  // match before the box acts.
  other.SetChildString("EventName", "MenuClicked");
  other.SetChildString("ElementId", "CUT");
  box->FireEvent(nullptr, &other);
  click("PRINT");
  EXPECT_EQ(changes.seen.size(), 2u);
  // A password never reaches the clipboard.
  box->SetAttribute("pass_word", "true");
  box->SetText(u"pw");
  // Selects the whole text, so the zero counts below come from the password rule and not from an
  // empty selection.
  box->GetRichEdit()->SetSelection(0, -1);
  engine->ClearMessages();
  click("COPY");
  click("CUT");
  EXPECT_EQ(engine->Count(WM_COPY), 0);
  EXPECT_EQ(engine->Count(WM_CUT), 0);
  // CUT is refused as a whole: it does not delete the text without copying it either.
  EXPECT_EQ(box->GetText(), u"pw");
}

TEST_F(EditBoxRulesTest, LoadFileAnsiAndUtf8) {
  TempDir dir;
  const std::string path = dir / "book.txt";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Three bytes of byte-order mark, five of "line ", three for one Chinese character, a NUL and
    // four of "tail" make 16. The literal's own closing NUL is left out by the - 1 in the write.
    const char bytes[] = "\xEF\xBB\xBFline \xE4\xBD\xA0\0tail";
    std::fwrite(bytes, 1, sizeof bytes - 1, f);
    std::fclose(f);
  }
  ZuRichEditWrapper* box = Make();
  box->SetText(u"before");
  ZuGuiArgs missing;
  missing.SetChildString("Value", (dir / "none.txt").c_str());
  // A file that does not exist leaves the text as it was.
  box->ExecCommand(u"LoadFile", &missing);
  EXPECT_EQ(box->GetText(), u"before");
  ZuGuiArgs load;
  load.SetChildString("Value", path);
  box->ExecCommand(u"LoadFile", &load);
  // Up to the first NUL byte; the ANSI code page keeps the byte-order mark as a character.
  EXPECT_EQ(box->GetText(), u"\uFEFFline 你");
  // All 16 bytes are kept, also those after the NUL that the text stops at. The two commands below
  // decode them again.
  EXPECT_EQ(box->GetLoadedBytes().size(), 16u);
  // Read as UTF-8, the byte-order mark is dropped; going back to ANSI brings it back as a
  // character, so the switch loses nothing.
  box->ExecCommand(u"UTF8", nullptr);
  EXPECT_EQ(box->GetText(), u"line 你");
  box->ExecCommand(u"ANSI", nullptr);
  EXPECT_EQ(box->GetText(), u"\uFEFFline 你");
  // An empty file changes nothing, the loaded bytes stay.
  const std::string empty = dir / "empty.txt";
  std::fclose(std::fopen(empty.c_str(), "wb"));
  ZuGuiArgs load_empty;
  load_empty.SetChildString("Value", empty);
  box->ExecCommand(u"LoadFile", &load_empty);
  EXPECT_EQ(box->GetLoadedBytes().size(), 16u);
}

TEST_F(EditBoxRulesTest, LoadFileRefusesHugeFiles) {
  TempDir dir;
  const std::string path = dir / "huge.txt";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("abc", f);
    // A sparse file just over the limit: nothing of it is read.
    std::fseek(f, static_cast<long>(ZuRichEditWrapper::kMaxLoadFileBytes), SEEK_SET);
    std::fputc('z', f);
    std::fclose(f);
  }
  ZuRichEditWrapper* box = Make();
  box->SetText(u"kept");
  ZuGuiArgs load;
  load.SetChildString("Value", path);
  box->ExecCommand(u"LoadFile", &load);
  EXPECT_EQ(box->GetText(), u"kept");
  // The refusal leaves no partly loaded bytes behind, and the box keeps its text.
  EXPECT_TRUE(box->GetLoadedBytes().empty());
}

// The registry's observer: answers every commit with the configured "succeed".
class CommitObserver : public ZuWidget {
 public:
  // The observer listens to itself: it binds its own OnCommit to "DocumentEvent", the event that
  // carries a commit request.
  explicit CommitObserver(ZuWidget* parent) : ZuWidget(parent) {
    auto* handler = MakeZuEventHandler<CommitObserver>(this, &CommitObserver::OnCommit);
    BindEvent(u"DocumentEvent", handler);
    handler->Release();
  }
  void OnCommit(ZuObject*, ZuGuiArgs* request) {
    requests.push_back(request->GetChildString("data_type") + ":" + request->GetChildString("Value"));
    // The answer goes into the request's own arguments, so it has to be set before the handler
    // returns.
    request->SetChildString("succeed", succeed ? "true" : "false");
  }
  // Starts as a refusal, so a test has to turn confirmation on.
  bool succeed = false;
  std::vector<std::string> requests;
};

TEST_F(EditBoxRulesTest, CommitStoresOrRestoresTheText) {
  auto* observer = new CommitObserver(host());
  RemoteDocumentRegistry* registry = GetRemoteDocumentRegistry();
  registry->SetObserver(observer);
  // Builds the nesting that the binding below walks: document "profile", data key "user", data
  // source "name", and the text under "Value". The names on both sides have to agree.
  auto* doc = new ZuGuiArgs();
  ZuGuiArgs* keyed = new ZuGuiArgs();
  ZuGuiArgs* source = new ZuGuiArgs();
  source->SetChildString("Value", "old");
  keyed->SetChild("name", source);
  doc->SetChild("user", keyed);
  registry->StoreDocument("profile", doc);
  ZuRichEditWrapper* box = Make();
  ZuGuiArgs bind;
  bind.SetChildString("bind_document", "true");
  bind.SetChildString("document", "profile");
  bind.SetChildString("data_key", "user");
  bind.SetChildString("data_source", "name");
  // The binding carries the text itself, and the box shows it as soon as it is bound.
  bind.SetChildString("Value", "old");
  box->BindDocument("bind", &bind);
  EXPECT_EQ(box->GetText(), u"old");
  Press(host(), 100, 20);
  // The character lands after the stored text, so the commit asks for "oldX".
  Type(host(), u"X");
  // Refused: the stored text comes back.
  box->CommitData(nullptr);
  EXPECT_EQ(observer->requests, (std::vector<std::string>{"text:oldX"}));
  EXPECT_EQ(box->GetText(), u"old");
  // Confirmed: the document keeps the new text.
  observer->succeed = true;
  // Text set by a call is committed just like typed text.
  box->SetText(u"new");
  box->CommitData(nullptr);
  // Walks the same path as the binding, to show that the stored document changed and not just the
  // box.
  EXPECT_EQ(registry->FindDocument("profile")->GetChild("user")->GetChild("name")->GetChildString("Value"), "new");
  EXPECT_EQ(box->GetText(), u"new");
  // An unbound box commits nothing.
  ZuRichEditWrapper* loose = Make(ZuRect().SetXYWH(10, 60, 200, 28));
  loose->CommitData(nullptr);
  // Still the two requests of the bound box, the refused one and the confirmed one.
  EXPECT_EQ(observer->requests.size(), 2u);
}

}  // namespace
