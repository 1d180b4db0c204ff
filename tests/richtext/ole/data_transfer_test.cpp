// Cut, copy and paste through the message table and the platform's clipboard; the data object's
// rendering before changes; the format enumerator; the drop target's effects and its call contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "richtext/engine/library.h"
#include "richtext/input/selection.h"
#include "richtext/ole/data_transfer.h"
#include "richtext/ole/object_manager.h"
#include "richtext/store/text_range.h"
#include "richtext/support/ole_callback_stub.h"
#include "richtext/support/test_host.h"

namespace {

// A data object that offers fixed global-memory formats (what another program would put there).
class FixedData : public IDataObject {
 public:
  void Add(UINT cf, const void* pv, size_t cb) {
    items.push_back({static_cast<CLIPFORMAT>(cf), std::string(static_cast<const char*>(pv), cb)});
  }
  void AddText(UINT cf, const std::string& s) { Add(cf, s.c_str(), s.size() + 1); }
  void AddUnicode(const std::u16string& s) { Add(CF_UNICODETEXT, s.c_str(), (s.size() + 1) * 2); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *ppv = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG c = --refs;
    if (!c) delete this;
    return c;
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pfe, STGMEDIUM* pm) override {
    for (auto& it : items) {
      if (it.cf != pfe->cfFormat || !(pfe->tymed & TYMED_HGLOBAL)) continue;
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, it.bytes.size());
      std::memcpy(GlobalLock(h), it.bytes.data(), it.bytes.size());
      GlobalUnlock(h);
      pm->tymed = TYMED_HGLOBAL;
      pm->hGlobal = h;
      pm->pUnkForRelease = nullptr;
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pfe) override {
    for (auto& it : items)
      if (it.cf == pfe->cfFormat && (pfe->tymed & TYMED_HGLOBAL)) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** ppe) override {
    std::vector<FORMATETC> fes;
    for (auto& it : items) fes.push_back(FORMATETC{it.cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(fes.size()), fes.data(), ppe);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  struct Item {
    CLIPFORMAT cf;
    std::string bytes;
  };
  std::vector<Item> items;
  ULONG refs = 1;
};

void ClearClipboard() {
  OleSetClipboard(nullptr);
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
}

std::u16string ClipboardUnicode() {
  std::u16string s;
  if (!OpenClipboard(nullptr)) return s;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    const auto* p = static_cast<const char16_t*>(GlobalLock(h));
    if (p) s = p;
    GlobalUnlock(h);
  }
  CloseClipboard();
  return s;
}

std::u16string GetUnicode(IDataObject* pdo) {
  FORMATETC fe = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m = {};
  if (pdo->GetData(&fe, &m) != S_OK) return u"<none>";
  std::u16string s = static_cast<const char16_t*>(GlobalLock(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return s;
}

std::string GetRtf(IDataObject* pdo) {
  FORMATETC fe = {static_cast<CLIPFORMAT>(QuorLib().cfRTF), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m = {};
  if (pdo->GetData(&fe, &m) != S_OK) return "<none>";
  std::string s(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return s;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override { ClearClipboard(); }
  void TearDown() override {
    // The clipboard holds a reference to what was put there until it is cleared.
    ClearClipboard();
    for (FixedData* p : made_) p->Release();
  }
  FixedData& NewData() {
    made_.push_back(new FixedData);
    return *made_.back();
  }
  std::vector<FixedData*> made_;
  void Make(QuorTestHost& host, bool rich, const std::u16string& text) {
    host.propertyBits = TXTBIT_MULTILINE | TXTBIT_WORDWRAP | (rich ? TXTBIT_RICHTEXT : 0);
    ASSERT_TRUE(host.Create());
    ASSERT_EQ(host.Activate(), S_OK);
    host.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  static bool IsBold(QuorTestHost& host, LONG cpMin, LONG cpMax) {
    host.Send(EM_SETSEL, cpMin, cpMax);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof(cf);
    host.Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    return (cf.dwMask & CFM_BOLD) && (cf.dwEffects & CFE_BOLD);
  }
};

TEST_F(Clipboard, CopyAndCutPutTextAndRtfAndAnEmptyCopyPutsNothing) {
  QuorTestHost host;
  Make(host, true, u"Hello world");
  // An empty selection copies nothing: what another program put there stays.
  FixedData& other = NewData();
  other.AddUnicode(u"theirs");
  ASSERT_EQ(OleSetClipboard(&other), S_OK);
  host.Send(EM_SETSEL, 3, 3);
  EXPECT_EQ(host.Send(WM_COPY), 0);
  EXPECT_EQ(ClipboardUnicode(), u"theirs");

  host.Send(EM_SETSEL, 0, 5);
  EXPECT_EQ(host.Send(WM_COPY), 0);
  EXPECT_EQ(ClipboardUnicode(), u"Hello");
  EXPECT_TRUE(IsClipboardFormatAvailable(QuorLib().cfRTF));
  EXPECT_TRUE(IsClipboardFormatAvailable(QuorLib().cfRTFAsText));
  EXPECT_EQ(host.Text(), u"Hello world\r");

  // Cut copies and deletes as one undoable action named cut.
  host.Send(EM_SETSEL, 5, 11);
  host.Send(WM_CUT);
  EXPECT_EQ(host.Text(), u"Hello\r");
  EXPECT_EQ(ClipboardUnicode(), u" world");
  EXPECT_EQ(host.Send(EM_GETUNDONAME), UID_CUT);
  host.Send(EM_UNDO);
  EXPECT_EQ(host.Text(), u"Hello world\r");

  // Password mode copies nothing; a read-only engine copies but does not cut.
  host.Send(EM_SETSEL, 0, 5);
  host.services->OnTxPropertyBitsChange(TXTBIT_READONLY, TXTBIT_READONLY);
  host.Send(WM_CUT);
  EXPECT_EQ(host.Text(), u"Hello world\r");
  EXPECT_EQ(ClipboardUnicode(), u" world");
  host.Send(WM_COPY);
  EXPECT_EQ(ClipboardUnicode(), u"Hello");
}

TEST_F(Clipboard, PasteTakesTheFirstFormatTheEngineCanUse) {
  const UINT cfRtf = QuorLib().cfRTF, cfRtfAsText = QuorLib().cfRTFAsText;
  struct Case {
    const char* name;
    bool rich;
    std::string rtf;        // "Rich Text Format" when not empty
    std::string rtfAsText;  // "RTF As Text" when not empty
    std::u16string unicode;
    std::u16string text;    // the engine's text afterwards
    bool bold;              // the pasted text is bold
    LRESULT canPaste;
  } cases[] = {
      {"rich takes RTF", true, "{\\rtf1 {\\b bold}}", "", u"uni", u"bold\r", true, 1},
      {"plain takes text only", false, "{\\rtf1 {\\b bold}}", "", u"uni", u"uni", false, 1},
      {"plain cannot use RTF", false, "{\\rtf1 x}", "", u"", u"", false, 0},
      {"RTF without its header is text", true, "plain words", "", u"", u"plain words\r", false, 1},
      {"RTF as text pastes its source", false, "", "{\\rtf1 x}", u"", u"{\\rtf1 x}", false, 1},
      {"unicode text", true, "", "", u"\u4e2d\u6587", u"\u4e2d\u6587\r", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearClipboard();
    FixedData& data = NewData();
    if (!c.rtf.empty()) data.AddText(cfRtf, c.rtf);
    if (!c.rtfAsText.empty()) data.AddText(cfRtfAsText, c.rtfAsText);
    if (!c.unicode.empty()) data.AddUnicode(c.unicode);
    ASSERT_EQ(OleSetClipboard(&data), S_OK);
    QuorTestHost host;
    Make(host, c.rich, u"");
    EXPECT_EQ(host.Send(EM_CANPASTE), c.canPaste);
    host.Send(WM_PASTE);
    EXPECT_EQ(host.Text(), c.text);
    if (c.bold) {
      EXPECT_TRUE(IsBold(host, 0, 4));
    }
    if (!c.text.empty()) {
      EXPECT_EQ(host.Send(EM_GETUNDONAME), UID_PASTE);
    }
    // A read-only engine can paste nothing.
    host.services->OnTxPropertyBitsChange(TXTBIT_READONLY, TXTBIT_READONLY);
    EXPECT_EQ(host.Send(EM_CANPASTE), 0);
    ClearClipboard();
  }
}

TEST_F(Clipboard, PastedTextReplacesTheSelectionAndLosesItsTrailingBreak) {
  QuorTestHost host;
  Make(host, true, u"one two");
  FixedData& data = NewData();
  data.AddUnicode(u"A\r\nB\r\n");
  ASSERT_EQ(OleSetClipboard(&data), S_OK);
  host.Send(EM_SETSEL, 4, 7);
  host.Send(WM_PASTE);
  EXPECT_EQ(host.Text(), u"one A\rB\r");
  host.Send(EM_UNDO);
  EXPECT_EQ(host.Text(), u"one two\r");
}

// Data that runs a step (once) when it is first asked whether it has a format, or for a format.
class DataWithStep : public FixedData {
 public:
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pfe) override {
    RunOnce(onQuery);
    return FixedData::QueryGetData(pfe);
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pfe, STGMEDIUM* pm) override {
    RunOnce(onGet);
    return FixedData::GetData(pfe, pm);
  }
  std::function<void()> onQuery, onGet;

 private:
  static void RunOnce(std::function<void()>& step) {
    if (!step) return;
    auto run = std::move(step);
    step = nullptr;
    run();
  }
};

// Counts the engine's text changes and notes its end (its destructor detaches its listeners).
struct ChangeProbe : ITxNotify {
  void BeforeReplace(LONG, LONG, LONG, LONG, LONG) override {}
  void AfterReplace(LONG, LONG, LONG, LONG, LONG) override { changes++; }
  void Detach() override { detached = true; }
  int changes = 0;
  bool detached = false;
};

// A host that lets go of its engine while a paste runs (its window closed meanwhile), in its object
// callback or while the data is asked about or read (a read from another program may wait, and the
// window's messages are handled meanwhile): the paste ends there, nothing is pasted, that host is
// never called again, and the engine goes when the call returns.
TEST_F(Clipboard, APasteWhoseHostLetsGoOfTheEngineEndsThere) {
  struct Callback : quortest::OleCallbackStub {
    HRESULT QueryAcceptData(IDataObject*, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override {
      if (step) step();
      return S_OK;
    }
    std::function<void()> step;
  };
  enum class When { kCallback, kQuery, kRead };
  for (When when : {When::kCallback, When::kQuery, When::kRead}) {
    SCOPED_TRACE(static_cast<int>(when));
    QuorTestHost host(QuorTestHost::kEngineViews);  // the engine's own view tells its host of changes
    Make(host, false, u"text");
    ChangeProbe probe;
    host.Engine()->_nm.Add(&probe);
    bool letGo = false;
    auto letGoNow = [&] {
      // As the host of a closing window does.
      host.services->OnTxInPlaceDeactivate();
      host.Destroy();
      host.ClearLog();
      letGo = true;
    };
    Callback cb;
    if (when == When::kCallback) {
      cb.step = letGoNow;
      ASSERT_EQ(host.Send(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb)), 1);
    }
    auto* data = new DataWithStep;
    made_.push_back(data);
    data->AddUnicode(u"pasted");
    if (when == When::kQuery) data->onQuery = letGoNow;
    if (when == When::kRead) data->onGet = letGoNow;
    CTxtEdit* ped = host.Engine();
    HRESULT hr = S_OK;
    {
      CCallContext cc(ped);  // an entry into the engine, as the message table and the drop target make
      hr = ped->GetDTE()->PasteDataObject(data, ped->GetSelection(), 0, nullptr, nullptr, 0);
    }
    EXPECT_TRUE(letGo);
    EXPECT_EQ(hr, CO_E_RELEASED);
    EXPECT_EQ(probe.changes, 0);
    EXPECT_TRUE(host.calls.empty()) << host.calls.front();
    EXPECT_TRUE(probe.detached);
  }
}

TEST_F(Clipboard, DataObjectRendersBeforeTheTextChanges) {
  QuorTestHost host;
  Make(host, true, u"abc Hello xyz");
  host.Send(EM_SETSEL, 4, 9);
  CHARFORMAT2W cf = {};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  host.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  struct Case {
    LONG cpMin, cpMax;  // the replaced text
    const char16_t* with;
  } cases[] = {
      {10, 13, u"after"},  // after the range: nothing to render
      {0, 3, u"before!"},  // before it: the range moves
      {5, 7, u"X"},        // inside it: rendered first
      {0, 13, u""},        // everything goes
  };
  for (const Case& c : cases) {
    host.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"abc Hello xyz"));
    host.Send(EM_SETSEL, 4, 9);
    host.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    CTxtRange rg(host.Engine(), 9, 5);
    CDataTransferObj* pdo = CDataTransferObj::Create(host.Engine(), &rg, SF_TEXT | SF_RTF);
    ASSERT_NE(pdo, nullptr);
    host.Send(EM_SETSEL, c.cpMin, c.cpMax);
    host.Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(c.with));
    EXPECT_EQ(GetUnicode(pdo), u"Hello") << c.cpMin;
    std::string rtf = GetRtf(pdo);
    EXPECT_NE(rtf.find("\\b\\f0 Hello}"), std::string::npos) << rtf;
    pdo->Release();
  }
  // After the engine goes, the object answers that it was released.
  CTxtRange rg(host.Engine(), 3, 3);
  CDataTransferObj* pdo = CDataTransferObj::Create(host.Engine(), &rg, SF_TEXT | SF_RTF);
  host.Destroy();
  EXPECT_EQ(GetUnicode(pdo), u"<none>");
  FORMATETC fe = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(pdo->QueryGetData(&fe), CO_E_RELEASED);
  pdo->Release();
}

TEST_F(Clipboard, DataObjectFormatsAndEnumerator) {
  QuorTestHost rich, plain;
  Make(rich, true, u"some text");
  Make(plain, false, u"some text");
  CTxtRange rgRich(rich.Engine(), 4, 4), rgPlain(plain.Engine(), 4, 4);
  CDataTransferObj* pdoRich = CDataTransferObj::Create(rich.Engine(), &rgRich, SF_TEXT | SF_RTF);
  CDataTransferObj* pdoPlain = CDataTransferObj::Create(plain.Engine(), &rgPlain, SF_TEXT);
  const QuorLibraryState& L = QuorLib();
  auto formats = [](IDataObject* pdo) {
    std::vector<UINT> v;
    IEnumFORMATETC* pe = nullptr;
    if (pdo->EnumFormatEtc(DATADIR_GET, &pe) != S_OK || !pe) return v;
    FORMATETC fe;
    while (pe->Next(1, &fe, nullptr) == S_OK) v.push_back(fe.cfFormat);
    pe->Release();
    return v;
  };
  EXPECT_EQ(formats(pdoRich), (std::vector<UINT>{L.cfRTF, L.cfRTFNoObjs, L.cfRTFAsText, CF_TEXT, CF_UNICODETEXT}));
  EXPECT_EQ(formats(pdoPlain), (std::vector<UINT>{CF_TEXT, CF_UNICODETEXT}));
  FORMATETC feRtf = {static_cast<CLIPFORMAT>(L.cfRTF), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m = {};
  EXPECT_EQ(pdoPlain->GetData(&feRtf, &m), DV_E_FORMATETC);
  EXPECT_EQ(pdoPlain->QueryGetData(&feRtf), DV_E_FORMATETC);
  feRtf.tymed = TYMED_ISTREAM;
  EXPECT_EQ(pdoRich->QueryGetData(&feRtf), DV_E_FORMATETC);
  EXPECT_EQ(pdoRich->SetData(&feRtf, &m, FALSE), E_FAIL);
  EXPECT_EQ(pdoRich->DAdvise(&feRtf, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(pdoRich->EnumFormatEtc(DATADIR_GET, nullptr), E_INVALIDARG);
  IEnumFORMATETC* pe = reinterpret_cast<IEnumFORMATETC*>(1);
  EXPECT_EQ(pdoRich->EnumFormatEtc(DATADIR_SET, &pe), S_OK);
  EXPECT_EQ(pe, nullptr);
  // ANSI text is the text in the system code page.
  FORMATETC feAnsi = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  ASSERT_EQ(pdoRich->GetData(&feAnsi, &m), S_OK);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(m.hGlobal)), "some");
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);

  // The enumerator: Next, Skip past the end, Reset and Clone.
  ASSERT_EQ(pdoRich->EnumFormatEtc(DATADIR_GET, &pe), S_OK);
  FORMATETC got[8];
  ULONG n = 0;
  EXPECT_EQ(pe->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(pe->Next(2, got, &n), S_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(got[1].cfFormat, L.cfRTFNoObjs);
  EXPECT_EQ(pe->Next(8, got, &n), S_FALSE);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(got[2].cfFormat, CF_UNICODETEXT);
  EXPECT_EQ(pe->Reset(), S_OK);
  EXPECT_EQ(pe->Skip(4), S_OK);
  EXPECT_EQ(pe->Skip(4), S_FALSE);
  EXPECT_EQ(pe->Next(1, got, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  IEnumFORMATETC* pclone = nullptr;
  ASSERT_EQ(pe->Clone(&pclone), S_OK);
  EXPECT_EQ(pclone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].cfFormat, L.cfRTF);
  pclone->Release();
  pe->Release();
  EXPECT_EQ(CEnumFormatEtc::Create(got, 0, &pe), E_OUTOFMEMORY);
  pdoRich->Release();
  pdoPlain->Release();
}

TEST_F(Clipboard, DestroyedEngineAsksTheHostWhetherItsDataStays) {
  for (HRESULT answer : {S_OK, S_FALSE}) {
    ClearClipboard();
    QuorTestHost host;
    Make(host, true, u"keep me");
    host.Send(EM_SETSEL, 0, 4);
    host.Send(WM_COPY);
    ENSAVECLIPBOARD seen = {};
    int calls = 0;
    host.onNotify = [&](DWORD code, void* pv) {
      if (code == EN_SAVECLIPBOARD) {
        seen = *static_cast<ENSAVECLIPBOARD*>(pv);
        calls++;
        return answer;
      }
      return S_OK;
    };
    host.Destroy();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.cch, 4);
    EXPECT_EQ(seen.cObjectCount, 0);
    EXPECT_EQ(ClipboardUnicode(), answer == S_OK ? u"keep" : u"");
  }
  // Data that another copy replaced is not the engine's to ask about.
  ClearClipboard();
  QuorTestHost host;
  Make(host, true, u"mine");
  host.Send(EM_SETSEL, 0, 4);
  host.Send(WM_COPY);
  FixedData& other = NewData();
  other.AddUnicode(u"theirs");
  ASSERT_EQ(OleSetClipboard(&other), S_OK);
  host.Destroy();
  EXPECT_EQ(host.CountNotes(EN_SAVECLIPBOARD), 0u);
  EXPECT_EQ(ClipboardUnicode(), u"theirs");
}

TEST_F(Clipboard, OleCallbackDecidesWhatIsPasted) {
  struct Callback : quortest::OleCallbackStub {
    HRESULT QueryAcceptData(IDataObject*, CLIPFORMAT* pcf, DWORD, BOOL fReally, HGLOBAL) override {
      asked.push_back(fReally);
      if (force) *pcf = force;
      return answer;
    }
    HRESULT answer = S_OK;
    CLIPFORMAT force = 0;
    std::vector<BOOL> asked;
  } cb;
  QuorTestHost host;
  Make(host, true, u"");
  EXPECT_EQ(host.Send(EM_SETOLECALLBACK, 0, 0), 0);
  EXPECT_EQ(host.lastHr, E_FAIL);
  EXPECT_EQ(host.Send(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb)), 1);
  EXPECT_EQ(cb.refs, 2u);
  FixedData& data = NewData();
  data.AddText(QuorLib().cfRTF, "{\\rtf1 {\\b rich}}");
  data.AddUnicode(u"uni");
  ASSERT_EQ(OleSetClipboard(&data), S_OK);
  // The callback refuses: nothing can be pasted and a paste returns its answer.
  cb.answer = E_FAIL;
  EXPECT_EQ(host.Send(EM_CANPASTE), 0);
  EXPECT_EQ(host.Send(WM_PASTE), E_FAIL);
  EXPECT_EQ(host.Text(), u"\r");
  // It takes the data by itself.
  cb.answer = S_FALSE;
  EXPECT_EQ(host.Send(EM_CANPASTE), 1);
  // It chooses Unicode text over RTF.
  cb.answer = S_OK;
  cb.force = CF_UNICODETEXT;
  host.Send(WM_PASTE);
  EXPECT_EQ(host.Text(), u"uni\r");
  EXPECT_EQ(cb.asked.back(), TRUE);
  // A paste special of one format the callback changes fails.
  host.Send(EM_PASTESPECIAL, QuorLib().cfRTF, 0);
  EXPECT_EQ(host.Text(), u"uni\r");
  host.Destroy();
  EXPECT_EQ(cb.refs, 1u);
}

class DropTarget : public Clipboard {
 protected:
  // The test view has 8 x 16 pixel cells: the point of character cp on the first line.
  static POINTL At(LONG cp) { return POINTL{cp * 8 + 1, 4}; }
  static CDropTarget* Target(QuorTestHost& host) {
    IDropTarget* pdt = nullptr;
    EXPECT_EQ(host.services->TxGetDropTarget(&pdt), S_OK);
    if (pdt) pdt->Release();  // the engine keeps its own reference
    return static_cast<CDropTarget*>(pdt);
  }
};

TEST_F(DropTarget, EffectsFollowTheKeysAndTheDraggedText) {
  QuorTestHost host;
  Make(host, true, u"0123456789");
  CDropTarget* pdt = Target(host);
  ASSERT_NE(pdt, nullptr);
  FixedData& data = NewData();
  data.AddUnicode(u"dropped");
  const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  struct Case {
    DWORD keys;
    LONG cp;
    DWORD ok;
    DWORD effect;
  } cases[] = {
      {MK_LBUTTON, 2, all, DROPEFFECT_MOVE},
      {MK_LBUTTON | MK_CONTROL, 2, all, DROPEFFECT_COPY},
      {MK_LBUTTON | MK_CONTROL | MK_SHIFT, 2, all, DROPEFFECT_NONE},
      {MK_LBUTTON, 2, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {MK_LBUTTON | MK_CONTROL, 2, DROPEFFECT_MOVE, DROPEFFECT_NONE},
      {MK_LBUTTON, 6, all, DROPEFFECT_NONE},  // inside the text being dragged
      {MK_LBUTTON, 9, all, DROPEFFECT_MOVE},
  };
  pdt->SetDragInfo(nullptr, 5, 8);
  for (const Case& c : cases) {
    DWORD effect = c.ok;
    EXPECT_EQ(pdt->DragEnter(&data, c.keys, At(c.cp), &effect), S_OK);
    EXPECT_EQ(effect, c.effect) << c.keys << " at " << c.cp;
    effect = c.ok;
    EXPECT_EQ(pdt->DragOver(c.keys, At(c.cp), &effect), S_OK);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(pdt->DragLeave(), S_OK);
  }
  // A drop onto the dragged text changes nothing and reports no effect.
  DWORD effect = all;
  pdt->DragEnter(&data, MK_LBUTTON, At(6), &effect);
  effect = all;
  EXPECT_EQ(pdt->Drop(&data, 0, At(6), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(host.Text(), u"0123456789\r");
  pdt->SetDragInfo(nullptr, -1, -1);

  // A drop elsewhere pastes at the point; the dropped text is one undoable action.
  effect = all;
  pdt->DragEnter(&data, MK_LBUTTON | MK_CONTROL, At(3), &effect);
  effect = all;
  EXPECT_EQ(pdt->Drop(&data, MK_CONTROL, At(3), &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(host.Text(), u"012dropped3456789\r");
  EXPECT_EQ(host.Send(EM_GETUNDONAME), UID_DRAGDROP);
  host.Send(EM_UNDO);
  EXPECT_EQ(host.Text(), u"0123456789\r");

  // Data the engine cannot use is refused at once; a read-only engine takes nothing.
  FixedData& useless = NewData();
  useless.AddText(CF_BITMAP + 100, "x");
  effect = all;
  EXPECT_EQ(pdt->DragEnter(&useless, MK_LBUTTON, At(1), &effect), S_FALSE);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  host.services->OnTxPropertyBitsChange(TXTBIT_READONLY, TXTBIT_READONLY);
  effect = all;
  EXPECT_EQ(pdt->DragEnter(&data, MK_LBUTTON, At(1), &effect), S_FALSE);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
}

TEST_F(DropTarget, DragEnterWithoutLeaveLeavesNothingPending) {
  QuorTestHost host;
  Make(host, true, u"abc");
  CDropTarget* pdt = Target(host);
  ASSERT_NE(pdt, nullptr);
  pdt->AddRef();
  FixedData& data = NewData();
  data.AddUnicode(u"x");
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(pdt->DragEnter(&data, MK_LBUTTON, At(1), &effect), S_OK);
  EXPECT_TRUE(pdt->InDrag());
  // No call context stays open, so the engine's own calls still end with their notifications.
  EXPECT_EQ(host.Engine()->GetCallMgr(), nullptr);
  host.Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  host.ClearLog();
  host.Send(WM_CHAR, 'z');
  EXPECT_EQ(host.CountNotes(EN_CHANGE), 1u);
  // The engine goes while the drag hovers: the target answers that it was released.
  host.Destroy();
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(pdt->DragOver(MK_LBUTTON, At(1), &effect), CO_E_RELEASED);
  EXPECT_EQ(pdt->DragLeave(), CO_E_RELEASED);
  pdt->Release();
}

}  // namespace
