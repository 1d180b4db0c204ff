/*
 * Turns command lines into argument vectors and back, and holds one lazily made CommandLine for
 * the process. Splitting is a single pass that takes the program by simpler rules than the
 * arguments; joining quotes each element on its own and puts one space between. The process-wide
 * object is made by whichever of Init and ForCurrentProcess comes first, under a mutex that guards
 * its making and removal but not later use of it.
 */
#include "base/command_line.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "base/file_name_conversions.h"

namespace base {
namespace {

std::mutex g_mu;
std::unique_ptr<CommandLine> g_current;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

CommandLine::CommandLine(const FilePath& program) { argv_.push_back(program.value()); }
CommandLine::CommandLine(const StringVector& argv) : argv_(argv) {
  // An empty vector gets an empty program, since SetProgram writes argv_[0] unchecked.
  if (argv_.empty()) argv_.emplace_back();
}
CommandLine::CommandLine(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) argv_.push_back(FileNameToWide(argv[i] ? argv[i] : ""));
  if (argv_.empty()) argv_.emplace_back();
}

CommandLine::StringVector CommandLine::SplitString(const StringType& s) {
  StringVector out;
  size_t i = 0, n = s.size();
  // The program: up to the next quote when it starts with one, else up to a blank; no escapes.
  StringType program;
  if (i < n && s[i] == u'"') {
    ++i;
    while (i < n && s[i] != u'"') program += s[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !IsBlank(s[i])) program += s[i++];
  }
  // Pushed even when empty. Text right after the closing quote starts the first argument: "a"b
  // gives a, then b.
  out.push_back(program);
  for (;;) {
    while (i < n && IsBlank(s[i])) ++i;
    if (i >= n) break;
    StringType arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(s[i]))) {
      if (s[i] == u'\\') {
        // Backslashes are special only before a quote. Three and a quote give one backslash and a
        // literal quote; two and a quote give one backslash, and the quote is left for the next
        // pass to treat as a delimiter.
        size_t slashes = 0;
        while (i < n && s[i] == u'\\') ++slashes, ++i;
        if (i < n && s[i] == u'"') {
          arg.append(slashes / 2, u'\\');
          if (slashes % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(slashes, u'\\');
        }
      } else if (s[i] == u'"') {
        if (quoted && i + 1 < n && s[i + 1] == u'"') {
          arg += u'"';  // "" inside quotes is one quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += s[i++];
      }
    }
    // Reached for "" too, which gives an empty argument.
    out.push_back(arg);
  }
  return out;
}

CommandLine CommandLine::FromString(const StringType& command_line) { return CommandLine(SplitString(command_line)); }

CommandLine::StringType CommandLine::QuoteForCommandLine(const StringType& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\\\"") == StringType::npos) return arg;
  StringType out = u"\"";
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == u'\\') {
      size_t start = i;
      while (i < arg.size() && arg[i] == u'\\') ++i;
      size_t count = i - start;
      // Before a quote or the closing quote, each backslash is doubled.
      if (i == arg.size() || arg[i] == u'"') count *= 2;
      out.append(count, u'\\');
      // The inner loop stopped past the run, so this step back cancels the for loop's ++i, which
      // would otherwise skip a character.
      --i;
    } else if (arg[i] == u'"') {
      out += u"\\\"";
    } else {
      out += arg[i];
    }
  }
  out += u'"';
  return out;
}

CommandLine::StringType CommandLine::GetCommandLineString() const {
  StringType out;
  for (size_t i = 0; i < argv_.size(); ++i) {
    if (i) out += u' ';
    out += QuoteForCommandLine(argv_[i]);
  }
  return out;
}

bool CommandLine::GetArgvBytes(std::vector<std::string>* argv) const {
  // Filled aside, so the caller's vector is untouched on failure.
  std::vector<std::string> out;
  for (const auto& a : argv_) {
    std::string bytes;
    if (!WideToFileName(a, &bytes)) return false;
    out.push_back(std::move(bytes));
  }
  *argv = std::move(out);
  return true;
}

void CommandLine::SetProgram(const FilePath& program) { argv_[0] = program.value(); }
void CommandLine::AppendArg(const std::string& bytes) { argv_.push_back(FileNameToWide(bytes)); }
void CommandLine::AppendArgNative(const StringType& arg) { argv_.push_back(arg); }

bool CommandLine::Init(int argc, const char* const* argv) {
  std::lock_guard<std::mutex> lock(g_mu);
  // The first object stays, even one that ForCurrentProcess made.
  if (g_current) return false;
  g_current = std::make_unique<CommandLine>(argc, argv);
  return true;
}

CommandLine* CommandLine::ForCurrentProcess() {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!g_current) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StringVector argv;
    size_t start = 0;
    while (start < raw.size()) {
      size_t end = raw.find('\0', start);
      // Each argument ends with a NUL, so an empty one between two others is kept and the last NUL
      // adds none. If nothing could be read, the constructor supplies an empty program.
      if (end == std::string::npos) end = raw.size();
      argv.push_back(FileNameToWide(std::string_view(raw).substr(start, end - start)));
      start = end + 1;
    }
    g_current = std::make_unique<CommandLine>(argv);
  }
  // Still owned by g_current: the pointer dangles after Reset.
  return g_current.get();
}

void CommandLine::Reset() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_current.reset();
}

}  // namespace base
