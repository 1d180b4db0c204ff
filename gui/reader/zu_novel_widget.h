// ZuNovelWidget ("ZuReaderWidget"): the book view. It holds the pages of the open book as a vertical
// stack of ZuReaderPage children inside a ZuReaderScrollVerticalLayout, measures the text with its own
// character-width table, paints only the pages near the view (text with an optional blurred shadow),
// and serves the find bar, the page-number box, the selection menus and the option frames.
//
// The book arrives by "Set" as storeLink's immutable page snapshot: the widget keeps one reference to
// it and the pages view their texts in place. A page makes its text element (an engine instance) at
// its first paint or find; pages that leave the view's neighbourhood give it back (the selection page
// and a few recent ones stay).
//
// Sources: zu_novel_widget.cpp (set-up, commands, geometry, navigation), zu_novel_widget_paint.cpp
// (fonts, width table, runs and shadows, page image), zu_novel_widget_find.cpp (selection, copy,
// find), zu_novel_widget_frames.cpp (option frames).
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/timer.h"
#include "common/zu_raw_data.h"
#include "gui/controls/zu_button.h"
#include "gui/controls/zu_slider_widget.h"
#include "gui/core/zu_control_interfaces.h"
#include "gui/core/zu_scroll_bar.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/zu_image.h"
#include "gui/lists/zu_tab_interfaces.h"
#include "gui/reader/zu_page_picture.h"
#include "gui/reader/zu_reader_interfaces.h"
#include "gui/special/zu_color_palette.h"
#include "gui/text/zu_text_interfaces.h"

class ZuReaderPage;
class PageTextMatcher;
class ZuReaderScrollVerticalLayout;
class ZuPageImageOprate;
class ZuRichEditWrapper;
class ZuLableWidget;
class ZuTablLayout;
class ZuCheckBox;
class ZuSimlpleTab;
class WidgetPainter;
namespace Gdiplus {
class Bitmap;
}

// A bitmap shared by the widget and its page-image panel; the last holder frees it, once.
class SharedPageBitmap {
 public:
  // Takes the bitmap; the result holds one reference.
  static SharedPageBitmap* Adopt(Gdiplus::Bitmap* bitmap);
  // Takes premultiplied pixels (width x height, top row first), drawn through a bitmap over them;
  // `full` is the size of the file's picture they were shrunk from (their own when not shrunk).
  static SharedPageBitmap* AdoptPixels(std::vector<uint32_t> pixels, int width, int height, ZuSize full);
  // References may be taken and given back on any thread (the picture thread makes, writes and
  // drops pictures); the picture itself is only read once made.
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  Gdiplus::Bitmap* get() const { return bitmap_; }
  int Width() const { return size_.width; }
  int Height() const { return size_.height; }
  // The premultiplied pixels when it was made from them (null for a bitmap adopted whole).
  const uint32_t* Pixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  // One pixel, premultiplied 0xAARRGGBB (0 outside).
  uint32_t PixelAt(int x, int y) const;
  // The picture's size in its file: an arrangement's sizes are in its pixels.
  ZuSize FullSize() const { return full_; }
  // The picture reduced to at most kReducedPixels (its sides in proportion), made with it when it
  // is larger: what a page or the panel draws it from at sizes up to the reduced one's, so that a
  // drawing reads a page's worth of pixels, not a photo's. Null when the picture is no larger.
  static constexpr int64_t kReducedPixels = 2ll * 1024 * 1024;
  Gdiplus::Bitmap* Reduced() const { return reduced_bitmap_; }
  static int LiveCountForTesting();

 private:
  SharedPageBitmap(Gdiplus::Bitmap* bitmap, std::vector<uint32_t> pixels, ZuSize size, ZuSize full)
      : bitmap_(bitmap), pixels_(std::move(pixels)), size_(size), full_(full) {}
  ~SharedPageBitmap();
  void MakeReduced();
  Gdiplus::Bitmap* bitmap_;
  std::vector<uint32_t> pixels_;  // what bitmap_ draws from, when made from pixels
  Gdiplus::Bitmap* reduced_bitmap_ = nullptr;
  std::vector<uint32_t> reduced_pixels_;
  ZuSize size_;
  ZuSize full_;
  std::atomic<int> refs_{1};
};

// A tab layout as the drawer controller of the buttons that switch it.
class TabDrawerLink : public ZuButtonDrawerController {
 public:
  explicit TabDrawerLink(ZuWidget* tab) : tab_(tab->GetWeakPtr()) {}
  bool IsActive() override;
  int GetButtonState() override { return 1; }
  ZuWidget* tab() const { return tab_.get(); }

 private:
  base::WeakPtr<ZuWidget> tab_;
};

struct ShadowCacheEntry {
  int width = 0;
  int height = 0;
  int radius = 0;
  uint32_t color = 0;
  // The font the run was drawn in: the same characters in another face or size cast another
  // shadow (font handles are never reused).
  HGDIOBJ font = nullptr;
  std::u16string key;
  // The blurred run, kept in the bitmap it was drawn and blurred in: a hit blends straight from it.
  std::unique_ptr<ZuMemoryDC> bitmap;
};

struct SelectionAnchor {
  ZuPoint press;
  int first_char = 0;
  int start_page = 0;
};

struct ReaderFontSpec {
  std::u16string face;
  int points = 0;
  bool bold = false;
  bool underline = false;
  TEXTMETRICW metrics{};
};

class ZuNovelWidget : public ZuWidget,
                      public ZuScrollBarListener,
                      public ZuReaderPageController,
                      public ZuTextElementController,
                      public ZuButtonListener,
                      public NativeMessageListenToMe,
                      public ZuEidtTextListener,
                      public ZuCheckBoxListener,
                      public ZuNewFrameObserver,
                      public ZuColorPaletteListener,
                      public ZuPageImageObserver,
                      public ZuSliderWidgetObserver,
                      public ZuSimpleTabSelectionObserver {
 public:
  explicit ZuNovelWidget(ZuWidget* parent);
  ~ZuNovelWidget() override;

  // ---- Geometry (zu_novel_widget.cpp) ----
  int LineHeight() const { return font_spec_.metrics.tmHeight; }
  int PageTextHeight() const { return page_text_height_; }
  double PageTextWidth() const { return page_text_width_; }
  double PagePitch();
  double Zoom() const { return zoom_; }
  int PageCount() const { return page_count_; }
  int CurrentPage() const { return current_page_; }
  // The page, made when first asked for (null outside the book).
  ZuReaderPage* PageAt(int index);
  // The page when it was made already; never makes one.
  ZuReaderPage* PageIfMade(int index) const;
  int PagesMade() const;
  void MeasurePages();
  void UpdateContentSize();
  int CurrentPageNumber();
  // First index and count of each page list (indices outside the pages are skipped by users).
  void VisiblePages(int* first, int* count);
  void PagesAroundView(int* first, int* count);
  void PagesToPaint(int* first, int* count);
  ReaderPosition GetReadingPosition();
  void ScrollToPosition(const ReaderPosition& position);
  void GoToPage(int number);
  void ScrollToPageNumber(int number);
  void SetZoom(int value);
  bool BuildZoomedFont();
  int ScrollPos();
  void ScrollTo(int y);
  ZuReaderScrollVerticalLayout* GetScrollLayout() const { return layout_; }
  // The widest line of the book, measured in place over the page texts (CR to CR, CR measures 0).
  double WidestLine();
  double MeasureLine(std::u16string_view line);
  ZuRect ExpectedPageRect(int number);
  // The drag's first and last page (tests of copying without a drag).
  void SetSelectionRangeForTesting(int start, int end) {
    anchor_.start_page = start;
    selection_end_page_ = end;
  }
  void SetLeftButtonMenuForTesting(ZuWidget* menu) { lbtn_menu_ = menu ? menu->GetWeakPtr() : base::WeakPtr<ZuWidget>(); }
  bool IsMenuShown() const { return menu_shown_; }
  void SetPaintClipForTesting(const ZuRect& clip) { paint_clip_ = clip; }
  // Pins the line height (tests of the geometry tables) and measures again.
  void SetLineHeightForTesting(int height) {
    font_spec_.metrics.tmHeight = height;
    MeasurePages();
    UpdateContentSize();
  }

  // ---- Painting (zu_novel_widget_paint.cpp) ----
  int CharWidth(char16_t c) const;
  // True once the width table of the current font was started (ahead of the first book: see WarmUp).
  bool WidthTableMade() const { return !char_widths_.empty(); }
  void ClearShadowCache();
  size_t ShadowCacheSize() const { return shadow_cache_.size(); }
  int ShadowBitmapsMade() const { return shadow_bitmaps_made_; }
  const ShadowCacheEntry* ShadowCacheFront() const {
    return shadow_cache_.empty() ? nullptr : &shadow_cache_.front();
  }
  uint32_t ShadowColor() const { return shadow_color_; }
  int ShadowRadius() const { return shadow_radius_; }
  void RenderPageImage();
  HFONT BaseFont() const { return base_font_; }
  HFONT ZoomedFont() const { return zoomed_font_; }
  const PageStyle& Style() const { return style_; }
  PageStyle& MutableStyle() { return style_; }
  const PageImageGeometry& ImageGeometry() const { return image_geometry_; }
  uint32_t SelectionFillColor() const { return selection_fill_color_; }
  ZuPageImageOprate* EmbeddedPanel() const { return panel_.get(); }
  // True while the page picture is being decoded off the UI thread (its answer not yet taken).
  bool PagePicturePending() const { return picture_job_.Pending(); }
  // Waits at most `limit_ms` for the page picture being decoded and takes it at once, as its posted
  // answer would: a window about to show its first paint has its picture in it, not painted over it
  // a moment later. A picture decoded before the pages had their size is then made again at that
  // size, off the UI thread: that copy is waited for within the same limit, since the pages draw
  // only a picture at their size. False when none is under way or it has not come within the limit
  // (it is then taken when its answer arrives, as always).
  bool AwaitPagePicture(int limit_ms);
  int LoadedPageCount() const;
  int PagesLoadedEver() const { return pages_loaded_ever_; }

  // ---- Selection and find (zu_novel_widget_find.cpp) ----
  void FindNext();
  void FindPrevious();
  // A search as the find bar runs it, with the text given (no find box needed).
  void Find(const std::u16string& text, bool forward) {
    if (layout_ && !text.empty()) RunFind(text, forward);
  }
  // True while the far pages of a search are being scanned on threads of their own; the search
  // ends on the UI thread when their answer arrives (posted to its loop).
  bool FindUnderWay() const;
  // The stretch of text (UTF-16 units) a search scans on the UI thread before the rest goes to
  // threads of its own.
  static constexpr size_t kFindUnitsHere = 1 << 19;
  void SetFindUnitsHereForTesting(size_t units) { find_sync_units_ = units; }
  bool IsNewSearch(const std::u16string& text, bool forward);
  ZuReaderPage* SelectionPage() const { return selection_page_; }
  std::u16string GatherSelectedText(int from, int to);
  bool FindHighlight() const { return find_highlight_; }
  int LastSearchedPage() const { return last_searched_page_; }
  bool IsSelecting() const { return selecting_; }
  void UpdateAutoScroll();
  void AutoScrollSelection();
  // The page a drag selection ends on at (x, y) (root client coordinates; only the height counts):
  // of the pages around the view, the last whose frame starts at or above y (a margin or the gap
  // below a page is that page's), the first when y lies above them all; -1 without pages.
  int PageIndexAtPoint(int x, int y);
  // True when (x, y) lies on the shown scroll bar of a page around the view.
  bool PageScrollBarAt(int x, int y);
  void CopySelection();
  // Ctrl+A: the whole book is the selection (the pages in view show it); a press ends it.
  void SelectWholeBook();
  bool WholeBookSelected() const { return whole_book_; }

  // ---- ZuReaderPageController ----
  bool IsSameFont(HFONT font) override { return font == font_record_.font; }
  bool IsSameTextColor(const IntQuad& record) override { return record.color == font_record_.color; }
  const IntQuad& GetFontRecord() override { return font_record_; }
  uint32_t GetTextColor() override { return font_record_.color; }
  const PageStyle& GetPageStyle() override;
  ZuRect GetPageMargins() override { return style_.margins; }
  bool CheckPageLayout(int number, ZuRect* rect) override;
  void SetSelectionPage(ZuReaderPage* page) override;
  bool KeepsSelection(ZuReaderPage* page) override;
  bool IsPageImageMode() override;
  void PaintPagePreview(WidgetPainter* painter, HDC hdc, const ZuRect& bounds) override;
  double GetZoomPercent() override { return zoom_; }
  int GetPageWidth() override;
  int GetPageHeight() override;
  HFONT GetDisplayFont() override {
    if (zoom_ != 100.0 && zoomed_font_) return zoomed_font_;
    return base_font_ ? base_font_ : font_record_.font;  // the default GUI font until "SetFont"
  }

  // ---- ZuTextElementController ----
  COLORREF GetSysColor(int index) override;
  double GetZoom() override { return 100.0 / zoom_; }
  bool DrawText(int, int, HDC hdc, int x, int y, UINT options, const RECT* clip, const WCHAR* text, int count,
                const INT* advances) override;
  bool DrawSelectedText(int, int, HDC hdc, int x, int y, UINT options, const RECT* clip, const WCHAR* text,
                        int count, const INT* advances) override;

  // ---- ZuScrollBarListener ----
  void OnScrollPosChanged(int position, ZuWidget* bar) override;

  // ---- ZuButtonListener ----
  void OnClicked(ZuButton* button, int flag) override;
  void OnLostFocus(ZuButton* button, int flag) override;

  // ---- NativeMessageListenToMe ----
  bool WantsNativeMessages() override { return selecting_; }
  void OnPressOutside() override;

  // ---- ZuEidtTextListener ----
  bool OnChar(const std::u16string&) override { return true; }
  bool OnKeyDown(int vk, ZuWidget* edit) override;
  void OnTextChanged(ZuWidget*, const std::u16string&) override {}
  void OnImeComposition(ZuWidget* edit) override;

  // ---- ZuCheckBoxListener ----
  void OnCheckBoxChanged(ZuWidget* box, bool checked) override;
  void OnCheckBoxClicked(ZuWidget*) override {}

  // ---- ZuNewFrameObserver ----
  void OnFrameOption(const std::u16string& frame_id, ZuWidget* frame) override;
  void OnFrameClosed(const std::u16string& frame_id, ZuWidget* frame) override;

  // ---- ZuColorPaletteListener, ZuPageImageObserver, ZuSliderWidgetObserver, ZuSimpleTabSelectionObserver ----
  void OnPaletteColorChanged(const std::u16string& palette_id, ZuColorPalette* palette, uint32_t color) override;
  void OnPageImageChanged(ZuPageImageOprate* panel) override;
  void OnSliderMoved(ZuSliderWidget* slider, int position) override;
  void OnTabSelected(ZuWidget* bar, int number) override;

  // ---- Widget ----
  void PaintChildren(HDC hdc, const ZuRect& dirty) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnRButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseWheel(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  bool HitTest(int x, int y) override;
  void Invalidate() override;
  void MapRectToFrame(ZuWidget* widget, ZuRect* rect) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  void OnLoseFocus() override;
  bool AcceptsDefault() override { return false; }
  void Render(HDC) override {}
  std::u16string GetWidgetClass() override { return u"ZuNovelWidget"; }

  // Pages made into engine instances stay within this many, besides those around the view and the
  // selection page.
  static constexpr size_t kRecentPages = 8;
  // Page objects made stay within this many before those outside the view's neighbourhood (and
  // without an engine) go.
  static constexpr size_t kMadePagesKept = 32;

 private:
  friend class ReadingPositionKeeper;
  // Command handlers.
  void ExecSet(ZuGuiArgs* args);
  void ExecScrollToPage(ZuGuiArgs* args);
  void ExecGetCurrentPage(ZuGuiArgs* args);
  void ExecSetFont(ZuGuiArgs* args);
  void ExecSetPageImage(ZuGuiArgs* args);
  void ExecSetPageColor(ZuGuiArgs* args);
  void ExecSetTextArg(ZuGuiArgs* args);
  void ExecInitFont(ZuGuiArgs* args);
  void ExecFixBug(ZuGuiArgs* args);
  void ExecSaveImage(ZuGuiArgs* args);
  void ExecGetCurrentShadow(ZuGuiArgs* args);
  void ApplyShadowArgs(ZuGuiArgs* args);
  void BindFirstTimeControls(ZuGuiArgs* args);
  // After the first call (which binds the boxes and takes every switch), a "show_page" given with
  // a background (an apply that stores SHOWPAGE) shows that background and ticks "checkPAGEVIEW".
  void ApplyShowPageArg(ZuGuiArgs* args);
  // The page picture of a file: false (and none) when the file is no picture; otherwise it is
  // decoded on the picture thread and taken when its answer is posted back (TakePagePicture), the
  // pages keeping the background they show meanwhile. Without a UI loop it is decoded here.
  // The picture is made at the size the pages draw it (PagePictureFit): a page's worth of memory,
  // drawn pixel for pixel; the page options read the whole picture when they are opened.
  bool StartPagePicture(const std::u16string& path);
  void TakePagePicture(SharedPageBitmap* picture);
  // The pages' rendering made from the page options' preview of one's own picture, as the person
  // saw it (the panel's copy at the pages' size): an applied photo is made at the pages' size off
  // the UI thread, and the pages show this meanwhile, never the picture they had before.
  void RenderPageImageFromPreview();
  // The first page's place (`rect`) and a memory context of its size; false when it has none.
  bool PageSizedMemory(ZuRect* rect, ZuMemoryDC* mem);
  // Keeps a page's rendering (w x h pixels) as the pages' background, opaque.
  void KeepRenderedBackground(const uint32_t* pixels, int w, int h);
  // The size the pages draw a picture of a given file size at, with the numbers of now (margins,
  // zoom, arrangement); null before the pages are laid out (the whole picture is kept then).
  page_picture::Fit PagePictureFit();
  // The page picture made again at the size the pages draw it now, on the picture thread: read
  // again when it is drawn larger than it is kept (a larger zoom; the pages draw it enlarged
  // meanwhile), shrunk when it is drawn smaller (taken and rendered once made). Not while another
  // picture is being made.
  enum class PagePictureRemake { kNone, kReading, kShrinking };
  PagePictureRemake RemakePagePicture();
  // A picture decoded before the pages have their size is made within this many pixels (a page on
  // most screens), and made again at the pages' size once they have it.
  static constexpr int64_t kFirstPagePicturePixels = 4ll * 1024 * 1024;
  // The page options' panel shows the page picture (reading the whole one when the pages hold it
  // smaller): false when it has none to show.
  bool ShowPagePictureInPanel();
  // A picture under way is no longer wanted (a later one, a colour or the end replaced it).
  void CancelPagePicture();
  // A picture without an arrangement, stretched over the whole page as its thumbnail shows it.
  static void DrawPictureOverPage(WidgetPainter* painter, HDC hdc, SharedPageBitmap* picture, const ZuRect& page);

  void BindElements();
  // The page-number box shows its tab `number` (1 the number, 2 the box, 3 the prompt).
  void ShowPageNumberTab(const char* number);
  void ReleaseBook();
  bool EnsureDCs();
  // Records the font the width table is measured with; the table itself (65536 advances) is
  // started at its first use, so fonts replaced before any text is measured cost nothing, and is
  // measured a block of 256 units at a time as units of the block are first asked for (a book uses
  // few blocks; measuring all of them asks the font's fallbacks for every unit it lacks).
  void BuildWidthTable(HFONT font);
  // False when the font gives no widths (the table then stays empty and every width is 0).
  bool StartWidthTable() const;
  void MeasureWidthBlock(int block) const;
  void StoreWidthBlock(int block, const int* widths) const;
  // The width of a unit in a started table.
  int MeasuredWidth(char16_t c) const {
    const int w = char_widths_[c];
    if (w >= 0) return w;
    MeasureWidthBlock(c >> 8);
    return char_widths_[c];
  }
  // The whole table measured (before its font is deleted).
  const std::vector<int>& WidthTable() const;
  // What a book's first page needs made once, made while the UI thread is idle after a font change
  // (a book is being opened then, or none is asked for yet): the width table and the system's list
  // of font families, which the first text element reads. Run a little later, after pending paints.
  void ScheduleWarmUp();
  void WarmUp();
  void LoadDefaultFont();
  void ReadMetrics(HFONT font);
  void PopupMenu(ZuWidget* menu);
  // The right-click menu at the pointer, with "复制" enabled only while text is selected.
  void ShowContextMenu();
  void CloseLeftButtonMenu();
  void ViewDrag(const ZuPoint& point);
  bool FindInPage(int index, int line, bool forward, int* found_line);
  // Searches an unloaded page's own text; the hit's page then loads and the engine finds it.
  bool PageContains(int index, int start_line, bool forward);
  void RevealMatch(int page, int line, bool forward);
  // A search: its start page here, then the pages on from `from`, the near ones here and the far
  // ones on threads (StartFindScan), whose answer OnFindScanned takes; FinishFind shows the end.
  void RunFind(const std::u16string& text, bool forward);
  void ContinueFind(int from);
  void StartFindScan(int from, int to);
  void OnFindScanned(int generation, int to, int hit);
  void FinishFind(int found_page, int found_line);
  // The find bar's tip shows nothing again (no prompt, no "not found").
  void ClearFindTip();
  // A search under way is dropped, the find state as before it.
  void CancelFind();
  void EndFindScan();
  void NoteLoaded(ZuReaderPage* page);
  void TrimLoadedPages();
  void TrimMadePages(int lo, int hi);
  void ApplyPagePreview();
  // The margins the open page-option frame previews (left, top, right, bottom), from the sliders
  // of the picture or colour it shows.
  void PreviewMargins(int* left, int* top, int* right, int* bottom);
  bool PreviewShowsBuiltInPicture();
  SharedPageBitmap* PreviewBuiltInPicture();
  void ForgetPageOptionFrame();
  int SliderValue(ZuSliderWidget* slider);
  // An alpha byte from a transparency percent: 255 * percent / 100, kept to its low byte as stored
  // colours always were, defined for every percent.
  static int AlphaFromPercent(int percent);
  bool DrawRunWithShadow(HDC hdc, int x, int y, UINT options, const RECT* clip, const WCHAR* text, int count,
                         const INT* advances);

  // Attribute flags.
  bool dash_line_ = false;
  bool horizon_ = true;
  bool find_highlight_ = false;
  bool menu_shown_ = false;
  bool skip_selection_page_once_ = false;
  double zoom_ = 100.0;
  int line_width_ = 1;
  int current_page_ = 1;
  int page_count_ = 0;
  int max_line_len_ = 0;
  int page_text_height_ = 0;
  int last_searched_page_ = 0;
  mutable std::vector<int> char_widths_;  // -1 where the unit's block is not measured yet
  mutable std::array<bool, 256> width_blocks_{};
  mutable int width_average_ = 1;
  mutable int width_widest_ = 1;
  HFONT width_font_ = nullptr;  // the font char_widths_ comes from, made on demand
  HFONT base_font_ = nullptr;
  PageImageGeometry image_geometry_;
  bool image_arranged_ = false;  // the page picture came with an arrangement ("save_string")
  IntQuad font_record_;
  ReaderFontSpec font_spec_;
  std::u16string last_find_text_;
  std::u16string last_find_text_pending_;  // the text of the search under way
  std::shared_ptr<const PageTextMatcher> find_matcher_;  // the same text, as the scans compare it
  // The scan of a search's far pages, on threads of its own. The thread holds a reference on the
  // book, so the page texts it reads outlive a new book; it ends soon after it is cancelled and
  // hands its answer to the UI thread by posting it.
  struct FindScan {
    std::thread thread;
    std::atomic<bool> cancel{false};
  };
  std::unique_ptr<FindScan> find_scan_;
  int find_generation_ = 0;
  size_t find_sync_units_ = kFindUnitsHere;
  struct SavedFindState {
    int last_searched_page = 0;
    bool last_forward = true;
    bool forward = true;
    bool dirty = false;
  } find_saved_;
  HDC display_dc_ = nullptr;
  HDC memory_dc_ = nullptr;
  HGDIOBJ memory_dc_old_font_ = nullptr;
  PageStyle style_;
  uint32_t selection_color_ = 0x00F1860Cu;
  uint32_t selection_fill_color_ = 0x9BF1860Cu;
  uint32_t selection_text_color_ = 0x00FFFFFFu;
  uint32_t saved_text_color_ = 0;
  uint32_t saved_page_text_color_ = 0;
  uint32_t saved_revise_color_ = 0;
  uint32_t shadow_color_ = 0xFF171717u;
  int shadow_radius_ = 5;
  int saved_shadow_radius_ = 5;
  uint32_t saved_shadow_color_ = 0xFF171717u;
  bool selecting_ = false;
  bool mouse_down_ = false;
  bool find_forward_ = true;
  bool last_find_forward_ = true;
  bool shadow_frame_open_ = false;
  bool pages_set_ = false;
  int line_count_ = 0;
  bool find_dirty_ = false;
  int drag_mode_ = 0;
  base::WeakPtr<ZuWidget> lbtn_menu_;
  ZuButton* btn_find_up_ = nullptr;
  ZuButton* btn_find_down_ = nullptr;
  ZuButton* btn_find_ = nullptr;
  ZuButton* btn_hide_find_ = nullptr;
  ZuButton* btn_sel_text_ = nullptr;
  ZuButton* btn_drag_view_ = nullptr;
  ZuButton* btn_back_ = nullptr;
  ZuButton* btn_forward_ = nullptr;
  ZuButton* btn_save_text_color_ = nullptr;
  ZuButton* btn_cancel_text_color_ = nullptr;
  ZuButton* btn_close_text_color_ = nullptr;
  ZuButton* btn_save_shadow_ = nullptr;
  ZuButton* btn_cancel_shadow_ = nullptr;
  ZuButton* btn_close_shadow_ = nullptr;
  ZuSliderWidget* slider_trans_shadow_ = nullptr;
  ZuSliderWidget* slider_radius_shadow_ = nullptr;
  ZuPoint last_point_;
  ZuPoint press_point_;
  ZuRect press_padding_;
  ZuRect paint_clip_;
  ZuCheckBox* check_page_view_ = nullptr;
  ZuCheckBox* check_text_shadow_ = nullptr;
  ZuCheckBox* check_hdrag_ = nullptr;
  SharedPageBitmap* page_image_ = nullptr;  // one reference
  // The page picture being decoded: its number (an answer of another number is dropped) and the
  // flag that tells the picture thread it is no longer wanted.
  page_picture::Job picture_job_;  // the page picture being decoded
  std::u16string source_image_path_;
  ZuLableWidget* label_not_found_ = nullptr;
  ZuTablLayout* find_tip_ = nullptr;
  ZuRichEditWrapper* edit_search_ = nullptr;
  ZuRichEditWrapper* edit_page_number_ = nullptr;
  ZuTablLayout* tab_num_page_ = nullptr;
  ZuButton* btn_goto_page_ = nullptr;
  ZuButton* btn_page_nums_ = nullptr;
  ZuWidget* find_bar_ = nullptr;
  ZuWidget* find_bar_redraw_ = nullptr;
  base::RepeatingTimer auto_scroll_timer_;
  bool warm_up_posted_ = false;
  PixelBuffer shadow_scratch_;  // the blur's second buffer, kept between runs
  double page_text_width_ = 580.0;
  int last_shown_page_ = -1;
  ZuReaderPage* selection_page_ = nullptr;
  bool whole_book_ = false;  // the selection is the whole book (Ctrl+A)
  std::vector<ZuReaderPage*> pages_;  // null until made; the made ones are the children
  HWND page_window_ = nullptr;
  SelectionAnchor anchor_;
  int selection_end_page_ = 0;
  ZuReaderScrollVerticalLayout* layout_ = nullptr;
  // The page-option frame and its controls.
  struct PageOptionState {
    ReaderPosition saved_position;
    PageStyle preview;
    base::WeakPtr<ZuWidget> frame;
    ZuWidget* frame_image = nullptr;
    ZuWidget* frame_color = nullptr;
    ZuSimlpleTab* tab = nullptr;
    ZuSliderWidget* l2 = nullptr;
    ZuSliderWidget* u2 = nullptr;
    ZuSliderWidget* b2 = nullptr;
    ZuSliderWidget* trans2 = nullptr;
    ZuSliderWidget* l3 = nullptr;
    ZuSliderWidget* u3 = nullptr;
    ZuSliderWidget* b3 = nullptr;
    ZuSliderWidget* trans3 = nullptr;
    ZuColorPalette* theme_color = nullptr;
    ZuButton* revise_cancel = nullptr;
    ZuButton* cancel1 = nullptr;
    ZuButton* cancel2 = nullptr;
    ZuPageImageOprate* display = nullptr;
    bool color_tab_bound = false;
    // The built-in pictures of the picture tab, when the frame offers them beside the picture of
    // one's own: the source tab ("image-source-tab", 1 built-in, 2 own), the chosen picture
    // ("InnerImageTab", its number names pageres/page/<n>.png) and its own sliders.
    ZuSimlpleTab* source_tab = nullptr;
    ZuSimlpleTab* inner_tab = nullptr;
    ZuSliderWidget* l1 = nullptr;
    ZuSliderWidget* r1 = nullptr;
    ZuSliderWidget* u1 = nullptr;
    ZuSliderWidget* b1 = nullptr;
    ZuSliderWidget* trans1 = nullptr;
    int inner_number = 0;                   // the built-in picture loaded for the preview
    SharedPageBitmap* inner_picture = nullptr;  // one reference
  } page_option_;
  std::unique_ptr<ZuPageImageOprate> panel_;
  std::list<ShadowCacheEntry> shadow_cache_;
  HFONT zoomed_font_ = nullptr;

  // The open book: one reference, kept until the next "Set" or the widget's end.
  ZuRawData<std::u16string>* book_ = nullptr;
  const std::vector<std::u16string_view>* page_texts_ = nullptr;
  std::deque<ZuReaderPage*> loaded_pages_;  // most recent last
  std::vector<int> made_pages_;             // indices of the pages made, in the order made
  int pages_loaded_ever_ = 0;
  int shadow_bitmaps_made_ = 0;
  bool notifier_registered_ = false;
  std::vector<std::unique_ptr<TabDrawerLink>> drawer_links_;
  // The two menus built from the layout's attributes are the widget's own.
  std::unique_ptr<ZuWidget> context_menu_owned_;
  std::unique_ptr<ZuWidget> lbtn_menu_owned_;
};

// Records the reading position on construction; Restore scrolls back there.
class ReadingPositionKeeper {
 public:
  explicit ReadingPositionKeeper(ZuNovelWidget* widget);
  void Restore();

 private:
  ZuNovelWidget* widget_;
  ReaderPosition position_;
  bool valid_;
};
