// The book view: fonts and the width table, painting the pages near the view, text runs with their
// blurred shadows, selection runs, and the page background picture.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "base/logging.h"
#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gdiplus.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_ui_context.h"
#include "gui/draw/skin_image.h"
#include "gui/lists/zu_simple_tab.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_page_image_oprate.h"
#include "gui/reader/zu_page_picture.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/text/text_host.h"
#include "gui/text/zu_text_element.h"
#include "win/file_name_display.h"

// ---- Fonts and widths --------------------------------------------------------------------------------

bool ZuNovelWidget::EnsureDCs() {
  if (!display_dc_) display_dc_ = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!memory_dc_) {
    memory_dc_ = CreateCompatibleDC(display_dc_);
    if (memory_dc_) SetMapMode(memory_dc_, MM_TEXT);
  }
  return memory_dc_ != nullptr;
}

void ZuNovelWidget::BuildWidthTable(HFONT font) {
  if (!EnsureDCs() || !font) return;
  if (font == width_font_ && !char_widths_.empty()) return;
  width_font_ = font;
  char_widths_.clear();
  width_blocks_.fill(false);
}

bool ZuNovelWidget::StartWidthTable() const {
  if (!char_widths_.empty()) return true;
  if (!width_font_ || !memory_dc_) return false;
  HGDIOBJ old = SelectObject(memory_dc_, width_font_);
  // The engine lays out a character the font gives no advance (a combining mark, a control
  // character) at the average width, and a surrogate pair by the pair's own extent. Measuring those
  // as the engine does (the pair's halves at most as wide as the widest glyph) keeps every line
  // within the page width: the widest line never wraps.
  TEXTMETRICW tm{};
  GetTextMetricsW(memory_dc_, &tm);
  width_average_ = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
  width_widest_ = std::max(width_average_, static_cast<int>(tm.tmMaxCharWidth));
  int first[256];
  const bool measured = GetCharWidthW(memory_dc_, 0, 255, first) != FALSE;
  if (old) SelectObject(memory_dc_, old);
  if (!measured) return false;  // no widths from this font: the table stays empty
  char_widths_.assign(65536, -1);
  width_blocks_.fill(false);
  StoreWidthBlock(0, first);
  return true;
}

void ZuNovelWidget::StoreWidthBlock(int block, const int* widths) const {
  const int base = block << 8;
  for (int i = 0; i < 256; ++i) {
    const int c = base + i;
    char_widths_[static_cast<size_t>(c)] =
        c >= 0xD800 && c <= 0xDFFF ? width_widest_ : widths[i] <= 0 ? width_average_ : widths[i];
  }
  width_blocks_[static_cast<size_t>(block)] = true;
}

void ZuNovelWidget::MeasureWidthBlock(int block) const {
  if (width_blocks_[static_cast<size_t>(block)]) return;
  int widths[256] = {};
  HGDIOBJ old = SelectObject(memory_dc_, width_font_);
  const UINT first = static_cast<UINT>(block) << 8;
  if (!GetCharWidthW(memory_dc_, first, first + 255, widths)) std::fill(std::begin(widths), std::end(widths), 0);
  if (old) SelectObject(memory_dc_, old);
  StoreWidthBlock(block, widths);
}

const std::vector<int>& ZuNovelWidget::WidthTable() const {
  if (!StartWidthTable()) return char_widths_;
  for (int block = 0; block < 256; ++block) MeasureWidthBlock(block);
  return char_widths_;
}

void ZuNovelWidget::ScheduleWarmUp() {
  if (warm_up_posted_) return;
  base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop();
  if (!loop) return;
  warm_up_posted_ = true;
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // Delayed tasks run after pending paints: the window shows first.
  loop->PostDelayedTask(
      FROM_HERE,
      [self] {
        if (auto* widget = static_cast<ZuNovelWidget*>(self.get())) widget->WarmUp();
      },
      100);
}

void ZuNovelWidget::WarmUp() {
  warm_up_posted_ = false;
  StartWidthTable();
  // Done once per process by the first text element otherwise, on the first page's way: the
  // engine's library is loaded.
  GetVelmQuorExport();
}

void ZuNovelWidget::ReadMetrics(HFONT font) {
  if (!EnsureDCs() || !font) return;
  HGDIOBJ old = SelectObject(memory_dc_, font);
  if (!memory_dc_old_font_) memory_dc_old_font_ = old;
  TEXTMETRICW tm{};
  if (GetTextMetricsW(memory_dc_, &tm)) font_spec_.metrics = tm;
}

// Until the first "SetFont" the default GUI font gives the widths and the line height, so no
// geometry divides by 0.
void ZuNovelWidget::LoadDefaultFont() {
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (!stock) return;
  BuildWidthTable(stock);
  ReadMetrics(stock);
  font_record_.font = stock;
}

int ZuNovelWidget::CharWidth(char16_t c) const {
  if (c == 13) return 0;
  if (c == 9) return 48;
  return StartWidthTable() ? MeasuredWidth(c) : 0;
}

namespace {
LOGFONTW BaseLogFont(const std::u16string& face, bool bold, bool underline) {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  for (size_t i = 0; i < n; ++i) lf.lfFaceName[i] = face[i];
  lf.lfCharSet = 1;
  if (bold) lf.lfWeight += 700;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfItalic = 0;
  return lf;
}
}  // namespace

void ZuNovelWidget::ExecSetFont(ZuGuiArgs* args) {
  ReadingPositionKeeper keeper(this);
  EnsureDCs();
  font_spec_.face = args->GetChildWString("font_name");
  if (font_spec_.face.empty()) font_spec_.face = NarrowToWide(args->GetChildString("font_name"), 0);
  font_spec_.points = StringToInt(args->GetChildString("font_size"));
  font_spec_.bold = args->GetChildString("bold") == "true";
  font_spec_.underline = args->GetChildString("under_line") == "true";
  LOGFONTW lf = BaseLogFont(font_spec_.face, font_spec_.bold, font_spec_.underline);
  lf.lfHeight = -MulDiv(font_spec_.points, 96, 72);
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  HFONT old = base_font_;
  base_font_ = font;
  if (zoom_ == 100.0) {
    BuildWidthTable(base_font_);
    ReadMetrics(base_font_);
  } else {
    BuildZoomedFont();
  }
  font_record_.font = base_font_;
  if (old && old == width_font_) WidthTable();  // measured before its font goes
  MeasurePages();
  // Loaded pages take the new font now, so no element keeps the handle deleted below; the new
  // geometry is known by then, so a page can tell that its place is about to change.
  for (ZuReaderPage* page : loaded_pages_)
    if (page->GetTextWidget()) page->GetTextWidget()->SetFontHandle(base_font_);
  if (old) DeleteObject(old);
  RenderPageImage();
  find_dirty_ = true;
  UpdateContentSize();
  keeper.Restore();
  ScheduleWarmUp();
}

void ZuNovelWidget::ExecInitFont(ZuGuiArgs* args) {
  if (!EnsureDCs()) return;
  std::u16string face = args->GetChildWString("font_name");
  if (face.empty()) face = NarrowToWide(args->GetChildString("font_name"), 0);
  LOGFONTW lf = BaseLogFont(face, args->GetChildString("bold") == "true", args->GetChildString("under_line") == "true");
  lf.lfHeight = 35;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  HFONT old = base_font_;
  base_font_ = font;
  font_record_.font = font;
  for (ZuReaderPage* page : loaded_pages_)
    if (page->GetTextWidget()) page->GetTextWidget()->SetFontHandle(font);
  HGDIOBJ prev = SelectObject(memory_dc_, font);
  if (!memory_dc_old_font_) memory_dc_old_font_ = prev;
  TEXTMETRICW scratch{};
  GetTextMetricsW(memory_dc_, &scratch);
  if (old && old == width_font_) WidthTable();  // measured before its font goes
  if (old) DeleteObject(old);
}

bool ZuNovelWidget::BuildZoomedFont() {
  if (!EnsureDCs()) return false;
  // The zoomed font measures what the pages draw: the base font, whose face the text engine
  // scales. So it takes the base font's own face name, an empty one included (the system resolves
  // it the same way for both); another face would give other widths and another line height, and
  // the pages would wrap or run past their bottom.
  std::u16string face = font_spec_.face;
  int a = MulDiv(font_spec_.points, 96, 72);
  if (!base_font_) {
    // Before the first "SetFont" the default GUI font is the one drawn.
    LOGFONTW stock{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
    face = std::u16string(stock.lfFaceName);
    a = std::abs(stock.lfHeight);
  }
  LOGFONTW lf = BaseLogFont(face, font_spec_.bold, font_spec_.underline);
  lf.lfHeight = -MulDiv(static_cast<int>(a * 15 * zoom_), 96, 144000);
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return false;
  HFONT old = zoomed_font_;
  zoomed_font_ = font;
  if (zoom_ != 100.0) {
    BuildWidthTable(zoomed_font_);
    ReadMetrics(zoomed_font_);
  } else {
    HFONT base = base_font_ ? base_font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    BuildWidthTable(base);
    ReadMetrics(base);
  }
  if (old && old == width_font_) WidthTable();  // measured before its font goes
  if (old) DeleteObject(old);
  return true;
}

// ---- Painting the pages ------------------------------------------------------------------------------

void ZuNovelWidget::PaintChildren(HDC hdc, const ZuRect& dirty) {
  paint_clip_ = dirty;
  int first = 0, count = 0;
  PagesToPaint(&first, &count);
  for (int i = first; i < first + count; ++i) {
    ZuReaderPage* page = PageAt(i);
    if (!page) continue;
    const bool was_loaded = page->IsLoaded();
    page->DoPaint(hdc, dirty);
    if (!was_loaded && page->IsLoaded()) NoteLoaded(page);
  }
  TrimLoadedPages();
}

void ZuNovelWidget::NoteLoaded(ZuReaderPage* page) {
  ++pages_loaded_ever_;
  auto it = std::find(loaded_pages_.begin(), loaded_pages_.end(), page);
  if (it != loaded_pages_.end()) loaded_pages_.erase(it);
  loaded_pages_.push_back(page);
}

int ZuNovelWidget::LoadedPageCount() const {
  int n = 0;
  for (ZuReaderPage* p : pages_)
    if (p && p->IsLoaded()) ++n;
  return n;
}

// Pages that left the view's neighbourhood give their engine state back; the selection page and
// the most recent few stay.
void ZuNovelWidget::TrimLoadedPages() {
  int first = 0, count = 0;
  PagesAroundView(&first, &count);
  int pfirst = 0, pcount = 0;
  PagesToPaint(&pfirst, &pcount);
  const int lo = std::min(first, pfirst), hi = std::max(first + count, pfirst + pcount);
  size_t others = 0;
  for (auto it = loaded_pages_.rbegin(); it != loaded_pages_.rend(); ++it) {
    const int index = (*it)->GetPageNumber() - 1;
    if ((index >= lo && index < hi) || *it == selection_page_) continue;
    ++others;
  }
  while (others > kRecentPages) {
    // The oldest page outside the neighbourhood goes.
    for (auto it = loaded_pages_.begin(); it != loaded_pages_.end(); ++it) {
      ZuReaderPage* page = *it;
      const int index = page->GetPageNumber() - 1;
      if ((index >= lo && index < hi) || page == selection_page_) continue;
      loaded_pages_.erase(it);
      page->Unload();
      --others;
      break;
    }
  }
  TrimMadePages(lo, hi);
}

// Page objects outside the view's neighbourhood whose engine is given back go too: such a page holds
// nothing but its place and its text's view, and is made again from the book when next needed. Not
// while a selection is being made or offered (the pages it spans hold it).
void ZuNovelWidget::TrimMadePages(int lo, int hi) {
  if (selecting_ || menu_shown_ || whole_book_ || made_pages_.size() <= kMadePagesKept) return;
  size_t kept = 0;
  for (int index : made_pages_) {
    ZuReaderPage* page = PageIfMade(index);
    if (!page) continue;
    if ((index >= lo && index < hi) || page == selection_page_ || page->IsLoaded()) {
      made_pages_[kept++] = index;
      continue;
    }
    pages_[static_cast<size_t>(index)] = nullptr;
    DestroyChild(page);
  }
  made_pages_.resize(kept);
}

// ---- Colours and runs ----------------------------------------------------------------------------------

COLORREF ZuNovelWidget::GetSysColor(int index) {
  if (index == 13) return find_highlight_ ? 0x0000FFFFu : selection_color_;
  if (index == 14) return find_highlight_ ? 0u : selection_text_color_;
  return ::GetSysColor(index);
}

bool ZuNovelWidget::DrawText(int, int, HDC hdc, int x, int y, UINT options, const RECT* clip, const WCHAR* text,
                             int count, const INT* advances) {
  if (count <= 0 || !text) return true;
  if (!(style_.text_shadow || shadow_frame_open_)) {
    ExtTextOutW(hdc, x, y, options, clip, text, static_cast<UINT>(count), advances);
    return true;
  }
  if (clip) {
    const ZuRect c(clip->left, clip->top, clip->right, clip->bottom);
    if (!c.Intersects(paint_clip_)) return true;
  }
  if (!DrawRunWithShadow(hdc, x, y, options, clip, text, count, advances)) return false;
  ExtTextOutW(hdc, x, y, options, clip, text, static_cast<UINT>(count), advances);
  return true;
}

bool ZuNovelWidget::DrawRunWithShadow(HDC hdc, int x, int y, UINT options, const RECT* clip, const WCHAR* text,
                                      int count, const INT* advances) {
  const int r = shadow_radius_;
  int w = clip ? clip->right - clip->left : 0;
  int hh = clip ? clip->bottom - clip->top : 0;
  // The shadow is the run as it is drawn: in the font the engine selected (at a zoom other than
  // 100 the engine's size may differ from the view's zoomed font by a pixel a character) and as
  // wide as its own advances. A mask drawn otherwise runs past the run and is cut square.
  HGDIOBJ run_font = GetCurrentObject(hdc, OBJ_FONT);
  if (!run_font) run_font = GetDisplayFont();
  int measured = 0;
  if (advances) {
    for (int i = 0; i < count; ++i) measured += advances[i];
  } else {
    SIZE extent{};
    if (GetTextExtentPoint32W(hdc, text, count, &extent))
      measured = extent.cx;
    else
      for (int i = 0; i < count; ++i) measured += CharWidth(text[i]);
  }
  w = std::min(w, measured);
  w = std::min(w, GetWidth());
  hh = std::min(hh, GetHeight());
  if (parent && parent->parent) {
    w = std::min(w, parent->parent->GetWidth());
    hh = std::min(hh, parent->parent->GetHeight());
  }
  if (w <= 0 || hh <= 0) return true;
  const int W2 = w + 2 * r, H2 = hh + 2 * r;
  std::u16string key(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(count));
  key.push_back(u'\n');
  const ShadowCacheEntry* hit = nullptr;
  for (const ShadowCacheEntry& e : shadow_cache_)
    if (e.width == w && e.height == hh && e.color == shadow_color_ && e.radius == r && e.font == run_font &&
        e.key == key) {
      hit = &e;
      break;
    }
  const BYTE alpha = static_cast<BYTE>(shadow_color_ >> 24);
  if (!hit) {
    auto mask = std::make_unique<ZuMemoryDC>();
    if (!mask->Create(nullptr, W2, H2)) return false;
    ++shadow_bitmaps_made_;
    HDC dc = mask->GetDC();
    SetGraphicsMode(dc, GM_ADVANCED);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, 0);
    HGDIOBJ old_font = SelectObject(dc, run_font);
    // Drawn in white, so that every colour (black too) leaves a mask of the glyphs.
    SetTextColor(dc, RGB(255, 255, 255));
    RECT rc = {r, r, w + r, hh + r};
    ExtTextOutW(dc, r, r, (options & ~static_cast<UINT>(ETO_OPAQUE)) | ETO_CLIPPED, &rc, text, static_cast<UINT>(count),
                advances);
    SelectObject(dc, old_font);
    GdiFlush();
    const uint32_t c = shadow_color_;
    const uint32_t opaque = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    FillPixelRows(H2, mask->GetPixels(), W2, opaque);
    PixelBuffer source;
    const size_t bytes = static_cast<size_t>(W2) * static_cast<size_t>(H2) * 4;
    source.Wrap(bytes, mask->GetPixels());
    // The second buffer only grows: runs of a page are much the same size.
    if (shadow_scratch_.ByteSize() < bytes && !shadow_scratch_.Allocate(W2, H2, 4)) return false;
    // An even number of one-dimensional passes leaves the result where it started: in the mask.
    BoxBlur(&source, &shadow_scratch_, r, r, ZuSize(W2, H2), 3);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    GdiAlphaBlend(hdc, x - r, y - r, W2, H2, mask->GetDC(), 0, 0, W2, H2, blend);
    ShadowCacheEntry entry;
    entry.width = w;
    entry.height = hh;
    entry.radius = r;
    entry.color = shadow_color_;
    entry.font = run_font;
    entry.key = std::move(key);
    entry.bitmap = std::move(mask);
    if (shadow_cache_.size() > 300) shadow_cache_.pop_front();
    shadow_cache_.push_back(std::move(entry));
    return true;
  }
  if (!hit->bitmap || !hit->bitmap->GetDC()) return false;
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  GdiAlphaBlend(hdc, x - r, y - r, W2, H2, hit->bitmap->GetDC(), 0, 0, W2, H2, blend);
  return true;
}

bool ZuNovelWidget::DrawSelectedText(int, int, HDC hdc, int x, int y, UINT, const RECT* clip, const WCHAR* text,
                                     int count, const INT* advances) {
  if (clip) {
    WidgetPainter painter(nullptr);
    // A find hit is yellow under black text, whatever the selection colours.
    const uint32_t fill = find_highlight_ ? 0xFF00FFFFu : selection_fill_color_;
    painter.FillRect(hdc, ZuRect(clip->left, clip->top, clip->right, clip->bottom), fill);
  }
  if (find_highlight_) SetTextColor(hdc, 0);
  ExtTextOutW(hdc, x, y, ETO_CLIPPED, clip, text, static_cast<UINT>(std::max(0, count)), advances);
  return true;
}

void ZuNovelWidget::ClearShadowCache() { shadow_cache_.clear(); }

// ---- Page background picture ---------------------------------------------------------------------------

void SharedPageBitmap::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

uint32_t SharedPageBitmap::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) return 0;
  if (!pixels_.empty()) return pixels_[static_cast<size_t>(y) * static_cast<size_t>(size_.width) + static_cast<size_t>(x)];
  Gdiplus::Color c;
  if (!bitmap_ || bitmap_->GetPixel(x, y, &c) != Gdiplus::Ok) return 0;
  // Straight from GDI+, premultiplied here.
  const uint32_t p = c.GetValue(), a = p >> 24;
  uint32_t out = a << 24;
  for (int s = 0; s < 24; s += 8) out |= ((((p >> s) & 0xFF) * a + 127) / 255) << s;
  return out;
}

namespace {
// Pictures are made on the picture thread too.
std::atomic<int> g_live_page_bitmaps{0};
}

#ifdef VELM_TEST_HOOKS
int SharedPageBitmap::LiveCountForTesting() { return g_live_page_bitmaps; }
#endif

SharedPageBitmap* SharedPageBitmap::Adopt(Gdiplus::Bitmap* bitmap) {
  ++g_live_page_bitmaps;
  const ZuSize size = bitmap ? ZuSize(static_cast<int>(bitmap->GetWidth()), static_cast<int>(bitmap->GetHeight())) : ZuSize();
  return new SharedPageBitmap(bitmap, {}, size, size);
}

SharedPageBitmap* SharedPageBitmap::AdoptPixels(std::vector<uint32_t> pixels, int width, int height, ZuSize full) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return nullptr;
  auto* bitmap = new Gdiplus::Bitmap(width, height, width * 4, Gdiplus::PixelFormat32bppPARGB,
                                     reinterpret_cast<BYTE*>(pixels.data()));
  if (bitmap->GetLastStatus() != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  ++g_live_page_bitmaps;
  auto* picture = new SharedPageBitmap(bitmap, std::move(pixels), ZuSize(width, height), full);
  picture->MakeReduced();
  return picture;
}

void SharedPageBitmap::MakeReduced() {
  const int w = size_.width, h = size_.height;
  const double area = static_cast<double>(w) * h;
  if (pixels_.empty() || area <= static_cast<double>(kReducedPixels)) return;
  const double f = std::sqrt(static_cast<double>(kReducedPixels) / area);
  const int w2 = std::max(1, static_cast<int>(w * f)), h2 = std::max(1, static_cast<int>(h * f));
  // Each pixel the average of the (premultiplied) pixels it covers.
  std::vector<uint32_t> out = page_picture::ShrinkPixels(pixels_.data(), w, h, w2, h2);
  auto* bitmap = new Gdiplus::Bitmap(w2, h2, w2 * 4, Gdiplus::PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(out.data()));
  if (bitmap->GetLastStatus() != Gdiplus::Ok) {
    delete bitmap;
    return;
  }
  reduced_pixels_ = std::move(out);
  reduced_bitmap_ = bitmap;
}

SharedPageBitmap::~SharedPageBitmap() {
  delete reduced_bitmap_;
  delete bitmap_;
  --g_live_page_bitmaps;
}

bool ZuNovelWidget::StartPagePicture(const std::u16string& path) {
  CancelPagePicture();
  // The picture replaced goes now, not after the new one is decoded (the pages keep its rendering
  // meanwhile): two large pictures are never held at once.
  if (page_image_) page_image_->Release();
  page_image_ = nullptr;
  if (panel_) panel_->SetSourceBitmap(nullptr, ZuRect());
  if (!page_picture::MayBePicture(path)) return false;
  // The picture the page options have just written there is the one their panel holds: shared,
  // not read again (TakePagePicture has it shrunk to the pages' size).
  if (page_option_.display && page_option_.frame.get()) {
    if (SharedPageBitmap* saved = page_option_.display->SavedPicture(path)) {
      saved->AddRef();
      RenderPageImageFromPreview();
      TakePagePicture(saved);
      return true;
    }
  }
  // Made at the pages' size; before the pages have theirs (a book still being opened), within a
  // size that covers a page on most screens, and made again once they have it.
  page_picture::Fit fit = PagePictureFit();
  if (!fit) {
    fit = [](ZuSize full) {
      const double area = static_cast<double>(full.width) * full.height;
      const double s = std::min(1.0, std::sqrt(static_cast<double>(kFirstPagePicturePixels) / std::max(1.0, area)));
      return ZuSize(std::max(1, static_cast<int>(full.width * s)), std::max(1, static_cast<int>(full.height * s)));
    };
  }
  picture_job_.Start<page_picture::PictureRef>(
      [path, fit](const std::atomic<bool>& stop) { return page_picture::Own(page_picture::Decode(path, &stop, fit)); },
      [this](page_picture::PictureRef picture) { TakePagePicture(page_picture::NewReference(picture)); });
  // Decoded at once (no UI loop): a file that gave no picture is said.
  return picture_job_.Pending() || page_image_ != nullptr;
}

void ZuNovelWidget::CancelPagePicture() { picture_job_.Cancel(); }

bool ZuNovelWidget::AwaitPagePicture(int limit_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, limit_ms));
  bool taken = false;
  // Taking the decoded picture may start its copy at the pages' size (RemakePagePicture): one more
  // round, within what is left of the limit.
  while (picture_job_.Pending()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (!picture_job_.Await(std::max(std::chrono::milliseconds(0), left))) return false;
    taken = true;
  }
  return taken;
}

page_picture::Fit ZuNovelWidget::PagePictureFit() {
  if (!pages_set_ || !panel_ || zoom_ <= 0) return nullptr;
  ZuRect rect = ExpectedPageRect(1);
  CheckPageLayout(1, &rect);
  const int page_w = rect.Width(), page_h = rect.Height();
  if (page_w <= 0 || page_h <= 0) return nullptr;
  if (!image_arranged_) {
    // Stretched over the page: made at the page's size.
    return [page_w, page_h](ZuSize) { return ZuSize(page_w, page_h); };
  }
  // As the panel draws an arrangement (DrawToPageDirect in RenderPageImage): the picture fitted to
  // the width of the text at zoom 100 in a panel of its own width, zoomed by the arrangement and
  // the page's zoom, and never narrower than a tenth of its file's width.
  panel_->SetBoundsRect(ZuRect().SetXYWH(1, 1, 505, 241));
  const double panel_w = panel_->GetWidth();
  if (panel_w <= 0) return nullptr;
  const int target_w = static_cast<int>(page_text_width_ * 100.0 / zoom_);
  const double base = static_cast<int>(target_w * (page_w / panel_w));
  const double drawn = base * (image_geometry_.values[4] / 10000.0) * (zoom_ / 100.0);
  return [drawn](ZuSize full) {
    const double w = std::max(drawn, std::floor(full.width / 10.0));
    const double h = full.width > 0 ? w * full.height / full.width : 0;
    return ZuSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
  };
}

ZuNovelWidget::PagePictureRemake ZuNovelWidget::RemakePagePicture() {
  if (!page_image_ || picture_job_.Pending()) return PagePictureRemake::kNone;
  const page_picture::Fit fit = PagePictureFit();
  if (!fit) return PagePictureRemake::kNone;
  const ZuSize want = page_picture::SizeMade(page_image_->FullSize(), fit);
  const int w = page_image_->Width(), h = page_image_->Height();
  if ((want.width > w + 1 || want.height > h + 1) && page_picture::KeptSmaller(page_image_)) {
    // Drawn larger than it was made (a larger zoom): read again, drawn enlarged meanwhile.
    const std::u16string path = source_image_path_;
    picture_job_.Start<page_picture::PictureRef>(
        [path, fit](const std::atomic<bool>& stop) { return page_picture::Own(page_picture::Decode(path, &stop, fit)); },
        [this](page_picture::PictureRef picture) {
          // A file gone meanwhile leaves the pages as they are.
          if (picture) TakePagePicture(page_picture::NewReference(picture));
        });
    return PagePictureRemake::kReading;
  }
  if ((want.width < w - 1 || want.height < h - 1) && page_image_->Pixels()) {
    // Drawn smaller (the panel's whole picture, a smaller zoom, the pages' size come): a copy at
    // that size, made off the window's thread, which would otherwise scale it at every rendering.
    page_image_->AddRef();
    page_picture::PictureRef held = page_picture::Own(page_image_);
    picture_job_.Start<page_picture::PictureRef>(
        [held, want](const std::atomic<bool>& stop) { return page_picture::Own(page_picture::Shrink(held.get(), want, &stop)); },
        [this](page_picture::PictureRef picture) {
          if (picture) TakePagePicture(page_picture::NewReference(picture));
        });
    return PagePictureRemake::kShrinking;
  }
  return PagePictureRemake::kNone;
}

bool ZuNovelWidget::ShowPagePictureInPanel() {
  ZuPageImageOprate* display = page_option_.frame.get() ? page_option_.display : nullptr;
  if (!display || !page_image_) return false;
  const ZuRect target = ZuRect().SetXYWH(0, 0, static_cast<int>(page_text_width_ * 100 / zoom_), 0);
  if (!display->ShowPicture(page_image_, target)) return false;
  // Kept at the pages' size: the panel arranges, previews and writes the whole picture, read again.
  if (page_picture::KeptSmaller(page_image_)) display->LoadWholeLater(source_image_path_);
  return true;
}

void ZuNovelWidget::TakePagePicture(SharedPageBitmap* picture) {
  if (!picture) {
    // Its first bytes were a picture's, the rest was not: the pages keep their background.
    LOG(WARNING) << "The page picture " << WideToNarrow(velm::FileNameForDisplay(source_image_path_))
                 << " could not be decoded; the pages keep their background";
    return;
  }
  if (page_image_) page_image_->Release();
  page_image_ = picture;
  style_.color_background = false;
  // A copy at the pages' size comes first: taken and rendered when it comes.
  if (RemakePagePicture() == PagePictureRemake::kShrinking) return;
  RenderPageImage();
  // The page options opened meanwhile show it too.
  if (page_option_.display && page_option_.frame.get() && !page_option_.display->HasPicture()) ShowPagePictureInPanel();
  // Without pages nothing shown draws it (the start page stays as it is): nothing to paint again.
  if (pages_set_) Invalidate();
}

void ZuNovelWidget::RenderPageImage() {
  if (!page_image_ || !pages_set_ || !panel_) return;
  // Made for another size (a zoom, the pages' size come): made again at this one; a smaller copy is
  // rendered when it comes, a larger one is drawn from this meanwhile.
  if (RemakePagePicture() == PagePictureRemake::kShrinking) return;
  ZuRect rect;
  ZuMemoryDC mem;
  if (!PageSizedMemory(&rect, &mem)) return;
  WidgetPainter painter(nullptr);
  if (image_arranged_) {
    const int base = image_geometry_.values[5];
    const double s = base != 0 ? zoom_ * 100.0 / base : 0;
    const double ox = s * image_geometry_.values[0], oy = s * image_geometry_.values[1];
    panel_->SetBoundsRect(ZuRect().SetXYWH(1, 1, 505, 241));
    panel_->SetSourceBitmap(page_image_,
                            ZuRect().SetXYWH(0, 0, static_cast<int>(page_text_width_ * 100.0 / zoom_), 0));
    panel_->ApplySettings(image_geometry_.values, static_cast<int>(ox), static_cast<int>(oy));
    panel_->DrawToPageDirect(&painter, mem.GetDC(), ZuRect().SetXYWH(0, 0, rect.Width(), rect.Height()),
                             zoom_ / 100.0, true);
  } else {
    DrawPictureOverPage(&painter, mem.GetDC(), page_image_, ZuRect().SetXYWH(0, 0, rect.Width(), rect.Height()));
  }
  KeepRenderedBackground(mem.GetPixels(), rect.Width(), rect.Height());
}

bool ZuNovelWidget::PageSizedMemory(ZuRect* rect, ZuMemoryDC* mem) {
  *rect = ExpectedPageRect(1);
  CheckPageLayout(1, rect);
  return rect->Width() > 0 && rect->Height() > 0 && mem->Create(nullptr, rect->Width(), rect->Height());
}

void ZuNovelWidget::RenderPageImageFromPreview() {
  ZuPageImageOprate* display = page_option_.frame.get() ? page_option_.display : nullptr;
  if (!display || !display->HasPicture() || !pages_set_ || PreviewShowsBuiltInPicture()) return;
  ZuRect rect;
  ZuMemoryDC mem;
  if (!PageSizedMemory(&rect, &mem)) return;
  WidgetPainter painter(nullptr);
  // As PaintPagePreview draws it, opaque: the pages lay their transparency over it when they paint.
  display->DrawToPage(&painter, mem.GetDC(), ZuRect().SetXYWH(0, 0, rect.Width(), rect.Height()), zoom_ / 100.0, true);
  KeepRenderedBackground(mem.GetPixels(), rect.Width(), rect.Height());
}

void ZuNovelWidget::KeepRenderedBackground(const uint32_t* from, int w, int h) {
  if (!from || w <= 0 || h <= 0) return;
  // The rendered page becomes a bitmap of its own (opaque), kept by the style.
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* to = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < n; ++i) to[i] = from[i] | 0xFF000000u;
  auto* image = new SkinImage();
  image->bitmap = bitmap;
  image->width = w;
  image->height = h;
  if (style_.rendered_background) DeleteSkinImage(style_.rendered_background);
  style_.rendered_background = image;
}

void ZuNovelWidget::DrawPictureOverPage(WidgetPainter* painter, HDC hdc, SharedPageBitmap* picture,
                                        const ZuRect& page) {
  Gdiplus::Bitmap* bitmap = picture ? picture->get() : nullptr;
  if (!painter || !bitmap || page.IsEmpty()) return;
  painter->DrawImage(hdc, bitmap, page,
                     ZuRect().SetXYWH(0, 0, static_cast<int>(bitmap->GetWidth()), static_cast<int>(bitmap->GetHeight())));
}

bool ZuNovelWidget::IsPageImageMode() { return page_option_.display != nullptr && page_option_.frame.get() != nullptr; }

void ZuNovelWidget::PaintPagePreview(WidgetPainter* painter, HDC hdc, const ZuRect& bounds) {
  if (!painter) return;
  const int tab = page_option_.tab ? page_option_.tab->GetSelectedNumber() : 1;
  if (PreviewShowsBuiltInPicture()) {
    SharedPageBitmap* picture = PreviewBuiltInPicture();
    if (!picture) return;
    const int t = page_option_.trans1 ? SliderValue(page_option_.trans1) : 100;
    if (t >= 100) {
      DrawPictureOverPage(painter, hdc, picture, bounds);
      return;
    }
    ZuMemoryDC mem;
    if (!mem.Create(nullptr, bounds.Width(), bounds.Height())) return;
    WidgetPainter inner(nullptr);
    DrawPictureOverPage(&inner, mem.GetDC(), picture, ZuRect().SetXYWH(0, 0, bounds.Width(), bounds.Height()));
    painter->AlphaBlendDC(hdc, mem.GetDC(), bounds, ZuRect().SetXYWH(0, 0, bounds.Width(), bounds.Height()),
                          std::max(0, t) * 255 / 100);
  } else if (tab == 1 && page_option_.display) {
    const int t = page_option_.trans2 ? SliderValue(page_option_.trans2) : 100;
    if (t == 100) {
      page_option_.display->DrawToPage(painter, hdc, bounds, zoom_ / 100.0, false);
    } else {
      ZuMemoryDC mem;
      if (!mem.Create(nullptr, bounds.Width(), bounds.Height())) return;
      WidgetPainter inner(nullptr);
      // From the panel's copy at the drawn size: the preview repaints at every frame of the pop-up's
      // animation and every move of a slider, and must not scale the picture again each time.
      page_option_.display->DrawToPage(&inner, mem.GetDC(), ZuRect().SetXYWH(0, 0, bounds.Width(), bounds.Height()),
                                       zoom_ / 100.0, true);
      painter->AlphaBlendDC(hdc, mem.GetDC(), bounds, ZuRect().SetXYWH(0, 0, bounds.Width(), bounds.Height()),
                            t * 255 / 100);
    }
  } else if (page_option_.theme_color) {
    uint32_t color = page_option_.theme_color->GetColor();
    const int t = page_option_.trans3 ? SliderValue(page_option_.trans3) : 100;
    if (t != 100) color = (color & 0x00FFFFFFu) | (static_cast<uint32_t>(t * 255 / 100) << 24);
    painter->FillRect(hdc, bounds, color);
  }
}
