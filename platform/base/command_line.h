// A program and its arguments. GetCommandLineString() quotes by the rules that the system's
// command-line splitting (CommandLineToArgvW) undoes, and FromString() splits by those rules, so an
// argument vector survives a trip through one string.
#pragma once
#include <string>
#include <vector>

#include "base/file_path.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

class CommandLine {
 public:
  using StringType = std::u16string;
  using StringVector = std::vector<StringType>;

  explicit CommandLine(const FilePath& program);
  explicit CommandLine(const StringVector& argv);
  // From the system's argument vector: each argument's bytes are kept.
  CommandLine(int argc, const char* const* argv);

  // Splits a whole command line: program first, then the arguments.
  static CommandLine FromString(const StringType& command_line);
  static StringVector SplitString(const StringType& command_line);
  // One argument as it goes into a command line: in double quotes when it holds a blank, a tab, a
  // backslash or a double quote (or is empty); backslashes doubled before a quote or the end; quotes
  // escaped with a backslash.
  static StringType QuoteForCommandLine(const StringType& arg);

  // The current process's command line (from /proc/self/cmdline unless Init was called).
  static bool Init(int argc, const char* const* argv);
  static CommandLine* ForCurrentProcess();
  static void Reset();

  FilePath GetProgram() const { return FilePath(argv_.empty() ? StringType() : argv_[0]); }
  void SetProgram(const FilePath& program);
  const StringVector& argv() const { return argv_; }
  StringVector GetArgs() const { return StringVector(argv_.begin() + (argv_.empty() ? 0 : 1), argv_.end()); }
  StringType GetCommandLineString() const;
  // The arguments as the system's bytes, for exec (wide file names carry bytes that are not text,
  // base/file_name_conversions.h). False when an argument stands for no bytes: nothing is started
  // with a look-alike of it.
  bool GetArgvBytes(std::vector<std::string>* argv) const;

  // An argument as the system gives one (bytes).
  void AppendArg(const std::string& bytes);
  void AppendArgNative(const StringType& arg);
  void AppendArgPath(const FilePath& path) { AppendArgNative(path.value()); }

 private:
  StringVector argv_;
};

}  // namespace base

VELM_PLATFORM_API_END
