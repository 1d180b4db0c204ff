// An in-process stand-in for the rich-text engine that records what the text widgets send it. It
// keeps a plain text with a selection and answers the text messages the widgets use (length, text,
// replace, selection, selected text, lines, find), types WM_CHAR and input-method results, moves the
// caret with the arrow keys, reports a caret position and a scroll range to its host (16-pixel lines,
// 7-pixel characters from the host's client rectangle), and draws its lines through the host's
// TxDrawText. Install it for a test with ScopedFakeEngine; without it the library (missing beside
// the test programs) leaves the widgets without an engine.
#pragma once
#include <string>
#include <vector>

#include "richtext/public/text_services.h"
#include "win32.h"

namespace velm::testing {

struct FakeMessage {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

class FakeTextServices : public IQuorTextServices {
 public:
  static constexpr int kLineHeight = 16;
  static constexpr int kCharWidth = 7;

  explicit FakeTextServices(IVelmQuor* host);

  // ---- What the tests read ----
  IVelmQuor* host() const { return host_; }
  const std::vector<FakeMessage>& messages() const { return messages_; }
  int Count(UINT msg) const;
  int CountKey(UINT msg, WPARAM wp) const;
  void ClearMessages() { messages_.clear(); }
  const std::u16string& text() const { return text_; }
  int sel_start() const { return sel_start_; }
  int sel_end() const { return sel_end_; }
  bool focused() const { return focused_; }
  bool active() const { return active_; }
  int draw_count() const { return draw_count_; }
  // (mask, bits) of every OnTxPropertyBitsChange, in order.
  const std::vector<std::pair<DWORD, DWORD>>& property_changes() const { return property_changes_; }
  // The host's property bits the engine read last (all bits).
  DWORD ReadPropertyBits();

  // ---- IUnknown ----
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ---- IQuorTextServices ----
  HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) override;
  HRESULT TxDraw(DWORD aspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdc, HDC hicTarget,
                 LPCRECTL bounds, LPCRECTL wbounds, LPRECT update, QUORDRAWCONTINUE cont, DWORD dwContinue,
                 LONG view) override;
  HRESULT TxGetHScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) override;
  HRESULT TxGetVScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) override;
  HRESULT OnTxSetCursor(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT, INT, INT) override { return S_OK; }
  HRESULT TxQueryHitPoint(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT, INT, INT, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT OnTxInPlaceActivate(LPCRECT) override;
  HRESULT OnTxInPlaceDeactivate() override;
  HRESULT OnTxUIActivate() override { return S_OK; }
  HRESULT OnTxUIDeactivate() override { return S_OK; }
  HRESULT TxGetText(BSTR*) override { return E_NOTIMPL; }
  HRESULT TxSetText(LPCWSTR text) override;
  HRESULT TxGetCurTargetX(LONG*) override { return E_NOTIMPL; }
  HRESULT TxGetBaseLinePos(LONG*) override { return E_NOTIMPL; }
  HRESULT TxGetNaturalSize(DWORD, HDC, HDC, DVTARGETDEVICE*, DWORD, const SIZEL*, LONG*, LONG*) override {
    return E_NOTIMPL;
  }
  HRESULT TxGetDropTarget(IDropTarget**) override { return E_NOTIMPL; }
  HRESULT OnTxPropertyBitsChange(DWORD mask, DWORD bits) override;
  HRESULT TxGetCachedSize(DWORD*, DWORD*) override { return E_NOTIMPL; }

 private:
  ~FakeTextServices();
  void Replace(int start, int end, const std::u16string& text);
  int LineCount() const;
  int LineStart(int line) const;
  void ReportCaret();
  RECT Client();

  IVelmQuor* host_;
  ULONG refs_ = 1;
  std::vector<FakeMessage> messages_;
  std::vector<std::pair<DWORD, DWORD>> property_changes_;
  std::u16string text_;
  int sel_start_ = 0;
  int sel_end_ = 0;
  int scroll_pos_ = 0;
  bool focused_ = false;
  bool active_ = false;
  bool read_only_ = false;
  int draw_count_ = 0;
};

// Installs the fake as the engine for its lifetime. `fail` makes every creation answer E_FAIL.
class ScopedFakeEngine {
 public:
  explicit ScopedFakeEngine(bool fail = false);
  ~ScopedFakeEngine();
  ScopedFakeEngine(const ScopedFakeEngine&) = delete;
  ScopedFakeEngine& operator=(const ScopedFakeEngine&) = delete;
  // The live engines, in creation order.
  static std::vector<FakeTextServices*>& Engines();
  // The engine of a host, or null.
  static FakeTextServices* For(IVelmQuor* host);
  int created() const;
};

}  // namespace velm::testing
