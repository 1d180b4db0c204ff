// Embedded objects through IQuorOle on an engine with its own views: insertion and its refusals,
// the exchange record, deletion with undo and redo, resizing undo, the stored flags, drawing and
// the selected object's frame in pixels, the object's text in plain-text output and RTF output.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "richtext/ole/object_manager.h"
#include "richtext/support/display_support.h"
#include "richtext/support/test_host.h"
#include "richtext/support/test_objects.h"

using quortest::Describe;
using quortest::MemStorage;
using quortest::TestCallback;
using quortest::TestObject;

namespace {

class Objects : public DisplayTest {
 protected:
  void SetUp() override {
    MakeEngine(TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP, RECT{0, 0, 300, 120});
    ASSERT_EQ(host_->Send(EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb_)), 1);
    ASSERT_EQ(host_->Send(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole_)), 1);
    ASSERT_NE(ole_, nullptr);
  }
  void TearDown() override {
    if (ole_) ole_->Release();
    ole_ = nullptr;
    DisplayTest::TearDown();
  }
  // Inserts obj at cp with a new site and storage from the callback; the insertion's result.
  HRESULT Insert(TestObject* obj, LONG cp, DWORD flags = 0, SIZEL sizel = {0, 0}) {
    IOleClientSite* site = nullptr;
    EXPECT_EQ(ole_->GetClientSite(&site), S_OK);
    IStorage* stg = nullptr;
    cb_.GetNewStorage(&stg);
    obj->SetClientSite(site);
    REOBJECT r = Describe(obj, site, stg, cp, flags, sizel);
    HRESULT hr = ole_->InsertObject(&r);
    site->Release();
    stg->Release();
    return hr;
  }
  REOBJECT Get(LONG iob, DWORD what = REO_GETOBJ_NO_INTERFACES, LONG cp = 0) {
    REOBJECT r = {};
    r.cbStruct = sizeof(REOBJECT);
    r.cp = cp;
    lastHr_ = ole_->GetObject(iob, &r, what);
    return r;
  }
  // The text without the final paragraph mark of rich text.
  std::u16string Text() {
    std::u16string s = host_->Text();
    if (!s.empty() && s.back() == u'\r') s.pop_back();
    return s;
  }

  // Objects outlive the engine, which closes them when it goes at the end of each test.
  TestObject& New(COLORREF color = RGB(220, 30, 30), SIZEL extent = {1000, 500}) {
    return objects_.emplace_back(color, extent);
  }

  std::deque<TestObject> objects_;
  TestCallback cb_;
  IQuorOle* ole_ = nullptr;
  HRESULT lastHr_ = S_OK;
};

TEST_F(Objects, TheEngineHandsOutOneIQuorOleThroughQueryInterfaceAndTheMessage) {
  IQuorOle* viaQI = nullptr;
  ASSERT_EQ(host_->identity->QueryInterface(IID_IQuorOle, reinterpret_cast<void**>(&viaQI)), S_OK);
  EXPECT_EQ(viaQI, ole_);
  // Its identity is the engine's.
  IUnknown* unk = nullptr;
  ASSERT_EQ(viaQI->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  IUnknown* engineUnk = nullptr;
  host_->identity->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&engineUnk));
  EXPECT_EQ(unk, engineUnk);
  unk->Release();
  engineUnk->Release();
  viaQI->Release();
  EXPECT_EQ(ole_->GetObjectCount(), 0);
  EXPECT_EQ(ole_->GetLinkCount(), 0);
  EXPECT_EQ(host_->Send(EM_GETOLEINTERFACE, 0, 0), 1);  // nowhere to put it: nothing stored
  EXPECT_EQ(ole_->GetClientSite(nullptr), E_INVALIDARG);
}

TEST_F(Objects, InsertAtTheSelectionReplacesItsTextAndTheObjectIsAdvisedAndMeasured) {
  SetText(u"Hello world");
  host_->Send(EM_SETSEL, 6, 11);
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, REO_CP_SELECTION, REO_RESIZABLE | 0x80 /* not kept: low 6 bits only */), S_OK);
  EXPECT_EQ(Text(), u"Hello \uFFFC");
  EXPECT_EQ(ole_->GetObjectCount(), 1);
  EXPECT_EQ(cb_.queriedCp, std::vector<LONG>{REO_CP_SELECTION});
  EXPECT_TRUE(obj.Called("Advise"));
  EXPECT_TRUE(obj.Called("SetAdvise"));
  REOBJECT r = Get(0);
  ASSERT_EQ(lastHr_, S_OK);
  EXPECT_EQ(r.cp, 6);
  EXPECT_EQ(r.dwFlags, static_cast<DWORD>(REO_RESIZABLE));
  EXPECT_EQ(r.sizel.cx, 1000);  // asked of the object
  EXPECT_EQ(r.sizel.cy, 500);
  EXPECT_TRUE(IsEqualCLSID(r.clsid, obj.clsid));
  // The caret stands after the object; one undo takes it out and gives the text back.
  CHARRANGE cr = {};
  host_->Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
  EXPECT_EQ(cr.cpMin, 7);
  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"Hello world");
  EXPECT_EQ(ole_->GetObjectCount(), 0);
  EXPECT_FALSE(obj.Called("Close 1"));  // kept by the redo record
  host_->Send(EM_REDO);
  EXPECT_EQ(Text(), u"Hello \uFFFC");
  ASSERT_EQ(ole_->GetObjectCount(), 1);
  EXPECT_EQ(Get(0).cp, 6);
}

TEST_F(Objects, GetObjectChecksTheRecordAndFindsByIndexPositionAndSelection) {
  SetText(u"ab");
  TestObject& one = New();
  TestObject& two = New(RGB(0, 0, 200));
  ASSERT_EQ(Insert(&two, 2), S_OK);
  ASSERT_EQ(Insert(&one, 1), S_OK);
  EXPECT_EQ(Text(), u"a\uFFFCb\uFFFC");
  REOBJECT r = {};
  r.cbStruct = sizeof(REOBJECT) - 1;
  EXPECT_EQ(ole_->GetObject(0, &r, 0), E_INVALIDARG);
  EXPECT_EQ(ole_->GetObject(0, nullptr, 0), E_INVALIDARG);
  // Sorted by position, whatever the order of insertion.
  EXPECT_EQ(Get(0).cp, 1);
  EXPECT_EQ(Get(1).cp, 3);
  Get(2);
  EXPECT_EQ(lastHr_, E_INVALIDARG);
  EXPECT_EQ(Get(REO_IOB_USE_CP, 0, 3).cp, 3);
  Get(REO_IOB_USE_CP, 0, 2);
  EXPECT_EQ(lastHr_, E_INVALIDARG);
  host_->Send(EM_SETSEL, 3, 4);
  EXPECT_EQ(Get(REO_IOB_SELECTION).cp, 3);
  // Interfaces on request, each with a reference.
  ULONG before = two.refs;
  REOBJECT all = Get(1, REO_GETOBJ_ALL_INTERFACES);
  ASSERT_EQ(lastHr_, S_OK);
  EXPECT_EQ(all.poleobj, static_cast<IOleObject*>(&two));
  ASSERT_NE(all.pstg, nullptr);
  ASSERT_NE(all.polesite, nullptr);
  EXPECT_EQ(two.refs, before + 1);
  all.poleobj->Release();
  all.pstg->Release();
  all.polesite->Release();
}

TEST_F(Objects, TheTextLimitRefusesAnObjectUnlessItReplacesTheSelection) {
  SetText(u"abcde");
  host_->Send(EM_LIMITTEXT, 5);
  host_->Send(EM_SETSEL, 5, 5);
  host_->ClearLog();
  TestObject& obj = New();
  EXPECT_EQ(Insert(&obj, REO_CP_SELECTION), E_OUTOFMEMORY);
  EXPECT_EQ(host_->CountNotes(EN_MAXTEXT), 1u);
  EXPECT_EQ(Text(), u"abcde");
  EXPECT_EQ(Insert(&obj, 2), E_OUTOFMEMORY);
  // A selection the object replaces makes room.
  host_->Send(EM_SETSEL, 1, 3);
  EXPECT_EQ(Insert(&obj, REO_CP_SELECTION), S_OK);
  EXPECT_EQ(Text(), u"a\uFFFCde");
}

TEST_F(Objects, ARefusedInsertionChangesNothing) {
  SetText(u"keep me");
  host_->Send(EM_SETSEL, 0, 4);
  host_->Send(EM_EMPTYUNDOBUFFER);
  TestObject& obj = New();
  cb_.insertAnswer = S_FALSE;
  EXPECT_EQ(Insert(&obj, REO_CP_SELECTION), E_FAIL);
  cb_.insertAnswer = E_ACCESSDENIED;
  EXPECT_EQ(Insert(&obj, 3), E_ACCESSDENIED);
  EXPECT_EQ(Text(), u"keep me");
  EXPECT_EQ(ole_->GetObjectCount(), 0);
  EXPECT_EQ(host_->Send(EM_CANUNDO), 0);
  EXPECT_FALSE(obj.Called("Advise"));
  // No object and no record: invalid.
  REOBJECT r = Describe(&obj, nullptr, nullptr, 0);
  r.poleobj = nullptr;
  cb_.insertAnswer = S_OK;
  EXPECT_EQ(ole_->InsertObject(&r), E_INVALIDARG);
  EXPECT_EQ(ole_->InsertObject(nullptr), E_INVALIDARG);
  EXPECT_EQ(Text(), u"keep me");
}

TEST_F(Objects, AnObjectWithoutExtentIs2000By2000Himetric) {
  TestObject& obj = New();
  obj.noExtent = true;
  ASSERT_EQ(Insert(&obj, 0), S_OK);
  REOBJECT r = Get(0);
  EXPECT_EQ(r.sizel.cx, 2000);
  EXPECT_EQ(r.sizel.cy, 2000);
  // A size given in the description is taken as it is.
  TestObject& sized = New();
  ASSERT_EQ(Insert(&sized, 1, 0, SIZEL{300, 400}), S_OK);
  EXPECT_EQ(Get(1).sizel.cx, 300);
  EXPECT_EQ(Get(1).sizel.cy, 400);
}

TEST_F(Objects, DeleteAndUndoBringBackTheSameObjectAndRedoTakesItAgain) {
  SetText(u"xy");
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, 1), S_OK);
  host_->Send(EM_SETSEL, 0, 2);
  host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"z"));
  EXPECT_EQ(Text(), u"zy");
  EXPECT_EQ(ole_->GetObjectCount(), 0);
  ASSERT_EQ(cb_.deleted.size(), 1u);
  EXPECT_EQ(cb_.deleted[0], static_cast<IOleObject*>(&obj));
  EXPECT_FALSE(obj.Called("Close 1"));  // kept for undo

  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"x\uFFFCy");
  ASSERT_EQ(ole_->GetObjectCount(), 1);
  REOBJECT r = Get(0, REO_GETOBJ_POLEOBJ);
  EXPECT_EQ(r.cp, 1);
  EXPECT_EQ(r.poleobj, static_cast<IOleObject*>(&obj));
  r.poleobj->Release();

  host_->Send(EM_REDO);
  EXPECT_EQ(Text(), u"zy");
  EXPECT_EQ(ole_->GetObjectCount(), 0);
  host_->Send(EM_UNDO);
  EXPECT_EQ(ole_->GetObjectCount(), 1);
  EXPECT_EQ(Get(0).cp, 1);

  // Text typed before the object moves it.
  host_->Send(EM_SETSEL, 0, 0);
  host_->Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"123"));
  EXPECT_EQ(Get(0).cp, 4);

  // When the engine goes the object is closed without saving and let go.
  ole_->Release();
  ole_ = nullptr;
  host_.reset();
  EXPECT_TRUE(obj.Called("Close 1"));
  EXPECT_TRUE(obj.Called("SetClientSite(null)"));
  EXPECT_TRUE(obj.Called("Unadvise 7"));
  EXPECT_TRUE(obj.Called("SetAdvise(null)"));
  EXPECT_EQ(obj.refs, 1u);
}

TEST_F(Objects, DeletionWithoutUndoClosesTheObjectAtOnce) {
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, 0), S_OK);
  host_->Send(EM_SETSEL, 0, 1);
  host_->Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u""));
  EXPECT_EQ(ole_->GetObjectCount(), 0);
  EXPECT_TRUE(obj.Called("Close 1"));
  EXPECT_EQ(obj.refs, 1u);
}

TEST_F(Objects, AResizeIsOneUndoStepAndTellsTheObjectItsExtent) {
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, 0, REO_RESIZABLE), S_OK);
  COleObject* pobj = Engine()->GetObjectManagerIfAny()->GetObjectFromIndex(0);
  ASSERT_NE(pobj, nullptr);
  {
    CCallContext cc(Engine());
    pobj->Resize(SIZEL{1500, 800}, TRUE);
  }
  EXPECT_EQ(Get(0).sizel.cx, 1500);
  EXPECT_TRUE(obj.Called("SetExtent 1500x800"));
  host_->Send(EM_UNDO);
  EXPECT_EQ(Get(0).sizel.cx, 1000);
  EXPECT_EQ(Get(0).sizel.cy, 500);
  EXPECT_TRUE(obj.Called("SetExtent 1000x500"));
  host_->Send(EM_REDO);
  EXPECT_EQ(Get(0).sizel.cx, 1500);
}

TEST_F(Objects, SaveObjectWritesTheStoredFlagsAndTheObjectIntoItsStorage) {
  TestObject& obj = New();
  IOleClientSite* site = nullptr;
  ASSERT_EQ(ole_->GetClientSite(&site), S_OK);
  EXPECT_EQ(site->SaveObject(), E_UNEXPECTED);  // nothing to save yet
  auto* stg = new MemStorage;
  REOBJECT r = Describe(&obj, site, stg, 0, REO_RESIZABLE | REO_BELOWBASELINE);
  r.dwUser = 0x1234;
  ASSERT_EQ(ole_->InsertObject(&r), S_OK);
  ASSERT_EQ(site->SaveObject(), S_OK);
  std::string flags = stg->StreamBytes(u"RichEditFlags");
  ASSERT_EQ(flags.size(), 12u);
  DWORD rec[3];
  std::memcpy(rec, flags.data(), 12);
  EXPECT_EQ(rec[0], static_cast<DWORD>(REO_RESIZABLE | REO_BELOWBASELINE));
  EXPECT_EQ(rec[1], 0x1234u);
  EXPECT_EQ(rec[2], static_cast<DWORD>(DVASPECT_CONTENT));
  EXPECT_EQ(stg->StreamBytes(u"Contents"), "box");
  EXPECT_TRUE(IsEqualCLSID(stg->clsid, obj.clsid));  // the platform's OleSave wrote the class
  CLSID read = GUID_NULL;
  EXPECT_EQ(ReadClassStg(stg, &read), S_OK);
  EXPECT_TRUE(IsEqualCLSID(read, obj.clsid));
  EXPECT_TRUE(obj.Called("SaveCompleted"));
  EXPECT_GE(stg->commits, 1);
  // A site asked for interfaces it does not have, or asked with nowhere to put them.
  EXPECT_EQ(site->QueryInterface(IID_IOleInPlaceSite, nullptr), E_INVALIDARG);
  IQuorOleCallback* pcb = nullptr;
  ASSERT_EQ(site->QueryInterface(IID_IQuorOleCallback, reinterpret_cast<void**>(&pcb)), S_OK);
  EXPECT_EQ(pcb, &cb_);
  pcb->Release();
  site->Release();
  stg->Release();
}

TEST_F(Objects, ASiteOfAGoneEngineAnswersReleased) {
  IOleClientSite* site = nullptr;
  ASSERT_EQ(ole_->GetClientSite(&site), S_OK);
  ole_->Release();
  ole_ = nullptr;
  host_.reset();
  EXPECT_EQ(site->SaveObject(), CO_E_RELEASED);
  void* pv = nullptr;
  EXPECT_EQ(site->QueryInterface(IID_IOleClientSite, &pv), CO_E_RELEASED);
  site->Release();
}

TEST_F(Objects, OtherProgramsObjectsCannotBeConvertedOrTreatedAs) {
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, 0), S_OK);
  // Reading the user type of a storage needs the system's compound files: the object stays.
  EXPECT_EQ(ole_->ConvertObject(0, GUID_NULL, "Other"), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(ole_->ActivateAs(obj.clsid, GUID_NULL), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ole_->ConvertObject(5, GUID_NULL, "Other"), E_INVALIDARG);
  EXPECT_EQ(ole_->GetObjectCount(), 1);
  EXPECT_FALSE(obj.Called("Close 0"));
}

TEST_F(Objects, HostNamesAspectAndLinksReachTheObjects) {
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, 0), S_OK);
  ASSERT_EQ(ole_->SetHostNames("Reader", "book"), S_OK);
  EXPECT_EQ(obj.hostApp, u"Reader");
  TestObject& later = New();
  ASSERT_EQ(Insert(&later, 1), S_OK);
  EXPECT_TRUE(later.Called("SetHostNames"));  // told at insertion from then on
  EXPECT_EQ(ole_->SetLinkAvailable(0, FALSE), E_INVALIDARG);  // not a link
  EXPECT_EQ(ole_->SetDvaspect(0, DVASPECT_ICON), S_OK);
  EXPECT_EQ(Get(0).dvaspect, static_cast<DWORD>(DVASPECT_ICON));
  EXPECT_EQ(ole_->SetDvaspect(9, DVASPECT_ICON), E_INVALIDARG);
  EXPECT_EQ(ole_->HandsOffStorage(0), S_OK);
  EXPECT_EQ(Get(0, REO_GETOBJ_PSTG).pstg, nullptr);
  auto* stg = new MemStorage;
  EXPECT_EQ(ole_->SaveCompleted(0, stg), S_OK);
  REOBJECT r = Get(0, REO_GETOBJ_PSTG);
  EXPECT_EQ(r.pstg, static_cast<IStorage*>(stg));
  r.pstg->Release();
  stg->Release();
  EXPECT_EQ(ole_->ContextSensitiveHelp(TRUE), S_OK);
  EXPECT_EQ(ole_->InPlaceDeactivate(), S_OK);
}

TEST_F(Objects, ClipboardDataOfARangeAndItsBadRanges) {
  SetText(u"one two");
  IDataObject* pdo = reinterpret_cast<IDataObject*>(1);
  CHARRANGE empty = {2, 2};
  EXPECT_EQ(ole_->GetClipboardData(&empty, RECO_COPY, &pdo), S_OK);
  EXPECT_EQ(pdo, nullptr);
  CHARRANGE reversed = {5, 2};
  EXPECT_EQ(ole_->GetClipboardData(&reversed, RECO_COPY, &pdo), E_INVALIDARG);
  EXPECT_EQ(ole_->GetClipboardData(&empty, RECO_COPY, nullptr), E_INVALIDARG);
  CHARRANGE past = {4, 100};
  ASSERT_EQ(ole_->GetClipboardData(&past, RECO_COPY, &pdo), S_OK);
  ASSERT_NE(pdo, nullptr);
  FORMATETC fe = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m = {};
  ASSERT_EQ(pdo->GetData(&fe, &m), S_OK);
  // Clipped to the text, its final paragraph mark included.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(m.hGlobal))), u"two\r");
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  pdo->Release();
}

// ---- pixels

TEST_F(Objects, TheObjectDrawsItselfOnItsLineAndTheSelectedOneGetsAFrameAndHandles) {
  SetText(u"ab");
  TestObject& obj = New(RGB(220, 30, 30), SIZEL{1270, 1270});  // 48 x 48 pixels at 96 dpi
  ASSERT_EQ(Insert(&obj, 1, REO_RESIZABLE), S_OK);
  host_->Send(EM_SETSEL, 3, 3);
  host_->FillDC(RGB(255, 255, 255));
  ASSERT_EQ(host_->Draw(), S_OK);
  ASSERT_GE(obj.draws, 1);
  RECT rc = obj.lastDraw;
  EXPECT_EQ(rc.right - rc.left, 48);
  EXPECT_EQ(rc.bottom - rc.top, 48);
  EXPECT_GT(rc.left, 0);  // after the "a"
  const uint32_t red = PixelOf(RGB(220, 30, 30));
  EXPECT_EQ(host_->Pixel(rc.left + 2, rc.top + 2), red);
  EXPECT_EQ(host_->Pixel(rc.left + 24, rc.top + 24), red);
  EXPECT_EQ(host_->Pixel(rc.right + 30, rc.top + 2), 0xFFFFFFu);  // nothing drawn past "b"

  // Selected alone, with the highlight shown: a frame and eight handles, inverted.
  host_->Send(WM_SETFOCUS);
  host_->Send(EM_SETSEL, 1, 2);
  host_->FillDC(RGB(255, 255, 255));
  ASSERT_EQ(host_->Draw(), S_OK);
  rc = obj.lastDraw;
  const uint32_t inverted = 0xFFFFFFu ^ red;
  EXPECT_EQ(host_->Pixel(rc.left + 3, rc.top + 3), inverted);        // top-left handle
  EXPECT_EQ(host_->Pixel(rc.right - 3, rc.bottom - 3), inverted);    // bottom-right handle
  EXPECT_EQ(host_->Pixel((rc.left + rc.right) / 2, rc.top + 3), inverted);  // top middle
  EXPECT_EQ(host_->Pixel(rc.left + 24, rc.top + 24), red);           // the middle stays
  EXPECT_EQ(host_->Pixel(rc.left + 12, rc.top), inverted);           // the frame
  EXPECT_EQ(Get(0).dwFlags & REO_SELECTED, static_cast<DWORD>(REO_SELECTED));
  // A handle hit gives the sizing cursor.
  COleObject* pobj = Engine()->GetObjectManagerIfAny()->GetObjectFromIndex(0);
  EXPECT_EQ(pobj->CheckForHandleHit(POINT{rc.right - 2, rc.bottom - 2}), IDC_SIZENWSE);
  EXPECT_EQ(pobj->CheckForHandleHit(POINT{rc.left + 1, rc.bottom - 2}), IDC_SIZENESW);
  EXPECT_EQ(pobj->CheckForHandleHit(POINT{rc.left + 1, (rc.top + rc.bottom) / 2}), IDC_SIZEWE);
  EXPECT_EQ(pobj->CheckForHandleHit(POINT{(rc.left + rc.right) / 2, rc.top + 1}), IDC_SIZENS);
  EXPECT_EQ(pobj->CheckForHandleHit(POINT{rc.left + 24, rc.top + 24}), nullptr);
  // The engine shows it over the handle.
  RECT client = {0, 0, 300, 120};
  host_->services->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &client, rc.right - 2,
                                 rc.bottom - 2);
  EXPECT_EQ(host_->lastCursor, LoadCursorW(nullptr, IDC_SIZENWSE));

  // Inside a longer selection the object is inverted as a whole.
  host_->Send(EM_SETSEL, 0, 3);
  host_->FillDC(RGB(255, 255, 255));
  ASSERT_EQ(host_->Draw(), S_OK);
  rc = obj.lastDraw;
  EXPECT_EQ(host_->Pixel(rc.left + 24, rc.top + 24), inverted);
  EXPECT_EQ(Get(0).dwFlags & REO_SELECTED, 0u);
}

TEST_F(Objects, PlainTextOutputTakesTheObjectsOwnTextOrASpace) {
  SetText(u"ab");
  TestObject& talking = New();
  TestObject& silent = New();
  talking.text = "[box]";
  ASSERT_EQ(Insert(&talking, 1), S_OK);
  ASSERT_EQ(Insert(&silent, 0), S_OK);
  std::string out;
  EDITSTREAM es = {};
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&out);
  es.pfnCallback = [](DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) -> DWORD {
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<char*>(pb), static_cast<size_t>(cb));
    *pcb = cb;
    return 0;
  };
  host_->Send(EM_STREAMOUT, SF_TEXT | SF_TEXTIZED, reinterpret_cast<LPARAM>(&es));
  EXPECT_EQ(out, " a[box]b");
}

TEST_F(Objects, RtfOutputWritesThePictureOfAnObjectAndReadingItBackKeepsTheText) {
  SetText(u"ab");
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, 1), S_OK);
  std::string rtf;
  EDITSTREAM es = {};
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&rtf);
  es.pfnCallback = [](DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) -> DWORD {
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<char*>(pb), static_cast<size_t>(cb));
    *pcb = cb;
    return 0;
  };
  host_->Send(EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
  EXPECT_TRUE(obj.Called("Save"));  // the site saved it first
  // No class name or OLE 1 data exists for an object of this process: a picture stands for it.
  EXPECT_NE(rtf.find("{\\pict"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\objemb"), std::string::npos) << rtf;
  size_t a = rtf.find("a{\\pict"), b = rtf.find("}b");
  EXPECT_NE(a, std::string::npos) << rtf;
  EXPECT_NE(b, std::string::npos) << rtf;

  // Read back into the same kind of engine: the text is kept, no object is made from the data.
  SetText(u"");
  struct Reader {
    const std::string* s;
    size_t at;
  } rd{&rtf, 0};
  EDITSTREAM in = {};
  in.dwCookie = reinterpret_cast<DWORD_PTR>(&rd);
  in.pfnCallback = [](DWORD_PTR cookie, LPBYTE pb, LONG cb, LONG* pcb) -> DWORD {
    auto* r = reinterpret_cast<Reader*>(cookie);
    size_t n = std::min(static_cast<size_t>(cb), r->s->size() - r->at);
    std::memcpy(pb, r->s->data() + r->at, n);
    r->at += n;
    *pcb = static_cast<LONG>(n);
    return 0;
  };
  host_->Send(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&in));
  EXPECT_EQ(in.dwError, 0u);
  EXPECT_EQ(Text(), u"ab");  // the stream's own final break is not added to the text's
  EXPECT_EQ(ole_->GetObjectCount(), 0);
}

}  // namespace

namespace {

TEST_F(Objects, TheObjectsAdviceRemeasuresItAndABlankObjectThatClosesLeavesASpace) {
  SetText(u"ab");
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, 1), S_OK);
  ASSERT_NE(obj.sink, nullptr);
  obj.extent = SIZEL{700, 300};
  obj.sink->OnViewChange(DVASPECT_CONTENT, -1);
  EXPECT_EQ(Get(0).sizel.cx, 700);
  EXPECT_EQ(Get(0).sizel.cy, 300);
  // An object that has sent data is not blank: closing leaves it in the text.
  TestObject& blank = New();
  ASSERT_EQ(Insert(&blank, 0, REO_BLANK), S_OK);
  EXPECT_EQ(Get(0).dwFlags & REO_BLANK, static_cast<DWORD>(REO_BLANK));
  obj.sink->OnClose();
  EXPECT_EQ(Text(), u"\uFFFCa\uFFFCb");
  blank.sink->OnClose();
  EXPECT_EQ(Text(), u" a\uFFFCb");
  EXPECT_EQ(ole_->GetObjectCount(), 1);
  EXPECT_TRUE(blank.Called("Close 1"));
}

TEST_F(Objects, InPlaceActivationGoesThroughTheCallbackAndDeactivationHidesTheObject) {
  SetText(u"ab");
  TestObject& obj = New();
  ASSERT_EQ(Insert(&obj, 1), S_OK);
  IOleInPlaceSite* ips = nullptr;
  ASSERT_EQ(obj.site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&ips)), S_OK);
  EXPECT_EQ(ips->CanInPlaceActivate(), S_OK);
  EXPECT_EQ(ips->OnInPlaceActivate(), S_OK);
  EXPECT_EQ(ips->OnUIActivate(), S_OK);
  EXPECT_EQ(cb_.showUI, std::vector<BOOL>{FALSE});
  EXPECT_EQ(Get(0).dwFlags & REO_INPLACEACTIVE, static_cast<DWORD>(REO_INPLACEACTIVE));
  CHARRANGE cr = {};
  host_->Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
  EXPECT_EQ(cr.cpMin, 1);  // the selection moved onto it
  EXPECT_EQ(cr.cpMax, 2);
  RECT pos = {}, clip = {};
  EXPECT_EQ(ips->GetWindowContext(nullptr, nullptr, nullptr, &clip, nullptr), E_INVALIDARG);
  EXPECT_EQ(ips->GetWindowContext(nullptr, nullptr, &pos, &clip, nullptr), E_NOTIMPL);  // the callback's answer
  EXPECT_EQ(clip.right, 300);
  EXPECT_EQ(ips->OnPosRectChange(nullptr), E_INVALIDARG);
  // Help mode reaches the callback once per change.
  EXPECT_EQ(ips->ContextSensitiveHelp(TRUE), S_OK);
  EXPECT_EQ(ips->ContextSensitiveHelp(TRUE), S_OK);
  EXPECT_EQ(cb_.help, std::vector<BOOL>{TRUE});

  ASSERT_EQ(ole_->InPlaceDeactivate(), S_OK);
  EXPECT_TRUE(obj.Called("DoVerb -3"));
  EXPECT_EQ(Get(0).dwFlags & REO_INPLACEACTIVE, 0u);
  EXPECT_EQ(ips->OnUIDeactivate(FALSE), S_OK);
  EXPECT_EQ(cb_.showUI.back(), TRUE);
  ips->Release();

  // Shown as an icon, it is not activated in place; the callback cannot be taken away.
  ASSERT_EQ(ole_->SetDvaspect(0, DVASPECT_ICON), S_OK);
  ASSERT_EQ(obj.site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&ips)), S_OK);
  EXPECT_EQ(ips->CanInPlaceActivate(), S_FALSE);
  ips->Release();
  EXPECT_EQ(host_->Send(EM_SETOLECALLBACK, 0, 0), 0);
  EXPECT_EQ(host_->lastHr, E_FAIL);
}

TEST_F(Objects, ImportDataObjectPastesAtTheSelectionAsOneUndoStep) {
  SetText(u"ab");
  host_->Send(EM_SETSEL, 1, 1);
  host_->Send(EM_EMPTYUNDOBUFFER);
  IDataObject* pdo = nullptr;
  CHARRANGE all = {0, 2};
  ASSERT_EQ(ole_->GetClipboardData(&all, RECO_COPY, &pdo), S_OK);
  ASSERT_EQ(ole_->ImportDataObject(pdo, 0, nullptr), S_OK);
  pdo->Release();
  EXPECT_EQ(Text(), u"aabb");
  host_->Send(EM_UNDO);
  EXPECT_EQ(Text(), u"ab");
}

}  // namespace

namespace {

TEST_F(Objects, ASiteServesOneObjectOfItsOwnEngine) {
  TestObject& first = New();
  TestObject& second = New();
  IOleClientSite* site = nullptr;
  ASSERT_EQ(ole_->GetClientSite(&site), S_OK);
  REOBJECT r = Describe(&first, site, nullptr, 0);
  ASSERT_EQ(ole_->InsertObject(&r), S_OK);
  // The same site cannot hold a second object.
  REOBJECT again = Describe(&second, site, nullptr, 0);
  EXPECT_EQ(ole_->InsertObject(&again), E_INVALIDARG);
  site->Release();
  // Nor can a site of another engine.
  QuorTestHost other(QuorTestHost::kEngineViews);
  other.propertyBits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE;
  ASSERT_TRUE(other.Create());
  IQuorOle* otherOle = nullptr;
  ASSERT_EQ(other.Send(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&otherOle)), 1);
  IOleClientSite* foreign = nullptr;
  ASSERT_EQ(otherOle->GetClientSite(&foreign), S_OK);
  REOBJECT cross = Describe(&second, foreign, nullptr, 0);
  EXPECT_EQ(ole_->InsertObject(&cross), E_INVALIDARG);
  EXPECT_EQ(ole_->GetObjectCount(), 1);
  EXPECT_EQ(Text(), u"\uFFFC");
  // Without a site the engine makes one.
  REOBJECT bare = Describe(&second, nullptr, nullptr, 1);
  EXPECT_EQ(ole_->InsertObject(&bare), S_OK);
  EXPECT_EQ(ole_->GetObjectCount(), 2);
  foreign->Release();
  otherOle->Release();
}

}  // namespace
