// The export, the engine's identity and aggregation, deferred destruction and the deferred
// notifications of the call context.
#include <gtest/gtest.h>

#include <vector>

#include "richtext/engine/library.h"
#include "richtext/input/selection.h"
#include "richtext/store/undo.h"
#include "richtext/support/quor_test_util.h"
#include "richtext/support/test_host.h"

namespace {

// Checks the engine as a COM object: creation through VelmQuor, with its failures and defaults,
// then aggregation, lifetime and the notifications sent to the host. Tests use a QuorTestHost that
// supplies properties and logs calls and notes, and most create the engine with Create and drive
// it by messages. Listeners added to the engine's _nm let a test watch the engine go or edit again
// in the middle of an edit. The allocation failure counter is shared by the whole process, so it
// is switched off after each test.
class LibraryTest : public ::testing::Test {
 protected:
  // Runs even when an assertion has left the test early, so an armed counter cannot fail the
  // allocations of the next test.
  void TearDown() override { QuorSetAllocFailAfterForTesting(-1); }
};

TEST_F(LibraryTest, ExportRefusesANullResultBeforeAllocating) {
  QuorTestHost host;
  QuorSetAllocFailAfterForTesting(0);  // any allocation would fail
  // With the first allocation set to fail, E_INVALIDARG instead of E_OUTOFMEMORY shows that the
  // pointer is checked before anything is allocated.
  EXPECT_EQ(VelmQuor(nullptr, &host, nullptr), E_INVALIDARG);
  // Starts as a non-null value, so finding null afterwards proves that the failing export wrote
  // the result.
  IUnknown* punk = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(VelmQuor(nullptr, &host, &punk), E_OUTOFMEMORY);
  EXPECT_EQ(punk, nullptr);
}

TEST_F(LibraryTest, ExportFailsWhenTheHostsPropertyBitsFail) {
  QuorTestHost host;
  host.propertyBitsResult = E_FAIL;
  EXPECT_FALSE(host.Create());
  EXPECT_EQ(host.lastHr, E_FAIL);
  EXPECT_EQ(host.identity, nullptr);
}

TEST_F(LibraryTest, EveryAllocationFailureDuringCreationFailsCleanly) {
  // Each round lets one more allocation succeed than the last, so the failure moves through the
  // creation step by step until a round gets all it needs.
  for (long n = 0; n < 40; n++) {
    QuorTestHost host;
    QuorSetAllocFailAfterForTesting(n);
    IUnknown* punk = nullptr;
    HRESULT hr = VelmQuor(nullptr, &host, &punk);
    // Switched off before the checks and the Release, which may allocate themselves.
    QuorSetAllocFailAfterForTesting(-1);
    if (hr == S_OK) {
      ASSERT_NE(punk, nullptr);
      punk->Release();
      break;  // enough allocations to succeed
    }
    EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == E_FAIL) << n;
    EXPECT_EQ(punk, nullptr);
  }
}

// Reads the engine's default character format.
CHARFORMAT2W DefaultFormat(QuorTestHost& host) {
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  host.Send(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
  return cf;
}

TEST_F(LibraryTest, DefaultFormatsComeFromTheHostOrTheEngine) {
  LOGFONTW lf = {};
  // The engine's own default face is expected to be that of the stock system font, so it is read
  // here and not written into the cases.
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf);
  std::u16string systemFace(lf.lfFaceName);

  CHARFORMATW full = {};
  full.cbSize = sizeof(full);
  full.dwMask = CFM_ALL;
  full.yHeight = 400;
  std::u16string arial = u"Arial";
  std::copy(arial.begin(), arial.end(), full.szFaceName);
  CHARFORMATW partial = full;
  // Only the size is marked valid. The face name Arial is still in the record but must be ignored,
  // which gives the system face at height 400.
  partial.dwMask = CFM_SIZE;  // an incomplete record is merged into the engine's own default

  struct Case {
    const char* what;
    const CHARFORMATW* pcf;
    HRESULT hr;
    std::u16string face;
    LONG height;  // 0: not checked
  } cases[] = {
      {"host fails", &full, E_FAIL, systemFace, 0},
      {"no record", nullptr, S_OK, systemFace, 0},
      {"complete record", &full, S_OK, u"Arial", 400},
      {"partial record", &partial, S_OK, systemFace, 400},
  };
  for (const Case& c : cases) {
    QuorTestHost host;
    host.charFormat = c.pcf;
    host.charFormatResult = c.hr;
    ASSERT_TRUE(host.Create()) << c.what;
    CHARFORMAT2W cf = DefaultFormat(host);
    EXPECT_EQ(std::u16string(cf.szFaceName), c.face) << c.what;
    if (c.height) {
      EXPECT_EQ(cf.yHeight, c.height) << c.what;
    }
  }

  // Paragraph format: a failing host gives the engine's left-aligned default.
  PARAFORMAT pf = {};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_ALL;
  pf.wAlignment = PFA_CENTER;
  // Both rounds offer the same centred record, so only the host's result decides whether it is
  // used.
  for (HRESULT hr : {E_FAIL, S_OK}) {
    QuorTestHost host;
    host.paraFormat = &pf;
    host.paraFormatResult = hr;
    ASSERT_TRUE(host.Create());
    PARAFORMAT2 got = {};
    got.cbSize = sizeof(got);
    host.Send(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.wAlignment, hr == S_OK ? PFA_CENTER : PFA_LEFT);
  }
}

TEST_F(LibraryTest, MaximumLengthComesFromHostsWithoutTheExtendedInterface) {
  // A host with the extended interface is not asked for its maximum, so its 100 is ignored and the
  // limit is 32767. Without that interface the host is asked once and its answer is the limit,
  // where 0xFFFFFFFF reads back as -1.
  struct Case {
    bool offer2;
    DWORD hostMax;
    LRESULT limit;
    size_t asked;
  } cases[] = {{true, 100, 32767, 0}, {false, 100, 100, 1}, {false, 0xFFFFFFFF, -1, 1}};
  for (const Case& c : cases) {
    QuorTestHost host;
    host.offer2 = c.offer2;
    host.maxLength = c.hostMax;
    ASSERT_TRUE(host.Create());
    EXPECT_EQ(host.Send(EM_GETLIMITTEXT), c.limit);
    EXPECT_EQ(host.CountCalls("TxGetMaxLength"), c.asked);
    EXPECT_EQ((host.Engine()->_state & TES_HOSTHAS2) != 0, c.offer2);
  }
}

// An outer object that aggregates the engine.
class Outer : public IUnknown {
 public:
  // Answers IUnknown with itself, which gives the aggregate one identity, and passes only the text
  // services on to the inner object. The inner object does the AddRef in that case.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    queries++;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    if (inner && IsEqualIID(riid, IID_IQuorTextServices)) return inner->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Only counts. The object lives on the test's stack, so reaching zero must not delete it.
  ULONG Release() override { return --refs; }
  IUnknown* inner = nullptr;
  ULONG refs = 1;
  int queries = 0;
};

TEST_F(LibraryTest, AnAggregatedEngineForwardsItsInterfacesToTheOuterObject) {
  QuorTestHost host;
  Outer outer;
  IUnknown* inner = nullptr;
  // With an outer object the result is the engine's private IUnknown, which has its own count and
  // does not forward to the outer one.
  ASSERT_EQ(VelmQuor(&outer, &host, &inner), S_OK);
  outer.inner = inner;
  IQuorTextServices* pserv = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IQuorTextServices, reinterpret_cast<void**>(&pserv)), S_OK);
  // The inner QueryInterface AddRefs through the text services, which belong to the outer object.
  EXPECT_EQ(outer.refs, 2u);
  IUnknown* punk = nullptr;
  ASSERT_EQ(pserv->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&punk)), S_OK);
  EXPECT_EQ(punk, static_cast<IUnknown*>(&outer));
  // One query reached the outer object, so the text services forwarded theirs and the earlier one
  // on the inner identity did not. The answer added a reference, making 3, and the AddRef below
  // makes 4.
  EXPECT_EQ(outer.queries, 1);
  pserv->AddRef();
  EXPECT_EQ(outer.refs, 4u);
  void* pother = reinterpret_cast<void*>(1);
  EXPECT_EQ(inner->QueryInterface(IID_IVelmQuor, &pother), E_NOINTERFACE);
  EXPECT_EQ(pother, nullptr);
  // The outer count is still 4 here, but those references do not keep the engine alive, so pserv
  // must not be used after this.
  EXPECT_EQ(inner->Release(), 0u);  // the inner identity's own count ends the engine
}

// Records when the engine goes: its listeners are detached by its destructor.
struct DetachProbe : ITxNotify {
  void BeforeReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void AfterReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void Detach() override { detached = true; }
  bool detached = false;
};

TEST_F(LibraryTest, TheLastReleaseInsideAHostCallbackTakesEffectWhenTheOuterCallReturns) {
  QuorTestHost host;
  ASSERT_TRUE(host.Create());
  host.Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  DetachProbe probe;
  host.Engine()->_nm.Add(&probe);
  IQuorTextServices* pserv = host.services;
  IUnknown* punk = host.identity;
  // The test takes over both references. Clearing the host's pointers keeps the host from using or
  // releasing them again.
  host.services = nullptr;
  host.identity = nullptr;
  pserv->Release();  // the identity keeps the engine
  bool inCallback = false;
  bool detachedInCallback = false;
  host.onNotify = [&](DWORD code, void*) -> HRESULT {
    // The test on punk makes sure the last reference is released only once, however often the
    // notification comes.
    if (code == EN_CHANGE && punk) {
      inCallback = true;
      // The count reaches zero here, but the engine is still running the message that led to this
      // callback, so its destruction has to wait for that call to return.
      EXPECT_EQ(punk->Release(), 0u);
      punk = nullptr;
      detachedInCallback = probe.detached;
      inCallback = false;
    }
    return S_OK;
  };
  host.ClearLog();
  LRESULT lres = 0;
  // pserv no longer holds a reference of its own. The pointer is still valid because the identity
  // keeps the engine alive when the call starts.
  EXPECT_EQ(pserv->TxSendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"text"), &lres), S_OK);
  EXPECT_FALSE(detachedInCallback);
  EXPECT_TRUE(probe.detached);
  std::vector<std::string> kills;
  for (const std::string& c : host.calls)
    if (c.rfind("TxKillTimer", 0) == 0) kills.push_back(c);
  // The kills are compared as a list, so the engine has to stop these five timers once each and in
  // this order as it goes.
  EXPECT_EQ(kills, (std::vector<std::string>{"TxKillTimer 432", "TxKillTimer 434", "TxKillTimer 431", "TxKillTimer 433",
                                             "TxKillTimer 435"}));
}

TEST_F(LibraryTest, OneOuterCallSendsItsNotificationsOnceInOrder) {
  QuorTestHost host;
  ASSERT_TRUE(host.Create());
  host.Activate();
  host.Send(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
  // The six characters inserted below exceed this limit, which is what brings EN_MAXTEXT.
  host.Send(EM_LIMITTEXT, 4);
  host.ClearLog();
  // Inside one outer call the host calls back twice more; one of the edits runs out of memory.
  int depth = 0;
  host.onNotify = [&](DWORD, void*) -> HRESULT { return S_OK; };
  struct Reenter : ITxNotify {
    QuorTestHost* host;
    int* depth;
    void BeforeReplace(LONG, LONG, LONG, LONG, LONG) override {}
    void AfterReplace(LONG, LONG, LONG, LONG, LONG) override {
      // The nested edit calls this listener again. The depth is raised before that edit and never
      // lowered, so the second call returns here and the recursion ends.
      if (*depth) return;
      (*depth)++;
      host->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"x"));
      host->Engine()->ReportOutOfMemory();
    }
    void Detach() override {}
  } reenter;
  reenter.host = &host;
  reenter.depth = &depth;
  host.Engine()->_nm.Add(&reenter);
  host.Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"abcdef"));
  // The listener is a local declared after the host and so is destroyed first. It has to be taken
  // off the list before that.
  host.Engine()->_nm.Remove(&reenter);
  std::vector<DWORD> codes;
  for (const QuorNote& n : host.notes) codes.push_back(n.code);
  // Two edits ran inside the outer call, yet EN_CHANGE and EN_SELCHANGE each appear once: they are
  // collected and sent together.
  EXPECT_EQ(codes, (std::vector<DWORD>{EN_MAXTEXT, EN_SELCHANGE, EN_ERRSPACE, EN_CHANGE}));
  EXPECT_EQ(host.Send(EM_CANUNDO), 0);  // out of memory empties the undo history
}

TEST_F(LibraryTest, ChangeNotificationsCarryTheUndoCookie) {
  QuorTestHost host;
  ASSERT_TRUE(host.Create());
  host.Activate();
  host.Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  host.ClearLog();
  host.Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"abc"));
  ASSERT_EQ(host.CountNotes(EN_CHANGE), 1u);
  const CHANGENOTIFY& cn = host.notes.back().change;
  EXPECT_EQ(cn.dwChangeType, static_cast<DWORD>(CN_TEXTCHANGED | CN_NEWUNDO));
  ASSERT_NE(host.Engine()->GetUndoMgr(), nullptr);
  // The cookie is the action on top of the undo stack, so a host can match the change to its undo
  // step.
  EXPECT_EQ(cn.pvCookieData, host.Engine()->GetUndoMgr()->PeekTop());
  // Undo records a redo action: the cookie comes from the redo stack.
  host.ClearLog();
  host.Send(EM_UNDO);
  ASSERT_EQ(host.CountNotes(EN_CHANGE), 1u);
  // The log was cleared, so the note is read from it again; cn referred to the old entry.
  EXPECT_EQ(host.notes.back().change.dwChangeType, static_cast<DWORD>(CN_TEXTCHANGED | CN_NEWREDO));
  EXPECT_EQ(host.notes.back().change.pvCookieData, host.Engine()->GetRedoMgr()->PeekTop());
  // Without ENM_CHANGE nothing is sent.
  host.Send(EM_SETEVENTMASK, 0, 0);
  host.ClearLog();
  host.Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"d"));
  EXPECT_EQ(host.CountNotes(EN_CHANGE), 0u);
}

TEST_F(LibraryTest, LoadStepsFillTheLibraryState) {
  const QuorLibraryState& L = QuorLib();
  EXPECT_TRUE(L.fAttached);
  EXPECT_NE(L.msgMouseWheel, 0u);
  EXPECT_NE(L.atomWide, 0);
  EXPECT_NE(L.atomNarrow, 0);
  EXPECT_EQ(L.borderColorIndex, COLOR_3DDKSHADOW);
  // Registering a name a second time returns the same identifier, so this compares the stored
  // format without knowing its number.
  EXPECT_EQ(L.cfRTF, RegisterClipboardFormatA("Rich Text Format"));
  EXPECT_EQ(L.cfVelmQuor, RegisterClipboardFormatA("VELMQUOR"));
  EXPECT_TRUE(L.fHaveIME);
  EXPECT_TRUE(L.fHaveKeyboard);
  EXPECT_FALSE(L.fHaveIMEStyles);
  // The selection bar is 8 px wide, kept in hundredths of a millimetre. At 96 dpi that is 8 * 2540
  // / 96, which MulDiv rounds to 212.
  EXPECT_EQ(L.dxSelBar, MulDiv(8, 2540, L.xPerInchScreen));
  // The first engine loads the cursors, the selection-bar one from the module's resource 104.
  QuorTestHost host;
  ASSERT_TRUE(host.Create());
  EXPECT_NE(QuorLib().hcurSelBar, nullptr);
  // Being different from the arrow shows that the selection bar has a cursor of its own.
  EXPECT_NE(QuorLib().hcurSelBar, QuorLib().hcurArrow);
}

}  // namespace
