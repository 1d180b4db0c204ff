// The two text hosts against the fake engine: property bits, formats, the client rectangle and the
// extent, invalidation, the engine's own timers, creation failures and the widgets without an engine.
#include <cstring>

#include "gui/core/widget_painter.h"
#include "gui/text/text_host.h"
#include "gui/text/zu_rich_edit.h"
#include "gui/text/zu_text_element.h"
#include "text_test_util.h"

namespace {

using text_test::TextFixture;
using velm::testing::FakeTextServices;
using velm::testing::ScopedFakeEngine;

// Answers with colours of its own and records the runs it is asked to draw, so a test can tell
// whether the host asked the controller or fell back on its own values. The zoom is a plain member
// that a test may change between calls.
class ZoomController : public ZuTextElementController {
 public:
  COLORREF GetSysColor(int index) override { return index == COLOR_HIGHLIGHT ? 0x123456u : 0x654321u; }
  double GetZoom() override { return zoom; }
  bool DrawText(int, int, HDC, int x, int, UINT, const RECT*, const WCHAR* text, int count, const INT*) override {
    // Copied by count, as a run comes with a length and need not end in a zero.
    runs.emplace_back(text, static_cast<size_t>(count));
    last_x = x;
    return true;
  }
  double zoom = 1.0;
  std::vector<std::u16string> runs;
  int last_x = 0;
};

class TextHostTest : public TextFixture {
 protected:
  // The constructor takes the four edges of the rectangle, not a width and a height. The edit is a
  // child of the host: a test that wants it gone early calls DestroyChild and does not delete it.
  ZuRichEdit* MakeEdit(uint32_t style, const ZuRect& r = ZuRect().SetXYWH(10, 10, 200, 30)) {
    auto* edit = new ZuRichEdit(host(), host()->window(), r.left, r.top, r.right, r.bottom, style, 1);
    return edit;
  }
};

TEST_F(TextHostTest, PropertyBitsPerStyleAndFlag) {
  // The bits follow from the style: ES_AUTOHSCROLL (0x80) takes away rich text and wrapping,
  // WS_HSCROLL takes away wrapping alone, and ES_NOHIDESEL clears the hidden selection.
  // ES_MULTILINE, ES_READONLY and ES_PASSWORD each add their own bit.
  struct Case {
    uint32_t style;
    DWORD bits;
  } cases[] = {
      // "Edit": plain text (ES_AUTOHSCROLL), one line, no wrap, selection hidden without focus.
      {0x80, TXTBIT_HIDESELECTION},
      {0x80 | ES_NOHIDESEL, 0},
      // "RichEdit": rich, multi-line, wrapping.
      {0x202044, TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP},
      // "RichEditRead": read-only as well.
      {0x200844, TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_READONLY | TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP},
      // "EditRead": read-only, plain, no wrap (the horizontal bar style stops wrapping too).
      {0x280880, TXTBIT_READONLY | TXTBIT_HIDESELECTION},
      {WS_HSCROLL | ES_MULTILINE, TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_HIDESELECTION},
      {ES_PASSWORD, TXTBIT_RICHTEXT | TXTBIT_USEPASSWORD | TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP},
  };
  for (const Case& c : cases) {
    ZuRichEdit* edit = MakeEdit(c.style);
    ASSERT_NE(edit->GetHost(), nullptr);
    FakeTextServices* engine = EngineOf(edit);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ReadPropertyBits(), c.bits) << "style " << std::hex << c.style;
    DWORD masked = 0;
    // The host answers just the bits in the mask, so wrapping or rich text must not leak into this
    // result.
    edit->GetHost()->TxGetPropertyBits(TXTBIT_MULTILINE | TXTBIT_READONLY, &masked);
    EXPECT_EQ(masked, c.bits & (TXTBIT_MULTILINE | TXTBIT_READONLY));
    DWORD bars = 0;
    edit->GetHost()->TxGetScrollBars(&bars);
    // The scroll bar answer is the style cut down to its scroll styles: 0x202044 gives 0x202040,
    // the multi-line bit 0x4 falling away.
    EXPECT_EQ(bars, c.style & 0x3020C0u);
    host()->DestroyChild(edit);
  }
}

TEST_F(TextHostTest, SettersTellTheEngineWhichBitsChanged) {
  ZuRichEdit* edit = MakeEdit(0x202044);
  FakeTextServices* engine = EngineOf(edit);
  ZuTextHostBase* h = edit->GetHost();
  engine->ClearMessages();
  // Creation has already logged property changes, and ClearMessages is not relied on to drop them,
  // so the new ones are counted from here.
  const size_t before = engine->property_changes().size();
  h->SetReadOnly(true);
  h->SetRichText(false);
  // The setter returns the character it replaces, and 0 switches password display off again.
  EXPECT_EQ(h->SetPasswordChar(0x25CF), 0);
  EXPECT_EQ(h->SetPasswordChar(0), 0x25CF);
  h->SetAlignCenter(true);
  h->SetTransparent(false);
  h->SetTextColor(0xFF112233u);
  // Mask first, then the new value of those bits: read-only switched on is the bit twice, rich
  // text switched off is the bit and 0. Seven setter calls make seven entries, in the order of the
  // calls.
  const std::vector<std::pair<DWORD, DWORD>> want = {
      {TXTBIT_READONLY, TXTBIT_READONLY}, {TXTBIT_RICHTEXT, 0}, {TXTBIT_USEPASSWORD, TXTBIT_USEPASSWORD},
      {TXTBIT_USEPASSWORD, 0}, {TXTBIT_PARAFORMATCHANGE, TXTBIT_PARAFORMATCHANGE}, {TXTBIT_BACKSTYLECHANGE, 0},
      {TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE}};
  ASSERT_EQ(engine->property_changes().size(), before + want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(engine->property_changes()[before + i], want[i]) << i;
  // The password bit stays the style's: the widgets use the password character instead.
  h->SetPasswordChar(0x25CF);
  EXPECT_EQ(engine->ReadPropertyBits() & TXTBIT_USEPASSWORD, 0u);
  EXPECT_EQ(engine->ReadPropertyBits() & TXTBIT_READONLY, static_cast<DWORD>(TXTBIT_READONLY));
  EXPECT_EQ(h->para_format().wAlignment, PFA_CENTER);
  // The alpha byte is dropped and the other three bytes are kept as they are.
  EXPECT_EQ(h->char_format().crTextColor, 0x112233u);
  TXTBACKSTYLE back = TXTBACK_TRANSPARENT;
  h->TxGetBackStyle(&back);
  EXPECT_EQ(back, TXTBACK_OPAQUE);
}

TEST_F(TextHostTest, CreationDefaults) {
  ZuRichEdit* edit = MakeEdit(ES_CENTER | ES_MULTILINE);
  ZuTextHostBase* h = edit->GetHost();
  FakeTextServices* engine = EngineOf(edit);
  EXPECT_TRUE(engine->active());
  // One reference after creation. The query further down adds a second, and the Release at the end
  // gives it back; without it the host would outlive its widget.
  EXPECT_EQ(h->ref_count(), 1u);
  EXPECT_EQ(h->para_format().cbSize, sizeof(PARAFORMAT2));
  EXPECT_EQ(h->para_format().dwMask, 0x8001003Fu);
  EXPECT_EQ(h->para_format().wAlignment, PFA_CENTER);
  EXPECT_EQ(h->para_format().cTabCount, 1);
  // In twips, 1440 to the inch: one tab stop at half an inch.
  EXPECT_EQ(h->para_format().rgxTabs[0], 720);
  EXPECT_EQ(h->char_format().dwMask, 0xF8000007u);
  EXPECT_EQ(h->char_format().crTextColor, 0x301C00u);
  // The widget made its font "微软雅黑" with a cell height of 13 pixels (a positive lfHeight): the
  // twips are -13 * 1440 / 96, negative as the cell height's sign says.
  EXPECT_EQ(h->char_format().yHeight, -195);
  EXPECT_EQ(std::u16string(h->char_format().szFaceName), u"微软雅黑");
  EXPECT_EQ(h->max_length(), 0x7FFF);
  EXPECT_TRUE(h->flags() & kHostTransparent);
  EXPECT_TRUE(h->flags() & kHostInPlaceActive);
  // The dual-font option for the rich edit.
  ASSERT_FALSE(engine->messages().empty());
  EXPECT_EQ(engine->Count(EM_SETLANGOPTIONS), 1);
  LONG accel = 0;
  h->TxGetAcceleratorPos(&accel);
  // -1 says that there is no accelerator character.
  EXPECT_EQ(accel, -1);
  void* unknown = nullptr;
  // A refused interface must also set the pointer to null and take no reference, as COM asks; the
  // accepted one after it counts up to 2.
  EXPECT_EQ(h->QueryInterface(IID_IVelmQuor2, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  EXPECT_EQ(h->QueryInterface(IID_IVelmQuor, &unknown), S_OK);
  EXPECT_EQ(h->ref_count(), 2u);
  h->Release();
}

TEST_F(TextHostTest, BoldFromWeight700Only) {
  ZuRichEdit* edit = MakeEdit(0x80);
  for (int weight : {699, 700, 900}) {
    HFONT font = CreateFontW(-16, 0, 0, 0, weight, TRUE, TRUE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    CHARFORMAT2W cf;
    ASSERT_TRUE(InitDefaultCharFormat(edit, &cf, font));
    EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, weight >= 700) << weight;
    // Italic and underline come from the two TRUE arguments of the font; strikeout was FALSE and
    // must not show up.
    EXPECT_EQ(cf.dwEffects & ~static_cast<DWORD>(CFE_BOLD), static_cast<DWORD>(CFE_ITALIC | CFE_UNDERLINE));
    // The font was made with -16, a character height, and comes out as plus 240 twips. The sign is
    // turned around in both directions: the positive cell height of 13 in the creation test gives
    // -195.
    EXPECT_EQ(cf.yHeight, 16 * 1440 / 96);
    DeleteObject(font);
  }
  // A font whose description cannot be read fills in nothing.
  CHARFORMAT2W cf;
  // A pattern that no successful fill would leave in cbSize, so an untouched structure can be
  // recognised.
  std::memset(&cf, 0x5A, sizeof cf);
  EXPECT_FALSE(InitDefaultCharFormat(edit, &cf, reinterpret_cast<HFONT>(static_cast<uintptr_t>(0x7777))));
  EXPECT_EQ(cf.cbSize, 0x5A5A5A5Au);
}

TEST_F(TextHostTest, ClientRectIsTheFrameAfterAResizeRequest) {
  ZuRichEdit* edit = MakeEdit(0x202044, ZuRect().SetXYWH(20, 30, 150, 40));
  ZuTextHostBase* h = edit->GetHost();
  REQRESIZE request = {};
  request.rc = RECT{0, 0, 96, 192};
  // The request carries a size. The stored client rectangle becomes the owner's corner plus that
  // size, and the extent is the same size in hundredths of a millimetre: 192 pixels / 96 * 2540 =
  // 5080.
  h->TxNotify(EN_REQUESTRESIZE, &request);
  EXPECT_EQ(h->client_rect().left, 20);
  EXPECT_EQ(h->client_rect().top, 30);
  EXPECT_EQ(h->client_rect().right, 20 + 96);
  EXPECT_EQ(h->client_rect().bottom, 30 + 192);
  EXPECT_EQ(h->extent().cx, 2540);  // 96 pixels at 96 per inch
  EXPECT_EQ(h->extent().cy, 5080);
  RECT rc = {};
  // The engine's question is answered from the owner's frame at that moment, not from the
  // rectangle just stored, so it is 150 x 40 here and not 96 x 192.
  h->TxGetClientRect(&rc);
  EXPECT_EQ(ZuRect::FromRECT(rc), ZuRect().SetXYWH(20, 30, 150, 40));
  // The owner moved: the answer follows it.
  edit->SetPos(ZuRect().SetXYWH(5, 6, 70, 20));
  h->TxGetClientRect(&rc);
  EXPECT_EQ(ZuRect::FromRECT(rc), ZuRect().SetXYWH(5, 6, 70, 20));
}

// A new size reaches the engine as a client-rectangle change (it lays text out at the size it last
// saw); a move alone, or the same size again, tells it nothing. A widget made with a size tells it once
// it is active; one made empty tells it nothing until it has one.
TEST_F(TextHostTest, NewSizesAreToldToTheEngine) {
  const std::pair<DWORD, DWORD> kChange = {TXTBIT_CLIENTRECTCHANGE, TXTBIT_CLIENTRECTCHANGE};
  // Counts the notifications with exactly this mask and value; other property changes in the log
  // are passed over.
  auto changes = [&](FakeTextServices* engine) {
    int n = 0;
    for (const auto& c : engine->property_changes()) n += c == kChange;
    return n;
  };
  ZuRichEdit* sized = MakeEdit(0x202044, ZuRect().SetXYWH(20, 30, 150, 40));
  EXPECT_EQ(changes(EngineOf(sized)), 1);
  ZuRichEdit* edit = MakeEdit(0x202044, ZuRect());
  FakeTextServices* engine = EngineOf(edit);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(changes(engine), 0);
  // The count is a running total since creation, not the number per step: a step that repeats the
  // figure before it told the engine nothing.
  struct Step {
    ZuRect pos;
    int told;
  } steps[] = {
      {ZuRect().SetXYWH(10, 10, 200, 100), 1},  // first size
      {ZuRect().SetXYWH(10, 10, 200, 100), 1},  // same again
      {ZuRect().SetXYWH(40, 50, 200, 100), 1},  // moved only
      {ZuRect().SetXYWH(40, 50, 120, 100), 2},  // narrower
      {ZuRect().SetXYWH(40, 50, 120, 60), 3},   // lower
      {ZuRect().SetXYWH(0, 0, 0, 0), 4},        // nothing left
  };
  for (const Step& step : steps) {
    edit->SetPos(step.pos);
    EXPECT_EQ(changes(engine), step.told) << step.pos.left << "," << step.pos.Width() << "x" << step.pos.Height();
    // The stored client rectangle is the frame either way.
    EXPECT_EQ(ZuRect::FromRECT(edit->GetHost()->client_rect()), edit->GetFrameRect());
  }
}

TEST_F(TextHostTest, ZoomedExtentOfTheTextElement) {
  ZoomController controller;
  auto* element = new ZuTextElement(host(), host()->window(), 0, 0, 0, 0, ES_NOHIDESEL, 0, &controller);
  ZuTextHostBase* h = element->GetHost();
  ASSERT_NE(h, nullptr);
  // The product is cut off, not rounded: 1001 * 1.5 = 1501.5 gives 1501, and 1001 * 0.5 = 500.5
  // gives 500. A zoom a hair above 1 leaves 1000 as it is.
  struct Case {
    double zoom;
    LONG in;
    LONG out;
  } cases[] = {{1.0, 1001, 1001}, {1.5, 1001, 1501}, {0.5, 1001, 500}, {1.0000001, 1000, 1000}};
  for (const Case& c : cases) {
    // Changed on the controller alone, with no call to the host: the zoom is asked for when the
    // extent is read, and the stored extent stays unscaled.
    controller.zoom = c.zoom;
    h->SetExtentForTesting(SIZEL{c.in, c.in * 2});
    SIZEL out = {};
    h->TxGetExtent(&out);
    EXPECT_EQ(out.cx, c.out) << c.zoom;
    EXPECT_EQ(out.cy, static_cast<LONG>(c.zoom * static_cast<double>(c.in * 2))) << c.zoom;
  }
  // The rich edit's host never zooms.
  ZuRichEdit* edit = MakeEdit(0x80);
  edit->GetHost()->SetExtentForTesting(SIZEL{1001, 7});
  SIZEL out = {};
  edit->GetHost()->TxGetExtent(&out);
  EXPECT_EQ(out.cx, 1001);
}

TEST_F(TextHostTest, ControllerColoursAndRuns) {
  ZoomController controller;
  auto* element = new ZuTextElement(host(), host()->window(), 0, 0, 0, 0, ES_NOHIDESEL, 0, &controller);
  EXPECT_EQ(element->GetHost()->TxGetSysColor(COLOR_HIGHLIGHT), 0x123456u);
  HDC dc = GetDC(host()->window());
  // The host hands the run on with its x and its length, and the controller's record is checked
  // below.
  EXPECT_TRUE(element->GetHost()->TxDrawText(FALSE, 0, dc, 33, 4, 0, nullptr, u"run", 3, nullptr));
  ReleaseDC(host()->window(), dc);
  ASSERT_EQ(controller.runs.size(), 1u);
  EXPECT_EQ(controller.runs[0], u"run");
  EXPECT_EQ(controller.last_x, 33);
  // Without a controller: the highlight pair, then the system's colours.
  auto* plain = new ZuTextElement(host(), host()->window(), 0, 0, 0, 0, 0, 0, nullptr);
  // With no controller, these two indexes have fixed colours of their own; COLOR_WINDOW goes
  // through to the system.
  EXPECT_EQ(plain->GetHost()->TxGetSysColor(COLOR_HIGHLIGHT), 0x00F1860Cu);
  EXPECT_EQ(plain->GetHost()->TxGetSysColor(COLOR_HIGHLIGHTTEXT), 0x00FFFFFFu);
  EXPECT_EQ(plain->GetHost()->TxGetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW));
}

TEST_F(TextHostTest, InvalidationGrowsOnlyOnServerSystems) {
  ZuRichEdit* edit = MakeEdit(0x80);
  HWND w = host()->window();
  // On a server system the rectangle grows by one pixel at the top and one at the bottom, 20 to 19
  // and 40 to 41; left and right stay.
  struct Case {
    bool server;
    RECT want;
  } cases[] = {{false, {10, 20, 30, 40}}, {true, {10, 19, 30, 41}}};
  for (const Case& c : cases) {
    host()->PaintNow();
    // Empties the update region, so that what GetUpdateRect returns comes from the call under test
    // and is not joined with an older area. The same is done before the call without a rectangle.
    ValidateRect(w, nullptr);
    SetServer2008ForTesting(c.server);
    const RECT r = {10, 20, 30, 40};
    edit->GetHost()->TxInvalidateRect(&r, TRUE);
    RECT got = {};
    EXPECT_TRUE(GetUpdateRect(w, &got, FALSE));
    EXPECT_EQ(ZuRect::FromRECT(got), ZuRect::FromRECT(c.want)) << c.server;
    ValidateRect(w, nullptr);
    // No rectangle: the whole window.
    edit->GetHost()->TxInvalidateRect(nullptr, TRUE);
    GetUpdateRect(w, &got, FALSE);
    EXPECT_EQ(got.right, host()->width());
    EXPECT_EQ(got.bottom, host()->height());
  }
  // The setting is global to the process and would carry over into later tests.
  SetServer2008ForTesting(false);
}

TEST_F(TextHostTest, EachHostRunsItsOwnEngineTimers) {
  ZuRichEdit* a = MakeEdit(0x80);
  ZuRichEdit* b = MakeEdit(0x80);
  FakeTextServices* ea = EngineOf(a);
  FakeTextServices* eb = EngineOf(b);
  ea->ClearMessages();
  eb->ClearMessages();
  // Both hosts use the same timer id on purpose: each engine must still get its own ticks. In 400
  // ms that makes 400 / 50 = 8 for the first and 400 / 80 = 5 for the second.
  EXPECT_TRUE(a->GetHost()->TxSetTimer(7, 50));
  EXPECT_TRUE(b->GetHost()->TxSetTimer(7, 80));
  Run(400);
  EXPECT_EQ(ea->CountKey(WM_TIMER, 7), 8);
  EXPECT_EQ(eb->CountKey(WM_TIMER, 7), 5);
  // Killing stops only that engine's timer and posts one WM_SETCURSOR to the window.
  MSG m;
  // Takes out any WM_SETCURSOR already waiting, so the count below covers just the one posted by
  // the kill.
  while (PeekMessageW(&m, host()->window(), WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE)) {
  }
  a->GetHost()->TxKillTimer(7);
  EXPECT_FALSE(a->GetHost()->IsTimerRunning(7));
  EXPECT_TRUE(b->GetHost()->IsTimerRunning(7));
  int posted = 0;
  while (PeekMessageW(&m, host()->window(), WM_SETCURSOR, WM_SETCURSOR, PM_REMOVE)) ++posted;
  EXPECT_EQ(posted, 1);
  // Two more ticks of 80 ms for the second host, 5 + 2 = 7, while the stopped one stays at 8.
  Run(160);
  EXPECT_EQ(ea->CountKey(WM_TIMER, 7), 8);
  EXPECT_EQ(eb->CountKey(WM_TIMER, 7), 7);
  // A timer of a widget that goes away never ticks again.
  host()->DestroyChild(b);
  // No expectation follows: the time simply has to pass without a tick reaching the host that has
  // gone.
  Run(200);
}

TEST_F(TextHostTest, ScrollBarRequestsReachTheOwnerForTheVerticalBarOnly) {
  struct Listener : ZuTextHostListener {
    void OnScrollRange(int range) override { log.push_back("range:" + std::to_string(range)); }
    void OnScrollPos(int pos) override { log.push_back("pos:" + std::to_string(pos)); }
    void OnScrollBarVisible(bool show) override { log.push_back(show ? "show" : "hide"); }
    std::vector<std::string> log;
  } listener;
  ZuRichEdit* edit = MakeEdit(0x202044);
  edit->SetTextHostListener(&listener);
  ZuTextHostBase* h = edit->GetHost();
  // Requests for the horizontal bar are answered with success but not passed on, so the engine is
  // satisfied and the log stays empty.
  EXPECT_TRUE(h->TxShowScrollBar(SB_HORZ, TRUE));
  EXPECT_TRUE(h->TxSetScrollRange(SB_HORZ, 0, 500, TRUE));
  EXPECT_TRUE(listener.log.empty());
  h->TxShowScrollBar(SB_VERT, TRUE);
  // Disabling both arrows hides the bar and enabling them shows it again; the owner has no
  // separate disabled state in this log.
  h->TxEnableScrollBar(SB_VERT, ESB_DISABLE_BOTH);
  h->TxEnableScrollBar(SB_VERT, ESB_ENABLE_BOTH);
  // The listener hears the span, 250 - 10 = 240, while the widget keeps both ends. The position is
  // passed on unchanged, without taking off the minimum.
  h->TxSetScrollRange(SB_VERT, 10, 250, TRUE);
  h->TxSetScrollPos(SB_VERT, 42, TRUE);
  EXPECT_EQ(listener.log, (std::vector<std::string>{"show", "hide", "show", "range:240", "pos:42"}));
  EXPECT_TRUE(edit->IsScrollBarShown());
  EXPECT_EQ(edit->GetScrollMin(), 10);
  EXPECT_EQ(edit->GetScrollMax(), 250);
  EXPECT_EQ(edit->GetScrollPos(), 42);
}

TEST_F(TextHostTest, HostGoesWithItsWidget) {
  ZuRichEdit* edit = MakeEdit(0x80);
  ASSERT_EQ(ScopedFakeEngine::Engines().size(), 1u);
  host()->DestroyChild(edit);
  // The engine was deactivated and released with the host.
  EXPECT_TRUE(ScopedFakeEngine::Engines().empty());
}

// The base is told not to install the fake engine, so each test here can set up its own way of
// having none.
class NoEngineTest : public TextFixture {
 protected:
  NoEngineTest() : TextFixture(false) {}
};

// Here the engine can be reached but refuses to be created. The widget must come out of its
// constructor usable, with a null host and no engine left in the list of live ones.
TEST_F(NoEngineTest, FailedCreationLeavesTheWidgetsHostless) {
  velm::testing::ScopedFakeEngine failing(/*fail=*/true);
  auto* edit = new ZuRichEdit(host(), host()->window(), 0, 0, 100, 20, 0x80, 1);
  EXPECT_EQ(edit->GetHost(), nullptr);
  EXPECT_EQ(failing.created(), 0);
  EXPECT_TRUE(velm::testing::ScopedFakeEngine::Engines().empty());
}

TEST_F(NoEngineTest, WidgetsWithoutTheLibraryAnswerEmpty) {
  // As without the library beside the program.
  struct Hidden {
    // Hidden in the constructor and restored in the destructor, so the library comes back for
    // later tests even when an ASSERT leaves this one early. It stands before the widgets because
    // they look for the engine while being built.
    Hidden() { HideVelmQuorForTesting(); }
    ~Hidden() { ResetVelmQuorExportForTesting(); }
  } hidden;
  auto* edit = new ZuRichEdit(host(), host()->window(), 0, 0, 0, 0, 0x80, 1);
  edit->SetPos(ZuRect().SetXYWH(10, 10, 200, 30));
  auto* element = new ZuTextElement(host(), host()->window(), 0, 0, 0, 0, ES_NOHIDESEL, 0, nullptr);
  element->SetPos(ZuRect().SetXYWH(10, 60, 200, 60));
  EXPECT_EQ(edit->GetHost(), nullptr);
  EXPECT_EQ(element->GetHost(), nullptr);
  // With no engine there is nowhere to keep the text: setting it is accepted without effect, and
  // each question below gets the empty answer of its type.
  edit->SetText(u"abc");
  element->SetText(u"abc");
  EXPECT_EQ(edit->GetText(), u"");
  EXPECT_EQ(edit->GetTextLength(), 0);
  EXPECT_EQ(element->GetText(), u"");
  EXPECT_EQ(element->GetLineCount(), 0);
  EXPECT_EQ(element->GetLine(0), u"");
  EXPECT_EQ(element->GetSelectedText(), u"");
  // Starts at a value other than 0, so that a failed search which wrote to it would be noticed.
  int pos = 5;
  EXPECT_FALSE(element->FindText(1, &pos, u"a", true));
  EXPECT_EQ(pos, 5);
  // Without a host the message goes nowhere and the call answers 1.
  EXPECT_EQ(edit->SendTextMessage(WM_CHAR, 'a', 0), 1);
  // Focus and typed characters go the normal way through the host, which must cope with a focused
  // field that has no engine behind it.
  edit->SetFocus();
  text_test::Type(host(), u"xyz");
  EXPECT_EQ(edit->GetText(), u"");
  host()->RepaintAll();
  // Nothing but the white face: no text was drawn.
  for (uint32_t px : host()->Pixels()) ASSERT_EQ(px, 0xFFFFFFu);
}

}  // namespace
