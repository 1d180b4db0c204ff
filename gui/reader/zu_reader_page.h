// ZuReaderPage: one page of the open book inside the reader widget. A page is cheap until it is
// needed: it holds its text as a view into the book's pages (kept alive by the reader widget) and
// makes its text element, and with it an engine instance, only at its first paint or find. Until then
// its getters answer from the view as the loaded element would. The page draws its background and
// the page number "- %d -" in the bottom margin; the text element draws the text through the
// reader widget, its ZuTextElementController.
//
// With the scroll-bar flag on, a page whose text is taller than its text element shows its own
// vertical bar at its right edge (over the right margin), made on first need: pages whose text fits,
// the normal case, never make one and look and cost as without it.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_widget.h"
#include "gui/reader/zu_reader_interfaces.h"
#include "gui/text/zu_text_interfaces.h"

class ZuTextElement;

class ZuReaderPage : public ZuWidget,
                     public ZuEidtTextListener,
                     public ZuTextHostListener,
                     public ZuScrollBarListener {
 public:
  ZuReaderPage(ZuWidget* parent, const IntQuad& font, ZuReaderPageController* controller, HWND window,
               uint32_t style, bool scroll_bar, ZuTextElementController* text_controller);
  ~ZuReaderPage() override;

  void DisableDefaultBackground() { default_bk_ = false; }
  // The text stays owned by the caller, who keeps it alive for the page's life.
  void SetPageText(std::u16string_view text) { page_text_ = text; }
  std::u16string_view GetPageText() const { return page_text_; }
  void SetPageNumber(int number) { page_number_ = number; }
  int GetPageNumber() const { return page_number_; }
  // Null until the page is loaded.
  ZuTextElement* GetTextWidget() const { return element_; }
  bool IsLoaded() const { return element_ != nullptr; }
  // Makes the text element and puts the page text into it (once); false when no engine answers.
  bool EnsureLoaded();
  // Gives the engine state back; the page answers from its text again.
  void Unload();

  // Answers of the loaded element; an unloaded page answers from its text the same way.
  std::u16string GetText();
  std::u16string GetLine(int index);
  int GetLineCount();
  std::u16string GetSelectedText();
  void GetSelection(int* start, int* end);
  void ClearSelection();
  bool HasSelection();
  // Loads the page first (a caller that searches unloaded pages uses FindInText first).
  bool FindText(int line, int* position, const std::u16string& text, bool forward);
  void ExtendSelection(int x, int y, bool downward, int anchor);
  void SetText(const std::u16string& text);

  // ---- Search in the unloaded text ----
  // The text as the engine holds it (CR LF and lone LF become one CR): character offsets match.
  static std::u16string EngineText(std::u16string_view text);
  // Row starts (engine offsets) of a text as the engine breaks it.
  static int CountRows(std::u16string_view text);

  // ZuEidtTextListener.
  bool OnChar(const std::u16string& ch) override;
  bool OnKeyDown(int vk, ZuWidget* edit) override;
  void OnTextChanged(ZuWidget* edit, const std::u16string& text) override;
  void OnLButtonDown(ZuWidget* edit, int x, int y) override;
  // ZuTextHostListener.
  void OnScrollRange(int range) override;
  void OnScrollPos(int) override {}
  void OnScrollBarVisible(bool show) override;
  // ZuScrollBarListener: the bar scrolls the text.
  void OnScrollPosChanged(int position, ZuWidget* bar) override;

  // The bar's range and visibility from the content height and the text element's height.
  void UpdateScrollBar();
  // Null until the page first needed its bar.
  ZuScrollBar* FindVScrollBar() const { return vbar_; }
  bool IsScrollBarShown() const { return vbar_ && vbar_->IsVisible(); }
  int GetContentHeight() const { return content_height_; }

  // Widget.
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  // Making and filling the text element changes nothing shown (the page shows its text either
  // way): its repaint requests meanwhile are dropped.
  void InvalidateChildRect(ZuWidget* child, const ZuRect& rect) override;
  void Render(HDC hdc) override;
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnRButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseWheel(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  void SetPos(const ZuRect& rect) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindEvent(std::u16string name, ZuGuiEventHandler* handler) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  void CommitData(ZuGuiArgs* args) override;
  std::u16string GetWidgetClass() override { return u"ZuReaderPage"; }
  bool IsNumberMode() const { return number_mode_; }
  std::u16string GetKeptText() const { return kept_text_; }

  // The page's own page-number band (for tests and the reader's checks).
  ZuRect PageNumberBand();
  static int PageNumberPoints(double zoom);

 private:
  void PlaceElement();
  void PlaceScrollBar();
  void RefreshFromController();
  // Tab: the focus goes to the element named by tab_id (a page there gets all of its text selected).
  void MoveFocusToTabTarget();

  ZuTextElement* element_ = nullptr;  // a child once made
  ZuScrollBar* vbar_ = nullptr;       // child 0 once made
  ZuReaderPageController* controller_;
  ZuTextElementController* text_controller_;
  HWND window_;
  uint32_t style_;
  IntQuad font_;
  std::u16string_view page_text_;
  std::u16string kept_text_;  // text set through the edit commands; replaces the view when set
  std::string file_bytes_;  // the bytes of the last "LoadFile", up to the first zero byte
  int page_number_ = 0;
  int content_height_ = 0;
  bool active_ = false;
  bool scroll_bar_;
  bool loading_ = false;  // the text element is being made and filled
  bool default_bk_ = true;
  bool own_text_ = false;
  bool number_mode_ = false;
  bool auto_height_ = false;
  int number_max_ = 999;
  int number_min_ = 0;
  ZuGuiEvent key_handlers_;
  ZuGuiEvent text_changed_handlers_;
  std::unique_ptr<ZuWidget> context_menu_owned_;  // built from the "context_menu" layout
};
