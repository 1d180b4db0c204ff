// Input methods through the platform's pre-edit and commit: the composition shown in the text and
// replaced as it changes, one undo entry for the commit, notifications, read-only engines, undo and
// the composition mode; and the typing font that follows the input language.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "richtext/base/system_calls.h"
#include "richtext/format/formats.h"
#include "richtext/input/ime.h"
#include "richtext/input/selection.h"
#include "richtext/input/input_test_util.h"

namespace {

constexpr DWORD kRich = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;

QuorTestHost* g_host = nullptr;

// A window whose input context the engine reads; its messages go to the engine, and what the engine
// leaves to the host gets the default handling (results as WM_IME_CHAR and WM_CHAR).
LRESULT CALLBACK ImeWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (g_host && g_host->services &&
      ((msg >= WM_IME_STARTCOMPOSITION && msg <= WM_IME_COMPOSITION) || msg == WM_IME_NOTIFY || msg == WM_IME_CHAR ||
       msg == WM_CHAR || msg == WM_IME_COMPOSITIONFULL)) {
    LRESULT lres = 0;
    HRESULT hr = g_host->services->TxSendMessage(msg, wparam, lparam, &lres);
    if (hr != S_FALSE) return lres;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class Ime : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ImeWindowProc;
    wc.lpszClassName = u"QuorImeWindow";
    RegisterClassW(&wc);
    ime_ = CreateWindowExW(0, u"QuorImeWindow", u"ime", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(ime_, nullptr);
  }
  void TearDown() override {
    g_host = nullptr;
    DestroyWindow(ime_);
    InputTest::TearDown();
  }
  void MakeImeEngine(DWORD bits) {
    MakeFocused(bits);
    host_->imeWindow = ime_;
    g_host = host_.get();
  }
  LRESULT CompMode() { return host_->Send(EM_GETIMECOMPMODE); }
  // The format of one character, read without moving the selection (which would end a composition).
  CCharFormat FormatAt(LONG cp) {
    CTxtRange rg(Engine(), cp + 1, 1);
    CCharFormat cf = {};
    cf.cbSize = sizeof(CHARFORMAT2W);
    rg.GetCharFormat(&cf);
    return cf;
  }

  HWND ime_ = nullptr;
};

TEST_F(Ime, LevelThreeShowsThePreeditInTheTextAndTheCommitIsOneUndoEntry) {
  MakeImeEngine(kRich);
  Type(u"ab");
  ASSERT_TRUE(velm::ImeOnPreedit(ime_, u"ni", 2));
  EXPECT_EQ(CompMode(), 1);  // level 3
  EXPECT_EQ(Text(), u"abni\r");
  EXPECT_EQ(Sel().cpMin, 4);
  ASSERT_TRUE(velm::ImeOnPreedit(ime_, u"nih", 1));
  EXPECT_EQ(Text(), u"abnih\r");  // replaced, not added
  EXPECT_EQ(Sel().cpMin, 3);      // the pre-edit cursor
  CCharFormat cf = FormatAt(3);
  EXPECT_TRUE(cf.dwEffects & CFE_UNDERLINE);
  EXPECT_EQ(cf.bUnderlineType, CFU_UNDERLINEDOTTED);
  ASSERT_TRUE(velm::ImeOnCommit(ime_, u"你好"));
  EXPECT_EQ(Text(), u"ab你好\r");
  EXPECT_EQ(CompMode(), 0);
  EXPECT_EQ(Sel().cpMin, 4);
  cf = FormatAt(2);
  EXPECT_FALSE(cf.dwEffects & CFE_UNDERLINE);
  // The commit undoes as one entry, the typing before it as another.
  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"ab\r");
  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"\r");
}

TEST_F(Ime, TheTargetClauseIsHighlightedAndOtherClausesUnderlined) {
  MakeImeEngine(kRich);
  struct Case {
    BYTE attr;
    BOOL has;
    BYTE underline;
    bool back;
  } cases[] = {
      {ATTR_INPUT, TRUE, CFU_UNDERLINEDOTTED, false},
      {ATTR_TARGET_NOTCONVERTED, TRUE, CFU_UNDERLINEDOTTED, false},
      {ATTR_CONVERTED, TRUE, CFU_UNDERLINE, false},
      {ATTR_TARGET_CONVERTED, TRUE, CFU_UNDERLINENONE, true},
      {7, FALSE, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    CHARFORMAT2W cf;
    EXPECT_EQ(ImeAttributeFormat(Engine(), c.attr, &cf), c.has);
    if (!c.has) continue;
    EXPECT_EQ(cf.bUnderlineType, c.underline);
    EXPECT_EQ((cf.dwMask & CFM_BACKCOLOR) != 0, c.back);
    if (c.back) {
      EXPECT_EQ(cf.crBackColor, GetSysColor(COLOR_HIGHLIGHT));
      EXPECT_EQ(cf.crTextColor, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
  }
}

TEST_F(Ime, NoChangeNotificationWhileComposingAndOneAtTheCommit) {
  for (bool always : {false, true}) {
    SCOPED_TRACE(always);
    MakeImeEngine(kRich);
    host_->Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
    if (always) host_->Send(EM_SETLANGOPTIONS, 0, IMF_IMEALWAYSSENDNOTIFY);
    host_->ClearLog();
    velm::ImeOnPreedit(ime_, u"n", 1);
    velm::ImeOnPreedit(ime_, u"ni", 2);
    EXPECT_EQ(host_->CountNotes(EN_CHANGE), always ? 2u : 0u);
    host_->ClearLog();
    velm::ImeOnCommit(ime_, u"你");
    EXPECT_EQ(host_->CountNotes(EN_CHANGE), 1u);
    EXPECT_EQ(Text(), u"你\r");
  }
}

TEST_F(Ime, AReadOnlyEngineDropsTheCommit) {
  MakeImeEngine(kRich | TXTBIT_READONLY);
  velm::ImeOnPreedit(ime_, u"ni", 2);
  EXPECT_EQ(Text(), u"\r");
  velm::ImeOnCommit(ime_, u"你");
  EXPECT_EQ(Text(), u"\r");
  EXPECT_EQ(CompMode(), 0);
  EXPECT_FALSE(Engine()->IsCompositionActive());
}

TEST_F(Ime, UndoDuringACompositionOnlyEndsIt) {
  MakeImeEngine(kRich);
  Type(u"ab");
  velm::ImeOnPreedit(ime_, u"x", 1);
  ASSERT_EQ(CompMode(), 1);
  host_->Send(EM_UNDO);
  EXPECT_EQ(CompMode(), 0);
  EXPECT_FALSE(velm::ImeIsComposing(ime_));
  EXPECT_EQ(Text(), u"abx\r");  // completed; the typing before it is still there
  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"ab\r");
}

TEST_F(Ime, ALongPreeditAndAMiddleDotArriveIntact) {
  MakeImeEngine(kRich);
  std::u16string longText;
  for (int i = 0; i < 200; i++) longText += static_cast<char16_t>(0x4E00 + i);
  velm::ImeOnPreedit(ime_, longText, 200);
  EXPECT_EQ(Text(), longText + u"\r");
  velm::ImeOnCommit(ime_, longText);
  EXPECT_EQ(Text(), longText + u"\r");
  host_->Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
  velm::ImeOnPreedit(ime_, u"\u00B7", 1);
  velm::ImeOnCommit(ime_, u"\u00B7");
  EXPECT_EQ(Text(), u"\u00B7\r");
}

TEST_F(Ime, AJapaneseInputLanguageGivesTypedTextTheJapaneseFace) {
  MakeFocused(kRich);
  host_->Send(EM_SETLANGOPTIONS, 0, IMF_AUTOFONT);
  host_->Send(WM_INPUTLANGCHANGEREQUEST, 1, 0x0411);
  Type(u"a");
  SetSel(0, 1);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  host_->Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  EXPECT_EQ(std::u16string(cf.szFaceName), u"ＭＳ 明朝");
  EXPECT_EQ(cf.bCharSet, SHIFTJIS_CHARSET);
}

// The table of the format remembered for each language holds a reference on it; unloading the
// library gives the reference back (and forgets the language), so the format cache can go.
TEST_F(Ime, TheFormatsRememberedForLanguagesAreReleasedAtUnload) {
  MakeFocused(kRich);
  host_->Send(EM_SETLANGOPTIONS, 0, IMF_AUTOFONT);
  host_->Send(WM_INPUTLANGCHANGEREQUEST, 1, 0x0411);
  const LONG iJapanese = Engine()->GetSelection()->GetInsertionFormat();
  const LONG refs = GetCharFormatCache()->RefCount(iJapanese);
  ReleaseCharsetFormats();
  EXPECT_EQ(GetCharFormatCache()->RefCount(iJapanese), refs - 1);
  ReleaseCharsetFormats();  // nothing is held twice
  EXPECT_EQ(GetCharFormatCache()->RefCount(iJapanese), refs - 1);
  // The tables start over: the language is remembered again.
  host_->Send(WM_INPUTLANGCHANGEREQUEST, 1, 0x0411);
  EXPECT_GT(GetCharFormatCache()->RefCount(iJapanese), refs - 1);
  Type(u"a");
  SetSel(0, 1);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  host_->Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  EXPECT_EQ(std::u16string(cf.szFaceName), u"ＭＳ 明朝");
}

// A language without a face of its own (Russian) takes the face, character set and pitch of the
// font the typing format actually gets, as its outline metrics name them.
TEST_F(Ime, ALanguageWithoutItsOwnFaceTakesTheFaceOfTheFontInUse) {
  MakeFocused(kRich);
  host_->Send(EM_SETLANGOPTIONS, 0, IMF_AUTOFONT);
  CHARFORMAT2W set = {};
  set.cbSize = sizeof(set);
  set.dwMask = CFM_FACE;
  const std::u16string missing = u"NoSuchFaceHere";
  std::copy(missing.begin(), missing.end(), set.szFaceName);
  host_->Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&set));
  host_->Send(WM_INPUTLANGCHANGEREQUEST, 1, 0x0419);
  Type(u"a");
  SetSel(0, 1);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  host_->Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));

  // What the platform makes of that face for Cyrillic text.
  LOGFONTW lf = {};
  lf.lfHeight = -16;
  lf.lfCharSet = RUSSIAN_CHARSET;
  std::copy(missing.begin(), missing.end(), lf.lfFaceName);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  const UINT cb = GetOutlineTextMetricsW(dc, 0, nullptr);
  ASSERT_GE(cb, sizeof(OUTLINETEXTMETRICW));
  std::vector<BYTE> buf(cb);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
  ASSERT_EQ(GetOutlineTextMetricsW(dc, cb, otm), cb);
  const std::u16string expected(
      reinterpret_cast<const char16_t*>(buf.data() + reinterpret_cast<uintptr_t>(otm->otmpFaceName)));
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);

  EXPECT_FALSE(expected.empty());
  EXPECT_NE(expected, missing);
  EXPECT_EQ(std::u16string(cf.szFaceName), expected);
  EXPECT_EQ(cf.bCharSet, otm->otmTextMetrics.tmCharSet);
  EXPECT_EQ(cf.bPitchAndFamily, otm->otmTextMetrics.tmPitchAndFamily);
}

TEST_F(Ime, HanjaAndKanaNeedTheirKeyboardCodePages) {
  // The product's keyboard code page is UTF-8: VK_HANJA is not acted on.
  MakeFocused(kRich);
  Type(u"\uD55C");
  EXPECT_EQ(Key(VK_HANJA), S_MSG_KEY_IGNORED);
  // With the Korean code page the conversion is asked of the input method, which refuses here:
  // the caret stays and nothing changes.
  SetKeyboardCodePageForTesting(949);
  host_->imeWindow = ime_;
  SetSel(0, 0);
  EXPECT_EQ(Key(VK_HANJA), S_OK);
  EXPECT_EQ(Sel().cpMin, 0);
  EXPECT_EQ(Text(), u"\uD55C\r");
  // Kana mode converts single bytes of the Japanese code page.
  SetKeyboardCodePageForTesting(932);
  Engine()->_state |= TES_KANAMODE;
  SetSel(1, 1);
  host_->Send(WM_CHAR, 0xB1, 1);  // half-width katakana A in code page 932
  EXPECT_EQ(Text(), u"\uD55C\uFF71\r");
  Engine()->_state &= ~TES_KANAMODE;
  SetKeyboardCodePageForTesting(0);
}

// The tables of the automatic keyboard and typing font belong to the process: engines on two
// threads that remember formats for the same language at once leave every reference counted once
// (each access is under the library's lock).
TEST(InputLanguageTables, ThreadsRememberingFormatsAtOnceKeepEveryReferenceCountedOnce) {
  CCharFormatArray* cache = GetCharFormatCache();
  ASSERT_NE(cache, nullptr);
  CCharFormat formats[2] = {};
  LONG index[2] = {-1, -1};
  LONG refs[2] = {};
  const char16_t* faces[2] = {u"TableTestFaceA", u"TableTestFaceB"};
  for (int k = 0; k < 2; k++) {
    formats[k].cbSize = sizeof(CHARFORMAT2W);
    std::memcpy(formats[k].szFaceName, faces[k], sizeof(char16_t) * (std::char_traits<char16_t>::length(faces[k]) + 1));
    ASSERT_EQ(cache->CacheFormat(&formats[k], &index[k]), S_OK);
    refs[k] = cache->RefCount(index[k]);
  }
  constexpr LANGID kLang = 0x0450;  // no other test remembers this language
  constexpr BYTE kCharSet = 200;
  std::atomic<int> ready{0};
  auto work = [&](LONG mine, LONG other) {
    ready++;
    while (ready.load() < 2) std::this_thread::yield();
    for (int i = 0; i < 20000; i++) {
      SetFormatForCharset(kLang, (i & 1) ? mine : other);
      SetKeyboardForCharset(kCharSet, static_cast<WORD>(i));
      const LONG held = GetFormatForCharset(kLang);
      if (held >= 0) cache->ReleaseFormat(held);
    }
  };
  std::thread first(work, index[0], index[1]);
  std::thread second(work, index[1], index[0]);
  first.join();
  second.join();
  SetFormatForCharset(kLang, -1);
  SetKeyboardForCharset(kCharSet, 0);
  EXPECT_EQ(GetFormatForCharset(kLang), -1);
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(cache->RefCount(index[k]), refs[k]) << k;
    cache->ReleaseFormat(index[k]);
  }
}

}  // namespace
