// The book view: set-up, commands, page geometry, scrolling and navigation.
#include "gui/reader/zu_novel_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/zu_string_util.h"
#include "gui/controls/zu_check_box.h"
#include "gui/controls/zu_label.h"
#include "gui/core/zu_box_layout.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/reader/zu_page_image_oprate.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "gui/text/zu_text_element.h"

namespace {

// A null container, an id that is not found and an element of another class all end in null, so
// callers need a single test.
template <class T>
T* FindAs(ZuWidget* in, const char16_t* id) {
  if (!in) return nullptr;
  return dynamic_cast<T*>(in->FindElement(id));
}

// The buffer holds 64 bytes, enough for two numbers and a separator: "%d/%d" with 3 and 120 gives
// "3/120". A longer format would be cut off by snprintf.
std::u16string Format(const char* format, int a, int b) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return NarrowToWide(buffer, 0);
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------------

ZuNovelWidget::ZuNovelWidget(ZuWidget* parent) : ZuWidget(parent), panel_(std::make_unique<ZuPageImageOprate>(nullptr, ZuRect(), 0)) {
  font_record_.color = 0xFF000000u;
  if (parent) {
    // The flag remembers that the observer was really added, so the destructor takes it off just
    // in that case.
    if (NewFrameNotifier* notifier = GetNewFrameNotifier()) {
      notifier->AddObserver(this);
      notifier_registered_ = true;
    }
    // The scroll layout is the grandparent: this widget sits in a content widget inside it. With
    // another class there, layout_ stays null and scrolling and repainting do nothing.
    layout_ = dynamic_cast<ZuReaderScrollVerticalLayout*>(parent->parent);
  }
  if (layout_) {
    layout_->SetScrollBarListener(this);
    layout_->SetReaderWidget(this);
  }
  // Must follow the assignment of layout_, since the lookup starts from the layout's parent.
  BindElements();
  LoadDefaultFont();
}

ZuNovelWidget::~ZuNovelWidget() {
  // Picture work, find scan and timer are stopped first, and the outside references to this widget
  // are withdrawn, before the members they use are taken apart.
  CancelPagePicture();
  EndFindScan();
  auto_scroll_timer_.Stop();
  if (notifier_registered_)
    if (NewFrameNotifier* notifier = GetNewFrameNotifier()) notifier->RemoveObserver(this);
  if (layout_) {
    layout_->SetScrollBarListener(nullptr);
    layout_->SetReaderWidget(nullptr);
  }
  // The pages go before the book whose texts they view.
  selection_page_ = nullptr;
  loaded_pages_.clear();
  made_pages_.clear();
  pages_.clear();
  DeleteChildren();
  lbtn_menu_owned_.reset();
  context_menu_owned_.reset();
  ReleaseBook();
  ClearShadowCache();
  panel_.reset();
  if (page_image_) page_image_->Release();
  page_image_ = nullptr;
  if (page_option_.inner_picture) page_option_.inner_picture->Release();
  page_option_.inner_picture = nullptr;
  if (style_.rendered_background) DeleteSkinImage(style_.rendered_background);
  style_.rendered_background = nullptr;
  // The DC gets its old font back and is deleted before the fonts below, because GDI does not
  // delete a font that is still selected into a DC.
  if (memory_dc_) {
    if (memory_dc_old_font_) SelectObject(memory_dc_, memory_dc_old_font_);
    DeleteDC(memory_dc_);
  }
  if (display_dc_) DeleteDC(display_dc_);
  if (zoomed_font_) DeleteObject(zoomed_font_);
  if (base_font_) DeleteObject(base_font_);
}

// page_texts_ points into the data of book_, so the two are cleared together; pages that view
// these texts must be gone before this runs.
void ZuNovelWidget::ReleaseBook() {
  if (book_) book_->Release();
  book_ = nullptr;
  page_texts_ = nullptr;
}

// Elements of the reader window this widget serves; a lookup that finds nothing (or another class)
// leaves the reference empty. Run at construction and again when a book arrives, for elements that
// a layout builds after the reader.
void ZuNovelWidget::BindElements() {
  if (!layout_ || !layout_->parent) return;
  ZuWidget* c = layout_->parent;
  // A slot that is already filled is left alone, so running BindElements again neither looks the
  // button up anew nor sets the listener twice.
  auto bind_button = [this](ZuButton*& slot, ZuWidget* in, const char16_t* id) {
    if (slot) return;
    slot = FindAs<ZuButton>(in, id);
    if (slot) slot->SetListener(this);
  };
  bind_button(btn_find_up_, c, u"btnFindTextUp");
  bind_button(btn_find_down_, c, u"btnFindTextDown");
  bind_button(btn_hide_find_, c, u"btnHideFindBar");
  if (!find_tip_) find_tip_ = FindAs<ZuTablLayout>(c, u"text_find_tip");
  if (!edit_search_) {
    edit_search_ = FindAs<ZuRichEditWrapper>(c, u"EditSearchText");
    if (edit_search_) edit_search_->SetEditListener(this);
  }
  ZuWidget* root = GetRoot();
  ZuWidget* content = root ? root->FindElement(u"contentView") : nullptr;
  if (content) {
    bind_button(btn_find_, content, u"btnFindText");
    if (!edit_page_number_) {
      edit_page_number_ = FindAs<ZuRichEditWrapper>(content, u"NumberPageEdit");
      if (edit_page_number_) edit_page_number_->SetEditListener(this);
    }
    if (!tab_num_page_) tab_num_page_ = FindAs<ZuTablLayout>(content, u"TabNumPage");
    bind_button(btn_goto_page_, content, u"btnGotoPage");
    bind_button(btn_page_nums_, content, u"btnPageNumsControl");
    bind_button(btn_back_, content, u"btnBack");
    bind_button(btn_forward_, content, u"btnForward");
    if (!find_bar_) find_bar_ = content->FindElement(u"FindTextBar");
    if (!find_bar_redraw_) find_bar_redraw_ = content->FindElement(u"FindBarReDrawArea");
  }
  if (!label_not_found_) label_not_found_ = FindAs<ZuLableWidget>(c, u"labelNotFindText");
}

// ---- Attributes --------------------------------------------------------------------------------------

void ZuNovelWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "dash_line") == 0) {
    if (std::strcmp(value, "true") == 0) dash_line_ = true;
    else if (std::strcmp(value, "false") == 0) dash_line_ = false;
  } else if (std::strcmp(name, "horizon") == 0) {
    if (std::strcmp(value, "true") == 0) horizon_ = true;
    else if (std::strcmp(value, "false") == 0) horizon_ = false;
  } else if (std::strcmp(name, "line_width") == 0) {
    line_width_ = StringToInt(value);
  } else if (std::strcmp(name, "context_menu") == 0 || std::strcmp(name, "lbtn_menu") == 0) {
    ZuWidget* menu = ZuLoadLayoutDocument(NarrowToWide(value, 0), GetHwnd());
    if (!menu) return;
    // The local reference is given up right after binding; from then on the handler lives by the
    // reference the menu holds.
    auto* handler = new ZuGuiEventHandlerImpl<ZuWidget>(this, &ZuWidget::RelayEvent);
    menu->BindEvent(u"AllEvent", handler);
    handler->Release();
    if (std::strcmp(name, "context_menu") == 0) {
      SetContextMenu(menu);
      context_menu_owned_.reset(menu);
    } else {
      // The menu is used through a weak pointer and owned separately. Setting the attribute again
      // deletes the earlier menu when the owner is reset.
      lbtn_menu_ = menu->GetWeakPtr();
      lbtn_menu_owned_.reset(menu);
    }
  }
}

// ---- Commands ----------------------------------------------------------------------------------------

void ZuNovelWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  // The base class has already seen the command; the reader's own commands need an argument bag
  // and do nothing without one.
  if (!args) return;
  if (name == u"Set") ExecSet(args);
  else if (name == u"ScrollToPage") ExecScrollToPage(args);
  else if (name == u"GetCurrentPage") ExecGetCurrentPage(args);
  else if (name == u"SetFont") ExecSetFont(args);
  else if (name == u"SetTextColor") {
    // Each channel is cut to 8 bits and red goes into the lowest byte: R 255, G 128, B 0 with full
    // alpha gives 0xFF0080FF.
    const uint32_t r = static_cast<uint32_t>(StringToInt(args->GetChildString("RValue"))) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(StringToInt(args->GetChildString("GValue"))) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(StringToInt(args->GetChildString("BValue"))) & 0xFF;
    font_record_.color = 0xFF000000u | (b << 16) | (g << 8) | r;
    Invalidate();
  } else if (name == u"SetPageImage") ExecSetPageImage(args);
  else if (name == u"SetPageColor") ExecSetPageColor(args);
  else if (name == u"AwaitPagePicture")
    args->SetChildString("Taken", AwaitPagePicture(StringToInt(args->GetChildString("Ms"))) ? "true" : "false");
  else if (name == u"SetTextArg") ExecSetTextArg(args);
  else if (name == u"InitFont") ExecInitFont(args);
  else if (name == u"SetZomm") SetZoom(StringToInt(args->GetChildString("Value")));
  else if (name == u"FixBug") ExecFixBug(args);
  else if (name == u"SaveiMage") ExecSaveImage(args);
  else if (name == u"GetCurrentShadow") ExecGetCurrentShadow(args);
}

void ZuNovelWidget::ExecSet(ZuGuiArgs* args) {
  // Search, selection and auto-scroll refer to the old pages, so they are ended before those pages
  // are deleted.
  CancelFind();
  selection_page_ = nullptr;
  whole_book_ = false;
  selecting_ = false;
  auto_scroll_timer_.Stop();
  loaded_pages_.clear();
  made_pages_.clear();
  pages_.clear();
  // Pages are the only children; the layer and menus are not.
  std::vector<ZuWidget*> old;
  // The child list is emptied by the swap before the deletes, so a page going away does not meet a
  // list that still holds deleted siblings.
  old.swap(children);
  for (ZuWidget* c : old) delete c;
  // The new book is held before the old one goes: they may be the same snapshot.
  auto* source = static_cast<ZuRawData<std::u16string>*>(args->GetUserData());
  if (source) source->AddRef();
  ReleaseBook();
  // With the count at 0, the early returns below leave an empty view and not the old number of
  // pages.
  page_count_ = 0;
  if (!source) return;
  const std::vector<std::u16string_view>* texts = source->GetData(0);
  if (!texts || texts->empty()) {
    source->Release();
    return;
  }
  book_ = source;
  page_texts_ = texts;
  page_count_ = static_cast<int>(texts->size());
  const std::string max_len = args->GetChildString("max_line_len");
  // A book that brings no max_line_len keeps the value of the one before.
  if (!max_len.empty()) max_line_len_ = StringToInt(max_len);
  BindElements();
  // Pages are made when first needed (painted, hit, asked for): a book of tens of thousands of
  // pages costs its measuring only. Until then a page is its text in the snapshot.
  pages_.assign(texts->size(), nullptr);
  page_window_ = GetHwnd();
  const int G = style_.gap;
  // Needed before the parent's height is set, which is built from page_text_height_. With a text
  // height of 1009, margins of 40 and 40 and a gap of 10, three pages need 3 * 1099 = 3297.
  MeasurePages();
  if (edit_page_number_) edit_page_number_->SetNumberMax(page_count_);
  if (btn_page_nums_) btn_page_nums_->SetText(Format("%d/%d", 0, page_count_));
  if (parent) {
    parent->SetHeight((page_text_height_ + G + style_.MarginU() + style_.MarginB()) * page_count_);
    if (parent->parent) {
      parent->SetWidth(0);
      parent->parent->Relayout();
    }
  }
  if (layout_) ScrollTo(0);
  pages_set_ = true;
  // No page has the number -1, so the next scroll notification rewrites the page label even when
  // it is still page 1.
  last_shown_page_ = -1;
  last_searched_page_ = 0;
  find_dirty_ = true;
  RenderPageImage();
  Invalidate();
}

void ZuNovelWidget::ExecScrollToPage(ZuGuiArgs* args) {
  const std::u16string other = args->GetChildWString("other");
  if (!other.empty()) {
    // The text is the kind, the fraction times 10000 and the page, as ExecGetCurrentPage writes
    // it. "1,35000,12" means kind 1, line offset 3.5, page 12.
    int v[3] = {-1, -1, -1};
    size_t pos = 0;
    for (int i = 0; i < 3 && pos <= other.size(); ++i) {
      const size_t comma = other.find(u',', pos);
      const std::u16string piece = other.substr(pos, comma == std::u16string::npos ? std::u16string::npos : comma - pos);
      if (!piece.empty()) v[i] = WStringToInt(piece);
      if (comma == std::u16string::npos) break;
      pos = comma + 1;
    }
    // Anything but kinds 0 to 2, including an empty first piece that stays -1, falls through to
    // the plain page number in "Value".
    if (v[0] >= 0 && v[0] <= 2) {
      ReaderPosition p;
      p.kind = v[0];
      p.page = v[2];
      const double f = v[1] / 10000.0;
      if (p.kind == 0) p.top_fraction = f;
      else if (p.kind == 1) p.line_offset = f;
      else p.bottom_fraction = f;
      ScrollToPosition(p);
      return;
    }
  }
  // A book opened for the first time comes with no page (0): it opens at page 1 like any other
  // page, halfway into its top margin, and not above it, from where a turn by a page pitch would
  // never land on a page's top.
  ScrollToPageNumber(std::max(1, StringToInt(args->GetChildString("Value"))));
}

void ZuNovelWidget::ExecGetCurrentPage(ZuGuiArgs* args) {
  // Without a valid current page the arguments are left untouched, so the caller finds no position
  // in them.
  if (!layout_ || current_page_ < 1 || current_page_ > page_count_) return;
  const ReaderPosition pos = GetReadingPosition();
  // p and l choose the line quoted in the name and are 0-based; pos stays as measured, since
  // "other" must lead back to the exact place.
  int p = pos.page - 1;
  int l = pos.line;
  double fraction = pos.top_fraction;
  if (pos.kind == 0) {
    l = 0;
  } else if (pos.kind == 2) {
    // In the bottom margin the text that comes next is the first line of the following page, so
    // that one is quoted.
    p += 1;
    l = 0;
    fraction = pos.bottom_fraction;
  } else {
    fraction = pos.line_offset;
    if (pos.line_offset * 100.0 - l * 100 > 40.0) l += 1;
    if (pos.line == 34) {
      p += 1;
      l = 0;
    }
  }
  std::u16string line_text;
  // After the step to the next page p can lie past the end of the book; the name then carries the
  // page number without any text.
  if (p >= 0 && p < page_count_) {
    line_text = PageAt(p)->GetLine(l);
    size_t k = 0;
    while (k < line_text.size() &&
           (line_text[k] == u' ' || line_text[k] == u'\t' || line_text[k] == u'\r' || line_text[k] == u'\n' ||
            line_text[k] == 0x3000))
      ++k;
    // Leading blanks, the full-width one included, are skipped, and at most 10 units of the line
    // are kept.
    line_text = line_text.substr(k, 10);
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d", p + 1);
  args->SetChildWString("name", u"第" + NarrowToWide(buffer, 0) + u"页" + line_text);
  // The fraction is stored as an integer in ten-thousandths, so 3.5 lines become 35000;
  // ExecScrollToPage divides by the same number.
  std::snprintf(buffer, sizeof buffer, "%d,%d,%d", pos.kind, static_cast<int>(fraction * 10000.0), pos.page);
  args->SetChildWString("other", NarrowToWide(buffer, 0));
  args->SetChildString("page", IntToString(current_page_));
  args->SetChildString("line", IntToString(pos.line));
}

void ZuNovelWidget::ExecSetTextArg(ZuGuiArgs* args) {
  auto byte = [args](const char* key) { return static_cast<uint32_t>(StringToInt(args->GetChildString(key))) & 0xFF; };
  const uint32_t sel = (byte("SelBValue") << 16) | (byte("SelGValue") << 8) | byte("SelRValue");
  selection_color_ = sel;
  std::u16string trans_text = args->GetChildWString("TRANS");
  // The value may have been stored as narrow or wide text; the narrow one is read when the wide
  // one is empty.
  if (trans_text.empty()) trans_text = NarrowToWide(args->GetChildString("TRANS"), 0);
  int trans = WStringToInt(trans_text);
  // Values below 20 are raised to 20 before the alpha is computed, which keeps the selection fill
  // from fading away.
  if (trans < 20) trans = 20;
  const uint32_t alpha = static_cast<uint32_t>(AlphaFromPercent(trans));
  // The same colour is kept twice: plain in selection_color_ and with the alpha in the top byte
  // here.
  selection_fill_color_ = (alpha << 24) | sel;
  selection_text_color_ = (byte("SelTextBValue") << 16) | (byte("SelTextGValue") << 8) | byte("SelTextRValue");
}

void ZuNovelWidget::ExecFixBug(ZuGuiArgs*) {
  ZuWidget* root = GetRoot();
  ZuWidget* content = root ? root->FindElement(u"contentView") : nullptr;
  if (!content) return;
  struct Link {
    const char16_t* tab;
    const char16_t* buttons[2];
  } links[] = {{u"tabHideBookMark", {u"btnHideBookmark", nullptr}},
               {u"tabshowBookMarkArea", {u"btnShowBookmark", nullptr}},
               {u"PageShowHideTab", {u"btnShowPageOption", u"btnHidePageOption"}}};
  for (const Link& link : links) {
    auto* tab = FindAs<ZuTablLayout>(content, link.tab);
    if (!tab) continue;
    for (const char16_t* id : link.buttons) {
      if (!id) continue;
      if (auto* button = FindAs<ZuButton>(tab, id)) {
        // The button is given a plain pointer, so the link must outlive it; drawer_links_ keeps
        // each one as long as this widget. Running the command again adds new links and leaves the
        // earlier ones in place.
        drawer_links_.push_back(std::make_unique<TabDrawerLink>(tab));
        button->SetDrawerController(drawer_links_.back().get());
      }
    }
  }
}

void ZuNovelWidget::ExecGetCurrentShadow(ZuGuiArgs* args) {
  const uint32_t a = shadow_color_ >> 24;
  // The alpha is returned as a percentage, rounded up: 127 of 255 is 49.8 and gives 50, and 255
  // gives 100.
  args->SetChildString("AValue", IntToString(static_cast<int>(std::ceil(a * 100.0 / 255.0))));
  args->SetChildString("RValue", IntToString(shadow_color_ & 0xFF));
  args->SetChildString("GValue", IntToString((shadow_color_ >> 8) & 0xFF));
  args->SetChildString("BValue", IntToString((shadow_color_ >> 16) & 0xFF));
  args->SetChildString("ShadowRadius", IntToString(shadow_radius_));
}

// ---- Geometry ----------------------------------------------------------------------------------------

ZuReaderPage* ZuNovelWidget::PageAt(int index) {
  // index is 0-based, while page numbers start at 1. Out of range gives null, and callers walking
  // a range around the view rely on that at both ends of the book.
  if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
  // A reference into pages_, so the page made below is stored by assigning to it; later calls
  // return the same page.
  ZuReaderPage*& slot = pages_[static_cast<size_t>(index)];
  if (!slot && page_texts_) {
    auto* page = new ZuReaderPage(this, font_record_, this, page_window_, 0x804, true, this);
    page->DisableDefaultBackground();
    // Bounds only, no repaint or relayout: the page corrects its place when it paints or loads.
    page->bounds = ExpectedPageRect(index + 1);
    page->SetPageText((*page_texts_)[static_cast<size_t>(index)]);
    page->SetPageNumber(index + 1);
    slot = page;
    made_pages_.push_back(index);
  }
  return slot;
}

// For callers that must not create a page: null means out of range or not made yet.
ZuReaderPage* ZuNovelWidget::PageIfMade(int index) const {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

int ZuNovelWidget::PagesMade() const {
  int n = 0;
  for (ZuReaderPage* p : pages_)
    if (p) ++n;
  return n;
}

// Distance from one page top to the next. Text height 1009, margins 40 and 40 and gap 10 give
// 1099. At 150 percent with 42 px lines the text is 1513 high, the margins ceil(80 * 1.5) = 120,
// the gap still 10: 1643.
double ZuNovelWidget::PagePitch() {
  const int T = page_text_height_, U = style_.MarginU(), B = style_.MarginB(), G = style_.gap;
  if (zoom_ == 100.0) return T + U + B + G;
  const double V = std::ceil((U + B) * zoom_ / 100.0);
  return G + (T + V);
}

double ZuNovelWidget::MeasureLine(std::u16string_view line) {
  // An empty line still counts 1, so it never measures as nothing.
  if (line.empty()) return 1;
  double w = 0;
  for (char16_t c : line)
    if (c != u'\r') w += CharWidth(c);
  return w;
}

namespace {
// The widest line of one page text and its line count. A line runs to its CR (an LF right after
// the CR belongs to it) or to a line feed of its own, as storeLink cuts them; a CR measures 0, an
// empty line 1; CR CR LF inside a line counts as the space the engine shows for it.
template <typename Width>
double WidestOnPage(std::u16string_view text, const Width& width, int* lines) {
  double widest = 0;
  const size_t n = text.size();
  const char16_t* p = text.data();
  size_t i = 0;
  while (i < n) {
    long long w = 0;
    const size_t start = i;
    // Set when the line ended at its own break, so that a CR right after it is not swallowed: "a",
    // 0x0B, CR, "b" makes three lines.
    bool vertical_tab = false;
    for (;;) {
      while (i < n && p[i] != u'\r' && p[i] != 0x0B && p[i] != u'\n') {
        const char16_t c = p[i++];
        // A tab counts as a fixed 48, whatever column it stands in.
        w += c == u'\t' ? 48 : width(c);
      }
      if (i < n && (p[i] == 0x0B || p[i] == u'\n')) {  // a line break within the paragraph, or a lone LF
        ++i;
        vertical_tab = true;
        break;
      }
      // CR CR LF is a soft break the engine shows as a space within the line.
      if (i + 2 < n && p[i + 1] == u'\r' && p[i + 2] == u'\n') {
        // The line goes on after the break: "ab" CR CR LF "cd" is one line, as wide as both parts
        // and a space, where "ab" CR LF "cd" is two.
        w += width(u' ');
        i += 3;
        continue;
      }
      break;
    }
    if (!vertical_tab && i < n) {
      ++i;
      if (i < n && p[i] == u'\n') w += width(p[i++]);
    }
    ++*lines;
    widest = std::max(widest, i == start ? 1.0 : static_cast<double>(w));
  }
  return widest;
}
}  // namespace

// Besides the width it leaves the line total of the whole book in line_count_. When there is no
// book or the width table cannot be started, it returns 0 and line_count_ keeps its value.
double ZuNovelWidget::WidestLine() {
  if (!page_texts_ || !StartWidthTable()) return 0;
  const std::vector<std::u16string_view>& texts = *page_texts_;
  const auto widths = [this](char16_t c) { return MeasuredWidth(c); };
  const long long count = static_cast<long long>(texts.size());
  double widest = 0;
  long long lines = 0;
  // One pass on this thread. Threads started for it (the first parallel pass starts a pool) cost
  // more than they save on a busy machine: the pass is short and bound by memory.
  for (long long k = 0; k < count; ++k) {
    // Starts at 0 for each page, since WidestOnPage adds to the counter it is given.
    int page_lines = 0;
    widest = std::max(widest, WidestOnPage(texts[static_cast<size_t>(k)], widths, &page_lines));
    lines += page_lines;
  }
  line_count_ = static_cast<int>(lines);
  return widest;
}

void ZuNovelWidget::MeasurePages() {
  // With no book or an empty first page the earlier measurements stay in force.
  if (!page_texts_ || page_texts_->empty() || (*page_texts_)[0].empty()) return;
  page_text_width_ = std::max(0.0, WidestLine());
  // All pages share this height of 36 lines plus 1 px, however few lines they hold: 28 px lines
  // give 1009. The width is likewise shared and comes from the widest line of the book.
  page_text_height_ = LineHeight() * 36 + 1;
  SetWidth(static_cast<int>(style_.MarginL() + style_.MarginR() + page_text_width_));
}

void ZuNovelWidget::UpdateContentSize() {
  if (parent && parent->GetWidth() > 0) {
    // The height is the page count times the pitch, the same step that scrolling and
    // ExpectedPageRect use; all three have to change together.
    parent->SetHeight(static_cast<int>(page_count_ * PagePitch()));
    SetWidth(style_.MarginL() + style_.MarginR() + static_cast<int>(page_text_width_));
    if (parent->parent) {
      parent->SetWidth(0);
      parent->parent->Relayout();
    }
  }
  Invalidate();
}

// n is 1-based. The place is computed from the number alone, so a page can be positioned without
// its neighbours having been made.
ZuRect ZuNovelWidget::ExpectedPageRect(int n) {
  const int T = page_text_height_, G = style_.gap;
  const double W = page_text_width_;
  const int U = style_.MarginU(), B = style_.MarginB(), L = style_.MarginL(), R = style_.MarginR();
  if (IsPageImageMode()) {
    // Brings the preview style up to date before its margins are read on the next lines.
    ApplyPagePreview();
    const PageStyle& p = page_option_.preview;
    const int Hp = p.MarginL() + p.MarginR(), Vp = p.MarginU() + p.MarginB();
    const ReaderPosition& saved = page_option_.saved_position;
    // The preview is anchored at the page that was being read: it keeps its top, and the pages
    // around it take the preview pitch. With text 1009, gap 10, margins 80 and preview margins
    // 200, saved page 2 stays at 1099 and page 3 lies at 1099 + 1219 = 2318.
    const int s = std::max(1, saved.page);
    if (zoom_ == 100.0) {
      const int V = U + B;
      int y;
      if (saved.kind == 2)
        y = ((s - 1) * (T + V + G) + T + V) + (n - s - 1) * (T + Vp + G);
      else
        y = (s - 1) * (T + V + G) + (n - s) * (T + Vp + G);
      return ZuRect().SetXYWH(0, y, static_cast<int>(W) + Hp, T + Vp);
    }
    const double V = std::ceil((U + B) * zoom_ / 100.0);
    const double Hpz = std::ceil(Hp * zoom_ / 100.0), Vpz = std::ceil(Vp * zoom_ / 100.0);
    double y;
    // When the saved place was in the bottom margin, the foot of the saved page is the anchor
    // instead, and the following page starts right there.
    if (saved.kind == 2)
      y = static_cast<int>((s - 1) * (T + V + G) + T + V) + (n - s - 1) * (T + Vpz + G);
    else
      y = static_cast<int>((s - 1) * (T + V + G)) + (n - s) * (T + Vpz + G);
    return ZuRect().SetXYWH(0, static_cast<int>(y), static_cast<int>(W + Hpz), static_cast<int>(T + Vpz));
  }
  if (zoom_ == 100.0)
    return ZuRect().SetXYWH(0, (n - 1) * (T + U + B + G), static_cast<int>(W) + L + R, T + U + B);
  // Rounded up exactly as in PagePitch; otherwise page tops and scroll steps would drift apart as
  // the page number grows.
  const double V = std::ceil((U + B) * zoom_ / 100.0);
  const double Hm = std::ceil((L + R) * zoom_ / 100.0);
  return ZuRect().SetXYWH(0, static_cast<int>((n - 1) * (G + T + V)), static_cast<int>(W + Hm),
                          static_cast<int>(T + V));
}

bool ZuNovelWidget::CheckPageLayout(int number, ZuRect* rect) {
  // True means the rectangle can stay. On false it has already been overwritten with the expected
  // place, so the caller just has to apply it.
  if (!rect) return true;
  const ZuRect expected = ExpectedPageRect(number);
  if (expected.left == rect->left && expected.top == rect->top && expected.right == rect->right &&
      expected.bottom == rect->bottom)
    return true;
  *rect = expected;
  return false;
}

// While the page options are being tried out, pages draw with the preview style, and style_ stays
// unchanged underneath.
const PageStyle& ZuNovelWidget::GetPageStyle() { return IsPageImageMode() ? page_option_.preview : style_; }

int ZuNovelWidget::GetPageWidth() {
  if (IsPageImageMode()) {
    int l = 0, u = 0, r = 0, b = 0;
    PreviewMargins(&l, &u, &r, &b);
    return l + r + static_cast<int>(page_text_width_);
  }
  return style_.MarginL() + style_.MarginR() + static_cast<int>(page_text_width_);
}

int ZuNovelWidget::GetPageHeight() {
  if (IsPageImageMode()) {
    int l = 0, u = 0, r = 0, b = 0;
    PreviewMargins(&l, &u, &r, &b);
    return u + b + page_text_height_;
  }
  return style_.MarginU() + style_.MarginB() + page_text_height_;
}

int ZuNovelWidget::ScrollPos() { return layout_ ? layout_->GetScrollPos() : 0; }

void ZuNovelWidget::ScrollTo(int y) {
  if (layout_) layout_->SetScrollPos(y);
}

int ZuNovelWidget::CurrentPageNumber() {
  const double P = PagePitch();
  if (P <= 0) return 1;
  // Page n starts at scroll position (n - 1) * pitch + 50. With a pitch of 1099, 1149 is page 2
  // and 1148 still page 1. Near 0 the floor gives 0, which is raised to 1.
  const int n = static_cast<int>(std::floor((ScrollPos() - 50) / P)) + 1;
  return std::max(1, n);
}

// first is a 0-based index for PageAt. With a view of 800 and a pitch of 1099 the count is 1 + 1 =
// 2, since a view can cut across two pages.
void ZuNovelWidget::VisiblePages(int* first, int* count) {
  const double P = PagePitch();
  const double F = layout_ ? layout_->GetHeight() : GetHeight();
  const int y = ScrollPos();
  *count = P > 0 ? static_cast<int>(std::ceil(F / P) + 1) : 0;
  *first = P > 0 ? static_cast<int>((y - 50) / P) : 0;
}

// One page wider than VisiblePages on either side. At scroll 2248 with a pitch of 1099 and a view
// of 800 this gives indices 1 to 3; at the top of the book first is -1, which PageAt answers with
// null.
void ZuNovelWidget::PagesAroundView(int* first, int* count) {
  const double P = PagePitch();
  const double F = layout_ ? layout_->GetHeight() : GetHeight();
  const int y = ScrollPos();
  *count = P > 0 ? static_cast<int>(std::ceil(F / P) + 2) : 0;
  *first = P > 0 ? static_cast<int>((y - 50) / P - 1) : 0;
}

// Starts at the first visible page and reaches further down than the other two: in the same case
// indices 2 to 5. The range is not cut at the end of the book.
void ZuNovelWidget::PagesToPaint(int* first, int* count) {
  const double P = PagePitch();
  const double F = layout_ ? layout_->GetHeight() : GetHeight();
  const int y = ScrollPos();
  *count = P > 0 ? static_cast<int>(std::ceil(F / P) + 2) + 1 : 0;
  *first = P > 0 ? static_cast<int>((y - 50) / P) : 0;
}

ReaderPosition ZuNovelWidget::GetReadingPosition() {
  ReaderPosition pos;
  const double P = PagePitch();
  const int y = ScrollPos();
  const int n = CurrentPageNumber();
  const int t = static_cast<int>((n - 1) * P + 50.0);
  const double d = y - t;
  const double Uz = style_.MarginU() * zoom_ / 100.0, Bz = style_.MarginB() * zoom_ / 100.0;
  const int T = page_text_height_;
  // At least 1, because the line offset is divided by it.
  const int h = std::max(1, LineHeight());
  if (Uz > d) {
    pos.kind = 0;
    // Above the first page's top this is negative: scroll 0 gives d = -50 and, with a margin of
    // 40, -1.25. ScrollToPosition turns that back into 0.
    pos.top_fraction = Uz > 0 ? d / Uz : 0;
  } else if (T + Uz > d) {
    pos.kind = 1;
    pos.line_offset = (d - Uz) / h;
    pos.line = static_cast<int>(pos.line_offset);
  } else {
    pos.kind = 2;
    pos.bottom_fraction = Bz > 0 ? (d - T - Uz) / Bz : 0;
  }
  pos.page = n;
  return pos;
}

void ZuNovelWidget::ScrollToPosition(const ReaderPosition& p) {
  if (!layout_) return;
  const double P = PagePitch();
  // The counterpart of GetReadingPosition. Page 2 with kind 1 and offset 3.5 gives 1149 + 40 + 98
  // = 1287 again. Fractions refer to margins and lines, not pixels, so a position stays meaningful
  // after zoom or margins change.
  const double t = (p.page - 1) * P + 50;
  const double Uz = style_.MarginU() * zoom_ / 100.0, Bz = style_.MarginB() * zoom_ / 100.0;
  const int h = LineHeight(), T = page_text_height_;
  double y = 0;
  if (p.kind == 0)
    y = std::ceil(t + Uz * p.top_fraction);
  else if (p.kind == 1)
    y = std::ceil(t + Uz + h * p.line_offset);
  else
    y = std::ceil(t + Uz + T - h + (h + Bz) * p.bottom_fraction);
  ScrollTo(static_cast<int>(y));
}

// Lands exactly on the page's top, where ScrollToPageNumber stops halfway into the top margin:
// with a pitch of 1099 and a margin of 40, page 2 is 1149 here and 1169 there.
void ZuNovelWidget::GoToPage(int number) {
  ReaderPosition p;
  p.kind = 0;
  p.page = number;
  p.top_fraction = 0;
  ScrollToPosition(p);
}

void ZuNovelWidget::ScrollToPageNumber(int number) {
  ReaderPosition p;
  p.kind = 0;
  p.page = number;
  p.top_fraction = 0.5;
  ScrollToPosition(p);
}

// Make it before anything that changes the page size and call Restore afterwards. Without a layout
// or measured pages it stays invalid, and Restore does nothing.
ReadingPositionKeeper::ReadingPositionKeeper(ZuNovelWidget* widget)
    : widget_(widget), valid_(widget->layout_ != nullptr && widget->page_text_height_ >= 1) {
  if (valid_) position_ = widget->GetReadingPosition();
}

void ReadingPositionKeeper::Restore() {
  if (valid_) widget_->ScrollToPosition(position_);
}

void ZuNovelWidget::SetZoom(int value) {
  // Zoom is a percentage from 20 to 400; other values are ignored and the current zoom stays.
  if (!(value > 19 && value <= 400)) return;
  // Must read the position while zoom_ and the page sizes are still the old ones.
  ReadingPositionKeeper keeper(this);
  const double old = zoom_;
  zoom_ = value;
  if (!BuildZoomedFont()) {
    // Without a font for the new size the old zoom comes back and nothing else has changed yet. At
    // 100 the failure is accepted and the work goes on.
    if (value != 100) {
      zoom_ = old;
      return;
    }
  }
  // The order matters: the new font gives the page sizes, these give the content height, and after
  // that Restore can compute the scroll position with the new pitch.
  MeasurePages();
  RenderPageImage();
  UpdateContentSize();
  find_dirty_ = true;
  keeper.Restore();
  ScheduleWarmUp();
}

// ---- Scroll notifications and navigation -------------------------------------------------------------

void ZuNovelWidget::OnScrollPosChanged(int position, ZuWidget* bar) {
  // Before pages are measured the pitch gives no page number, so the notification is ignored.
  if (page_text_height_ < 1) return;
  current_page_ = CurrentPageNumber();
  if (auto* sb = dynamic_cast<ZuScrollBar*>(bar))
    if (sb->IsDragging()) find_dirty_ = true;
  // On page 1 the button stays enabled from position 50 on, because there is still a way back to
  // the top of the content.
  if (btn_back_) btn_back_->SetEnabled(!(current_page_ == 1 && position < 50));
  if (btn_forward_) btn_forward_->SetEnabled(current_page_ != page_count_);
  // The label is rewritten when the page changes, not on each scroll step.
  if (current_page_ != last_shown_page_) {
    last_shown_page_ = current_page_;
    if (btn_page_nums_) btn_page_nums_->SetText(Format("%d/%d", current_page_, page_count_));
    // The prompt that an empty box left gives way to the page number once the page changes.
    if (tab_num_page_ && tab_num_page_->GetCurrentPageNumber() == 3) ShowPageNumberTab("1");
  }
}

void ZuNovelWidget::OnClicked(ZuButton* button, int) {
  if (!button) return;
  const std::u16string& id = button->element_id;
  if (id == u"btnBack") {
    // A full pitch is scrolled, so the new page shows at the same offset as the one before.
    ScrollTo(static_cast<int>(ScrollPos() - PagePitch()));
  } else if (id == u"btnForward") {
    ScrollTo(static_cast<int>(ScrollPos() + PagePitch()));
  } else if (id == u"btnGotoPage") {
    if (!edit_page_number_) return;
    // A copy is taken before the box is cleared below; the jump still needs it.
    const std::u16string text = edit_page_number_->GetText();
    if (text.empty()) {
      ShowPageNumberTab("3");
      return;
    }
    if (ZuWidget* root = GetRoot()) root->HideContextLayer();
    edit_page_number_->SetText(u"");
    GoToPage(WStringToInt(text));
    // The box gives way to the page number again, which now names the page jumped to.
    ShowPageNumberTab("1");
  } else if (id == u"btnSelText") {
    drag_mode_ = 0;
  } else if (id == u"btnDragView") {
    drag_mode_ = 1;
    // The page drops its highlight while the pointer to it is still held.
    if (selection_page_) selection_page_->ClearSelection();
    selection_page_ = nullptr;
    whole_book_ = false;
  } else if (id == u"btnFindTextDown") {
    FindNext();
  } else if (id == u"btnFindTextUp") {
    FindPrevious();
  } else if (id == u"btnFindText" || id == u"btnHideFindBar") {
    // Opening and closing the bar both reset the search: the next one starts afresh, with the tip
    // gone and the box empty.
    find_dirty_ = true;
    ClearFindTip();
    if (edit_search_) {
      edit_search_->SetText(u"");
      edit_search_->CompleteComposition();
    }
    if (id == u"btnFindText") {
      if (find_bar_) {
        ZuGuiArgs a;
        a.SetChildString("Value", "true");
        find_bar_->ExecCommand(u"ChangeVisible", &a);
        // The bar that opens takes the keys typed next: the caret goes into its box.
        if (edit_search_ && find_bar_->IsVisible()) edit_search_->SetTabFocus();
      }
      if (find_bar_redraw_) find_bar_redraw_->Invalidate();
    }
  } else {
    // The option frames' buttons.
    if (id == u"SaveTextColor") {
      // Saving keeps the colour already in force and just lets go of the frame's buttons;
      // cancelling and closing first put the saved colour back.
      btn_save_text_color_ = btn_cancel_text_color_ = btn_close_text_color_ = nullptr;
    } else if (id == u"CancelTextColor" || id == u"CloseTextColor") {
      font_record_.color = saved_text_color_;
      Invalidate();
      btn_save_text_color_ = btn_cancel_text_color_ = btn_close_text_color_ = nullptr;
    } else if (id == u"SaveShadowColor") {
      btn_save_shadow_ = btn_cancel_shadow_ = btn_close_shadow_ = nullptr;
      slider_trans_shadow_ = slider_radius_shadow_ = nullptr;
      // Cached shadows were drawn with a particular colour and radius, so they are dropped
      // whenever these are settled or put back.
      ClearShadowCache();
      // Keeping the shadow just chosen means showing it: the shadow stays on once the frame is
      // gone, and its check box says so.
      style_.text_shadow = true;
      if (check_text_shadow_) check_text_shadow_->SetCheckNoNotify(true);
      Invalidate();
    } else if (id == u"CancelShadowColor" || id == u"CloseShadowColor") {
      shadow_color_ = saved_shadow_color_;
      shadow_radius_ = saved_shadow_radius_;
      ClearShadowCache();
      Invalidate();
      btn_save_shadow_ = btn_cancel_shadow_ = btn_close_shadow_ = nullptr;
      slider_trans_shadow_ = slider_radius_shadow_ = nullptr;
    } else if (id == u"ReviseColorCancel") {
      if (page_option_.display) page_option_.display->SetReviseColor(saved_revise_color_);
      Invalidate();
    } else if (id == u"BtnCancelPageOption1" || id == u"BtnCancelPageOption2") {
      font_record_.color = saved_page_text_color_;
      Invalidate();
    }
  }
}

void ZuNovelWidget::OnLostFocus(ZuButton* button, int) {
  if (!button || button != btn_page_nums_ || !edit_page_number_) return;
  // The composition is finished before the text is cleared, so half-typed input does not stay
  // behind in the box.
  edit_page_number_->CompleteComposition();
  edit_page_number_->SetText(u"");
}

bool ZuNovelWidget::OnKeyDown(int vk, ZuWidget* edit) {
  // Escape in the find box closes the bar as its close button does.
  if (vk == VK_ESCAPE && edit && edit == edit_search_ && btn_hide_find_ && find_bar_ && find_bar_->IsVisible()) {
    // Goes through the button, so the listeners run as for a mouse click.
    btn_hide_find_->Click();
    return true;
  }
  if (vk != VK_RETURN) return true;
  if (edit && edit == edit_search_)
    FindNext();
  else if (edit && edit == edit_page_number_ && btn_goto_page_)
    OnClicked(btn_goto_page_, 0);
  return true;
}

void ZuNovelWidget::OnImeComposition(ZuWidget* edit) {
  if (!edit || edit != edit_page_number_) return;
  ShowPageNumberTab("2");
}

// Tab "1" shows the page number, "2" is chosen while text is composed in the box, and "3" is the
// prompt for an empty box.
void ZuNovelWidget::ShowPageNumberTab(const char* number) {
  if (!tab_num_page_) return;
  ZuGuiArgs a;
  a.SetChildString("Value", number);
  tab_num_page_->ExecCommand(u"Set", &a);
}

// ---- Widget ------------------------------------------------------------------------------------------

bool ZuNovelWidget::HitTest(int x, int y) { return layout_ ? layout_->HitTest(x, y) : false; }

// Repaints the scroll layout and not this widget's own bounds; without a layout it does nothing.
void ZuNovelWidget::Invalidate() {
  if (layout_) layout_->Invalidate();
}

void ZuNovelWidget::MapRectToFrame(ZuWidget* widget, ZuRect* rect) {
  ZuWidget::MapRectToFrame(widget, rect);
  // The scroll offset is added for this widget's own rectangle and not for those of other widgets
  // passed in.
  if (rect && widget == this && layout_) rect->Offset(0, layout_->GetScrollY());
}

int ZuNovelWidget::ForwardMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  ZuHandledFlag local = FALSE;
  if (!handled) handled = &local;
  // Keys typed into an edit box elsewhere (the find text, the page number) are the box's: they
  // neither turn pages, select or copy the book, nor open the menu.
  ZuWidget* focused = GetFocusManager()->GetWidget();
  // Keys belong to the reader when nothing has the focus, or when the focused widget is this one
  // or lies inside it; the loop climbs the parents to find out.
  bool keys_ours = !focused;
  for (ZuWidget* w = focused; w && !keys_ours; w = w->GetParent()) keys_ours = w == this;
  // Ctrl+A selects the whole book, for a copy of all of it.
  if (msg == WM_KEYDOWN && keys_ours && wp == 'A' && (GetKeyState(VK_CONTROL) & 0x8000) && !selecting_) {
    // Handled before the messages go to the pages, so no single page acts on the key as well.
    SelectWholeBook();
    *handled = 1;
    return 1;
  }
  // Ctrl+F opens the find bar as "查找" does (an open bar stays open), the caret in its box.
  if (msg == WM_KEYDOWN && keys_ours && wp == 'F' && (GetKeyState(VK_CONTROL) & 0x8000) && btn_find_) {
    if (find_bar_ && find_bar_->IsVisible()) {
      if (edit_search_) edit_search_->SetTabFocus();
    } else {
      btn_find_->Click();
    }
    *handled = 1;
    return 1;
  }
  // Ctrl+C copies the reader's selection, the same copy as the pop-up's and the context menu's
  // "复制": the whole selection across its pages (each page's engine holds only its own part),
  // and in either mode.
  if (msg == WM_KEYDOWN && keys_ours && wp == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) && selection_page_ &&
      !selecting_) {
    // A click leaves an empty selection behind: that copies nothing.
    const int end = selection_end_page_ < 0 ? anchor_.start_page : selection_end_page_;
    // For a selection that has not left its page, the end page is negative and the start page
    // stands in for it. The gathered text is tested because an empty selection would otherwise
    // still start a copy.
    if (whole_book_ || !GatherSelectedText(anchor_.start_page, end).empty()) CopySelection();
    *handled = 1;
    return 1;
  }
  // While a selection is being made, or in view-drag mode, the pages get no messages from here.
  if (!selecting_ && drag_mode_ != 1) {
    if (msg == WM_LBUTTONDOWN) skip_selection_page_once_ = false;
    int first = 0, count = 0;
    // PageAt makes missing pages, so the pages next to the view exist once a message has been
    // routed.
    PagesAroundView(&first, &count);
    for (int i = first; i < first + count; ++i)
      if (ZuReaderPage* page = PageAt(i)) page->RouteMessage(h, msg, wp, lp, handled);
  }
  // The menu key, or Shift+F10, opens the right-click menu.
  if (keys_ours && ((msg == WM_KEYDOWN && wp == VK_APPS) ||
                    ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && wp == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000))))
    ShowContextMenu();
  if (msg == WM_KEYDOWN && keys_ours) {
    // The scroll position moves by a full pitch for a page and by one line height for the up and
    // down arrows, so both follow the zoom.
    switch (wp) {
      // Page Down and Page Up turn pages as the arrows do; Home and End go to the book's first and
      // last page.
      case VK_RIGHT:
      case VK_NEXT: ScrollTo(static_cast<int>(ScrollPos() + PagePitch())); break;
      case VK_LEFT:
      case VK_PRIOR: ScrollTo(static_cast<int>(ScrollPos() - PagePitch())); break;
      case VK_HOME: ScrollTo(0); break;
      case VK_END: GoToPage(PageCount()); break;
      case VK_UP: ScrollTo(ScrollPos() - LineHeight()); break;
      case VK_DOWN: ScrollTo(ScrollPos() + LineHeight()); break;
      default: break;
    }
  }
  // The answer is ours; the window's handled flag is left alone. Under the native root that flag
  // is the window procedure's result, and setting it for every message would keep the default
  // processing from closing, activating and hit-testing the window while a book is shown.
  return 1;
}

void ZuNovelWidget::ViewDrag(const ZuPoint& point) {
  // Vertical movement is taken from the last point and horizontal from the press point, because
  // the scroll position is changed step by step while the padding is computed from its value at
  // the press.
  const int dy = point.y - last_point_.y;
  const int dx = point.x - press_point_.x;
  if (dy != 0) {
    // The page follows the hand: moving the pointer down by 10 lowers the scroll position by 10.
    ScrollTo(ScrollPos() - dy);
    last_point_ = point;
  }
  if (dx != 0) {
    if (style_.horizontal_drag) {
      // Starts from the padding at the press, so steps do not add up: from x 100 to 130, both
      // sides are shifted by 30 in total. Shifting left and right alike moves the page without
      // changing its width.
      ZuRect p = press_padding_;
      p.left += dx;
      p.right += dx;
      SetPadding(p);
      if (parent) {
        parent->Relayout();
        parent->Invalidate();
      }
    } else {
      Invalidate();
    }
  }
}

int ZuNovelWidget::OnMouseWheel(HWND, UINT, WPARAM, LPARAM) {
  const ZuPoint c = GetCursorClientPos();
  // A wheel turn over the view marks the search as stale; the scrolling itself is not done here.
  if (HitTest(c.x, c.y)) find_dirty_ = true;
  return 0;
}

namespace {
ZuWidget* NewNovelWidget(ZuWidget* parent) { return new ZuNovelWidget(parent); }
// Runs during static initialisation, so layouts can name the tag "ZuReaderWidget" once the library
// is loaded.
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("ZuReaderWidget", &NewNovelWidget);
}  // namespace

// The tab is held weakly: after it is gone, or if it is of another class, the link reports
// inactive and the button can go on asking.
bool TabDrawerLink::IsActive() {
  auto* tab = dynamic_cast<ZuTablLayout*>(tab_.get());
  return tab && tab->IsActive();
}
