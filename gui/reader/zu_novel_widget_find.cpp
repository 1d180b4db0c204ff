// The book view: selection across pages, the menus, copy, and find.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gui/controls/zu_label.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_page_text_search.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "gui/text/zu_text_element.h"

namespace {

// A null `tab` is ignored, so callers need not check that the find bar is bound. On the find tip,
// "1" is used for nothing to say, "2" for an empty search text and "3" for no hit.
void SetTab(ZuTablLayout* tab, const char* value) {
  if (!tab) return;
  ZuGuiArgs a;
  a.SetChildString("Value", value);
  tab->ExecCommand(u"Set", &a);
}

}  // namespace

// ---- Selection page ------------------------------------------------------------------------------------

void ZuNovelWidget::SetSelectionPage(ZuReaderPage* page) {
  // OnLoseFocus sets this flag, and it swallows the next call whichever page that call passes: the
  // selection page, the anchor and the end page all stay as they were.
  if (skip_selection_page_once_) {
    skip_selection_page_once_ = false;
    return;
  }
  // Null drops the selection page but leaves the anchor and the end page alone; CopySelection
  // checks the page first, so the stale numbers are not read there.
  selection_page_ = page;
  if (!page) return;
  // A new selection starts on this page alone (a drag then widens it): an earlier drag's pages are
  // not what a copy of it takes.
  anchor_.start_page = selection_end_page_ = page->GetPageNumber() - 1;
  if (!page->IsLoaded()) NoteLoaded(page);
}

// During a drag or while the selection menu is up the answer is yes for every page, since the
// selection may span several; otherwise only the selection page keeps its own.
bool ZuNovelWidget::KeepsSelection(ZuReaderPage* page) { return menu_shown_ || selecting_ || page == selection_page_; }

// Ends the drag but not the selection: the pages keep what was selected so far.
// WantsNativeMessages returns `selecting_`, so clearing it also withdraws the widget's interest in
// native messages.
void ZuNovelWidget::OnPressOutside() {
  mouse_down_ = false;
  selecting_ = false;
  auto_scroll_timer_.Stop();
}

// ---- Mouse ---------------------------------------------------------------------------------------------

int ZuNovelWidget::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  whole_book_ = false;
  if (drag_mode_ == 0) {
    // A press on a page's own scroll bar is the bar's: no selection, no view drag.
    if (PageScrollBarAt(p.x, p.y)) return 0;
    // While this stays null, OnMouseMove treats the drag as a view drag. SetSelectionPage has to
    // name a page before the first held move for the drag to select text.
    selection_page_ = nullptr;
    mouse_down_ = true;
    find_highlight_ = false;
    int first = 0, count = 0;
    PagesAroundView(&first, &count);
    for (int i = first; i < first + count; ++i)
      if (ZuReaderPage* page = PageAt(i))
        if (page->HitTest(p.x, p.y)) {
          // A press on a page returns here without touching the press point, last point and
          // padding, which are recorded below for presses that can move the view.
          UpdateAutoScroll();
          return 1;
        }
  } else {
    if (selection_page_) selection_page_->ClearSelection();
    selection_page_ = nullptr;
    mouse_down_ = true;
    find_highlight_ = false;
  }
  last_point_ = press_point_ = p;
  press_padding_ = GetPadding();
  UpdateAutoScroll();
  return 1;
}

// Uses PageIfMade, so testing a point never makes a page; a page that does not exist yet has no
// bar to hit.
bool ZuNovelWidget::PageScrollBarAt(int x, int y) {
  int first = 0, count = 0;
  PagesAroundView(&first, &count);
  for (int i = first; i < first + count; ++i)
    if (ZuReaderPage* page = PageIfMade(i))
      if (page->IsScrollBarShown() && page->FindVScrollBar()->HitTest(x, y)) return true;
  return false;
}

int ZuNovelWidget::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  if (!mouse_down_) return 0;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const bool held = (wp & MK_LBUTTON) != 0;
  if (drag_mode_ == 1) {
    if (held) ViewDrag(p);
    return 0;
  }
  if (!held) return 0;
  // The first held move only opens the drag: it records the point and where the page's selection
  // starts, then starts the timer. The selection itself is widened by AutoScrollSelection on each
  // tick, not by later mouse moves.
  if (!selecting_) {
    selecting_ = true;
    if (selection_page_) {
      anchor_.press = p;
      int s = 0, e = 0;
      selection_page_->GetSelection(&s, &e);
      anchor_.first_char = s;
      anchor_.start_page = selection_page_->GetPageNumber() - 1;
    }
    UpdateAutoScroll();
    return 0;
  }
  // The press named no selection page, so the drag moves the view, except while the pointer is
  // over a page.
  if (!selection_page_) {
    int first = 0, count = 0;
    PagesAroundView(&first, &count);
    bool on_page = false;
    for (int i = first; i < first + count && !on_page; ++i)
      if (ZuReaderPage* page = PageAt(i)) on_page = page->HitTest(p.x, p.y);
    if (!on_page) ViewDrag(p);
  }
  return 0;
}

int ZuNovelWidget::PageIndexAtPoint(int, int y) {
  int first = 0, count = 0;
  PagesAroundView(&first, &count);
  int found = -1;
  // Relies on page tops growing with the index. The first page is accepted whatever its top, and
  // each later one replaces it while its top is at or above y. With tops at 100, 900 and 1700, y =
  // 1200 gives the second page and y = 40 the first.
  for (int i = std::max(0, first); i < std::min(page_count_, first + count); ++i) {
    ZuReaderPage* page = PageAt(i);
    if (page && (found < 0 || page->GetFrameRect().top <= y)) found = i;
  }
  return found;
}

int ZuNovelWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // The drag's last page, above the start page as well as below it, wherever the button comes up
  // (in a margin, between pages, beside or above the view): the copy takes every page from the
  // start page to it. The pages extend their selection by the same frames.
  if (selection_page_ && selecting_) selection_end_page_ = PageIndexAtPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  // The menu needs both a real drag and text selected on the start page. A plain click leaves
  // `selecting_` false and falls through to the reset below.
  if (selection_page_ && HitTest(p.x, p.y)) {
    const std::u16string text = selection_page_->GetSelectedText();
    if (!text.empty() && selecting_) {
      mouse_down_ = selecting_ = false;
      auto_scroll_timer_.Stop();
      if (ZuWidget* menu = lbtn_menu_.get()) {
        // Set before the menu opens: `selecting_` has just gone false, so this flag is now what
        // makes KeepsSelection answer yes for the other pages of the drag. FireEvent and
        // OnLoseFocus clear it.
        menu_shown_ = true;
        PopupMenu(menu);
      }
    }
  }
  mouse_down_ = selecting_ = false;
  auto_scroll_timer_.Stop();
  return 0;
}

int ZuNovelWidget::OnRButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  ShowContextMenu();
  return 0;
}

void ZuNovelWidget::ShowContextMenu() {
  ZuWidget* menu = GetContextMenu();
  if (!menu) return;
  // "复制" offers itself only while there is something to copy.
  if (ZuWidget* copy = menu->FindElement(u"COPY"))
    copy->SetEnabled(selection_page_ && !selection_page_->GetSelectedText().empty());
  PopupMenu(menu);
}

void ZuNovelWidget::PopupMenu(ZuWidget* menu) {
  ZuWidget* root = GetRoot();
  if (!menu || !root) return;
  ZuRect frame = GetFrameRect();
  // The widget's frame is moved up by the scroll offset before it is passed on as the menu's
  // placement frame.
  if (layout_) frame.Offset(0, -layout_->GetScrollY());
  // Opened from the keyboard with the pointer outside the view, the menu opens at the view's
  // top left corner instead of somewhere over the rest of the window.
  ZuPoint nudge;
  if (layout_) {
    const ZuPoint c = GetCursorClientPos();
    const ZuRect view = layout_->GetFrameRect();
    // The nudge is relative to the pointer, not a position. With the view's corner at (200, 100)
    // and the pointer at (900, 50) it is (-676, 74), which leads to (224, 124), 24 units inside
    // the corner.
    if (!view.Contains(c)) nudge = ZuPoint(view.left + 24 - c.x, view.top + 24 - c.y);
  }
  PlaceMenuAtCursor(menu, nudge, frame);
  menu->ShowAsContextLayer();
}

void ZuNovelWidget::CloseLeftButtonMenu() {
  ZuWidget* menu = lbtn_menu_.get();
  ZuWidget* root = GetRoot();
  // The context layer is hidden only when it is this menu; otherwise the menu alone is hidden, so
  // that another layer open at the time is not closed instead.
  if (menu && root && root->GetContextLayer() == menu) root->HideContextLayer();
  else if (menu) menu->Hide();
  // The copy may come from the right-click menu as well: that one goes too.
  ZuWidget* context = GetContextMenu();
  if (context && root && root->GetContextLayer() == context) root->HideContextLayer();
}

int ZuNovelWidget::OnSetCursor(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  // Over a page's text the text element chooses the cursor. Everywhere else, and throughout the
  // other drag modes, the drag cursor is used; 0 is returned when it cannot be loaded.
  if (drag_mode_ == 0) {
    int first = 0, count = 0;
    PagesAroundView(&first, &count);
    for (int i = first; i < first + count; ++i) {
      ZuReaderPage* page = PageAt(i);
      if (!page || !page->GetTextWidget()) continue;
      ZuTextElement* e = page->GetTextWidget();
      if (e->HitTest(p.x, p.y)) return e->OnSetCursor(h, msg, wp, lp);
    }
  }
  if (HCURSOR cursor = LoadDragCursor()) {
    SetCursor(cursor);
    return 1;
  }
  return 0;
}

void ZuNovelWidget::UpdateAutoScroll() {
  if (selecting_) {
    // A running timer is left alone, so repeated calls do not restart its 20 ms period.
    if (!auto_scroll_timer_.IsRunning())
      auto_scroll_timer_.Start(base::TimeDelta::FromMilliseconds(20), this, &ZuNovelWidget::AutoScrollSelection);
  } else {
    auto_scroll_timer_.Stop();
  }
}

void ZuNovelWidget::AutoScrollSelection() {
  if (!selection_page_ || !layout_) return;
  // The pointer is polled on each tick instead of taken from a mouse message, so the selection
  // keeps growing and the view keeps scrolling while the mouse is held still beyond the view's
  // edge.
  const ZuPoint c = GetCursorClientPos();
  const ZuRect R = layout_->GetFrameRect();
  auto extend = [this, &c](int from, int to, bool all_down) {
    int first = 0, count = 0;
    PagesAroundView(&first, &count);
    for (int i = std::max(first, from); i < std::min(first + count, to); ++i) {
      ZuReaderPage* page = PageAt(i);
      if (!page) continue;
      // Pages from the start page on are selected downwards, earlier ones upwards. With
      // `start_page` 4, page index 3 gets false and 4 and 5 get true. Only the selection page is
      // given the drag's first character; the others get 0.
      const bool down = all_down || i >= anchor_.start_page;
      page->ExtendSelection(c.x, c.y, down, page == selection_page_ ? anchor_.first_char : 0);
    }
  };
  if (R.Contains(c)) {
    extend(0, page_count_, false);
  } else if (c.y >= R.bottom) {
    // Below the view, only the start page and those after it are extended, all downwards. The
    // scroll of 5 comes afterwards, so pages it brings near are picked up on the next tick.
    extend(anchor_.start_page, page_count_, true);
    layout_->SetScrollPos(layout_->GetScrollPos() + 5);
  } else if (c.y < R.top) {
    // Above the view, only pages up to the start page are extended, all upwards. The range is read
    // before the scroll, so pages uncovered by it wait for the next tick.
    int first = 0, count = 0;
    PagesAroundView(&first, &count);
    layout_->SetScrollPos(layout_->GetScrollPos() - 5);
    for (int i = std::max(0, first); i < first + count && i <= anchor_.start_page; ++i) {
      ZuReaderPage* page = PageAt(i);
      if (page) page->ExtendSelection(c.x, c.y, false, page == selection_page_ ? anchor_.first_char : 0);
    }
  }
  Invalidate();
}

// ---- Menus and copy ------------------------------------------------------------------------------------

std::u16string ZuNovelWidget::GatherSelectedText(int from, int to) {
  // An upward drag ends on a lower index than it began; swapping keeps the text in book order.
  if (from > to) std::swap(from, to);
  std::u16string text;
  for (int i = from; i <= to; ++i) {
    ZuReaderPage* page = PageAt(i);
    ZuTextElement* element = page ? page->GetTextWidget() : nullptr;
    if (!element) continue;
    std::u16string part = page->GetSelectedText();
    // A page selected upwards to its end holds the engine's own closing paragraph mark too, which
    // is no part of the book: it would put an empty line between this page and the next.
    int s = 0, e = 0;
    page->GetSelection(&s, &e);
    // The larger end is tested because a selection may run backwards. If the element holds 120
    // characters and the selection runs from 40 to 121, the trailing CR is the engine's own and is
    // dropped; a selection ending at 120 keeps its last character.
    if (std::max(s, e) > element->GetTextLength() && !part.empty() && part.back() == u'\r') part.pop_back();
    text += part;
  }
  return text;
}

void ZuNovelWidget::CopySelection() {
  if (!selection_page_) return;
  // PageIndexAtPoint gives -1 when there are no pages; the copy then takes the start page alone.
  int end = selection_end_page_ < 0 ? anchor_.start_page : selection_end_page_;
  std::u16string text;
  if (whole_book_ && page_texts_) {
    // Straight from the book's pages, as their engines would give it: no page need be loaded.
    for (std::u16string_view page : *page_texts_) text += ZuReaderPage::EngineText(page);
  } else {
    text = GatherSelectedText(anchor_.start_page, end);
  }
  text += u"\n";
  // The cast is sound because WCHAR on Windows is a 16-bit UTF-16 unit, just like char16_t.
  CopyTextToClipboard(GetRoot() ? GetRoot()->GetHwnd() : GetHwnd(), reinterpret_cast<const WCHAR*>(text.c_str()));
  if (whole_book_) {
    // Pages scrolled past since Ctrl+A may still show their selection, so all made pages are
    // cleared. Entries of pages not made are null.
    for (ZuReaderPage* page : pages_)
      if (page) page->ClearSelection();
    whole_book_ = false;
  }
  selection_page_->ClearSelection();
  selection_page_ = nullptr;
  CloseLeftButtonMenu();
}

void ZuNovelWidget::SelectWholeBook() {
  if (!page_texts_ || page_count_ <= 0) return;
  int first = 0, count = 0;
  PagesAroundView(&first, &count);
  ZuReaderPage* shown = nullptr;
  for (int i = std::max(0, first); i < first + count && i < page_count_; ++i) {
    ZuReaderPage* page = PageAt(i);
    // Only pages near the view are loaded and highlighted; the rest of the book is represented by
    // `whole_book_`, which makes CopySelection read the page texts directly.
    if (!page || !page->EnsureLoaded()) continue;
    page->GetTextWidget()->SetSelection(0, page->GetTextWidget()->GetTextLength());
    if (!shown) shown = page;
  }
  // CopySelection needs a selection page, so when no page could be loaded the earlier selection
  // state is left as it is.
  if (!shown) return;
  // Assigned directly, not through SetSelectionPage, which would shrink the range to this one page
  // and might swallow the call after a loss of focus.
  selection_page_ = shown;
  anchor_.start_page = 0;
  selection_end_page_ = page_count_ - 1;
  whole_book_ = true;
  Invalidate();
}

int ZuNovelWidget::FireEvent(ZuObject*, ZuGuiArgs* args) {
  if (args && args->GetChildString("EventName") == "BtnClicked" && args->GetChildString("ElementId") == "COPY")
    CopySelection();
  // Any event reaching this handler ends the menu state, not just a copy; KeepsSelection then
  // holds for the selection page alone.
  menu_shown_ = false;
  selecting_ = false;
  return 0;
}

void ZuNovelWidget::OnLoseFocus() {
  ZuWidget::OnLoseFocus();
  menu_shown_ = false;
  whole_book_ = false;
  // Makes the next SetSelectionPage call do nothing, so the selection dropped here is not set
  // again by it.
  skip_selection_page_once_ = true;
  if (selection_page_) selection_page_->ClearSelection();
  selection_page_ = nullptr;
  if (layout_) layout_->Invalidate();
}

// ---- Find ----------------------------------------------------------------------------------------------

bool ZuNovelWidget::IsNewSearch(const std::u16string& text, bool forward) {
  // Asking uses the flag up: a second call with the same arguments can answer differently. RunFind
  // therefore saves the find state before it asks.
  if (find_dirty_) {
    find_dirty_ = false;
    return true;
  }
  return text != last_find_text_ && forward == last_find_forward_;
}

// Answers from the book's text alone, without making or loading a page. The start line matters
// only forwards; backwards the whole page is tested and the engine decides where the hit is.
bool ZuNovelWidget::PageContains(int index, int start_line, bool forward) {
  if (!page_texts_ || !find_matcher_ || index < 0 || index >= static_cast<int>(page_texts_->size())) return false;
  const std::u16string_view raw = (*page_texts_)[static_cast<size_t>(index)];
  if (!forward || start_line <= 1) return find_matcher_->PageHolds(raw);
  const std::u16string engine_text = ZuReaderPage::EngineText(raw);
  size_t from = 0;
  for (int row = 1; row < start_line; ++row) {
    const size_t cr = engine_text.find(u'\r', from);
    if (cr == std::u16string::npos) return false;
    from = cr + 1;
  }
  return find_matcher_->EngineTextHolds(engine_text, from);
}

bool ZuNovelWidget::FindInPage(int index, int line, bool forward, int* found_line) {
  if (index < 0 || index >= page_count_) return false;
  // Recorded before the page is searched, hit or miss, because a repeated search goes on from this
  // page.
  last_searched_page_ = index;
  // A page not loaded (or not made) answers from its own text; only a page with a hit reaches the
  // engine.
  ZuReaderPage* made = PageIfMade(index);
  if ((!made || !made->IsLoaded()) && !PageContains(index, line, forward)) return false;
  ZuReaderPage* page = PageAt(index);
  if (!page) return false;
  // FindText may load the page, so the state is noted beforehand: NoteLoaded is called only for a
  // page this search loaded, not for one already counted.
  const bool was_loaded = page->IsLoaded();
  int position = 0;
  const bool hit = page->FindText(line, &position, last_find_text_pending_, forward);
  if (!was_loaded && page->IsLoaded()) NoteLoaded(page);
  if (!hit) return false;
  // The hit replaces any earlier selection; without this, the other page would go on showing its
  // old one.
  if (selection_page_ && selection_page_ != page) selection_page_->ClearSelection();
  selection_page_ = page;
  anchor_.start_page = selection_end_page_ = index;  // the hit is the whole selection
  int s = 0, e = 0;
  page->GetSelection(&s, &e);
  const std::u16string t = page->GetText();
  // The row counts from 1 and grows with each CR before the selection. With CRs at 2 and 5 and a
  // hit starting at 6, the row is 3.
  int row = 1;
  for (int i = 0; i < s && i < static_cast<int>(t.size()); ++i)
    if (t[static_cast<size_t>(i)] == u'\r') ++row;
  if (found_line) *found_line = row;
  return true;
}

void ZuNovelWidget::FindNext() {
  if (!edit_search_) return;
  const std::u16string text = edit_search_->GetText();
  if (text.empty()) {
    SetTab(find_tip_, "2");
    return;
  }
  // Before there is a layout nothing can be searched; the text is only remembered.
  if (!layout_) {
    last_find_text_ = text;
    return;
  }
  RunFind(text, true);
}

void ZuNovelWidget::FindPrevious() {
  if (!edit_search_) return;
  const std::u16string text = edit_search_->GetText();
  if (text.empty()) {
    SetTab(find_tip_, "2");
    return;
  }
  if (!layout_) {
    last_find_text_ = text;
    return;
  }
  RunFind(text, false);
}

bool ZuNovelWidget::FindUnderWay() const { return find_scan_ != nullptr; }

// The flag must be set before the join, or the UI thread would wait for the whole scan. The join
// must precede the reset, because the thread reads `cancel` inside this object and destroying a
// joinable std::thread terminates the program.
void ZuNovelWidget::EndFindScan() {
  if (!find_scan_) return;
  find_scan_->cancel.store(true);
  if (find_scan_->thread.joinable()) find_scan_->thread.join();
  find_scan_.reset();
}

void ZuNovelWidget::CancelFind() {
  if (!find_scan_) return;
  EndFindScan();
  // The cancelled scan may already have posted its answer; the new number makes OnFindScanned drop
  // it.
  ++find_generation_;
  // A search that never finished leaves the find state as it found it (a wheel turn meanwhile
  // still counts): the next one starts where it would have.
  last_searched_page_ = find_saved_.last_searched_page;
  last_find_forward_ = find_saved_.last_forward;
  find_forward_ = find_saved_.forward;
  find_dirty_ = find_dirty_ || find_saved_.dirty;
}

void ZuNovelWidget::RunFind(const std::u16string& text, bool forward) {
  // Must come first: it puts back the state of an unfinished search, which the next line then
  // saves as the state to return to.
  CancelFind();
  find_saved_ = {last_searched_page_, last_find_forward_, find_forward_, find_dirty_};
  last_find_text_pending_ = text;
  find_matcher_ = std::make_shared<const PageTextMatcher>(text);
  int start_page = 0, start_line = 1;
  if (IsNewSearch(text, forward) || last_searched_page_ == -1) {
    const int y = ScrollPos();
    const int n = CurrentPageNumber();
    const double P = PagePitch();
    // At least 1, since the height is a divisor below.
    const int h = std::max(1, LineHeight());
    const int U2 = zoom_ != 100.0 ? static_cast<int>(style_.MarginU() * zoom_ / 100.0) : style_.MarginU();
    const int B2 = zoom_ != 100.0 ? static_cast<int>(style_.MarginB() * zoom_ / 100.0) : style_.MarginB();
    // What remains of the current page's stretch below the top of the view. With a pitch of 1000,
    // page 3 and a scroll position of 2800, it is 3050 - 2800 = 250.
    const int v = static_cast<int>(n * P + 50) - y;
    // When no more than the bottom margin, the gap and less than one line remain, the search
    // starts on the next page.
    if (v < B2 + style_.gap + h) {
      start_page = n + 1;
      start_line = 1;
    } else {
      start_page = n;
      start_line = std::max(1, static_cast<int>(std::ceil(static_cast<double>(v - U2) / h)));
    }
    start_page -= 1;  // an index from here on
  } else {
    // A repeated search asks the last searched page again before moving on, since it may hold
    // further hits.
    start_page = last_searched_page_;
    start_line = 1;
  }
  find_forward_ = forward;
  last_find_forward_ = forward;
  int found_line = 0;
  // The start can lie one past the last page when the view is at the very end of the book. It is
  // then skipped: forwards ContinueFind reports no hit at once, backwards it begins at the last
  // page.
  if (start_page >= 0 && start_page < page_count_) {
    int line = start_line;
    if (!forward) {
      ZuReaderPage* page = PageIfMade(start_page);
      // An unmade page's rows are counted from its text, so a backward search need not make it.
      line = page ? page->GetLineCount() : ZuReaderPage::CountRows((*page_texts_)[static_cast<size_t>(start_page)]);
    }
    if (FindInPage(start_page, line, forward, &found_line)) {
      FinishFind(start_page, found_line);
      return;
    }
  }
  // The other pages, each asked from its start (the first hit of a page, backwards as forwards).
  ContinueFind(forward ? start_page + 1 : start_page - 1);
}

void ZuNovelWidget::ContinueFind(int from) {
  const bool forward = find_forward_;
  const int to = forward ? page_count_ - 1 : 0;
  const int step = forward ? 1 : -1;
  for (;;) {
    // Also catches a start outside the book, so callers may pass the index before the first page
    // or after the last.
    if (!page_texts_ || (forward ? from > to : from < to) || from < 0 || from >= page_count_) {
      FinishFind(-1, 0);
      return;
    }
    // A stretch that takes less than a frame is searched here; the rest on threads of their own.
    int near_end = from;
    // Each page is added before the limit is tested, so at least one page is scanned here. With
    // the default limit of 524288 units and pages of 2000 units, the stretch is 263 pages.
    size_t units = 0;
    for (;; near_end += step) {
      units += (*page_texts_)[static_cast<size_t>(near_end)].size();
      if (near_end == to || units >= find_sync_units_) break;
    }
    const int hit = FindPageHolding(*page_texts_, from, near_end, *find_matcher_, nullptr, 1);
    if (hit < 0) {
      // The stretch reached the end of the book without a hit, so there is nothing left for the
      // threads.
      if (near_end == to) {
        last_searched_page_ = to;
        FinishFind(-1, 0);
        return;
      }
      StartFindScan(near_end + step, to);
      return;
    }
    // The page whose text holds it: its engine has the last word (a page loaded already searches
    // on from its selection).
    int line = 0;
    if (FindInPage(hit, 1, true, &line)) {
      FinishFind(hit, line);
      return;
    }
    // The text held a match but the engine gave none; the search goes on after that page with a
    // fresh allowance of units.
    from = hit + step;
  }
}

void ZuNovelWidget::StartFindScan(int from, int to) {
  base::MessageLoop* loop = base::MessageLoop::current();
  if (!loop || !book_) {
    // No loop to answer on: searched here.
    const int hit = FindPageHolding(*page_texts_, from, to, *find_matcher_, nullptr, 1);
    // The current generation is passed, so the answer is accepted at once, in the same call.
    OnFindScanned(find_generation_, to, hit);
    return;
  }
  const int generation = ++find_generation_;
  auto scan = std::make_unique<FindScan>();
  FindScan* raw = scan.get();
  ZuRawData<std::u16string>* book = book_;
  // The page texts are views into the book, so this reference must be taken before the thread
  // starts; the thread gives it back once the scan ends, cancelled or not.
  book->AddRef();
  const std::vector<std::u16string_view>* pages = page_texts_;
  std::shared_ptr<const PageTextMatcher> matcher = find_matcher_;
  scoped_refptr<base::SingleThreadTaskRunner> ui = loop->task_runner();
  base::WeakPtr<ZuWidget> self = GetWeakPtr();
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1, and
  // 16 into 4.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  // `raw` stays valid because EndFindScan joins the thread before freeing the object. `self` is
  // merely carried along here and is read in the posted task, on the UI thread.
  raw->thread = std::thread([raw, book, pages, matcher, ui, self, generation, from, to, threads] {
    const int hit = FindPageHolding(*pages, from, to, *matcher, &raw->cancel, threads);
    const bool cancelled = raw->cancel.load();
    book->Release();
    if (cancelled) return;
    ui->PostTask(FROM_HERE, base::Closure([self, generation, to, hit] {
      if (auto* widget = static_cast<ZuNovelWidget*>(self.get())) widget->OnFindScanned(generation, to, hit);
    }));
  });
  // Storing it after the thread has started is harmless: the thread uses `raw`, and its answer
  // cannot run before control returns to the UI loop.
  find_scan_ = std::move(scan);
}

void ZuNovelWidget::OnFindScanned(int generation, int to, int hit) {
  if (generation != find_generation_) return;  // a later search, a new book or the end replaced it
  // The thread has already posted its answer, so the join is short. The slot must be free before
  // ContinueFind, which may start another scan.
  EndFindScan();
  if (!page_texts_ || !find_matcher_) return;
  if (hit < 0) {
    last_searched_page_ = to;
    FinishFind(-1, 0);
    return;
  }
  int line = 0;
  if (FindInPage(hit, 1, true, &line)) {
    FinishFind(hit, line);
    return;
  }
  // The engine did not confirm the text's match, so the search resumes beyond that page in the
  // same direction.
  ContinueFind(find_forward_ ? hit + 1 : hit - 1);
}

void ZuNovelWidget::ClearFindTip() {
  // The label is repainted only when it holds a message.
  if (label_not_found_ && !label_not_found_->GetText().empty()) label_not_found_->SetTextAndRepaint(u"");
  SetTab(find_tip_, "1");
}

void ZuNovelWidget::FinishFind(int found_page, int found_line) {
  const bool forward = find_forward_;
  const std::u16string text = last_find_text_pending_;
  if (found_page >= 0) {
    if (!forward) found_line = PageAt(found_page)->GetLineCount() > 0 ? found_line : 0;
    find_highlight_ = true;
    // A message of an earlier search that found nothing does not stay beside this hit.
    ClearFindTip();
    // RevealMatch takes a page number counted from 1, not an index.
    RevealMatch(found_page + 1, found_line, forward);
    Invalidate();
  } else {
    if (label_not_found_) label_not_found_->SetTextAndRepaint(u"没有找到\"" + text + u"\"");
    SetTab(find_tip_, "3");
    // A backward search that reached index 0 leaves -1 here, which RunFind takes as a sign to
    // start from the view again.
    if (!forward) last_searched_page_ = std::max(-1, last_searched_page_ - 1);
  }
  // Stored only when a search finishes, so a cancelled one does not count as the last text in
  // IsNewSearch.
  last_find_text_ = text;
  TrimLoadedPages();
}

void ZuNovelWidget::RevealMatch(int p, int l, bool forward) {
  if (!layout_) return;
  const int h = std::max(1, LineHeight());
  const double P = PagePitch();
  const int G = style_.gap;
  const int U1 = static_cast<int>(style_.MarginU() * zoom_ / 100.0);
  const int B1 = static_cast<int>(style_.MarginB() * zoom_ / 100.0);
  const int y = ScrollPos();
  const int H = layout_->GetHeight();
  const int n = CurrentPageNumber();
  const int D = static_cast<int>(n * P + 50) - y;
  const int f = std::max(1, static_cast<int>(std::ceil(static_cast<double>(D - U1) / h)));
  // Scroll position for a hit above the view: it leaves a line of room over the row, with the top
  // margin not counted. With pitch 1000, height 20, page 3 and row 10 it is 2050 + 200 - 40 =
  // 2210.
  const int Mu = static_cast<int>((p - 1) * P + 50) + h * l - 2 * h;
  // Scroll position for a hit below the view: the row ends one line above the bottom edge. With
  // the same numbers, a top margin of 50 and a view 600 high, it is 2300 - 600 + 20 = 1720.
  const int Md = static_cast<int>((p - 1) * P + h * l + 50 + U1) - H + h;
  // `f` cancels out: the test is whether row `l` of page `m` and one more line end within the
  // view. In the example above that is 2320 - y <= 600, true from y = 1720 on, which is `Md`.
  auto fits = [&](int m) { return (l - f + 1) * h + static_cast<int>((m - 1) * P + h * f + 50 + U1) - y <= H; };
  // For a hit on another page the view moves only in the direction of the search, and not when the
  // target is already passed, so a hit in view does not make it jump.
  if (p != n) {
    if (forward) {
      const int target = static_cast<int>((p - 1) * P + h * l + 50 + style_.MarginU() * zoom_ / 100.0 - H + h);
      if (target > y) ScrollTo(target);
    } else if (Mu < y) {
      ScrollTo(Mu);
    }
    return;
  }
  if (forward) {
    if (D < B1 + G + h && Mu < y) ScrollTo(Mu);
    const int m = current_page_;
    if (H >= P) {
      if (l > f && !fits(m) && Md > y) ScrollTo(Md);
    } else if (!fits(m) && Md > y) {
      // A view lower than a page: the hit line is brought up from below all the same.
      ScrollTo(Md);
    }
    return;
  }
  // Little more than the current page's end is in view here, so a backward hit on it can only need
  // scrolling up.
  if (D < B1 + G + h) {
    if (Mu < y) ScrollTo(Mu);
    return;
  }
  if (l > f) {
    if (!fits(n) && Md > y) ScrollTo(Md);
  } else if (Mu < y) {
    ScrollTo(Mu);
  }
}
