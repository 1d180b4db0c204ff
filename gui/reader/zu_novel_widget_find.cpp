// The book view: selection across pages, the menus, copy, and find.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/zu_string_util.h"
#include "gui/controls/zu_label.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_tab_layout.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "gui/text/zu_text_element.h"

namespace {

char16_t FoldChar(char16_t c) {
  if (c < 128) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  WCHAR buf[2] = {c, 0};
  CharLowerBuffW(buf, 1);
  return buf[0];
}

bool IsCaseless(char16_t c) {
  if (c < 128) return !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
  WCHAR lower[2] = {c, 0}, upper[2] = {c, 0};
  CharLowerBuffW(lower, 1);
  CharUpperBuffW(upper, 1);
  return lower[0] == c && upper[0] == c;
}

// Whether `needle` occurs in `text` from `from` on, compared as the engine compares (each unit
// folded to lower case).
bool ContainsFolded(std::u16string_view text, size_t from, const std::u16string& needle) {
  if (needle.empty() || from >= text.size()) return false;
  bool caseless = true;
  for (char16_t c : needle)
    if (!IsCaseless(c)) {
      caseless = false;
      break;
    }
  if (caseless) return text.find(needle, from) != std::u16string_view::npos;
  std::u16string folded_needle;
  for (char16_t c : needle) folded_needle.push_back(FoldChar(c));
  const size_t n = folded_needle.size();
  for (size_t i = from; i + n <= text.size(); ++i) {
    size_t k = 0;
    while (k < n && FoldChar(text[i + k]) == folded_needle[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

void SetTab(ZuTablLayout* tab, const char* value) {
  if (!tab) return;
  ZuGuiArgs a;
  a.SetChildString("Value", value);
  tab->ExecCommand(u"Set", &a);
}

}  // namespace

// ---- Selection page ------------------------------------------------------------------------------------

void ZuNovelWidget::SetSelectionPage(ZuReaderPage* page) {
  if (skip_selection_page_once_) {
    skip_selection_page_once_ = false;
    return;
  }
  selection_page_ = page;
  if (page && !page->IsLoaded()) NoteLoaded(page);
}

bool ZuNovelWidget::KeepsSelection(ZuReaderPage* page) { return menu_shown_ || selecting_ || page == selection_page_; }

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
    selection_page_ = nullptr;
    mouse_down_ = true;
    find_highlight_ = false;
    int first = 0, count = 0;
    PagesAroundView(&first, &count);
    for (int i = first; i < first + count; ++i)
      if (ZuReaderPage* page = PageAt(i))
        if (page->HitTest(p.x, p.y)) {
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

int ZuNovelWidget::PageIndexAtPoint(int x, int y) {
  int first = 0, count = 0;
  VisiblePages(&first, &count);
  for (int i = std::max(first, anchor_.start_page); i < first + count; ++i) {
    ZuReaderPage* page = PageAt(i);
    if (!page) continue;
    ZuRect r = page->GetFrameRect();
    if (ZuTextElement* e = page->GetTextWidget()) r = e->GetFrameRect();
    if (y >= r.top && y < r.bottom && x >= r.left - 1000000) return i;
  }
  return -1;
}

int ZuNovelWidget::OnLButtonUp(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (selection_page_ && HitTest(p.x, p.y)) {
    const std::u16string text = selection_page_->GetSelectedText();
    selection_end_page_ = PageIndexAtPoint(p.x, p.y);
    if (!text.empty() && selecting_) {
      mouse_down_ = selecting_ = false;
      auto_scroll_timer_.Stop();
      if (ZuWidget* menu = lbtn_menu_.get()) {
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
  if (layout_) frame.Offset(0, -layout_->GetScrollY());
  // Opened from the keyboard with the pointer outside the view, the menu opens at the view's
  // top left corner instead of somewhere over the rest of the window.
  ZuPoint nudge;
  if (layout_) {
    const ZuPoint c = GetCursorClientPos();
    const ZuRect view = layout_->GetFrameRect();
    if (!view.Contains(c)) nudge = ZuPoint(view.left + 24 - c.x, view.top + 24 - c.y);
  }
  PlaceMenuAtCursor(menu, nudge, frame);
  menu->ShowAsContextLayer();
}

void ZuNovelWidget::CloseLeftButtonMenu() {
  ZuWidget* menu = lbtn_menu_.get();
  ZuWidget* root = GetRoot();
  if (menu && root && root->GetContextLayer() == menu) root->HideContextLayer();
  else if (menu) menu->Hide();
  // The copy may come from the right-click menu as well: that one goes too.
  ZuWidget* context = GetContextMenu();
  if (context && root && root->GetContextLayer() == context) root->HideContextLayer();
}

int ZuNovelWidget::OnSetCursor(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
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
    if (!auto_scroll_timer_.IsRunning())
      auto_scroll_timer_.Start(base::TimeDelta::FromMilliseconds(20), this, &ZuNovelWidget::AutoScrollSelection);
  } else {
    auto_scroll_timer_.Stop();
  }
}

void ZuNovelWidget::AutoScrollSelection() {
  if (!selection_page_ || !layout_) return;
  const ZuPoint c = GetCursorClientPos();
  const ZuRect R = layout_->GetFrameRect();
  auto extend = [this, &c](int from, int to, bool all_down) {
    int first = 0, count = 0;
    PagesAroundView(&first, &count);
    for (int i = std::max(first, from); i < std::min(first + count, to); ++i) {
      ZuReaderPage* page = PageAt(i);
      if (!page) continue;
      const bool down = all_down || i >= anchor_.start_page;
      page->ExtendSelection(c.x, c.y, down, page == selection_page_ ? anchor_.first_char : 0);
    }
  };
  if (R.Contains(c)) {
    extend(0, page_count_, false);
  } else if (c.y >= R.bottom) {
    extend(anchor_.start_page, page_count_, true);
    layout_->SetScrollPos(layout_->GetScrollPos() + 5);
  } else if (c.y < R.top) {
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
  if (from > to) std::swap(from, to);
  std::u16string text;
  for (int i = from; i <= to; ++i)
    if (ZuReaderPage* page = PageAt(i)) text += page->GetSelectedText();
  return text;
}

void ZuNovelWidget::CopySelection() {
  if (!selection_page_) return;
  int end = selection_end_page_ < 0 ? anchor_.start_page : selection_end_page_;
  std::u16string text;
  if (whole_book_ && page_texts_) {
    // Straight from the book's pages, as their engines would give it: no page need be loaded.
    for (std::u16string_view page : *page_texts_) text += ZuReaderPage::EngineText(page);
  } else {
    text = GatherSelectedText(anchor_.start_page, end);
  }
  text += u"\n";
  CopyTextToClipboard(GetRoot() ? GetRoot()->GetHwnd() : GetHwnd(), reinterpret_cast<const WCHAR*>(text.c_str()));
  if (whole_book_) {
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
    if (!page || !page->EnsureLoaded()) continue;
    page->GetTextWidget()->SetSelection(0, page->GetTextWidget()->GetTextLength());
    if (!shown) shown = page;
  }
  if (!shown) return;
  selection_page_ = shown;
  anchor_.start_page = 0;
  selection_end_page_ = page_count_ - 1;
  whole_book_ = true;
  Invalidate();
}

int ZuNovelWidget::FireEvent(ZuObject*, ZuGuiArgs* args) {
  if (args && args->GetChildString("EventName") == "BtnClicked" && args->GetChildString("ElementId") == "COPY")
    CopySelection();
  menu_shown_ = false;
  selecting_ = false;
  return 0;
}

void ZuNovelWidget::OnLoseFocus() {
  ZuWidget::OnLoseFocus();
  menu_shown_ = false;
  whole_book_ = false;
  skip_selection_page_once_ = true;
  if (selection_page_) selection_page_->ClearSelection();
  selection_page_ = nullptr;
  if (layout_) layout_->Invalidate();
}

// ---- Find ----------------------------------------------------------------------------------------------

bool ZuNovelWidget::IsNewSearch(const std::u16string& text, bool forward) {
  if (find_dirty_) {
    find_dirty_ = false;
    return true;
  }
  return text != last_find_text_ && forward == last_find_forward_;
}

bool ZuNovelWidget::PageContains(int index, int start_line, const std::u16string& text, bool forward) {
  if (!page_texts_ || index < 0 || index >= static_cast<int>(page_texts_->size())) return false;
  const std::u16string engine_text = ZuReaderPage::EngineText((*page_texts_)[static_cast<size_t>(index)]);
  size_t from = 0;
  if (forward) {
    for (int row = 1; row < start_line; ++row) {
      const size_t cr = engine_text.find(u'\r', from);
      if (cr == std::u16string::npos) return false;
      from = cr + 1;
    }
  }
  return ContainsFolded(engine_text, from, text);
}

bool ZuNovelWidget::FindInPage(int index, int line, bool forward, int* found_line) {
  if (index < 0 || index >= page_count_) return false;
  last_searched_page_ = index;
  // A page not loaded (or not made) answers from its own text; only a page with a hit reaches the
  // engine.
  ZuReaderPage* made = PageIfMade(index);
  if ((!made || !made->IsLoaded()) && !PageContains(index, line, last_find_text_pending_, forward)) return false;
  ZuReaderPage* page = PageAt(index);
  if (!page) return false;
  const bool was_loaded = page->IsLoaded();
  int position = 0;
  const bool hit = page->FindText(line, &position, last_find_text_pending_, forward);
  if (!was_loaded && page->IsLoaded()) NoteLoaded(page);
  if (!hit) return false;
  if (selection_page_ && selection_page_ != page) selection_page_->ClearSelection();
  selection_page_ = page;
  int s = 0, e = 0;
  page->GetSelection(&s, &e);
  const std::u16string t = page->GetText();
  int row = 1;
  for (int i = 0; i < s && i < static_cast<int>(t.size()); ++i)
    if (t[static_cast<size_t>(i)] == u'\r') ++row;
  if (found_line) *found_line = row;
  return true;
}

bool ZuNovelWidget::FindInPages(int from, bool forward, int* found_page, int* found_line) {
  if (forward) {
    for (int i = from; i < page_count_; ++i)
      if (FindInPage(i, 1, true, found_line)) {
        *found_page = i;
        return true;
      }
  } else {
    for (int i = from; i >= 0; --i)
      if (FindInPage(i, 1, true, found_line)) {
        *found_page = i;
        return true;
      }
  }
  return false;
}

void ZuNovelWidget::FindNext() {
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

void ZuNovelWidget::RunFind(const std::u16string& text, bool forward) {
  last_find_text_pending_ = text;
  int start_page = 0, start_line = 1;
  if (IsNewSearch(text, forward) || last_searched_page_ == -1) {
    const int y = ScrollPos();
    const int n = CurrentPageNumber();
    const double P = PagePitch();
    const int h = std::max(1, LineHeight());
    const int U2 = zoom_ != 100.0 ? static_cast<int>(style_.MarginU() * zoom_ / 100.0) : style_.MarginU();
    const int B2 = zoom_ != 100.0 ? static_cast<int>(style_.MarginB() * zoom_ / 100.0) : style_.MarginB();
    const int v = static_cast<int>(n * P + 50) - y;
    if (v < B2 + style_.gap + h) {
      start_page = n + 1;
      start_line = 1;
    } else {
      start_page = n;
      start_line = std::max(1, static_cast<int>(std::ceil(static_cast<double>(v - U2) / h)));
    }
    start_page -= 1;  // an index from here on
  } else {
    start_page = last_searched_page_;
    start_line = 1;
  }
  find_forward_ = forward;
  last_find_forward_ = forward;
  int found_page = -1, found_line = 0;
  bool found = false;
  if (forward) {
    if (start_page >= 0 && start_page < page_count_) {
      found = FindInPage(start_page, start_line, true, &found_line);
      if (found) found_page = start_page;
    }
    if (!found) found = FindInPages(start_page + 1, true, &found_page, &found_line);
  } else {
    if (start_page >= 0 && start_page < page_count_) {
      ZuReaderPage* page = PageIfMade(start_page);
      const int rows = page ? page->GetLineCount()
                            : ZuReaderPage::CountRows((*page_texts_)[static_cast<size_t>(start_page)]);
      found = FindInPage(start_page, rows, false, &found_line);
      if (found) found_page = start_page;
    }
    if (!found) found = FindInPages(start_page - 1, false, &found_page, &found_line);
    if (found) found_line = PageAt(found_page)->GetLineCount() > 0 ? found_line : 0;
  }
  if (found) {
    find_highlight_ = true;
    RevealMatch(found_page + 1, found_line, forward);
    Invalidate();
  } else {
    if (label_not_found_) label_not_found_->SetTextAndRepaint(u"没有找到\"" + text + u"\"");
    SetTab(find_tip_, "3");
    if (!forward) last_searched_page_ = std::max(-1, last_searched_page_ - 1);
  }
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
  const int Mu = static_cast<int>((p - 1) * P + 50) + h * l - 2 * h;
  const int Md = static_cast<int>((p - 1) * P + h * l + 50 + U1) - H + h;
  auto fits = [&](int m) { return (l - f + 1) * h + static_cast<int>((m - 1) * P + h * f + 50 + U1) - y <= H; };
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
