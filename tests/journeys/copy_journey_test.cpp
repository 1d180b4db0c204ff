// Copying from a book to the desktop as a person does: a drag over the page's text and Ctrl+C, or
// Ctrl+A and Ctrl+C over a large book or a GBK book saved on Windows; another X client (xclip) then
// reads the desktop clipboard. A large copy still being read by other programs when the reader is
// ended (the session's end, the window manager's close) is finished or ended for each of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/support/desktop.h"
#include "journeys/support/reader_view.h"
#include "support/busy_loops.h"
#include "support/x_clipboard_requestor.h"

namespace journey {
namespace {

// The desktop's form of a book's text: lines end with LF alone.
std::string DesktopLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A Chinese book of about `bytes` UTF-8 bytes: chapters of lines of varying length, CR LF ends.
std::string MakeBook(size_t bytes, unsigned seed) {
  static const char* kChars[] = {"天", "地", "玄", "黄", "宇", "宙", "洪", "荒", "日", "月", "盈", "昃",
                                 "辰", "宿", "列", "张", "寒", "来", "暑", "往", "秋", "收", "冬", "藏"};
  std::mt19937 rng(seed);
  std::string book;
  for (int line = 1; book.size() < bytes; ++line) {
    book += line % 40 == 1 ? "第" + std::to_string(line / 40 + 1) + "章 " : "　　";
    const int n = 10 + static_cast<int>(rng() % 28);
    for (int i = 0; i < n; ++i) book += kChars[rng() % 24];
    book += "\r\n";
  }
  return book;
}

// A Chinese book saved on Windows in GBK (code page 936), of about `bytes` bytes, and its text as
// UTF-8: chapters of lines with full-width signs, prices with the euro sign (Windows' single byte
// 0x80) and the trade mark sign (which GBK lacks: GB18030's four-byte form), CR LF ends.
void MakeGbkBook(size_t bytes, unsigned seed, std::string* gbk, std::string* utf8) {
  struct Char {
    const char* gbk;
    const char* utf8;
  };
  static const Char kChars[] = {
      {"\xCC\xEC", "天"}, {"\xB5\xD8", "地"}, {"\xD0\xFE", "玄"}, {"\xBB\xC6", "黄"}, {"\xD3\xEE", "宇"},
      {"\xD6\xE6", "宙"}, {"\xBA\xE9", "洪"}, {"\xBB\xC4", "荒"}, {"\xC8\xD5", "日"}, {"\xD4\xC2", "月"},
      {"\xD3\xAF", "盈"}, {"\xEA\xBE", "昃"}, {"\xB3\xBD", "辰"}, {"\xCB\xDE", "宿"}, {"\xC1\xD0", "列"},
      {"\xD5\xC5", "张"}, {"\xBA\xAE", "寒"}, {"\xC0\xB4", "来"}, {"\xCA\xEE", "暑"}, {"\xCD\xF9", "往"}};
  static const Char kSigns[] = {{"\xA3\xA1", "！"}, {"\xA3\xAC", "，"}, {"\xA1\xB0", "“"}, {"\xA1\xB1", "”"},
                                {"\xA3\xA8", "（"}, {"\xA3\xA9", "）"}, {"\xA1\xAA", "—"}, {"\xA1\xA3", "。"}};
  std::mt19937 rng(seed);
  for (int line = 1; gbk->size() < bytes; ++line) {
    const std::string number = std::to_string(line / 40 + 1);
    if (line % 40 == 1) {
      *gbk += "\xB5\xDA" + number + "\xD5\xC2 ";
      *utf8 += "第" + number + "章 ";
    } else {
      *gbk += "\xA1\xA1\xA1\xA1";
      *utf8 += "　　";
    }
    const int n = 10 + static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) {
      const Char& c = i % 5 == 4 ? kSigns[rng() % 8] : kChars[rng() % 20];
      *gbk += c.gbk;
      *utf8 += c.utf8;
    }
    const std::string price = std::to_string(rng() % 1000);
    // "价：" then the euro sign and the price, "＄", "￥" and the trade mark sign.
    *gbk += "\xBC\xDB\xA3\xBA\x80" + price + "\xA1\xE7\xA3\xA4\x81\x36\xBE\x34\r\n";
    *utf8 += "价：€" + price + "＄￥™\r\n";
  }
}

// Ctrl and a letter as a person presses them: Ctrl first, the letter a moment later, both held a
// moment (a chord sent all at once can reach a busy program as one burst).
void CtrlKey(char letter) {
  const std::string d = "DISPLAY=" + Desktop::Get().display() + " xdotool ";
  ASSERT_EQ(std::system((d + "keydown Control_L").c_str()), 0);
  Desktop::Sleep(700);
  ASSERT_EQ(std::system((d + "keydown " + std::string(1, letter)).c_str()), 0);
  Desktop::Sleep(700);
  ASSERT_EQ(std::system((d + "keyup " + std::string(1, letter) + " keyup Control_L").c_str()), 0);
  Desktop::Sleep(100);
}

// The rows of the page area that carry text, found from the screen: the first text row's vertical
// middle, the row pitch and the text's left edge. Book text comes in evenly pitched rows, which
// tells it from the start page.
struct TextRows {
  int left = 0, first_mid = 0, pitch = 0;
  bool found = false;
};

TextRows FindTextRows(const Rect& win) {
  // The page lies right of the chapter panel (180 wide): its rows start within 100 pixels of it, so
  // a strip from there holds ink of every row, however short.
  const Rect area{win.x + 300, win.y + 110, 150, win.h - 140};
  const Shot s = Desktop::Get().Capture(area);
  const uint32_t paper = s.Dominant(area);
  std::vector<int> mids;
  for (int y = 0; y < area.h && mids.size() < 6;) {
    if (s.Ink({area.x, area.y + y, area.w, 1}, paper) <= 3) {
      ++y;
      continue;
    }
    const int top = y;
    while (y < area.h && s.Ink({area.x, area.y + y, area.w, 1}, paper) > 3) ++y;
    if (y - top >= 8) mids.push_back(area.y + (top + y) / 2);
  }
  TextRows t;
  if (mids.size() < 6) return t;
  t.first_mid = mids[0];
  t.pitch = mids[1] - mids[0];
  for (size_t i = 2; i < mids.size(); ++i)
    if (std::abs(mids[i] - mids[i - 1] - t.pitch) > 2) return t;
  // The text's left edge on the second row (the first may be indented less): from the middle
  // leftwards to the last ink before a wide gap.
  const int mid = mids[1];
  const Rect row{win.x, mid - 4, win.w / 2 + 1, 8};
  const Shot r = Desktop::Get().Capture(row);
  int last_ink = 0, gap = 0;
  for (int x = win.x + win.w / 2; x > win.x && gap < 60; --x) {
    if (r.Ink({x, row.y, 1, row.h}, paper) > 0) {
      last_ink = x;
      gap = 0;
    } else if (last_ink) {
      ++gap;  // a gap counts once the row's ink is reached (a short row ends well left of the middle)
    }
  }
  t.left = last_ink;
  t.found = t.left > win.x && t.pitch > 8;
  return t;
}

TEST(CopyJourney, DraggedSelectionAndCtrlCReachTheDesktopClipboard) {
  Reader reader("copy_drag");
  const std::string text = MakeBook(60 * 1024, 7);
  const fs::path book = reader.WriteBook("copy.txt", text);
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  TextRows rows;
  ASSERT_TRUE(Desktop::WaitFor([&] { return (rows = FindTextRows(reader.Window())).found; }, 60000))
      << "no text on the page";
  reader.KeepShot("copy_before");
  EXPECT_FALSE(Desktop::Get().ClipboardOwned()) << "something owns the clipboard before any copy";

  // From a little into the first row to the middle of the third, with the real mouse.
  Desktop& desk = Desktop::Get();
  const int x0 = rows.left + 4, y0 = rows.first_mid, x1 = rows.left + 300, y1 = rows.first_mid + 2 * rows.pitch;
  desk.MoveTo(x0, y0);
  Desktop::Sleep(100);
  desk.Press(1);
  for (int i = 1; i <= 16; ++i) {
    desk.MoveTo(x0 + (x1 - x0) * i / 16, y0 + (y1 - y0) * i / 16);
    Desktop::Sleep(20);
  }
  Desktop::Sleep(100);
  desk.Release(1);
  reader.WaitStill();
  reader.KeepShot("copy_selected");
  CtrlKey('c');
  const bool owned = Desktop::WaitFor([] { return Desktop::Get().ClipboardOwned(); }, 20000);
  reader.KeepShot("copy_copied");
  ASSERT_TRUE(owned) << "Ctrl+C took no clipboard";

  // Another X client reads it back: the selected text, a piece of the book spanning three rows.
  std::string got = Desktop::Get().ClipboardText("UTF8_STRING");
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.back(), '\n');  // the copy ends with a line end of its own
  got.pop_back();
  EXPECT_NE(DesktopLines(text).find(got), std::string::npos) << "not a piece of the book: " << got;
  EXPECT_GE(std::count(got.begin(), got.end(), '\n'), 2) << got;
  EXPECT_EQ(Desktop::Get().ClipboardText("text/plain;charset=utf-8"), got + "\n");
  const std::string targets = Desktop::Get().ClipboardText("TARGETS");
  for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8", "TARGETS"})
    EXPECT_NE(targets.find(t), std::string::npos) << t << " not offered: " << targets;
  EXPECT_TRUE(reader.Running());
}

// The fault this pins: a copy of many megabytes went out in one X request, which the server refuses
// (the program ended). Now the whole book reaches the other client, and the program goes on.
TEST(CopyJourney, WholeLargeBookIsCopiedWhole) {
  Reader reader("copy_large");
  const std::string text = MakeBook(20u << 20, 11);
  const fs::path book = reader.WriteBook("large.txt", text);
  ASSERT_TRUE(reader.Start(book.string(), 60000)) << reader.Output();
  TextRows rows;
  const bool shown = Desktop::WaitFor([&] { return (rows = FindTextRows(reader.Window())).found; }, 60000);
  reader.KeepShot("large_shown");
  ASSERT_TRUE(shown) << "no text on the page";
  const Rect win = reader.Window();

  Desktop::Get().MoveTo(rows.left + 100, rows.first_mid + 5 * rows.pitch);
  reader.WaitStill();
  CtrlKey('a');
  reader.WaitStill();
  reader.KeepShot("large_all_selected");
  CtrlKey('c');
  ASSERT_TRUE(Desktop::WaitFor([] { return Desktop::Get().ClipboardOwned(); }, 60000)) << "Ctrl+C took no clipboard";
  const std::string got = Desktop::Get().ClipboardText("UTF8_STRING", 60000);
  EXPECT_TRUE(reader.Running()) << reader.Output();
  const std::string whole = DesktopLines(text);
  EXPECT_EQ(got.size(), whole.size());
  EXPECT_TRUE(got == whole) << "the clipboard does not hold the whole book";

  // Still responsive: the next page comes with a wheel turn.
  const Rect page{win.x + win.w / 3, win.y + 120, win.w / 3, win.h / 2};
  const Shot before = Desktop::Get().Capture(page);
  Desktop::Get().Wheel(rows.left + 100, rows.first_mid + 5 * rows.pitch, -3);
  EXPECT_TRUE(Desktop::WaitFor([&] { return Desktop::Get().Capture(page).Diff(before, page) > 500; }, 10000))
      << "the page did not move after the copy";
  reader.KeepShot("large_after");
  EXPECT_TRUE(reader.Running());
}

// A GBK book from Windows opens with every character right: the euro sign, the trade mark sign and
// the full-width signs among its text. The whole book copied out is its text exactly.
TEST(CopyJourney, GbkBookFromWindowsIsCopiedOutExactly) {
  Reader reader("copy_gbk");
  std::string gbk, utf8;
  MakeGbkBook(96 * 1024, 5, &gbk, &utf8);
  const fs::path book = reader.WriteBook("windows_gbk.txt", gbk);
  ASSERT_TRUE(reader.Start(book.string())) << reader.Output();
  TextRows rows;
  const bool shown = Desktop::WaitFor([&] { return (rows = FindTextRows(reader.Window())).found; }, 60000);
  reader.KeepShot("gbk_shown");
  ASSERT_TRUE(shown) << "no text on the page";

  Desktop::Get().MoveTo(rows.left + 100, rows.first_mid + 5 * rows.pitch);
  reader.WaitStill();
  CtrlKey('a');
  reader.WaitStill();
  CtrlKey('c');
  ASSERT_TRUE(Desktop::WaitFor([] { return Desktop::Get().ClipboardOwned(); }, 30000)) << "Ctrl+C took no clipboard";
  const std::string got = Desktop::Get().ClipboardText("UTF8_STRING", 30000);
  const std::string whole = DesktopLines(utf8);
  EXPECT_EQ(got.size(), whole.size());
  EXPECT_TRUE(got == whole) << "the clipboard does not hold the book's text";
  EXPECT_EQ(got.find("\xEF\xBF\xBD"), std::string::npos) << "a replacement character in the copy";
  EXPECT_NE(got.find("€"), std::string::npos);
  EXPECT_NE(got.find("™"), std::string::npos);
  EXPECT_TRUE(reader.Running());
}

// How the reader is ended while other programs read its copy.
struct EndWay {
  const char* name;
  int sig;  // the signal the desktop sends, or 0: the window manager's close
};

void PrintTo(const EndWay& w, std::ostream* os) { *os << w.name; }

class CopyReadAtTheEnd : public ::testing::TestWithParam<EndWay> {};

// The faults this pins: a 30 MB copy read piecewise (INCR) by another program when the reader was
// ended stopped mid-transfer, and that program waited for pieces that never came; one taking the
// pieces as the rules have it at its own pace (each piece read, then deleted a while later) had the
// transfer's end taken away by its own deletion, and waited without end; and later such programs
// were told the copy was complete with its first megabytes only (the piece of length zero written
// in the middle of the transfer), a cut paste passed as whole. Now programs read a copy of 10 MB (40
// pieces; a whole book selected, copied and opened twice fits a case's time in the sanitizer build
// with every core busy) as the reader is ended: xclip at its own pace, one held after two pieces (a
// program a loaded machine does not get to) and let go only once the reader has gone, one deleting
// each piece 40 ms after reading it, one behind a relay (200 ms a piece) and one that stalls at its
// third piece. The reader ends with code 0 within the 5 s the desktop gives it and keeps the place
// read; the programs at a pace of their own get the rest in a few large pieces and the piece of
// length zero within those 5 s, or, where the machine cannot pass it in time, are never told the copy
// is whole; the held and the stalled program, and xclip, end with the whole text or are never told
// they have it (xclip ending with 0 has written the whole text).
TEST_P(CopyReadAtTheEnd, EveryProgramReadingItEndsAndSoDoesTheReader) {
  const EndWay& way = GetParam();
  Reader reader(std::string("copy_end_") + way.name);
  const std::string text = CountingBook(10) + "\r\n" + MakeBook(10u << 20, 17);
  const fs::path book = reader.WriteBook("large.txt", text);
  Desktop& desk = Desktop::Get();
  ASSERT_TRUE(reader.Start(book.string(), 60000)) << reader.Output();
  ReaderView view(reader);
  ASSERT_TRUE(view.WaitForText());
  reader.WaitStill();
  const Rect v = view.View();
  desk.Click(v.x + v.w / 2, v.y + v.h - 40);
  desk.Key("Right");
  ASSERT_TRUE(view.WaitForRows(2, 60000)) << view.LeadingRows();
  reader.WaitStill();
  CtrlKey('a');
  reader.WaitStill();
  CtrlKey('c');
  ASSERT_TRUE(Desktop::WaitFor([] { return Desktop::Get().ClipboardOwned(); }, 60000)) << "Ctrl+C took no clipboard";
  // The copy is the desktop's before the reader has kept its own forms of it (seconds on a loaded
  // machine, and a close waits for that): the next key is taken once it is done.
  desk.Key("ctrl+f");
  ASSERT_TRUE(Desktop::WaitFor([&] { return view.FindBarOpen(); }, 60000)) << "no find bar after Ctrl+F";

  velm_test::ClipboardRequestor held(desk.display(), 2);
  ASSERT_TRUE(held.WaitHeld(std::chrono::seconds(60))) << "the copy was not sent in pieces";
  const struct {
    const char* name;
    velm_test::RequestorPace pace;
  } readings[] = {{"40 ms a piece", {std::chrono::milliseconds(40), 0}},
                  {"behind a relay, 200 ms a piece", {std::chrono::milliseconds(200), 0}},
                  {"stalled at its third piece", {std::chrono::milliseconds(0), 3}}};
  std::vector<std::unique_ptr<velm_test::ClipboardRequestor>> paced;
  for (const auto& r : readings) paced.push_back(std::make_unique<velm_test::ClipboardRequestor>(desk.display(), r.pace));
  for (size_t i = 0; i < paced.size(); ++i)
    ASSERT_TRUE(paced[i]->WaitPieces(3, std::chrono::seconds(60))) << readings[i].name << ": not sent in pieces";
  const fs::path out = reader.books() / "xclip.out";
  const pid_t xclip = fork();
  if (xclip == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    setenv("DISPLAY", desk.display().c_str(), 1);
    execlp("xclip", "xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(xclip, 0);
  Desktop::Sleep(200);  // xclip under way
  std::vector<int> pieces_before;
  for (const auto& r : paced) pieces_before.push_back(r->pieces());
  const velm_test::IdleMeter idle;
  const auto told_to_end = std::chrono::steady_clock::now();
  if (way.sig) reader.Signal(way.sig);
  else desk.CloseWindow(reader.WindowId());
  EXPECT_EQ(reader.WaitExit(20000), 0) << reader.Output();
  const auto took = std::chrono::steady_clock::now() - told_to_end;
  const bool processor_to_spare = idle.ProcessorWasToSpare();
  auto ms = [](std::chrono::steady_clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
  };
  // The 5 s, and this test's own reading of the time (a pause of the machine between the end and
  // the look).
  const auto grace = std::chrono::seconds(5) + std::chrono::milliseconds(500);
  EXPECT_LT(took, grace) << "the reader ended " << ms(took) << " after it was told to";
  RecordProperty("reader_ended_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  const std::string whole = DesktopLines(text);
  // A program told of the end has it all: the piece of length zero says the text is whole.
  auto told_whole_only_when_whole = [&](velm_test::ClipboardRequestor& r, const char* who) {
    EXPECT_TRUE(r.ended_by_empty_piece()) << who << " ended, but not by the piece of length zero";
    EXPECT_EQ(r.text().size(), whole.size()) << who << " was told the copy was whole with part of it";
    EXPECT_TRUE(r.text() == whole) << who << " got other text than the copy";
  };
  int whole_readers = 0;
  for (size_t i = 0; i < paced.size(); ++i) {
    SCOPED_TRACE(readings[i].name);
    velm_test::ClipboardRequestor& r = *paced[i];
    const bool stalls = readings[i].pace.stall_at > 0;
    const bool ended = r.WaitEnded(std::chrono::seconds(stalls ? 3 : 10));
    // The rest went in a few large pieces (at 256 KiB a piece it would take dozens). A signal begins
    // the end at once; the window manager's close only once the reader's loop has handled it, the
    // usual pieces going on meanwhile: then fewer than half of what the rest would take at 256 KiB.
    const int after = r.pieces() - pieces_before[i];
    const long long rest_at_usual_size =
        (static_cast<long long>(whole.size()) - pieces_before[i] * (256LL << 10) + (256LL << 10) - 1) / (256LL << 10);
    EXPECT_LT(after, way.sig ? 10 : rest_at_usual_size / 2) << "the rest took " << after << " pieces";
    if (!ended) {
      EXPECT_TRUE(!stalls || r.pieces() == readings[i].pace.stall_at) << "took pieces after it stalled";
      continue;
    }
    told_whole_only_when_whole(r, readings[i].name);
    if (const auto at = r.ended_at()) {
      EXPECT_LT(*at - told_to_end, grace) << "told " << ms(*at - told_to_end) << " after the reader was";
    }
    if (r.text() == whole) ++whole_readers;
  }
  // With a processor to spare through the end the server passes the rest in time (on a machine loaded
  // past its processors it may not: the programs are then never told the copy is whole, as checked
  // above).
  if (processor_to_spare) {
    EXPECT_GE(whole_readers, 1) << "no program reading at its pace got the rest of the copy";
  }
  held.Release();
  if (held.WaitEnded(std::chrono::seconds(3))) {
    told_whole_only_when_whole(held, "the held program");
  }

  int status = 0;
  const bool xclip_ended = Desktop::WaitFor([&] { return waitpid(xclip, &status, WNOHANG) == xclip; }, 10000);
  if (!xclip_ended) {
    kill(xclip, SIGKILL);
    waitpid(xclip, &status, 0);
  }
  std::ifstream in(out, std::ios::binary);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (xclip_ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    EXPECT_EQ(read.size(), whole.size()) << "xclip ended as if it had the copy with part of it";
    EXPECT_TRUE(read == whole) << "xclip got other text than the copy";
  }
  EXPECT_TRUE(whole.compare(0, read.size(), read) == 0) << "xclip got other text than the copy's beginning";

  ASSERT_TRUE(reader.Start(book.string(), 60000)) << reader.Output();
  EXPECT_TRUE(view.WaitForRows(2, 60000)) << "not reopened where it was: " << view.LeadingRows();
  reader.Kill();
}

INSTANTIATE_TEST_SUITE_P(Ends, CopyReadAtTheEnd,
                         ::testing::Values(EndWay{"sigterm", SIGTERM}, EndWay{"sighup", SIGHUP},
                                           EndWay{"window_manager_close", 0}),
                         [](const ::testing::TestParamInfo<EndWay>& info) { return info.param.name; });

}  // namespace
}  // namespace journey
