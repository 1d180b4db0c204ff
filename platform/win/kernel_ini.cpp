// Private profile (INI) files with Windows' reading rules: names compare without case, keys and
// values are trimmed, one pair of enclosing quotes is dropped, results are cut to the buffer.
// Files are read as UTF-8 or as UTF-16 with a byte-order mark, and written back in the encoding
// they were read in (new files as UTF-8). Bytes of a UTF-8 file that are not UTF-8 are carried the
// way file names carry them, both ways: a path kept in a value names the same file when read back.
// Changes a window makes are kept and written by a writer thread of the file (QueuePrivateProfileStringW),
// so that no window waits for another process's lock; reads answer with them meanwhile.
#include "base/file_name_conversions.h"
#include "base/logging.h"
#include "base/platform_thread.h"
#include "win/kernel.h"
#include "win/kernel_file_util.h"
#include "win/profile_writes.h"
#include "win/termination.h"

#include <pthread.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

constexpr size_t kMaxIniBytes = 16u << 20;


struct Line {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::u16string raw;
  std::u16string name;   // section or key name, trimmed
  std::u16string value;  // key value, trimmed
  // The line's bytes as read from a UTF-8 file; lines we do not change are written back as they
  // were, so bytes that are not UTF-8 survive a write elsewhere in the file.
  bool keep_bytes = false;
  std::string bytes;
};

struct IniFile {
  std::vector<Line> lines;
  std::string newline = "\n";
  bool utf8_bom = false;
  bool utf16 = false;  // read as UTF-16 little-endian with its mark; written back so
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A name as it compares: every unit case-folded.
std::u16string FoldedName(const std::u16string& s) {
  std::u16string out(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char16_t>(u_foldCase(s[i], U_FOLD_CASE_DEFAULT));
  return out;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (u_foldCase(a[i], U_FOLD_CASE_DEFAULT) != u_foldCase(b[i], U_FOLD_CASE_DEFAULT)) return false;
  return true;
}

Line ParseLine(const std::u16string& raw) {
  Line l;
  l.raw = raw;
  std::u16string t = Trim(raw);
  if (t.empty() || t[0] == u';') return l;
  if (t[0] == u'[') {
    size_t close = t.find(u']');
    l.kind = Line::kSection;
    l.name = Trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
    return l;
  }
  l.kind = Line::kKey;
  size_t eq = t.find(u'=');
  if (eq == std::u16string::npos) {
    l.name = t;
    return l;
  }
  l.name = Trim(t.substr(0, eq));
  l.value = Trim(t.substr(eq + 1));
  if (l.value.size() >= 2 && (l.value[0] == u'"' || l.value[0] == u'\'') && l.value.back() == l.value[0])
    l.value = l.value.substr(1, l.value.size() - 2);
  return l;
}

// What a write cut off in an earlier run (the process killed) left beside the file goes at the
// first use of the file in this one.
void TidyOnFirstUse(const std::string& path) {
  static auto* mutex = new std::mutex();
  static auto* tidied = new std::unordered_set<std::string>();
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(*mutex);
    first = tidied->insert(path).second;
  }
  if (first) velm::RemoveStaleReplacements(path);
}

// Loads the file; a missing file is an empty one (error set to ERROR_FILE_NOT_FOUND). Readers take
// no lock: a file is only ever replaced whole, so they read one write's file or the next one's.
bool Load(const std::string& path, IniFile& ini, DWORD* error) {
  TidyOnFirstUse(path);
  std::string data;
  if (!velm::ReadWholeFile(path, kMaxIniBytes, data, error)) return false;
  if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF && static_cast<unsigned char>(data[1]) == 0xFE) {
    ini.utf16 = true;
    std::u16string text;
    for (size_t i = 2; i + 1 < data.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8)));
    size_t first_nl = text.find(u'\n');
    if (first_nl != std::u16string::npos && first_nl > 0 && text[first_nl - 1] == u'\r') ini.newline = "\r\n";
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find(u'\n', start);
      std::u16string raw = text.substr(start, nl == std::u16string::npos ? std::u16string::npos : nl - start);
      if (!raw.empty() && raw.back() == u'\r') raw.pop_back();
      ini.lines.push_back(ParseLine(raw));
      if (nl == std::u16string::npos) break;
      start = nl + 1;
    }
    return true;
  }
  if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    ini.utf8_bom = true;
    data.erase(0, 3);
  }
  size_t first_nl = data.find('\n');
  if (first_nl != std::string::npos && first_nl > 0 && data[first_nl - 1] == '\r') ini.newline = "\r\n";
  size_t start = 0;
  while (start < data.size()) {
    size_t nl = data.find('\n', start);
    std::string bytes = data.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    Line l = ParseLine(base::FileNameToWide(bytes));
    l.keep_bytes = true;
    l.bytes = std::move(bytes);
    ini.lines.push_back(std::move(l));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return true;
}

bool Save(const std::string& path, const IniFile& ini, DWORD* error) {
  if (ini.utf16) {
    std::string out = "\xFF\xFE";
    auto put = [&out](char16_t u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    };
    for (const Line& l : ini.lines) {
      for (char16_t u : l.raw) put(u);
      // Reading drops one CR before each line feed: a line that ends with a CR of its own gets
      // another, so it reads back whole.
      if (ini.newline == "\n" && !l.raw.empty() && l.raw.back() == u'\r') put(u'\r');
      for (char c : ini.newline) put(static_cast<char16_t>(c));
    }
    return velm::ReplaceFileContents(path, out, 0600, error);
  }
  std::string out = ini.utf8_bom ? "\xEF\xBB\xBF" : "";
  for (const Line& l : ini.lines) {
    if (l.keep_bytes) {
      out += l.bytes;
    } else if (std::string bytes; base::WideToFileName(l.raw, &bytes)) {
      out += bytes;
    } else {
      out += velm::Utf16ToUtf8(l.raw);  // text that carries no bytes it could give back
    }
    if (ini.newline == "\n" && !out.empty() && out.back() == '\r') out += '\r';  // as above
    out += ini.newline;
  }
  return velm::ReplaceFileContents(path, out, 0600, error);
}

// Index of the first section with the name, or -1.
long FindSection(const IniFile& ini, const std::u16string& name) {
  for (size_t i = 0; i < ini.lines.size(); ++i)
    if (ini.lines[i].kind == Line::kSection && SameName(ini.lines[i].name, name)) return static_cast<long>(i);
  return -1;
}

// End (exclusive) of the section starting at `sec`.
size_t SectionEnd(const IniFile& ini, size_t sec) {
  size_t i = sec + 1;
  while (i < ini.lines.size() && ini.lines[i].kind != Line::kSection) ++i;
  return i;
}

long FindKey(const IniFile& ini, size_t sec, const std::u16string& key) {
  size_t end = SectionEnd(ini, sec);
  for (size_t i = sec + 1; i < end; ++i)
    if (ini.lines[i].kind == Line::kKey && SameName(ini.lines[i].name, key)) return static_cast<long>(i);
  return -1;
}

// Copies one string, cut to the buffer; returns the characters stored.
DWORD CopyString(const std::u16string& s, LPWSTR buf, DWORD size) {
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::char_traits<char16_t>::copy(buf, s.data(), n);
  buf[n] = 0;
  return static_cast<DWORD>(n);
}

// Copies a list of names as "a\0b\0\0"; a list cut short ends with two NULs and answers size - 2.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR buf, DWORD size) {
  std::u16string all;
  for (const auto& n : names) {
    all += n;
    all.push_back(0);
  }
  all.push_back(0);
  if (all.size() == 1) {
    buf[0] = 0;
    if (size > 1) buf[1] = 0;
    return 0;
  }
  if (all.size() <= size) {
    std::char_traits<char16_t>::copy(buf, all.data(), all.size());
    return static_cast<DWORD>(all.size() - 1);
  }
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  std::char_traits<char16_t>::copy(buf, all.data(), size - 2);
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

bool HasLineBreak(LPCWSTR s) {
  for (; s && *s; ++s)
    if (*s == u'\r' || *s == u'\n') return true;
  return false;
}


// One change of WritePrivateProfileStringW's kinds, numbered in the order the process made it.
struct Change {
  enum Kind { kSet, kDeleteKey, kDeleteSection } kind = kSet;
  uint64_t number = 0;
  std::u16string section, key, value;
};

Change MakeChange(LPCWSTR app, LPCWSTR key, LPCWSTR value) {
  Change c;
  c.section = app;
  if (!key) {
    c.kind = Change::kDeleteSection;
  } else {
    c.key = key;
    if (!value) {
      c.kind = Change::kDeleteKey;
    } else {
      c.kind = Change::kSet;
      c.value = value;
    }
  }
  return c;
}

// The arguments every writer refuses (ERROR_INVALID_PARAMETER); false with the path when refused.
bool CheckWrite(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file, std::string* path) {
  if (!app || !velm::PathFromWide(file, *path) || path->empty()) return false;
  // A line break inside a name or value would add lines of its own to the file.
  return !HasLineBreak(app) && !HasLineBreak(key) && !HasLineBreak(value);
}

// Applies the change to the lines; false when it changed nothing (a delete of what is not there).
bool ApplyChange(IniFile& ini, const Change& c) {
  long sec = FindSection(ini, c.section);
  if (c.kind == Change::kDeleteSection) {
    if (sec < 0) return false;
    ini.lines.erase(ini.lines.begin() + sec, ini.lines.begin() + static_cast<long>(SectionEnd(ini, sec)));
    return true;
  }
  if (c.kind == Change::kDeleteKey) {
    if (sec < 0) return false;
    long k = FindKey(ini, sec, c.key);
    if (k < 0) return false;
    ini.lines.erase(ini.lines.begin() + k);
    return true;
  }
  Line entry = ParseLine(c.key + u"=" + c.value);
  if (sec < 0) {
    ini.lines.push_back(ParseLine(u"[" + c.section + u"]"));
    ini.lines.push_back(entry);
    return true;
  }
  long k = FindKey(ini, sec, c.key);
  if (k >= 0) {
    ini.lines[k] = entry;
  } else {
    // After the section's last non-blank line, so blank separators stay before the next section.
    size_t at = SectionEnd(ini, sec);
    while (at > static_cast<size_t>(sec) + 1 && Trim(ini.lines[at - 1].raw).empty()) --at;
    ini.lines.insert(ini.lines.begin() + static_cast<long>(at), entry);
  }
  return true;
}

// The changes kept for one file and its writer thread, which writes them to the file their name names
// at that moment. Another name of the file (a link) that leads there shares it.
struct FileQueue {
  std::string target;           // the file the name named when the first change came
  std::string path;             // the name as the first change gave it, which every write follows anew
  std::u16string name;          // as the first change named it, for the observer
  std::deque<Change> changes;   // in their order
  uint64_t in_flight = 0;       // changes up to this number are being written now
  bool failed = false;          // the last try could not write; the next change or a flush tries again
  DWORD error = ERROR_SUCCESS;  // why
  bool retry = false;
  uint64_t tries = 0;           // tries finished
  std::condition_variable wake;
};

struct Queues {
  std::mutex mu;
  // A writer finished a try. Made anew in a forked child: a waiter of the parent's would be counted
  // in it for good.
  std::condition_variable* settled = new std::condition_variable();
  std::map<std::string, FileQueue*> files;  // by the name their first change gave
  uint64_t next_number = 1;
  std::atomic<bool> any{false};
  std::mutex observer_mu;
  velm::ProfileWriteObserver observer;
};

void ForkPrepare();
void ForkParent();
void ForkChild();

// Never destroyed: a writer thread may still be waiting for a lock while the process ends.
Queues& TheQueues() {
  static Queues* queues = [] {
    auto* q = new Queues();
    pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    return q;
  }();
  return *queues;
}

void ForkPrepare() {
  Queues& q = TheQueues();
  q.mu.lock();
  q.observer_mu.lock();
}
void ForkParent() {
  Queues& q = TheQueues();
  q.observer_mu.unlock();
  q.mu.unlock();
}
// A forked child has none of the writer threads, and the kept changes are the parent's to write.
void ForkChild() {
  Queues& q = TheQueues();
  q.files.clear();  // the records stay allocated: nothing may free what a lost thread waited on
  q.any.store(false);
  q.settled = new std::condition_variable();
  q.observer_mu.unlock();
  q.mu.unlock();
}

std::string QueueKey(const std::string& path) {
  std::string target;
  return velm::FollowLinks(path, &target) ? target : path;
}

// The queue of the file a name names, with q.mu held: the one its changes went to by this very name
// (whatever file the name leads to now: a link replaced meanwhile by a file of its own keeps one
// queue, in order), else the one of the file it leads to (`key`) by another name (a link) that still
// leads there. Null: none.
FileQueue* FindQueueLocked(Queues& q, const std::string& path, const std::string& key) {
  if (auto it = q.files.find(path); it != q.files.end()) return it->second;
  for (const auto& [name, f] : q.files) {
    std::string now;
    if (f->target == key && velm::FollowLinks(name, &now) && now == key) return f;
  }
  return nullptr;
}

// The changes kept for the file, to answer reads with.
std::vector<Change> KeptChanges(const std::string& path) {
  Queues& q = TheQueues();
  if (!q.any.load()) return {};
  const std::string key = QueueKey(path);
  std::lock_guard<std::mutex> lock(q.mu);
  FileQueue* f = FindQueueLocked(q, path, key);
  if (!f) return {};
  return std::vector<Change>(f->changes.begin(), f->changes.end());
}

// Reads the file, applies the kept changes numbered below `before` and then `extra`, and replaces
// the file, all under the writers' lock; the changes written leave the queue. `bounded`: the lock is
// waited for at most the usual time, else as long as it takes.
bool WriteUnderLock(const std::string& path, FileQueue* f, uint64_t before, const Change* extra, bool bounded,
                    DWORD* error) {
  velm::FileReplaceLock lock;
  if (!(bounded ? lock.Acquire(path, error) : lock.AcquireWithoutBound(path, error))) return false;
  std::vector<Change> kept;
  uint64_t upto = 0;
  Queues& q = TheQueues();
  if (f) {
    std::lock_guard<std::mutex> guard(q.mu);
    for (const Change& c : f->changes) {
      if (c.number >= before) break;
      kept.push_back(c);
      upto = c.number;
    }
    f->in_flight = upto;
  }
  IniFile ini;
  bool ok = Load(lock.target(), ini, error);
  if (!ok && *error == ERROR_FILE_NOT_FOUND) {
    ini = IniFile();
    ok = true;
  }
  // (A file that could not be read is never overwritten.)
  if (ok) {
    bool changed = false;
    for (const Change& c : kept) changed = ApplyChange(ini, c) || changed;
    if (extra) changed = ApplyChange(ini, *extra) || changed;
    if (changed) ok = Save(lock.target(), ini, error);
  }
  if (ok) *error = ERROR_SUCCESS;
  if (f) {
    // Still under the lock: a reader that finds the changes gone finds the file that has them.
    std::lock_guard<std::mutex> guard(q.mu);
    if (ok)
      while (!f->changes.empty() && f->changes.front().number <= upto) f->changes.pop_front();
    f->in_flight = 0;
  }
  return ok;
}

void Tell(const std::u16string& file, DWORD error) {
  Queues& q = TheQueues();
  velm::ProfileWriteObserver observer;
  {
    std::lock_guard<std::mutex> lock(q.observer_mu);
    observer = q.observer;
  }
  if (observer) observer(file, error);
}

void WriterLoop(FileQueue* f) {
  base::PlatformThread::SetName("VelmProfileWrite");
  Queues& q = TheQueues();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(q.mu);
      f->wake.wait(lock, [f] { return !f->changes.empty() && (!f->failed || f->retry); });
      f->retry = false;
    }
    DWORD error = ERROR_SUCCESS;
    // By the name: the file it names at this moment gets the changes, whatever it named before.
    const bool ok = WriteUnderLock(f->path, f, UINT64_MAX, nullptr, false, &error);
    bool tell = false;
    {
      std::lock_guard<std::mutex> lock(q.mu);
      ++f->tries;
      tell = f->failed != !ok;
      f->failed = !ok;
      f->error = error;
    }
    q.settled->notify_all();
    if (!tell) continue;
    if (ok) {
      LOG(INFO) << "Settings file " << f->path << " written again";
    } else {
      LOG(ERROR) << "Settings file " << f->path << " cannot be written (error " << error
                 << "); its changes are kept for this run";
    }
    Tell(f->name, ok ? ERROR_SUCCESS : error);
  }
}

// What is still kept at the end of the process is written within the grace (a program that ended its
// loop has called the flush already and finds nothing left).
void FlushAtExit() {
  if (!velm::FlushQueuedProfileWrites()) LOG(ERROR) << "Settings changes were not written before the program ended";
}

bool FlushUntil(std::chrono::steady_clock::time_point deadline) {
  Queues& q = TheQueues();
  std::unique_lock<std::mutex> lock(q.mu);
  std::vector<std::pair<FileQueue*, uint64_t>> files;
  for (auto& [name, f] : q.files) {
    if (f->changes.empty()) continue;
    files.emplace_back(f, f->tries);
    if (f->failed) {
      f->retry = true;  // once more: a folder may have been made writable meanwhile
      f->wake.notify_one();
    }
  }
  q.settled->wait_until(lock, deadline, [&] {
    for (const auto& [f, tries] : files)
      if (!f->changes.empty() && !(f->failed && f->tries > tries)) return false;
    return true;
  });
  return std::all_of(files.begin(), files.end(), [](const auto& entry) { return entry.first->changes.empty(); });
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD size, LPCWSTR file) {
  if (!buf || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The default loses its trailing blanks.
  std::u16string dflt = def ? std::u16string(def) : std::u16string();
  while (!dflt.empty() && IsBlank(dflt.back())) dflt.pop_back();

  std::string path;
  IniFile ini;
  DWORD err = ERROR_SUCCESS;
  bool loaded = false;
  if (velm::PathFromWide(file, path) && !path.empty()) {
    // The kept changes are taken before the file: once written they leave the queue only after the
    // file that has them is in place.
    const std::vector<Change> kept = KeptChanges(path);
    loaded = Load(path, ini, &err);
    if (!loaded) ini = IniFile();
    for (const Change& c : kept) ApplyChange(ini, c);
    if (!kept.empty()) loaded = true;  // the file as this process has it
  } else {
    err = ERROR_INVALID_PARAMETER;
  }

  if (!app) {
    std::vector<std::u16string> names;
    std::unordered_set<std::u16string> seen;
    for (const Line& l : ini.lines)
      if (l.kind == Line::kSection && seen.insert(FoldedName(l.name)).second) names.push_back(l.name);
    if (!loaded) SetLastError(err);
    return CopyList(names, buf, size);
  }
  long sec = FindSection(ini, app);
  if (!key) {
    std::vector<std::u16string> names;
    if (sec >= 0)
      for (size_t i = sec + 1, end = SectionEnd(ini, sec); i < end; ++i)
        if (ini.lines[i].kind == Line::kKey) names.push_back(ini.lines[i].name);
    if (!loaded || sec < 0) SetLastError(loaded ? ERROR_FILE_NOT_FOUND : err);
    return CopyList(names, buf, size);
  }
  long k = sec >= 0 ? FindKey(ini, sec, key) : -1;
  if (k < 0) {
    SetLastError(loaded ? ERROR_FILE_NOT_FOUND : err);
    return CopyString(dflt, buf, size);
  }
  SetLastError(ERROR_SUCCESS);
  return CopyString(ini.lines[k].value, buf, size);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buf, DWORD size, LPCWSTR file) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, size, file);
}

// There is no win.ini: every key answers the caller's default, as for an absent key.
UINT GetProfileIntA(LPCSTR, LPCSTR, INT nDefault) { return static_cast<UINT>(nDefault); }

DWORD GetProfileSectionW(LPCWSTR app, LPWSTR buf, DWORD size) {
  (void)app;
  if (buf && size >= 2) buf[0] = buf[1] = 0;
  else if (buf && size == 1) buf[0] = 0;
  return 0;
}

UINT GetPrivateProfileIntW(LPCWSTR app, LPCWSTR key, INT def, LPCWSTR file) {
  if (!app || !key) return static_cast<UINT>(def);
  WCHAR buf[64];
  DWORD n = GetPrivateProfileStringW(app, key, u"", buf, 64, file);
  if (n == 0) return static_cast<UINT>(def);
  // Leading digits count ("12abc" is 12, "abc" is 0); "0x" reads hexadecimal; values wrap to 32 bits.
  const WCHAR* p = buf;
  bool neg = false;
  if (*p == u'-' || *p == u'+') neg = *p++ == u'-';
  uint32_t v = 0;
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    for (p += 2;; ++p) {
      int d = (*p >= u'0' && *p <= u'9') ? *p - u'0'
              : (*p >= u'a' && *p <= u'f') ? *p - u'a' + 10
              : (*p >= u'A' && *p <= u'F') ? *p - u'A' + 10 : -1;
      if (d < 0) break;
      v = v * 16 + static_cast<uint32_t>(d);
    }
  } else {
    for (; *p >= u'0' && *p <= u'9'; ++p) v = v * 10 + static_cast<uint32_t>(*p - u'0');
  }
  return neg ? 0u - v : v;
}

BOOL WritePrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  std::string path;
  if (!CheckWrite(app, key, value, file, &path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Read, changed and replaced under the lock every writer of the file takes, in any thread or
  // process: without it two writers read the same file and the second replacement loses the
  // first's key. The changes this process kept before this call go first, in the same replacement.
  FileQueue* f = nullptr;
  uint64_t before = 0;
  Queues& q = TheQueues();
  if (q.any.load()) {
    const std::string key_path = QueueKey(path);
    std::lock_guard<std::mutex> lock(q.mu);
    f = FindQueueLocked(q, path, key_path);
    if (f) before = q.next_number++;
  }
  const Change change = MakeChange(app, key, value);
  DWORD err = ERROR_SUCCESS;
  if (!WriteUnderLock(path, f, before, &change, true, &err)) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

namespace velm {

BOOL QueuePrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  std::string path;
  if (!CheckWrite(app, key, value, file, &path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Change change = MakeChange(app, key, value);
  const std::string target = QueueKey(path);
  Queues& q = TheQueues();
  FileQueue* f = nullptr;
  {
    std::lock_guard<std::mutex> lock(q.mu);
    f = FindQueueLocked(q, path, target);
    if (!f) {
      f = new FileQueue();  // lives as long as the process, as its thread does
      f->target = target;
      f->path = path;
      f->name = file;
      q.files.emplace(path, f);
      std::thread(WriterLoop, f).detach();
      static std::once_flag at_exit;
      std::call_once(at_exit, [] { std::atexit(FlushAtExit); });
    }
    change.number = q.next_number++;
    // A value for the key the last kept change set, not yet being written, takes its place: a run of
    // zoom steps is one write.
    if (!f->changes.empty()) {
      const Change& last = f->changes.back();
      if (change.kind == Change::kSet && last.kind == Change::kSet && last.number > f->in_flight &&
          SameName(last.section, change.section) && SameName(last.key, change.key))
        f->changes.pop_back();
    }
    f->changes.push_back(std::move(change));
    f->retry = true;
    q.any.store(true);
  }
  f->wake.notify_one();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

bool FlushQueuedProfileWrites() {
  auto deadline = std::chrono::steady_clock::now() + win::display::kTerminationGrace;
  // Asked to end by the desktop: done a little before it ends the process regardless, so what
  // follows the flush on the way out still runs.
  if (const auto end = win::display::TerminationDeadline())
    deadline = std::min(deadline, *end - std::chrono::milliseconds(500));
  return FlushUntil(deadline);
}

void SetProfileWriteObserver(ProfileWriteObserver observer) {
  Queues& q = TheQueues();
  {
    std::lock_guard<std::mutex> lock(q.observer_mu);
    q.observer = observer;
  }
  if (!observer) return;
  // What failed before anyone listened (the first changes of a program's start) is told now.
  std::vector<std::pair<std::u16string, DWORD>> failing;
  {
    std::lock_guard<std::mutex> lock(q.mu);
    for (const auto& [name, f] : q.files)
      if (f->failed && !f->changes.empty()) failing.emplace_back(f->name, f->error);
  }
  for (const auto& [name, error] : failing) observer(name, error);
}

}  // namespace velm
