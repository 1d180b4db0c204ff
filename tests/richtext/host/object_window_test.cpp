// End to end: an object of our own inserted through IQuorOle into a "VelmQuor20W" window under the
// headless driver. It shows in the window's pixels; a click selects it with its frame and handles;
// a drag on a handle resizes it (one undo step), Escape during the drag cancels; Delete and undo
// bring the same object back; a double click runs its primary verb and a failure reaches the
// parent as EN_OLEOPFAILED.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "richtext/display/view_factory.h"
#include "richtext/engine/library.h"
#include "richtext/public/quor_ole.h"
#include "richtext/support/display_support.h"
#include "richtext/support/test_objects.h"
#include "test_support/window_test_support.h"

using quortest::Describe;
using quortest::TestCallback;
using quortest::TestObject;

namespace {

// Global because the window procedure is a free function. It holds copies, as the notification's
// structure need not outlive the message.
std::vector<ENOLEOPFAILED> g_opFailed;

LRESULT CALLBACK ObjParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == EN_OLEOPFAILED) {
    g_opFailed.push_back(*reinterpret_cast<ENOLEOPFAILED*>(lparam));
    return 0;
  }
  // The class has no background brush, so the parent paints itself white here and its pixels can't
  // be mistaken for the object's colour.
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    FillRect(ps.hdc, &ps.rcPaint, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

constexpr int kLeft = 10, kTop = 10;
constexpr COLORREF kRed = RGB(220, 30, 30);

class ObjectWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_opFailed.clear();
    // Puts the default view creation in place for the test; the previous factory is kept and set
    // again in TearDown.
    old_ = SetViewFactory(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ObjParentProc;
    wc.lpszClassName = u"QuorObjParent";
    RegisterClassW(&wc);
    // A popup without a frame at 0,0, so its client coordinates are also screen coordinates.
    parent_ = CreateWindowExW(0, u"QuorObjParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    PinnedFontDC pinned;
    LOGFONTW lf = {};
    GetObjectW(pinned.font, sizeof(lf), &lf);
    // A font of the fixture's own, made from the pinned one's description, because pinned ends
    // with SetUp while the window needs the font until TearDown.
    font_ = CreateFontIndirectW(&lf);
    edit_ = CreateWindowExW(0, u"VelmQuor20W", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, kLeft, kTop, 300, 150,
                            parent_, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    ASSERT_NE(edit_, nullptr);
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    ASSERT_EQ(SendMessageW(edit_, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(&cb_)), 1);
    ASSERT_EQ(SendMessageW(edit_, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole_)), 1);
    SetFocus(edit_);
    velm::testing::PumpUntilIdle();
  }
  void TearDown() override {
    // SetUp may have stopped at an assertion before ole_ was filled, hence the test for null. The
    // order below matters as well: the font is deleted after the window that uses it, and a class
    // can't be unregistered while a window of it exists.
    if (ole_) ole_->Release();
    velm::testing::PumpUntilIdle();
    DestroyWindow(parent_);
    velm::testing::PumpUntilIdle();
    DeleteObject(font_);
    UnregisterClassW(u"QuorObjParent", nullptr);
    SetViewFactory(old_);
  }
  // Puts the object at character position cp, giving it the engine's client site before the
  // insertion. The site and storage references obtained here belong to this helper and are
  // released whether or not InsertObject succeeds.
  HRESULT Insert(TestObject* obj, LONG cp, DWORD flags) {
    IOleClientSite* site = nullptr;
    EXPECT_EQ(ole_->GetClientSite(&site), S_OK);
    IStorage* stg = nullptr;
    cb_.GetNewStorage(&stg);
    obj->SetClientSite(site);
    REOBJECT r = Describe(obj, site, stg, cp, flags);
    HRESULT hr = ole_->InsertObject(&r);
    site->Release();
    stg->Release();
    return hr;
  }
  SIZEL Size() {
    REOBJECT r = {};
    r.cbStruct = sizeof(r);
    // Index 0 is enough because each test inserts one object. With flags of 0 no interface
    // pointers are handed out, so there is nothing to release.
    EXPECT_EQ(ole_->GetObject(0, &r, 0), S_OK);
    return r.sizel;
  }
  DWORD Flags() {
    REOBJECT r = {};
    r.cbStruct = sizeof(r);
    ole_->GetObject(0, &r, 0);
    return r.dwFlags;
  }
  CHARRANGE Sel() {
    CHARRANGE cr = {-1, -1};
    SendMessageW(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    return cr;
  }
  // The bounding box of the pixels of one colour in the parent's client area (empty when none).
  RECT BoxOf(uint32_t rgb) {
    int w = 0, h = 0;
    std::vector<uint32_t> px = velm::testing::ReadPixels(parent_, &w, &h);
    // Starts inside out, so the first match sets all four sides and a right of -1 means no match.
    // Right and bottom are exclusive: a single pixel at (5, 7) gives {5, 7, 6, 8}.
    RECT rc = {w, h, -1, -1};
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if ((px[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == rgb) {
          rc.left = std::min<LONG>(rc.left, x);
          rc.top = std::min<LONG>(rc.top, y);
          rc.right = std::max<LONG>(rc.right, x + 1);
          rc.bottom = std::max<LONG>(rc.bottom, y + 1);
        }
    if (rc.right < 0) return RECT{};
    return rc;
  }
  uint32_t PixelAt(int x, int y) {
    int w = 0, h = 0;
    std::vector<uint32_t> px = velm::testing::ReadPixels(parent_, &w, &h);
    // The point must lie inside the parent's client area, as the index is not checked. The mask
    // drops the top byte, which is not part of the colour.
    return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
  }
  // Queues the whole drag before pumping. Escape is pressed ahead of the button's release, so it
  // arrives while the drag is still going on; its key-up follows once the drag has been handled.
  void Drag(POINT from, POINT to, bool escape = false) {
    velm::testing::MouseDown(parent_, from.x, from.y);
    velm::testing::MouseMove(parent_, (from.x + to.x) / 2, (from.y + to.y) / 2);
    velm::testing::MouseMove(parent_, to.x, to.y);
    if (escape) velm::testing::KeyDown(parent_, VK_ESCAPE);
    velm::testing::MouseUp(parent_, to.x, to.y);
    velm::testing::PumpUntilIdle();
    if (escape) {
      velm::testing::KeyUp(parent_, VK_ESCAPE);
      velm::testing::PumpUntilIdle();
    }
  }
  void KeyCtrl(int vk) {
    // A positive step presses a key and a negative one releases it: Ctrl down, key down, key up,
    // Ctrl up. Pumping after each step lets the engine handle the key while Ctrl is held.
    for (auto step : {+VK_CONTROL, +vk, -vk, -VK_CONTROL}) {
      if (step > 0) velm::testing::KeyDown(parent_, step); else velm::testing::KeyUp(parent_, -step);
      velm::testing::PumpUntilIdle();
    }
  }
  // Adding at the end of a deque does not move its elements, so the returned reference and the
  // pointers held by the engine stay valid.
  TestObject& New(SIZEL extent) { return objects_.emplace_back(kRed, extent); }

  PFNCREATEVIEW old_ = nullptr;
  HWND parent_ = nullptr, edit_ = nullptr;
  HFONT font_ = nullptr;
  std::deque<TestObject> objects_;  // outlive the window, which closes them
  TestCallback cb_;
  IQuorOle* ole_ = nullptr;
};

TEST_F(ObjectWindow, ClickSelectsHandleDragResizesEscapeCancelsAndUndoRestores) {
  velm::testing::TypeText(parent_, "ab");
  velm::testing::PumpUntilIdle();
  // The extent is in hundredths of a millimetre: 1270 * 96 / 2540 = 48 at 96 dots per inch.
  TestObject& obj = New(SIZEL{1270, 1270});  // 48 x 48 pixels
  // Position 1 lies between "a" and "b", so the object becomes character 1 and selecting it gives
  // the range 1 to 2.
  ASSERT_EQ(Insert(&obj, 1, REO_RESIZABLE), S_OK);
  velm::testing::PumpUntilIdle();
  const uint32_t red = PixelOf(kRed);
  RECT box = BoxOf(red);
  ASSERT_EQ(box.right - box.left, 48);
  ASSERT_EQ(box.bottom - box.top, 48);
  EXPECT_GT(box.left, kLeft);  // after the "a"

  // A click on it selects its character and shows the frame and eight handles.
  velm::testing::Click(parent_, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(Sel().cpMin, 1);
  EXPECT_EQ(Sel().cpMax, 2);
  EXPECT_EQ(Flags() & REO_SELECTED, static_cast<DWORD>(REO_SELECTED));
  // Handles are drawn by inverting what is under them, so the components 220, 30, 30 become 35,
  // 225, 225. The samples lie three pixels in from the edges, within a handle, while the centre
  // must keep its colour.
  const uint32_t inverted = 0xFFFFFFu ^ red;
  EXPECT_EQ(PixelAt(box.left + 3, box.top + 3), inverted);
  EXPECT_EQ(PixelAt(box.right - 3, box.bottom - 3), inverted);
  EXPECT_EQ(PixelAt((box.left + box.right) / 2, box.bottom - 3), inverted);
  EXPECT_EQ(PixelAt((box.left + box.right) / 2, (box.top + box.bottom) / 2), red);
  velm::testing::SavePng(parent_, ::testing::TempDir() + "quor_object_selected.png");

  // Dragging the bottom-right handle: its right and bottom edges follow the pointer, one
  // undoable resize.
  Drag(POINT{box.right - 2, box.bottom - 2}, POINT{box.right + 20, box.bottom + 10});
  SIZEL grown = Size();
  EXPECT_EQ(grown.cx, MulDiv(48 + 20, 2540, 96));
  EXPECT_EQ(grown.cy, MulDiv(48 + 10, 2540, 96));
  EXPECT_EQ(obj.extent.cx, grown.cx);  // the object was told
  RECT big = BoxOf(red);
  EXPECT_EQ(big.right - big.left, 68 - 2);  // the frame covers the outermost pixels
  EXPECT_EQ(big.bottom - big.top, 58 - 2);
  velm::testing::SavePng(parent_, ::testing::TempDir() + "quor_object_resized.png");

  // Escape during a drag leaves the size as it was.
  big = BoxOf(red);
  Drag(POINT{big.right - 2, big.bottom - 2}, POINT{big.right + 30, big.bottom + 30}, true);
  EXPECT_EQ(Size().cx, grown.cx);
  EXPECT_EQ(Size().cy, grown.cy);

  // Ctrl+Z undoes the resize.
  KeyCtrl('Z');
  EXPECT_EQ(Size().cx, 1270);
  EXPECT_EQ(Size().cy, 1270);
  box = BoxOf(red);
  // The object is still selected, so its frame hides one pixel on each side: 46 remain.
  EXPECT_EQ(box.right - box.left, 48 - 2);
}

TEST_F(ObjectWindow, DeleteAndUndoBringTheObjectBackIntoThePixels) {
  velm::testing::TypeText(parent_, "xy");
  velm::testing::PumpUntilIdle();
  TestObject& obj = New(SIZEL{800, 800});
  ASSERT_EQ(Insert(&obj, 1, 0), S_OK);
  velm::testing::PumpUntilIdle();
  const uint32_t red = PixelOf(kRed);
  // Measured before the click, while no frame covers the edges; the comparison after the undo
  // allows for one hidden pixel on each side.
  RECT box = BoxOf(red);
  ASSERT_GT(box.right - box.left, 0);
  velm::testing::Click(parent_, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
  velm::testing::PumpUntilIdle();
  // Delete must act on the selected object, so the test stops here if the click did not select it.
  ASSERT_EQ(Sel().cpMin, 1);
  velm::testing::KeyDown(parent_, VK_DELETE);
  velm::testing::KeyUp(parent_, VK_DELETE);
  velm::testing::PumpUntilIdle();
  EXPECT_EQ(ole_->GetObjectCount(), 0);
  // BoxOf gives an empty rectangle when the colour is nowhere, so a right of 0 means the object is
  // gone from the window.
  EXPECT_EQ(BoxOf(red).right, 0);
  ASSERT_EQ(cb_.deleted.size(), 1u);
  KeyCtrl('Z');
  EXPECT_EQ(ole_->GetObjectCount(), 1);
  // Back in its place, selected again as before the deletion (its frame covers the outer pixels).
  EXPECT_EQ(Sel().cpMin, 1);
  EXPECT_EQ(Sel().cpMax, 2);
  RECT back = BoxOf(red);
  EXPECT_EQ(back.left, box.left + 1);
  EXPECT_EQ(back.right - back.left, box.right - box.left - 2);
  REOBJECT r = {};
  r.cbStruct = sizeof(r);
  // Asking for the object pointer brings a reference with it, which is released below. The pointer
  // must be the inserted object itself, not a new one made by the undo.
  ASSERT_EQ(ole_->GetObject(0, &r, REO_GETOBJ_POLEOBJ), S_OK);
  EXPECT_EQ(r.poleobj, static_cast<IOleObject*>(&obj));
  r.poleobj->Release();
}

TEST_F(ObjectWindow, DoubleClickRunsThePrimaryVerbAndAFailureReachesTheParent) {
  TestObject& obj = New(SIZEL{800, 800});
  // Set ahead of the clicks, so that the verb they run fails.
  obj.verbResult = E_FAIL;
  ASSERT_EQ(Insert(&obj, 0, 0), S_OK);
  velm::testing::PumpUntilIdle();
  RECT box = BoxOf(PixelOf(kRed));
  ASSERT_GT(box.right - box.left, 0);
  int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
  // Both clicks are queued at the same point with no pumping between them, so that they count as a
  // double click.
  velm::testing::Click(parent_, x, y);
  velm::testing::Click(parent_, x, y);
  velm::testing::PumpUntilIdle();
  // Verb 0 is OLEIVERB_PRIMARY.
  EXPECT_TRUE(obj.Called("DoVerb 0"));
  ASSERT_EQ(g_opFailed.size(), 1u);
  // The notification names the object by its index, the operation (1 is OLEOP_DOVERB) and the very
  // error the object returned.
  EXPECT_EQ(g_opFailed[0].iob, 0);
  EXPECT_EQ(g_opFailed[0].lOper, 1);
  EXPECT_EQ(g_opFailed[0].hr, E_FAIL);
  EXPECT_EQ(ole_->GetObjectCount(), 1);  // the object stays
}

}  // namespace
