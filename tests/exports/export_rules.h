// The rules the exports test applies to the shipped modules: which exported names are the C++
// runtime's own, what an allow-list admits, which names two modules of one process both define.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace exports_test {

// The demangled form of a symbol name (the name itself when it is not a C++ name).
std::string Demangle(const std::string& mangled);

// The name a symbol stands for: AddressSanitizer marks each exported global X with a symbol
// "__odr_asan.X" (sanitizer build only), which counts as X itself.
std::string Canonical(const std::string& name);

// Names the checks leave out, and only these:
// - the C++ runtime's own (namespaces std, __gnu_cxx, __cxxabiv1): what our code instantiates from the
//   standard library's templates - functions, their function-local statics, class statics - and the
//   virtual tables and guard variables of its types. The standard library gives them default
//   visibility on purpose; every module that uses them carries the same copy from the same headers,
//   and the loader merges them (weak or unique symbols);
// - type information ("typeinfo for T", "typeinfo name for T"; _ZTI, _ZTS) of any type: data without
//   code that every module using the type may carry, and that must stay visible so that run-time type
//   tests and exceptions work across modules;
// - the markers the linker puts into every file: __bss_start, _edata, _end, _init, _fini.
// Besides, ReadElf leaves out weak virtual tables (elf_symbols.cpp): those of classes without a key
// function, such as the platform's COM interfaces, which every module constructing one carries; an
// unoptimised build keeps them where the optimised one folds them away.
bool IsIgnored(const std::string& mangled);

// An allow-list, read from a file beside a library's export header. Lines:
//   # comment
//   <pattern>                 a glob (* and ?) on the demangled name, e.g. ZuGuiInit, base::*;
//                             a pattern "Scope::*" also admits the type information, virtual table and
//                             thunks of the class Scope
//   declared-in <globs...>    C names (no C++ mangling) that appear as a word in these headers, paths
//                             relative to the allow-list's folder (the platform's Win32 subset)
//   never <pattern>           names no entry admits, whatever else matches them (test hooks)
class AllowList {
 public:
  bool Load(const std::string& path, std::string* error);
  // The entry that admits the name (its line as written), or empty.
  std::string Admits(const std::string& symbol) const;
  // The "never" line that refuses the name, or empty.
  std::string Forbids(const std::string& symbol) const;
  // The lines that admit names ("never" lines are not among them).
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::vector<std::string> patterns_;
  std::vector<std::string> nevers_;
  std::set<std::string> declared_words_;
  std::string declared_entry_;
};

struct Module {
  std::string name;
  std::string path;
  std::set<std::string> exported;  // mangled
};

// Exported names (not ignored) that two or more of the modules define, with the modules' names.
std::map<std::string, std::vector<std::string>> DefinedTwice(const std::vector<Module>& modules);

}  // namespace exports_test
