// The document object end to end, through the three exported functions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_name_conversions.h"
#include "storelink/book_digests.h"
#include "storelink/book_stream.h"
#include "storelink/data_dir.h"
#include "storelink/md5.h"
#include "storelink/obj_document.h"
#include "storelink/pagination.h"
#include "storelink/store_link.h"
#include "storelink/text_convert.h"
#include "storelink/worker_threads.h"
#include "support/deep_folder.h"
#include "test_support.h"

namespace {

using sltest::U16;
using sltest::Utf8;

sltest::Collector& Replies() {
  static sltest::Collector* c = new sltest::Collector();
  return *c;
}

// One start-up per process with the shipped module.xml beside the test program.
void Start() {
  static bool started = [] {
    sltest::DataHome();
    // Test processes run side by side: each puts the file in place whole, with a rename.
    std::filesystem::create_directories(GetObjectConfigDir());
    std::string mine = GetObjectConfigDir() + "module.xml." + std::to_string(getpid());
    std::filesystem::copy_file(STORELINK_MODULE_XML, mine, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(mine, GetObjectConfigDir() + "module.xml");
    return StoreLinkInit();
  }();
  ASSERT_TRUE(started);
  ResetStoreLinkClosingForTesting();
}

void Exec(const char* command, ZuGuiArgs* args, bool with_listener = true) {
  StoreLinkExecCmd(nullptr, "obj_document", command, args, with_listener ? Replies().NewListener() : nullptr);
}

std::u16string Chapter(int n) {
  static const char16_t* kNum[] = {u"一", u"二", u"三", u"四", u"五", u"六"};
  return std::u16string(u"第") + kNum[n % 6] + u"章 相逢";
}

std::u16string BookText() {
  std::u16string t;
  for (int c = 0; c < 3; ++c) {
    t += Chapter(c) + u"\r\n";
    for (int i = 0; i < 40; ++i)
      t += u"　　他走出家门，看见远处的山峰被云雾笼罩，心中不由得生出一种说不清的感觉。这是一个普通的早晨。\r\n";
  }
  return t;
}

class Document : public ::testing::Test {
 protected:
  void SetUp() override {
    Start();
    dir_ = sltest::TempDir();
  }
  std::u16string Write(const std::string& name, const std::string& bytes) {
    sltest::WriteFile(dir_ + "/" + name, bytes);
    return U16(dir_ + "/" + name);
  }
  std::unique_ptr<ZuGuiArgs> Open(const std::u16string& path, const std::u16string& other = u"",
                                  const std::string& page = "") {
    ZuGuiArgs args;
    args.SetChildWString("filew", path);
    if (!other.empty()) args.SetChildWString("other", other);
    if (!page.empty()) args.SetChildString("page", page);
    Exec("open_txt", &args);
    EXPECT_FALSE(args.HasChildren() && args.FindChild("error"));  // nothing is answered at once
    return Replies().Next();
  }
  // Empties the recent list and the history, as their "delete all" buttons do.
  void ForgetAllBooks() {
    ZuGuiArgs clear;
    Exec("delete_all_recent", &clear, false);
    ZuGuiArgs wipe;
    wipe.SetChildString("alldata", "true");
    Exec("query_log_delete", &wipe);
    EXPECT_EQ(Replies().Next()->GetChildString("type"), "delete");
  }
  std::string dir_;
};

// Pages of a reply, released when done.
struct Pages {
  explicit Pages(ZuGuiArgs* reply) {
    ZuGuiArgs* node = reply->GetChild("pages");
    data = node ? static_cast<ZuRawData<std::u16string>*>(node->GetUserData()) : nullptr;
  }
  ~Pages() {
    if (data) data->Release();
  }
  ZuRawData<std::u16string>* data;
};

TEST_F(Document, OpenBookmarkExitAndReopen) {
  std::string bytes = sltest::Encode(BookText(), "GB18030");
  std::u16string path = Write("相逢.txt", bytes);
  auto reply = Open(path, u"", "abc");
  ASSERT_TRUE(reply);
  Pages pages(reply.get());
  EXPECT_EQ(reply->GetChildString("error"), "false");
  EXPECT_EQ(reply->GetChildWString("file_name"), u"相逢.txt");
  EXPECT_EQ(reply->GetChildWString("file_md5"), U16(Md5HexOfBuffer(bytes.data(), bytes.size())));
  EXPECT_FALSE(reply->GetChildWString("file_info").empty());
  EXPECT_EQ(reply->GetChildString("page"), "abc");  // handed back as sent
  EXPECT_EQ(reply->GetChildWString("other"), u"");
  ASSERT_NE(pages.data, nullptr);
  const std::vector<std::u16string_view>& page_texts = *pages.data->GetData(0);
  EXPECT_EQ(reply->GetChildString("total_page"), std::to_string(page_texts.size()));
  EXPECT_GE(page_texts.size(), 3u);
  // The lines, read one at a time, are the pages cut 35 to a page.
  const size_t line_count = pages.data->GetLineCount();
  EXPECT_GE(line_count, 123u);
  EXPECT_EQ((line_count + 34) / 35, page_texts.size());
  for (size_t page = 0; page < page_texts.size(); ++page) {
    // Each line follows the one before on its page, after the CR a width break added.
    const std::u16string_view text = page_texts[page];
    size_t at = 0;
    for (size_t i = page * 35; i < std::min(line_count, page * 35 + 35); ++i) {
      const std::u16string_view line = pages.data->GetLine(i);
      if (i > page * 35 && text.compare(at, line.size(), line) != 0 && at < text.size() && text[at] == u'\r') ++at;
      ASSERT_EQ(text.compare(at, line.size(), line), 0) << "page " << page << " line " << i;
      at += line.size();
    }
    EXPECT_EQ(at, text.size()) << "page " << page;
  }
  EXPECT_TRUE(pages.data->GetLine(line_count).empty());
  EXPECT_EQ(page_texts[0].substr(0, 6), Chapter(0));
  EXPECT_GT(StringToInt(reply->GetChildString("max_line_len")), 0);
  ZuGuiArgs* chapters = reply->GetChild("chapter");
  ASSERT_NE(chapters, nullptr);
  ASSERT_EQ(chapters->ItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(chapters->ItemAt(i)->GetChildWString("title"), Chapter(i));
    EXPECT_FALSE(chapters->ItemAt(i)->GetChildString("offset").empty());
    EXPECT_FALSE(chapters->ItemAt(i)->GetChildWString("other").empty());
  }
  EXPECT_EQ(chapters->ItemAt(0)->GetChildString("offset"), "1");
  ASSERT_NE(reply->GetChild("bookmark"), nullptr);
  EXPECT_EQ(reply->GetChild("bookmark")->ItemCount(), 0);

  ZuGuiArgs mark;
  mark.SetChildWString("name", u"It's 50% done");
  mark.SetChildString("page", "2");
  mark.SetChildWString("other", u"1,30000,2");
  mark.SetChildString("line", "0");
  Exec("add_bookmark", &mark, false);
  std::string id = mark.GetChildString("id");
  ASSERT_FALSE(id.empty());
  ZuGuiArgs mark2;
  mark2.SetChildWString("name", u"second");
  mark2.SetChildString("page", "3");
  Exec("add_bookmark", &mark2, false);
  ZuGuiArgs rename;
  rename.SetChildString("id", id);
  rename.SetChildWString("name", u"renamed");
  Exec("update_bookmark", &rename, false);
  ZuGuiArgs remove;
  remove.SetChildString("id", mark2.GetChildString("id"));
  Exec("delete_bookmark", &remove, false);

  ZuGuiArgs exit;
  exit.SetChildString("page", "3");
  exit.SetChildWString("other", u"1,2500,3");
  Exec("exit_module", &exit, false);
  EXPECT_TRUE(IsStoreLinkClosing());
  // A reply after closing reaches nobody.
  Exec("open_txt", [&] {
    static ZuGuiArgs a;
    a.SetChildWString("filew", path);
    return &a;
  }());
  std::promise<void> drained;
  GetWorkerThreadTable()->PostTask(kThreadBasic, [&] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_TRUE(Replies().Quiet(50));

  ResetStoreLinkClosingForTesting();
  auto again = Open(path);
  ASSERT_TRUE(again);
  Pages again_pages(again.get());
  EXPECT_EQ(again->GetChildWString("other"), u"1,2500,3");  // the saved position comes back
  EXPECT_EQ(again->GetChildWString("file_md5"), reply->GetChildWString("file_md5"));
  ZuGuiArgs* marks = again->GetChild("bookmark");
  ASSERT_EQ(marks->ItemCount(), 1);
  ZuGuiArgs* item = marks->ItemAt(0);
  EXPECT_EQ(item->GetChildString("id"), id);
  EXPECT_EQ(item->GetChildWString("name"), u"renamed");
  EXPECT_EQ(item->GetChildWString("other"), u"1,30000,2");
  EXPECT_EQ(item->GetChildString("page"), "2");
  EXPECT_EQ(item->GetChildString("line"), "1");
  // The request's own position wins over the saved one.
  auto third = Open(path, u"9,9,9");
  Pages third_pages(third.get());
  EXPECT_EQ(third->GetChildWString("other"), u"9,9,9");

  ZuGuiArgs recent;
  Exec("get_recent_read", &recent, false);
  ASSERT_GE(recent.ItemCount(), 1);
  ZuGuiArgs* top = recent.ItemAt(0);
  EXPECT_EQ(top->GetChildWString("path"), path);
  EXPECT_EQ(top->GetChildWString("name"), u"相逢.txt");
  EXPECT_EQ(top->GetChildWString("other"), u"1,2500,3");
  EXPECT_EQ(top->GetChildString("page"), "3");
  EXPECT_FALSE(top->GetChildString("id").empty());
}

TEST_F(Document, FailureReplies) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no file at all
  } cases[] = {{"missing.txt", nullptr}, {"empty.txt", ""}, {"mark.txt", "\xEF\xBB\xBF"}};
  for (const Case& c : cases) {
    std::u16string path = c.bytes ? Write(c.name, c.bytes) : U16(dir_ + "/" + c.name);
    auto reply = Open(path);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->GetChildString("error"), "true");
    EXPECT_EQ(reply->GetChildWString("doc_name"), U16(c.name));
    EXPECT_EQ(reply->GetChild("pages"), nullptr);
  }
  // A folder is not a book either.
  auto folder = Open(U16(dir_));
  EXPECT_EQ(folder->GetChildString("error"), "true");
}

TEST_F(Document, GbkAfterALongAsciiStartIsDetectedAgain) {
  // The detector sees the first 64 KiB only: 70 KiB of ASCII, then GBK. Read as UTF-8 the GBK
  // would be replacement characters; its invalid forms past the sample make the book be looked
  // at again, and it opens as GBK.
  std::string ascii;
  while (ascii.size() < 70 * 1024) ascii += "An ordinary line of plain ASCII text in a long preface.\r\n";
  std::u16string tail = u"第一章 风起\r\n　　清晨的阳光照在小镇的街道上，人们开始了一天的生活。\r\n";
  std::string bytes = ascii + sltest::Encode(tail, "GB18030");
  std::u16string path = Write("preface.txt", bytes);
  auto reply = Open(path);
  ASSERT_TRUE(reply);
  Pages pages(reply.get());
  ASSERT_EQ(reply->GetChildString("error"), "false");
  EXPECT_EQ(reply->GetChildWString("file_info"), u"Chinese Simplified (GB2312)");
  EXPECT_EQ(reply->GetChildWString("file_md5"), U16(Md5HexOfBuffer(bytes.data(), bytes.size())));
  ASSERT_NE(pages.data, nullptr);
  std::u16string all;
  for (std::u16string_view p : *pages.data->GetData(0)) all += p;
  EXPECT_NE(all.find(u"清晨的阳光照在小镇的街道上"), std::u16string::npos);
  EXPECT_EQ(all.find(u'\xFFFD'), std::u16string::npos);
  ZuGuiArgs* chapters = reply->GetChild("chapter");
  ASSERT_NE(chapters, nullptr);
  ASSERT_EQ(chapters->ItemCount(), 1);
  EXPECT_EQ(chapters->ItemAt(0)->GetChildWString("title"), u"第一章 风起");

  // A UTF-8 book with one stray invalid byte late in it stays UTF-8.
  std::string utf8 = ascii + sltest::Utf8(u"后来的文字") + "\xFF" + sltest::Utf8(u"和更多的文字");
  auto second = Open(Write("stray.txt", utf8));
  Pages second_pages(second.get());
  ASSERT_NE(second_pages.data, nullptr);
  std::u16string text;
  for (std::u16string_view p : *second_pages.data->GetData(0)) text += p;
  EXPECT_NE(text.find(u"后来的文字\xFFFD和更多的文字"), std::u16string::npos);
}

// A GBK book saved on Windows: the euro sign is its byte 0x80, the trade mark sign (which GBK
// lacks) GB18030's four-byte form, and full-width signs pairs. It is detected as GBK and every
// character comes out as it is.
TEST_F(Document, AGbkBookFromWindowsKeepsEveryCharacter) {
  std::string bytes;
  std::u16string text;
  for (int i = 0; i < 120; ++i) {
    const std::u16string line = u"　　第" + U16(std::to_string(i)) + u"行，价格（含税）：";
    bytes += sltest::Encode(line, "GB18030") + "\x80" + std::to_string(i * 3) +
             sltest::Encode(u"！“好书”", "GB18030") + "\x81\x36\xBE\x34" + sltest::Encode(u"——＄￥。\r\n", "GB18030");
    text += line + u"€" + U16(std::to_string(i * 3)) + u"！“好书”™——＄￥。\r\n";
  }
  auto reply = Open(Write("windows_gbk.txt", bytes));
  ASSERT_TRUE(reply);
  Pages pages(reply.get());
  ASSERT_EQ(reply->GetChildString("error"), "false");
  EXPECT_EQ(reply->GetChildWString("file_info"), u"Chinese Simplified (GB2312)");
  ASSERT_NE(pages.data, nullptr);
  std::u16string all;
  for (std::u16string_view p : *pages.data->GetData(0)) all += p;
  // The pages hold the text as it is, but for the line breaks (long lines are cut in two).
  auto without_breaks = [](std::u16string_view t) {
    std::u16string out;
    for (char16_t u : t)
      if (u != u'\r' && u != u'\n') out += u;
    return out;
  };
  EXPECT_TRUE(without_breaks(all) == without_breaks(text)) << "the book's text differs from what was saved";
  EXPECT_EQ(all.find(u'\xFFFD'), std::u16string::npos);
  EXPECT_NE(all.find(u"价格（含税）：€0！“好书”™——＄￥。"), std::u16string::npos);
}

// A book's digest is kept for the file as it stands: opening it again need not hash it, and a file
// written since (to the same size, its modification time set back) is hashed anew.
TEST(BookDigests, AKeptDigestServesOnlyTheUnchangedFile) {
  const std::string dir = sltest::TempDir();
  const char* old_cache = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old_cache ? old_cache : "";
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  const std::string file = dir + "/book.txt";
  const std::string first = sltest::Encode(u"第一章 相逢\r\n他走出家门。\r\n", "GB18030");
  std::string second = first;
  second[second.size() - 3] = 'x';  // the same size, another text
  sltest::WriteFile(file, first);
  struct stat written {};
  ASSERT_EQ(::stat(file.c_str(), &written), 0);
  auto key_by_reading = [&] {
    TextDocumentParser parser(std::make_unique<TextMeasure>([](char16_t) { return 10; }, 10));
    OpenedBook book;
    EXPECT_TRUE(ReadBook(U16(file), parser, &book));
    if (book.pages) book.pages->Release();
    return book.key;
  };
  auto stamp_now = [&] {
    book_digests::Stamp s;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(book_digests::StampOf(fd, &s));
    ::close(fd);
    return s;
  };
  // Just written: its next change could carry the same times, so nothing is kept yet.
  EXPECT_EQ(key_by_reading(), U16(Md5HexOfBuffer(first.data(), first.size())));
  EXPECT_EQ(book_digests::Known(stamp_now()), "");
  // Left alone for a while: kept when read, and answered for that file from then on (a digest put
  // in the list for its stamps shows that the list is what answers).
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(FileMd5Hex(U16(file)), U16(Md5HexOfBuffer(first.data(), first.size())));
  EXPECT_EQ(book_digests::Known(stamp_now()), Md5HexOfBuffer(first.data(), first.size()));
  const std::string planted(32, 'a');
  book_digests::Remember(stamp_now(), stamp_now(), book_digests::NowNs(), planted);
  EXPECT_EQ(key_by_reading(), U16(planted));
  EXPECT_EQ(FileMd5Hex(U16(file)), U16(planted));
  // Rewritten to the same size with the old modification time: the status-change time moved.
  sltest::WriteFile(file, second);
  const struct timespec times[2] = {written.st_atim, written.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(key_by_reading(), U16(Md5HexOfBuffer(second.data(), second.size())));
  EXPECT_EQ(FileMd5Hex(U16(file)), U16(Md5HexOfBuffer(second.data(), second.size())));
  // A list that is not one is no list.
  sltest::WriteFile(book_digests::ListPath(), std::string("storeLink book digests 1\n") + "garbage 1 2\n\xff\n");
  EXPECT_EQ(FileMd5Hex(U16(file)), U16(Md5HexOfBuffer(second.data(), second.size())));
  if (old_cache) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
}

TEST_F(Document, ALargeBookPaginatedBesideItsDecodingMakesTheWholeTextsPages) {
  // Megabytes of text pass from the decoder to the paginating thread through a few buffers, so
  // the decoder waits for them many times; the pages, lines, chapters and key are those of the
  // whole text paginated at once.
  std::u16string text;
  for (int c = 0; text.size() < (size_t(3) << 20); ++c) {
    text += Chapter(c) + u"\r\n";
    for (int i = 0; i < 30; ++i) text += u"　　他走出家门，看见远处的山峰被云雾笼罩。" + std::u16string(size_t(i * 7 % 90), u'云') + u"\r\n";
  }
  const std::string bytes = sltest::Encode(text, "GB18030");
  const std::u16string path = Write("large.txt", bytes);
  auto measure = [] { return std::make_unique<TextMeasure>([](char16_t u) { return u < 0x80 ? 7 : 13; }, 7); };
  TextDocumentParser whole_parser(measure());
  std::vector<ChapterEntry> whole_chapters;
  ASSERT_TRUE(whole_parser.ParseWide(text, &whole_chapters));
  TextPages* whole = whole_parser.AcquirePages();

  TextDocumentParser parser(measure());
  OpenedBook book;
  ASSERT_TRUE(ReadBook(path, parser, &book));
  ASSERT_NE(book.pages, nullptr);
  EXPECT_EQ(book.size, int64_t(bytes.size()));
  EXPECT_EQ(book.key, U16(Md5HexOfBuffer(bytes.data(), bytes.size())));
  EXPECT_EQ(book.pages->pages(), whole->pages());
  EXPECT_EQ(book.pages->CopyLines(), whole->CopyLines());
  EXPECT_EQ(book.pages->max_line_len(), whole->max_line_len());
  ASSERT_EQ(book.chapters.size(), whole_chapters.size());
  for (size_t i = 0; i < whole_chapters.size(); ++i) EXPECT_EQ(book.chapters[i].other(), whole_chapters[i].other());
  book.pages->Release();
  whole->Release();
}

TEST_F(Document, NamedPipesAreNotWaitedFor) {
  std::string fifo = dir_ + "/pipe.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto reply = Open(U16(fifo));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetChildString("error"), "true");
}

TEST_F(Document, ABookThatShrinksWhileReadGivesFewerBytes) {
  // Read without a memory map: bytes cut off the file meanwhile are simply not there (a map would
  // end the process with SIGBUS on touching them).
  std::string bytes(3 << 20, 'a');
  std::u16string path = Write("shrinking.txt", bytes);
  BookFile file;
  ASSERT_TRUE(file.Open(path));
  std::vector<unsigned char> head(1 << 20);
  ASSERT_EQ(file.Read(head.data(), head.size()), head.size());
  ASSERT_EQ(truncate(Utf8(path).c_str(), 1536 * 1024), 0);
  std::vector<unsigned char> rest(4 << 20);
  EXPECT_EQ(file.Read(rest.data(), rest.size()), size_t(512 * 1024));
  EXPECT_EQ(file.Read(rest.data(), rest.size()), 0u);
  EXPECT_EQ(file.ReadAt(1 << 21, rest.data(), rest.size()), 0u);
}

TEST_F(Document, DispatchIsExactAndSecondListenersAreDropped) {
  std::u16string path = Write("a.txt", "plain text book");
  bool destroyed = false;
  struct Flagged : dataObjEventHandler {
    bool* flag;
    explicit Flagged(bool* f) : flag(f) {}
    ~Flagged() override { *flag = true; }
    void OnEvent(dataObj*, ZuGuiArgs*) override {}
  };
  // Make sure the collector holds "handleData" first.
  Pages first(Open(path).get());
  ZuGuiArgs args;
  args.SetChildWString("filew", path);
  for (const char* wrong : {"Open_txt", "open_txt ", "OPEN_TXT", "unknown"}) {
    StoreLinkExecCmd(nullptr, "obj_document", wrong, &args, nullptr);
    EXPECT_EQ(args.GetChildren().size(), 1u);
  }
  StoreLinkExecCmd(nullptr, "no_such_object", "open_txt", &args, nullptr);
  StoreLinkExecCmd(nullptr, "obj_document", "open_txt", &args, new Flagged(&destroyed));
  EXPECT_TRUE(destroyed);  // the event has its listener already
  auto reply = Replies().Next();  // ... and the reply goes to that first listener
  ASSERT_TRUE(reply);
  Pages p(reply.get());
  EXPECT_EQ(reply->GetChildString("error"), "false");
  EXPECT_EQ(reply->GetChildWString("file_name"), u"a.txt");
  EXPECT_TRUE(Replies().Quiet(50));  // the wrong names posted nothing
  StoreLinkShutDown();
  StoreLinkShutDown();
}

TEST_F(Document, HistoryQueries) {
  ZuGuiArgs wipe;
  wipe.SetChildString("alldata", "true");
  Exec("query_log_delete", &wipe);
  EXPECT_EQ(Replies().Next()->GetChildString("type"), "delete");

  ZuGuiArgs query;
  query.SetChildString("alldata", "true");
  query.SetChildString("log_page", "1");
  Exec("query_log", &query);
  auto empty = Replies().Next();
  EXPECT_EQ(empty->GetChildString("success"), "false");
  EXPECT_EQ(empty->GetChildString("total_count"), "0");

  std::u16string path = Write("history book.txt", "a small history book");
  for (int i = 0; i < 31; ++i) HistoryDb::Get().AddOpening(path, u"history book.txt", 20);
  std::u16string gone = Write("gone.txt", "soon deleted");
  HistoryDb::Get().AddOpening(gone, u"gone.txt", 12);
  std::remove(Utf8(gone).c_str());

  query.SetChildString("log_page", "5");
  Exec("query_log", &query);
  auto r = Replies().Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetChildString("success"), "true");
  EXPECT_EQ(r->GetChildString("total_page"), "2");
  EXPECT_EQ(r->GetChildString("total_count"), "32");
  EXPECT_EQ(r->GetChildString("cur_page"), "2");  // held at the last page
  ZuGuiArgs* list = r->GetChild("list");
  ASSERT_EQ(list->ItemCount(), 2);
  ZuGuiArgs* row = list->ItemAt(0);
  EXPECT_EQ(row->FindChild("exist"), nullptr);
  EXPECT_EQ(row->GetChildWString("path"), path);
  EXPECT_EQ(row->GetChildWString("name"), u"history book.txt");
  EXPECT_EQ(row->GetChildWString("size"), u"0KB");
  EXPECT_EQ(row->GetChildWString("time").size(), 19u);
  EXPECT_FALSE(row->GetChildString("id").empty());
  EXPECT_EQ(list->ItemAt(1)->GetChildString("exist"), "文件已删除 ");

  // A key word with a quote and a percent sign is only a key word.
  query.SetChildWString("key_word", u"gone");
  query.SetChildString("log_page", "1");
  Exec("query_log", &query);
  EXPECT_EQ(Replies().Next()->GetChildString("total_count"), "1");
  query.SetChildWString("key_word", u"'%");
  Exec("query_log", &query);
  auto none = Replies().Next();
  EXPECT_EQ(none->GetChildString("success"), "false");
  EXPECT_EQ(none->GetChildString("total_count"), "32");

  ZuGuiArgs del;
  del.SetChildString("id", list->ItemAt(1)->GetChildString("id"));
  del.SetChildString("current_page", "2");
  Exec("query_log_delete_id", &del, false);
  auto deleted = Replies().Next();
  EXPECT_EQ(deleted->GetChildString("type"), "delete");
  EXPECT_EQ(deleted->GetChildString("current_page"), "2");
  EXPECT_EQ(HistoryDb::Get().CountAll(), 31);
  ZuGuiArgs no_id;
  Exec("query_log_delete_id", &no_id, false);  // no id: nothing is sent

  // A query or delete that comes while another runs waits for it and then gets its own answer.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  GetWorkerThreadTable()->PostTask(kThreadHistoryLog, [gate] { gate.wait(); });
  query.SetChildWString("key_word", u"");
  query.SetChildString("log_page", "1");
  Exec("query_log", &query);
  query.SetChildString("log_page", "2");
  Exec("query_log", &query);
  ZuGuiArgs old_range;
  old_range.SetChildString("alldata", "false");
  old_range.SetChildWString("start_time", u"1990-01-01 00:00:00");
  old_range.SetChildWString("end_time", u"1990-12-31 00:00:00");
  Exec("query_log_delete", &old_range);
  release.set_value();
  auto first = Replies().Next();
  auto second = Replies().Next();
  auto third = Replies().Next();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->GetChildString("success"), "true");
  EXPECT_EQ(first->GetChildString("cur_page"), "1");
  EXPECT_EQ(second->GetChildString("success"), "true");
  EXPECT_EQ(second->GetChildString("cur_page"), "2");
  EXPECT_EQ(second->GetChildString("total_count"), "31");
  EXPECT_EQ(third->GetChildString("type"), "delete");
  EXPECT_EQ(third->FindChild("success"), nullptr);

  // A page number far below 1 reads the first page; page x 30 does not overflow.
  query.SetChildString("log_page", "-71582789");
  Exec("query_log", &query);
  auto low = Replies().Next();
  EXPECT_EQ(low->GetChildString("success"), "true");
  ASSERT_NE(low->GetChild("list"), nullptr);
  EXPECT_EQ(low->GetChild("list")->ItemCount(), 30);

  ZuGuiArgs range;
  range.SetChildString("alldata", "false");
  range.SetChildWString("start_time", u"2000-01-01 00:00:00");
  range.SetChildWString("end_time", u"2000-12-31 00:00:00");
  Exec("query_log_delete", &range);
  Replies().Next();
  EXPECT_EQ(HistoryDb::Get().CountAll(), 31);
  Exec("query_log_delete", &wipe);
  Replies().Next();
  EXPECT_EQ(HistoryDb::Get().CountAll(), 0);
}

TEST_F(Document, ClockImagePathsAndAccountWithoutServer) {
  ZuGuiArgs none;
  Exec("update_time", &none);
  auto time = Replies().Next();
  ASSERT_TRUE(time);
  EXPECT_EQ(time->GetChildString("type"), "update_time");
  std::string text = time->GetChildString("time");
  EXPECT_TRUE(text.rfind("上午 ", 0) == 0 || text.rfind("下午 ", 0) == 0) << text;

  ZuGuiArgs paths;
  Exec("generate_image_path", &paths, false);
  std::string md5 = Utf8(paths.GetChildWString("md5")), src = Utf8(paths.GetChildWString("path"));
  EXPECT_EQ(md5.rfind(sltest::DataHome() + "/TavoReader/data/res/", 0), 0u);
  EXPECT_EQ(md5.size(), (sltest::DataHome() + "/TavoReader/data/res/").size() + 14 + 4);
  EXPECT_EQ(src.substr(0, md5.size() - 4) + "srcimage.png", src);
  EXPECT_TRUE(std::filesystem::is_directory(sltest::DataHome() + "/TavoReader/data/res"));

  ZuGuiArgs login;
  login.SetChildWString("mail", u"a@b.c");
  login.SetChildWString("pass", u"x");
  Exec("user_login", &login);
  auto answer = Replies().Next();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetChildString("succeed"), "false");
  EXPECT_FALSE(answer->GetChildString("etype").empty());
}

}  // namespace

namespace {

// A stand-in reader beside the test program that records its arguments in `record`. The tests that
// start "a new window" share its one name and run side by side (each case its own process), so a
// lock on a file beside it keeps one test's stand-in from being removed under another's start.
class StandInReader {
 public:
  // `each_line`: every start adds its own line to the record instead of replacing it.
  explicit StandInReader(const std::string& record, bool each_line = false) {
    const std::string path = GetExecutableDir() + "TavoReader";
    lock_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    if (each_line)
      sltest::WriteFile(path, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> \"" + record + "\"\necho >> \"" + record + "\"\n");
    else
      sltest::WriteFile(path, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + record + ".tmp\"\nmv \"" + record +
                                  ".tmp\" \"" + record + "\"\n");
    chmod(path.c_str(), 0755);
    path_ = path;
  }
  ~StandInReader() {
    std::remove(path_.c_str());
    if (lock_ >= 0) close(lock_);  // and with it the lock
  }
  StandInReader(const StandInReader&) = delete;
  StandInReader& operator=(const StandInReader&) = delete;

 private:
  std::string path_;
  int lock_ = -1;
};

// The second reader gets the path as its one argument, or no argument at all (a reader with no
// book) when the request names none; nothing is written back.
TEST_F(Document, OpenNewWindowStartsTheReaderWithThePathOrWithNoBook) {
  std::string record = dir_ + "/launched.txt";
  StandInReader reader(record);
  const std::string odd = dir_ + "/my book; $(rm -rf x) 'q'.txt";
  struct Case {
    bool named;
    std::string file;
    std::string launched;
  } cases[] = {
      {true, odd, "1|" + odd + "|"},
      {true, "", "0|"},
      {false, "", "0|"},
  };
  for (const Case& c : cases) {
    std::remove(record.c_str());
    ZuGuiArgs args;
    if (c.named) args.SetChildWString("file_name", U16(c.file));
    Exec("open_new_window", &args, false);
    std::string got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
      got = sltest::ReadFile(record);
      if (got.empty()) usleep(10000);
    }
    EXPECT_EQ(got, c.launched) << "file_name \"" << c.file << "\"";
    EXPECT_EQ(args.GetChildString("succeed"), "");
  }
}

}  // namespace

namespace {

TEST_F(Document, BookNamedWithQuoteAndPercentKeepsItsPosition) {
  std::u16string path = Write("it's 100%_sure.txt", "Chapter 1. Start\r\nsome words\r\nPART two\r\nmore words");
  auto first = Open(path);
  ASSERT_TRUE(first);
  Pages p1(first.get());
  EXPECT_EQ(first->GetChildString("error"), "false");
  EXPECT_EQ(first->GetChild("chapter")->ItemCount(), 2);
  ZuGuiArgs mark;
  mark.SetChildWString("name", u"a 'quoted' 50% mark");
  mark.SetChildString("page", "1");
  Exec("add_bookmark", &mark, false);
  EXPECT_FALSE(mark.GetChildString("id").empty());
  ZuGuiArgs exit;
  exit.SetChildString("page", "1");
  exit.SetChildWString("other", u"0,5000,1");
  Exec("exit_module", &exit, false);
  ResetStoreLinkClosingForTesting();
  auto again = Open(path);
  ASSERT_TRUE(again);
  Pages p2(again.get());
  EXPECT_EQ(again->GetChildWString("other"), u"0,5000,1");
  ASSERT_EQ(again->GetChild("bookmark")->ItemCount(), 1);
  EXPECT_EQ(again->GetChild("bookmark")->ItemAt(0)->GetChildWString("name"), u"a 'quoted' 50% mark");
  ZuGuiArgs recent;
  Exec("get_recent_read", &recent, false);
  bool listed = false;
  for (int i = 0; i < recent.ItemCount(); ++i)
    if (recent.ItemAt(i)->GetChildWString("name") == u"it's 100%_sure.txt") {
      listed = true;
      EXPECT_EQ(recent.ItemAt(i)->GetChildWString("other"), u"0,5000,1");
      EXPECT_EQ(recent.ItemAt(i)->GetChildString("page"), "1");
    }
  EXPECT_TRUE(listed);
}

// The recent list as stored, every row in the order kept: "path|page|other|time".
std::vector<std::string> RecentRows() {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open((sltest::DataHome() + "/TavoReader/data/record.db").c_str(), &db) != SQLITE_OK) return rows;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT path, page, other, time FROM history ORDER BY id", -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < 4; ++i) {
      const unsigned char* text = sqlite3_column_text(st, i);
      row += std::string(text ? reinterpret_cast<const char*>(text) : "") + "|";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// The reader's book of the command line is read before its window exists ("record" "held"): it is
// recorded in the recent list and the history only when "record_opening" says the window shows it.
// A reader whose window could not be built ends without a record of it: a full recent list keeps
// its oldest book, and the history has no new row.
TEST_F(Document, AHeldOpeningIsRecordedOnlyOnceShown) {
  for (int i = 0; i < 7; ++i) Pages p(Open(Write("book" + std::to_string(i) + ".txt", "words " + std::to_string(i))).get());
  auto held_open = [&](const std::u16string& path) {
    ZuGuiArgs args;
    args.SetChildWString("filew", path);
    args.SetChildString("record", "held");
    Exec("open_txt", &args);
    return Replies().Next();
  };
  auto settle = [] {
    ZuGuiArgs recent;
    Exec("get_recent_read", &recent, false);  // waits for the openings' writes
    return recent.ItemCount() > 0 ? recent.ItemAt(0)->GetChildWString("name") : std::u16string();
  };
  settle();
  const std::vector<std::string> recent = RecentRows();
  ASSERT_EQ(recent.size(), 7u);
  const int history = HistoryDb::Get().CountAll();
  const std::u16string book = Write("命令行.txt", "一本从命令行打开的书");

  auto reply = held_open(book);
  ASSERT_TRUE(reply);
  Pages p1(reply.get());
  EXPECT_EQ(reply->GetChildString("error"), "false");
  EXPECT_EQ(reply->GetChildString("record"), "held");
  EXPECT_NE(settle(), u"命令行.txt");
  EXPECT_EQ(RecentRows(), recent);
  EXPECT_EQ(HistoryDb::Get().CountAll(), history);
  // The window could not be built: the reader ends, and nothing is left to record.
  ZuGuiArgs no_page;
  Exec("exit_module", &no_page, false);
  ResetStoreLinkClosingForTesting();
  ZuGuiArgs none;
  Exec("record_opening", &none, false);
  settle();
  EXPECT_EQ(RecentRows(), recent) << "a book never shown went into the recent list";
  EXPECT_EQ(HistoryDb::Get().CountAll(), history) << "a book never shown went into the history";

  // Shown: recorded as any opening is (the oldest recent book makes room), once.
  auto shown = held_open(book);
  ASSERT_TRUE(shown);
  Pages p2(shown.get());
  Exec("record_opening", &none, false);
  EXPECT_EQ(settle(), u"命令行.txt");
  EXPECT_EQ(HistoryDb::Get().CountAll(), history + 1);
  Exec("record_opening", &none, false);
  settle();
  EXPECT_EQ(HistoryDb::Get().CountAll(), history + 1);
  const std::vector<std::string> after = RecentRows();
  ASSERT_EQ(after.size(), 7u);
  EXPECT_EQ(std::count_if(after.begin(), after.end(), [&](const std::string& row) { return row.find(Utf8(book)) == 0; }), 1);
}

TEST_F(Document, ExitWithoutPageSavesNothing) {
  std::u16string path = Write("zero.txt", "a book closed on page zero");
  Pages p(Open(path).get());
  ZuGuiArgs exit;
  exit.SetChildString("page", "0");
  exit.SetChildWString("other", u"5,5,5");
  Exec("exit_module", &exit, false);
  EXPECT_TRUE(IsStoreLinkClosing());
  ResetStoreLinkClosingForTesting();
  auto again = Open(path);
  Pages p2(again.get());
  EXPECT_EQ(again->GetChildWString("other"), u"");
}

}  // namespace

namespace {

// Has the text a lone surrogate (a carried byte that would show or be stored as garbage)?
bool HasLoneSurrogate(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (text[i] >= 0xD800 && text[i] <= 0xDFFF) return true;
  }
  return false;
}

TEST_F(Document, BooksNamedByBytesOpenShowAndReopenThemselves) {
  // bad\xff\xfe.txt beside its look-alike bad\uFFFD\uFFFD.txt, and 天地.txt named in GBK bytes.
  const std::u16string bad = base::FileNameToWide(dir_ + "/bad\xff\xfe.txt");
  sltest::WriteFile(dir_ + "/bad\xff\xfe.txt", "Chapter 1. The bytes' own book\r\nline\r\nline");
  sltest::WriteFile(dir_ + "/bad\xef\xbf\xbd\xef\xbf\xbd.txt", "Chapter 1. Another book\r\nline");
  const std::u16string gbk = base::FileNameToWide(dir_ + "/\xcc\xec\xb5\xd8.txt");
  sltest::WriteFile(dir_ + "/\xcc\xec\xb5\xd8.txt", "Chapter 1. Heaven and earth\r\nline");
  ForgetAllBooks();

  auto first = Open(bad);
  ASSERT_TRUE(first);
  Pages p1(first.get());
  ASSERT_EQ(first->GetChildString("error"), "false");
  ASSERT_NE(p1.data, nullptr);
  EXPECT_EQ(std::u16string((*p1.data->GetData(0))[0].substr(0, 30)), u"Chapter 1. The bytes' own book");
  // Shown as well as it can be, never with the carried bytes.
  EXPECT_EQ(first->GetChildWString("file_name"), u"bad\\xFF\\xFE.txt");
  ZuGuiArgs mark;
  mark.SetChildWString("name", u"kept mark");
  mark.SetChildString("page", "1");
  Exec("add_bookmark", &mark, false);
  ZuGuiArgs exit;
  exit.SetChildString("page", "1");
  exit.SetChildWString("other", u"0,42,1");
  Exec("exit_module", &exit, false);
  ResetStoreLinkClosingForTesting();

  auto other = Open(gbk);
  ASSERT_TRUE(other);
  Pages p2(other.get());
  ASSERT_EQ(other->GetChildString("error"), "false");
  EXPECT_EQ(other->GetChildWString("file_name"), u"天地.txt");
  EXPECT_EQ(std::u16string((*p2.data->GetData(0))[0].substr(0, 27)), u"Chapter 1. Heaven and earth");

  // The recent list names each book by its own bytes, and shows it as text.
  ZuGuiArgs recent;
  Exec("get_recent_read", &recent, false);
  ZuGuiArgs* bad_row = nullptr;
  ZuGuiArgs* gbk_row = nullptr;
  for (int i = 0; i < recent.ItemCount(); ++i) {
    ZuGuiArgs* row = recent.ItemAt(i);
    if (row->GetChildWString("path") == bad) bad_row = row;
    if (row->GetChildWString("path") == gbk) gbk_row = row;
    EXPECT_FALSE(HasLoneSurrogate(row->GetChildWString("name")));
    EXPECT_FALSE(HasLoneSurrogate(row->GetChildWString("display_path")));
  }
  ASSERT_NE(bad_row, nullptr);
  ASSERT_NE(gbk_row, nullptr);
  EXPECT_EQ(bad_row->GetChildWString("name"), u"bad\\xFF\\xFE.txt");
  EXPECT_EQ(bad_row->GetChildWString("display_path"), U16(dir_) + u"/bad\\xFF\\xFE.txt");
  EXPECT_EQ(bad_row->GetChildWString("other"), u"0,42,1");
  EXPECT_EQ(gbk_row->GetChildWString("display_path"), U16(dir_) + u"/天地.txt");

  // Opened again from the list: the same file, its place and its bookmark.
  auto again = Open(bad_row->GetChildWString("path"));
  ASSERT_TRUE(again);
  Pages p3(again.get());
  EXPECT_EQ(std::u16string((*p3.data->GetData(0))[0].substr(0, 30)), u"Chapter 1. The bytes' own book");
  EXPECT_EQ(again->GetChildWString("other"), u"0,42,1");
  ASSERT_EQ(again->GetChild("bookmark")->ItemCount(), 1);
  EXPECT_EQ(again->GetChild("bookmark")->ItemAt(0)->GetChildWString("name"), u"kept mark");

  // The history names them by their bytes as well, and finds them by a word of the name.
  ZuGuiArgs query;
  query.SetChildString("alldata", "true");
  query.SetChildString("log_page", "1");
  query.SetChildWString("key_word", u"bad");
  Exec("query_log", &query);
  auto history = Replies().Next();
  ASSERT_EQ(history->GetChildString("success"), "true");
  ZuGuiArgs* list = history->GetChild("list");
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->ItemCount(), 2);
  for (int i = 0; i < list->ItemCount(); ++i) {
    EXPECT_EQ(list->ItemAt(i)->GetChildWString("path"), bad);
    EXPECT_EQ(list->ItemAt(i)->GetChildWString("display_path"), U16(dir_) + u"/bad\\xFF\\xFE.txt");
    EXPECT_EQ(list->ItemAt(i)->FindChild("exist"), nullptr);
  }
}

TEST_F(Document, ANewWindowGetsTheBookNamedByItsBytes) {
  std::string record = dir_ + "/launched.txt";
  StandInReader reader(record);
  ZuGuiArgs args;
  args.SetChildWString("file_name", base::FileNameToWide(dir_ + "/bad\xff\xfe.txt"));
  Exec("open_new_window", &args, false);
  std::string got;
  for (int i = 0; i < 500 && got.empty(); ++i) {
    got = sltest::ReadFile(record);
    if (got.empty()) usleep(10000);
  }
  EXPECT_EQ(got, "1|" + dir_ + "/bad\xff\xfe.txt|");
}

}  // namespace

namespace {

// The current folder for one scope, put back after it.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// Runs one statement with text parameters on a store's file, as another version of the program would.
void RunSql(const std::string& file, const std::string& sql, const std::vector<std::string>& params) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  for (size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(st, int(i) + 1, params[i].c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

std::vector<std::u16string> RecentPaths() {
  ZuGuiArgs recent;
  Exec("get_recent_read", &recent, false);
  std::vector<std::u16string> paths;
  for (int i = 0; i < recent.ItemCount(); ++i) paths.push_back(recent.ItemAt(i)->GetChildWString("path"));
  return paths;
}

// The history's rows: path, and whether it is marked missing.
std::vector<std::pair<std::u16string, bool>> HistoryPaths() {
  ZuGuiArgs query;
  query.SetChildString("alldata", "true");
  query.SetChildString("log_page", "1");
  Exec("query_log", &query);
  auto reply = Replies().Next();
  std::vector<std::pair<std::u16string, bool>> rows;
  if (ZuGuiArgs* list = reply ? reply->GetChild("list") : nullptr)
    for (int i = 0; i < list->ItemCount(); ++i)
      rows.emplace_back(list->ItemAt(i)->GetChildWString("path"), list->ItemAt(i)->FindChild("exist") != nullptr);
  return rows;
}

// The recent list holds `book` alone, and the history `opens` rows of it, none taken for missing.
void ExpectKeptAs(const std::u16string& book, size_t opens) {
  EXPECT_EQ(RecentPaths(), std::vector<std::u16string>{book});
  const auto history = HistoryPaths();
  ASSERT_EQ(history.size(), opens);
  for (const auto& [path, missing] : history) {
    EXPECT_EQ(path, book);
    EXPECT_FALSE(missing);
  }
}

// A book named relative to the reader's folder is kept by its absolute path: one row in the recent
// list for the file however it was named, and from another folder (where another book has that
// relative name, or none) the row still names this book and stays.
TEST_F(Document, ABookNamedRelativeIsKeptByItsAbsolutePath) {
  ForgetAllBooks();
  const std::string a = dir_ + "/a\xcc\xec", b = dir_ + "/b", c = dir_ + "/c";
  for (const std::string& folder : {a + "/books", b + "/books", c}) std::filesystem::create_directories(folder);
  sltest::WriteFile(a + "/books/x.txt", "Chapter 1. The first book\r\nline\r\nline");
  sltest::WriteFile(b + "/books/x.txt", "Chapter 1. Another book of that name\r\nline");
  const std::u16string book = base::FileNameToWide(a + "/books/x.txt");

  {
    InFolder in(a);
    for (const char16_t* named : {u"books/x.txt", u"./books/x.txt", u"books/../books//x.txt", book.c_str()}) {
      auto reply = Open(named);
      ASSERT_TRUE(reply);
      Pages pages(reply.get());
      ASSERT_EQ(reply->GetChildString("error"), "false") << Utf8(named);
      EXPECT_EQ(std::u16string((*pages.data->GetData(0))[0].substr(0, 25)), u"Chapter 1. The first book");
    }
    ZuGuiArgs exit;
    exit.SetChildString("page", "1");
    exit.SetChildWString("other", u"0,7,1");
    Exec("exit_module", &exit, false);
    ResetStoreLinkClosingForTesting();
  }
  for (const std::string& folder : {b, c}) {
    InFolder in(folder);
    SCOPED_TRACE(folder);
    ExpectKeptAs(book, 4);
  }
  // Opened again from the list in another folder: that book, at its place.
  InFolder in(b);
  auto again = Open(book);
  ASSERT_TRUE(again);
  Pages pages(again.get());
  EXPECT_EQ(std::u16string((*pages.data->GetData(0))[0].substr(0, 25)), u"Chapter 1. The first book");
  EXPECT_EQ(again->GetChildWString("other"), u"0,7,1");
}

// A book is kept by the path of the file the system opens for its name: through a linked folder,
// ".." goes up from the folder linked to, not from the link's own folder (where another book lies),
// and a link to the book is kept as the book it names. One row for the file, its bytes kept.
TEST_F(Document, ABookNamedThroughALinkIsKeptByThePathTheSystemNames) {
  ForgetAllBooks();
  const std::string top = dir_ + "/links\xcc\xec";
  std::filesystem::create_directories(top + "/q/sub");
  const std::string here = std::filesystem::canonical(top).string();
  sltest::WriteFile(here + "/q/x.txt", "Chapter 1. The book the system names\r\nline\r\nline");
  sltest::WriteFile(here + "/x.txt", "Chapter 1. A book beside the link\r\nline");
  std::filesystem::create_directory_symlink("q/sub", here + "/lnk");
  std::filesystem::create_symlink("q/x.txt", here + "/filelnk");
  const std::u16string book = base::FileNameToWide(here + "/q/x.txt");
  {
    InFolder in(here);
    for (const std::u16string& named : {std::u16string(u"lnk/../x.txt"), base::FileNameToWide(here + "/lnk/../x.txt"),
                                        std::u16string(u"filelnk"), std::u16string(u"./lnk/./..//x.txt")}) {
      SCOPED_TRACE(Utf8(named));
      auto reply = Open(named);
      ASSERT_TRUE(reply);
      Pages pages(reply.get());
      ASSERT_EQ(reply->GetChildString("error"), "false");
      ASSERT_TRUE(pages.data && pages.data->GetData(0) && !pages.data->GetData(0)->empty());
      EXPECT_EQ(std::u16string((*pages.data->GetData(0))[0].substr(0, 36)), u"Chapter 1. The book the system names");
    }
  }
  ExpectKeptAs(book, 4);
}

// A book deep in folders, its full path past the kernel's bound for one name: opened by a short name
// from its folder, it is kept by that full path, which opens it again and is not taken for missing.
TEST_F(Document, ABookWhoseFullPathIsPastTheBoundOfANameOpensAndIsKept) {
  ForgetAllBooks();
  std::u16string book;
  {
    InFolder in(dir_);
    const std::string here = std::filesystem::current_path().string();
    testsupport::DeepFolder deep(std::string(200, 'd'), 24);
    ASSERT_TRUE(deep.made());
    sltest::WriteFile("x.txt", "Chapter 1. Deep in folders\r\nline\r\nline");
    book = base::FileNameToWide(here + "/" + deep.name() + "/x.txt");
    ASSERT_GT(book.size(), size_t{PATH_MAX});
    auto reply = Open(u"x.txt");
    ASSERT_TRUE(reply);
    Pages first(reply.get());  // released with the reply
    ASSERT_EQ(reply->GetChildString("error"), "false");
    ASSERT_TRUE(deep.Leave());
    auto again = Open(book);
    ASSERT_TRUE(again);
    Pages pages(again.get());
    ASSERT_EQ(again->GetChildString("error"), "false");
    ASSERT_TRUE(pages.data && pages.data->GetData(0) && !pages.data->GetData(0)->empty());
    EXPECT_EQ(std::u16string((*pages.data->GetData(0))[0].substr(0, 26)), u"Chapter 1. Deep in folders");
    ExpectKeptAs(book, 2);
    ForgetAllBooks();
  }
}

// A row an older version kept relative says nothing about the folder the reader runs in: it is
// neither deleted as missing where no file has its name, nor taken for the file of its name where
// one has; the history marks it missing, and no other reader is started with it.
TEST_F(Document, ARowKeptRelativeIsNeverResolvedInTheCurrentFolder) {
  ForgetAllBooks();
  const std::string data = Utf8(GetDataDir());
  RunSql(data + "record.db",
         "INSERT INTO history(path,name,size,page,offset,other,time) VALUES(?,'x.txt',10,3,0,'0,5,3','2024-01-01 10:00:00')",
         {"books/x.txt"});
  RunSql(data + "history.db", "INSERT INTO history(path,name,size,other,time) VALUES(?,'x.txt',10,'','2024-01-01 10:00:00')",
         {"books/x.txt"});
  const std::string b = dir_ + "/b", c = dir_ + "/c";
  std::filesystem::create_directories(b + "/books");
  std::filesystem::create_directories(c);
  sltest::WriteFile(b + "/books/x.txt", "Chapter 1. Another book of that name\r\nline");
  for (const std::string& folder : {c, b, c}) {
    InFolder in(folder);
    SCOPED_TRACE(folder);
    EXPECT_EQ(RecentPaths(), std::vector<std::u16string>{u"books/x.txt"});
    const auto history = HistoryPaths();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].first, u"books/x.txt");
    EXPECT_TRUE(history[0].second) << "marked missing";
  }

  // A new window is started for an absolute path only.
  const std::string record = dir_ + "/launched.txt";
  StandInReader reader(record, true);
  InFolder in(b);
  const std::string absolute = b + "/books/x.txt";
  for (const std::u16string& file : {std::u16string(u"books/x.txt"), U16(absolute)}) {
    ZuGuiArgs args;
    args.SetChildWString("file_name", file);
    Exec("open_new_window", &args, false);
  }
  std::string got;
  for (int i = 0; i < 3000 && got.find(absolute + "|\n") == std::string::npos; ++i) {
    usleep(10000);
    got = sltest::ReadFile(record);
  }
  EXPECT_EQ(got, "1|" + absolute + "|\n");
}

}  // namespace
