// The OLE clipboard and in-process drag and drop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "test_support/window_test_support.h"
#include "win32.h"

namespace {

// Checks the OLE clipboard calls and DoDragDrop against small COM objects that count references
// and record what they are asked. TextData serves the same two formats to both halves: its blocks
// come from Global, and Bytes copies a received block out whole. The clipboard test moves one
// object through set, read back, takeover by other data, flush and clear, checking the reference
// count along the way. The drag tests queue a full mouse gesture first and then call DoDragDrop,
// which consults DefaultSource on whether to go on and RecordingTarget on the effect.
HGLOBAL Global(const void* p, size_t n) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(g), p, n);
  GlobalUnlock(g);
  return g;
}

// Copies the block's full GlobalSize, so a terminating NUL counts as content: "{\rtf1 hello}" is
// 13 characters and comes back as 14 bytes.
std::string Bytes(HGLOBAL g) {
  std::string s(static_cast<const char*>(GlobalLock(g)), GlobalSize(g));
  GlobalUnlock(g);
  return s;
}

// A data object offering Unicode text and "Rich Text Format" in global memory.
class TextData : public IDataObject {
 public:
  TextData(std::u16string text, std::string rtf, UINT cf_rtf) : text_(std::move(text)), rtf_(std::move(rtf)), cf_rtf_(cf_rtf) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *ppv = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // The object must come from new, since the last Release deletes it. The count is taken into a
  // local because no member may be read after the delete.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    // This check also rejects a null f, so the lines below can dereference it.
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    // With no release object named, the receiver owns the memory and frees it through
    // ReleaseStgMedium; each call therefore hands out a fresh block.
    m->pUnkForRelease = nullptr;
    // Sizes are in bytes and include the terminator: "dragged" is 7 UTF-16 units, so (7 + 1) * 2 =
    // 16 bytes.
    m->hGlobal = f->cfFormat == CF_UNICODETEXT ? Global(text_.c_str(), (text_.size() + 1) * 2)
                                               : Global(rtf_.c_str(), rtf_.size() + 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  // tymed is a mask, so a caller that accepts several media still matches as long as global memory
  // is among them.
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    return f && (f->tymed & TYMED_HGLOBAL) && (f->cfFormat == CF_UNICODETEXT || f->cfFormat == cf_rtf_)
               ? S_OK
               : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    FORMATETC f[2] = {{static_cast<CLIPFORMAT>(cf_rtf_), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                      {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
    return SHCreateStdEnumFmtEtc(2, f, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  // Starts at 1 for the creator, who must call Release once. It is public so that tests can see
  // who else holds the object.
  std::atomic<ULONG> refs{1};

 private:
  std::u16string text_;
  std::string rtf_;
  UINT cf_rtf_;
};

TEST(OleClipboard, DataObjectTextAndRegisteredFormatReadBack) {
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  UINT cf_rtf = RegisterClipboardFormatA("Rich Text Format");
  // Registered formats lie in 0xC000 to 0xFFFF, which is why the id survives the casts to the
  // 16-bit CLIPFORMAT.
  ASSERT_GE(cf_rtf, 0xC000u);
  // Format names compare without case, and the A and W calls share one table, so this must give
  // the same id.
  EXPECT_EQ(RegisterClipboardFormatW(u"rich text format"), cf_rtf);

  auto* data = new TextData(u"长夜 text", "{\\rtf1 hello}", cf_rtf);
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  EXPECT_EQ(data->refs.load(), 2u);  // the clipboard holds a reference
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);

  // The text is on the ordinary clipboard, for every reader.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle stays the clipboard's property: it is locked and unlocked here but not freed.
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(h))), u"长夜 text");
  GlobalUnlock(h);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(cf_rtf));

  // Read back through OLE.
  IDataObject* got = nullptr;
  ASSERT_EQ(OleGetClipboard(&got), S_OK);
  FORMATETC f = {static_cast<CLIPFORMAT>(cf_rtf), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m = {};
  ASSERT_EQ(got->GetData(&f, &m), S_OK);
  EXPECT_EQ(Bytes(m.hGlobal), std::string("{\\rtf1 hello}", 14));
  // The medium from GetData belongs to the caller. Its bytes were copied out above, because the
  // handle is dead after this.
  ReleaseStgMedium(&m);
  f.cfFormat = CF_UNICODETEXT;
  ASSERT_EQ(got->QueryGetData(&f), S_OK);
  f.cfFormat = 3;  // metafile pictures are never there
  EXPECT_EQ(got->QueryGetData(&f), DV_E_FORMATETC);
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(got->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  std::vector<CLIPFORMAT> listed;
  FORMATETC one;
  while (e->Next(1, &one, nullptr) == S_OK) listed.push_back(one.cfFormat);
  e->Release();
  // TextData lists RTF first, so this passes only if the object read back puts Unicode text first
  // by itself.
  EXPECT_EQ(listed.front(), CF_UNICODETEXT);
  EXPECT_NE(std::find(listed.begin(), listed.end(), static_cast<CLIPFORMAT>(cf_rtf)), listed.end());
  got->Release();

  // Someone else takes the clipboard: the object is no longer current.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // 12 bytes are five letters and a terminator at two bytes each. The clipboard owns the block
  // once the call succeeds, so it is not freed here.
  SetClipboardData(CF_UNICODETEXT, Global(u"other", 12));
  CloseClipboard();
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
  // Clearing then leaves the other data alone.
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  // Back to the creator's reference alone: the one taken by OleSetClipboard is gone even though
  // other data had replaced the object.
  EXPECT_EQ(data->refs.load(), 1u);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));

  // Flushing lets the object go and keeps its data.
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(data->refs.load(), 1u);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
  EXPECT_TRUE(IsClipboardFormatAvailable(cf_rtf));
  // Clearing our own data empties the clipboard.
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_FALSE(IsClipboardFormatAvailable(cf_rtf));
  // Drops the creator's reference, the last one, which deletes the object.
  data->Release();
}

// ---- Drag and drop ----

struct Event {
  std::string what;
  DWORD keys;
  POINTL pt;
};

class RecordingTarget : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
      *ppv = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack
  // On entry *effect holds the effects the source allows; on return it holds the one chosen.
  // DragOver and Drop use it the same way.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* d, DWORD keys, POINTL pt, DWORD* effect) override {
    saw_data = d != nullptr;
    events.push_back({"enter", keys, pt});
    *effect = Choose(keys, *effect);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    events.push_back({"over", keys, pt});
    *effect = Choose(keys, *effect);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    events.push_back({"leave", 0, {}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD keys, POINTL pt, DWORD* effect) override {
    events.push_back({"drop", keys, pt});
    *effect = Choose(keys, *effect);
    return S_OK;
  }
  // Copy with Ctrl, else move, within what the source allows; nothing when refusing.
  DWORD Choose(DWORD keys, DWORD allowed) const {
    // Effects are bit flags, so the mask test below drops a wish the source does not allow: Ctrl
    // held with only DROPEFFECT_MOVE allowed wants a copy and ends as DROPEFFECT_NONE.
    if (refuse) return DROPEFFECT_NONE;
    DWORD want = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    return (allowed & want) ? want : DROPEFFECT_NONE;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.what);
    return out;
  }
  // Starts at 0 because the test holds no counted reference, so the value is what the registration
  // holds.
  ULONG refs = 0;
  bool refuse = false;
  bool saw_data = false;
  std::vector<Event> events;
};

class DefaultSource : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the source is a member of the fixture, which outlives the drag, so nothing is
  // counted or deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // Escape is tested before the button, so a drag with both Escape pressed and the button up
    // cancels instead of dropping.
    if (escape) return DRAGDROP_S_CANCEL;
    if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    feedback.push_back(effect);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  std::vector<DWORD> feedback;
};

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

class DragDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"OleDragWindow";
    RegisterClassExW(&wc);
    // A bare popup has no frame, so its client area starts at screen position (100, 100); the drop
    // coordinates in the tests rely on this.
    top_ = CreateWindowExW(0, u"OleDragWindow", u"drag", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
    SetActiveWindow(top_);
    velm::testing::PumpUntilIdle();
    data_ = new TextData(u"dragged", "{\\rtf1 x}", RegisterClipboardFormatA("Rich Text Format"));
  }
  void TearDown() override {
    // Ends any registration a test left, while the window and target_ still exist. Where the test
    // has already revoked it, the error returned is of no interest.
    RevokeDragDrop(top_);
    DestroyWindow(top_);
    velm::testing::PumpUntilIdle();
    data_->Release();
  }
  HWND top_ = nullptr;
  TextData* data_ = nullptr;
  RecordingTarget target_;
  DefaultSource source_;
};

TEST_F(DragDrop, DragWithinOneWindowEntersMovesAndDrops) {
  ASSERT_EQ(RegisterDragDrop(top_, &target_), S_OK);
  EXPECT_EQ(RegisterDragDrop(top_, &target_), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(target_.refs, 1u);

  // The whole gesture is queued in advance because DoDragDrop does not return until the drag ends,
  // leaving the test no chance to send input meanwhile.
  velm::testing::MouseDown(top_, 20, 20);
  velm::testing::MouseMove(top_, 40, 30);
  velm::testing::MouseMove(top_, 60, 50);
  velm::testing::MouseUp(top_, 60, 50);
  // A value that is no expected result, so the check below passes only if DoDragDrop writes the
  // effect.
  DWORD effect = 12345;
  EXPECT_EQ(DoDragDrop(data_, &source_, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
  auto names = target_.Names();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.front(), "enter");
  EXPECT_EQ(names.back(), "drop");
  // Skips the first and last entries. The size check above guarantees at least one entry in
  // between.
  for (size_t i = 1; i + 1 < names.size(); ++i) EXPECT_EQ(names[i], "over");
  EXPECT_TRUE(target_.saw_data);
  // Screen coordinates, the button held while moving and released at the drop.
  EXPECT_EQ(target_.events.back().pt.x, 160);
  EXPECT_EQ(target_.events.back().pt.y, 150);
  // The entry before the last is the final "over", when the button was still down.
  EXPECT_TRUE(target_.events[names.size() - 2].keys & MK_LBUTTON);
  EXPECT_FALSE(target_.events.back().keys & MK_LBUTTON);
  EXPECT_EQ(source_.feedback.back(), static_cast<DWORD>(DROPEFFECT_MOVE));

  EXPECT_EQ(RevokeDragDrop(top_), S_OK);
  // Registration took one reference, the rejected second attempt none, so a single revoke brings
  // the count to zero.
  EXPECT_EQ(target_.refs, 0u);
  EXPECT_EQ(RevokeDragDrop(top_), DRAGDROP_E_NOTREGISTERED);
}

TEST_F(DragDrop, RefusedDropsAndEscapeCancel) {
  ASSERT_EQ(RegisterDragDrop(top_, &target_), S_OK);
  target_.refuse = true;
  velm::testing::MouseDown(top_, 20, 20);
  velm::testing::MouseMove(top_, 30, 30);
  velm::testing::MouseUp(top_, 30, 30);
  DWORD effect = 0;
  // The button release asks for a drop, but the target's last answer was DROPEFFECT_NONE, so the
  // target gets DragLeave instead of Drop and the drag counts as cancelled.
  EXPECT_EQ(DoDragDrop(data_, &source_, DROPEFFECT_MOVE, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(target_.Names().back(), "leave");

  target_.refuse = false;
  // Without this, the "leave" of the first drag could satisfy the check on the second.
  target_.events.clear();
  velm::testing::MouseDown(top_, 20, 20);
  velm::testing::MouseMove(top_, 30, 30);
  // The button is still down here, so Escape alone has to end the drag.
  velm::testing::KeyDown(top_, VK_ESCAPE);
  EXPECT_EQ(DoDragDrop(data_, &source_, DROPEFFECT_MOVE, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(target_.Names().back(), "leave");
  // Lets go of the key and button the cancelled drag left pressed and handles those messages
  // before teardown.
  velm::testing::KeyUp(top_, VK_ESCAPE);
  velm::testing::MouseUp(top_, 30, 30);
  velm::testing::PumpUntilIdle();

  EXPECT_EQ(RegisterDragDrop(nullptr, &target_), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(DoDragDrop(nullptr, &source_, DROPEFFECT_MOVE, &effect), E_INVALIDARG);
}

}  // namespace
