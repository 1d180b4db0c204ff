// Opening a book: the main tool bar's add button, the file dialog, and the reply of "open_txt".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/file_name_conversions.h"
#include "win/file_name_display.h"
#include "reader_settings.h"
#include "reader_window.h"

namespace {

// The start page gives the open error one line: a book name too long for it loses its middle, so
// that the reason after it stays in view. Widths in halves of a Chinese character; a surrogate pair
// stays whole.
std::u16string NameForOneLine(const std::u16string& name) {
  constexpr int kBudget = 32, kTail = 10;
  struct Unit {
    size_t at;
    int width;
  };
  std::vector<Unit> units;
  int total = 0;
  for (size_t i = 0; i < name.size();) {
    const bool pair = i + 1 < name.size() && (name[i] & 0xFC00) == 0xD800 && (name[i + 1] & 0xFC00) == 0xDC00;
    const int width = pair || name[i] >= 0x1100 ? 2 : 1;
    units.push_back({i, width});
    total += width;
    i += pair ? 2 : 1;
  }
  if (total <= kBudget) return name;
  size_t tail = units.size();
  for (int w = 0; tail > 0 && w + units[tail - 1].width <= kTail; w += units[--tail].width) {
  }
  size_t head = 0;
  for (int w = 0; head < tail && w + units[head].width <= kBudget - kTail - 2; w += units[head++].width) {
  }
  const size_t head_end = head < units.size() ? units[head].at : name.size();
  const size_t tail_start = tail < units.size() ? units[tail].at : name.size();
  return name.substr(0, head_end) + u"\u2026" + name.substr(tail_start);
}

}  // namespace

void ReaderWindow::OnMainToolBarEvent(ZuObject*, ZuGuiArgs* args) {
  if (!args || args->GetString() != "btnMainAdd") return;
  OpenBookWithDialog();
}

void ReaderWindow::OpenBookWithDialog() {
  ReaderSettings* s = ReaderSettings::Instance();
  ZuGuiArgs dialog;
  if (!s->last_book_folder.empty()) dialog.SetChildWString("path", s->last_book_folder);
  dialog.SetChildString("filter1", kOpenFilter1);
  dialog.SetChildString("filter2", kOpenFilter2);
  dialog.SetChildString("ext", "txt");
  dialog.SetChildString("title", kOpenTitle);
  Exec(nullptr, u"root", u"OpenFile", &dialog);
  std::string result = dialog.GetChildString("result");
  std::u16string resultw = dialog.GetChildWString("resultw");
  if (resultw.empty()) return;
  // A name given now is kept by the full path of the file the system names for it (a dialog answers
  // a full path already, which may still pass through links).
  if (std::u16string absolute; base::AbsoluteWideFileName(resultw, &absolute)) resultw = absolute;
  s->SaveReadFolder(resultw, 0);
  ZuGuiArgs request;
  if (!book_open) {
    request.SetChildString("file", result);
    request.SetChildWString("filew", resultw);
    OpenBook(resultw, &request);
  } else {
    request.SetChildWString("file_name", resultw);
    SendDataCommand("open_new_window", &request);
  }
}

void ReaderWindow::OnOpenTxtReply(dataObj*, ZuGuiArgs* reply) {
  {
    // The start-up book's reply while the window is being built: it takes it before it shows.
    std::lock_guard<std::mutex> lock(startup_reply_.mu);
    if (startup_reply_.waiting && !startup_reply_.task) {
      startup_reply_.task = std::make_shared<ReaderReplyTask>(this, &ReaderWindow::HandleOpenTxtReply, reply);
      startup_reply_.arrived.notify_all();
      return;
    }
  }
  // storeLink answers on its worker thread; the window, its title and placement and the book-open
  // state are only touched on the UI thread.
  PostReply(&ReaderWindow::HandleOpenTxtReply, reply);
}

void ReaderWindow::FillChapters(ZuGuiArgs* chapters) {
  if (!ui_runner_ || !ui_runner_->BelongsToCurrentThread()) {
    Exec(u"contentView", u"ListChapter", u"AddItem", chapters);
    return;
  }
  // A delayed task comes after the paints waiting: the page first, then the list beside it.
  std::shared_ptr<ZuGuiArgs> copy(chapters->Clone(), [](ZuGuiArgs* a) { a->Release(); });
  const int32_t book = opened_books_;
  ui_runner_->PostDelayedTask(
      FROM_HERE,
      [this, copy, book] {
        if (window && book == opened_books_) Exec(u"contentView", u"ListChapter", u"AddItem", copy.get());
      },
      1);
}

void ReaderWindow::HandleOpenTxtReply(ZuGuiArgs* reply) {
  if (!reply) return;
  if (reply->GetChildString("error") != "false") {
    ShowOpenError(reply->GetChildWString("doc_name"), u"");
    return;
  }
  std::u16string file_name = reply->GetChildWString("file_name");
  open_book_name = file_name;
  if (window) SetWindowTextW(window->GetHWND(), (file_name + u" - TavoReader").c_str());

  if (ZuGuiArgs* pages = reply->GetChild("pages")) {
    std::string max_line = reply->GetChildString("max_line_len");
    if (!max_line.empty()) pages->SetChildString("max_line_len", max_line);
    Exec(u"contentView", u"DefaultContet", u"Set", pages);
  }
  {
    ZuGuiArgs pos;
    pos.SetChildString("Value", reply->GetChildString("page"));
    pos.SetChildWString("other", reply->GetChildWString("other"));
    Exec(u"contentView", u"DefaultContet", u"ScrollToPage", &pos);
  }
  ++opened_books_;
  Exec(u"contentView", u"ListChapter", u"RemoveAll");
  if (ZuGuiArgs* chapters = reply->GetChild("chapter")) {
    int n = chapters->ItemCount();
    SetWidgetValue(window, u"contentView", u"LableIndexText", "目录(" + IntToString(n) + ")");
    if (n != 0) FillChapters(chapters);
  }
  Exec(u"contentView", u"ListBookMark", u"RemoveAll");
  if (ZuGuiArgs* marks = reply->GetChild("bookmark")) {
    if (marks->ItemCount() > 0) Exec(u"contentView", u"ListBookMark", u"AddItem", marks);
  }
  PlaceWindowAfterOpen(book_open);
  book_open = true;
  RefreshUserCard();
  {
    ZuGuiArgs height;
    height.SetChildString("Value", big_user_card && signed_in ? "50" : "35");
    Exec(u"root", u"SystemBar", u"SetHeight", &height);
    ZuGuiArgs hide;
    hide.SetChildString("Value", "false");
    Exec(u"root", u"FirstCutLine", u"SetVisible", &hide);
  }
  SetWidgetValue(window, u"root", u"WorkTab", "2");
  SetWidgetValueW(window, u"root", u"file_name", file_name);
  Exec(u"contentView", u"DocTab", u"AddTab");
  for (const WCHAR* item : {u"MenuTextColor1", u"MenuTextColor2", u"MenuTextColor3", u"MenuPageStyle"}) {
    ZuGuiArgs enable;
    enable.SetChildString("Value", "true");
    Exec(u"ViewMenu", item, u"Enable", &enable);
  }
  // The book read ahead of the window goes into the recent books and the history now that the
  // window shows it.
  if (window && reply->GetChildString("record") == "held") {
    ZuGuiArgs none;
    SendDataCommand("record_opening", &none);
  }
}

void ReaderWindow::PlaceWindowAfterOpen(bool was_open) {
  if (!window) return;
  HWND hwnd = window->GetHWND();
  ReaderSettings* s = ReaderSettings::Instance();
  if (s->first_run) {
    RECT area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Centred, and never larger than the work area nor outside it. The width is the layout's, in
    // which a page of the default font fits beside both side panels.
    const int x = (area.left + area.right) / 2 - kFirstRunWidth / 2;
    const int y = (area.top + area.bottom) / 2 - kFirstRunHeight / 2;
    const RECT r = FitRectOnScreen(RECT{x, y, x + kFirstRunWidth, y + kFirstRunHeight}, area);
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The first-run size is given once; later books keep the place the user chose.
    s->first_run = false;
    return;
  }
  if (was_open) return;
  // A saved placement is restored where it still lies on the screen (which spans every monitor).
  if (s->window_right > s->window_left && s->window_bottom > s->window_top && !IsZoomed(hwnd)) {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const RECT screen = {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    RECT r = {s->window_left, s->window_top, s->window_right, s->window_bottom};
    if (screen.right > 0 && screen.bottom > 0) r = FitRectOnScreen(r, screen);
    MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
}

RECT FitRectOnScreen(RECT saved, const RECT& screen) {
  const int width = std::min<int>(saved.right - saved.left, screen.right - screen.left);
  const int height = std::min<int>(saved.bottom - saved.top, screen.bottom - screen.top);
  const int left = std::clamp<int>(saved.left, screen.left, screen.right - width);
  const int top = std::clamp<int>(saved.top, screen.top, screen.bottom - height);
  return RECT{left, top, left + width, top + height};
}

std::u16string CheckBookFile(const std::u16string& path) {
  // The file's own name: a name that is not UTF-8 is carried byte for byte, never read as another.
  std::string p;
  struct stat st = {};
  if (!base::WideToFileName(path, &p) || p.empty()) return u"文件不存在";
  // A relative path (a row an older version kept) does not say which folder it was taken from, and
  // is never looked for in the one the reader happens to run in: another file may have its name.
  if (p[0] != '/') return u"文件路径不完整";
  // A book deep in folders may have a full name past the kernel's bound for one name. The system's
  // reason is told where it is not that the file is missing: a folder on the way that may not be
  // looked into, links in a loop or too many of them.
  if (!base::StatFileName(p, &st)) {
    if (errno == EACCES) return u"没有进入文件所在文件夹的权限";
    if (errno == ELOOP) return u"文件路径中的链接太多或成环";
    return u"文件不存在";
  }
  if (S_ISDIR(st.st_mode)) return u"这是一个文件夹，不是文本文件";
  if (!S_ISREG(st.st_mode)) return u"这不是普通文件";
  const int fd = base::OpenFileName(p, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return u"没有读取这个文件的权限";
  if (st.st_size == 0) {
    ::close(fd);
    return u"文件是空的";
  }
  unsigned char head[4096];
  size_t n = 0;
  while (n < sizeof head) {
    const ssize_t got = ::read(fd, head + n, sizeof head - n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  ::close(fd);
  if (n == 0) return u"无法读取文件内容";
  const bool utf16_mark = n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
  const bool utf8_mark = n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
  // A byte-order mark and nothing after it holds no text either.
  const size_t mark = utf16_mark ? 2 : utf8_mark ? 3 : 0;
  if (mark > 0 && n == mark && static_cast<off_t>(n) == st.st_size) return u"文件是空的";
  if (utf16_mark) return {};
  // Text has no zero bytes except as the high half of UTF-16 units, which then sit on one side.
  size_t zero_even = 0, zero_odd = 0, control = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = head[i];
    if (c == 0) (i % 2 ? zero_odd : zero_even)++;
    else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) ++control;
  }
  const size_t zeros = zero_even + zero_odd;
  // Mark-less UTF-16 text has many zero bytes (line ends, digits), nearly all on one side (the
  // other side only for the few characters U+xx00).
  const size_t more = std::max(zero_even, zero_odd), fewer = std::min(zero_even, zero_odd);
  const bool utf16 = zeros * 64 >= n && more >= 4 * fewer;
  if ((zeros > 0 && !utf16) || (!utf16 && control * 20 > n)) return u"这不是文本文件";
  return {};
}

void ReaderWindow::ShowOpenError(const std::u16string& name, const std::u16string& reason) {
  auto message = [&](const std::u16string& shown_name) {
    std::u16string text = u"载入文档" + shown_name + u"时发生错误";
    if (!reason.empty()) text += u"：" + reason;
    return text;
  };
  // Standard error gets the whole name; the line on the start page keeps the reason in view.
  std::fprintf(stderr, "TavoReader: %s\n", WideToNarrow(message(name)).c_str());
  SetWidgetValueW(window, u"ReaderPreview", u"ErrorOpenMsg", message(NameForOneLine(name)));
  SetWidgetValue(window, u"ReaderPreview", u"error_open_tab", "2");
}

void ReaderWindow::OpenStartupBookAhead() {
  if (startup_book.empty() || window || !CheckBookFile(startup_book).empty()) return;
  struct stat st = {};
  std::string bytes;
  const bool small = base::WideToFileName(startup_book, &bytes) && base::StatFileName(bytes, &st) &&
                     st.st_size <= kStartupBookWaitBytes;
  {
    std::lock_guard<std::mutex> lock(startup_reply_.mu);
    startup_reply_.waiting = true;
    startup_reply_.worth_waiting = small;
  }
  ZuGuiArgs args;
  args.SetChildWString("filew", startup_book);
  // Recorded only once the window shows it: a window that cannot be built shows no book.
  args.SetChildString("record", "held");
  SendDataCommand("open_txt", &args, MakeObjEventHandler(&ReaderWindow::OnOpenTxtReply, this));
}

void ReaderWindow::SettleStartupBook() {
  {
    std::unique_lock<std::mutex> lock(startup_reply_.mu);
    if (!startup_reply_.waiting) return;  // nothing was sent ahead
    startup_reply_.arrived.wait_for(lock, kStartupBookSettle, [this] { return startup_reply_.task != nullptr; });
  }
  // Answered: what the opening wrote (the book's bookmark store) was written before its reply; its
  // record is still held and goes with the process. "exit_module" with no page stores no position.
  ZuGuiArgs no_page;
  SendDataCommand("exit_module", &no_page);
}

void ReaderWindow::TakeStartupBook() {
  std::shared_ptr<ReaderReplyTask> ready;
  {
    std::unique_lock<std::mutex> lock(startup_reply_.mu);
    if (!startup_reply_.waiting) {
      lock.unlock();
      if (!startup_book.empty()) {
        ZuGuiArgs args;
        args.SetChildWString("filew", startup_book);
        OpenBook(startup_book, &args);
      }
      return;
    }
    startup_reply_.arrived.wait_for(lock, startup_reply_.worth_waiting ? StartupBookWait() : std::chrono::milliseconds(0),
                                    [this] { return startup_reply_.task != nullptr; });
    ready = std::move(startup_reply_.task);
    // From now on the reply goes through the UI loop (ui_runner_ is set by now).
    startup_reply_.waiting = false;
  }
  if (!ready) return;
  ready->Run(nullptr);
  if (!book_open) return;
  // The book's first page is painted once, with its picture.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      startup_picture_asked_ + StartupPictureWait() - std::chrono::steady_clock::now());
  ZuGuiArgs args;
  args.SetChildString("Ms", IntToString(static_cast<int>(std::max<int64_t>(0, left.count()))));
  Exec(u"contentView", u"DefaultContet", u"AwaitPagePicture", &args);
}

void ReaderWindow::OpenBook(const std::u16string& path, ZuGuiArgs* request) {
  std::u16string reason = CheckBookFile(path);
  if (!reason.empty()) {
    size_t slash = path.find_last_of(u'/');
    ShowOpenError(velm::FileNameForDisplay(slash == std::u16string::npos ? path : path.substr(slash + 1)), reason);
    return;
  }
  SendDataCommand("open_txt", request, MakeObjEventHandler(&ReaderWindow::OnOpenTxtReply, this));
}
