// Reads what the exports test needs from a 64-bit little-endian ELF file: the names its dynamic
// symbol table defines (what the loader can bind other modules to), the names its full symbol table
// defines, the libraries it needs, and whether it is a program.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace exports_test {

struct ElfSymbols {
  bool ok = false;
  std::string error;
  bool is_program = false;          // has a program interpreter
  std::set<std::string> exported;   // defined, global/weak/unique, in .dynsym (mangled); weak virtual tables left out
  std::set<std::string> defined;    // defined functions and objects of .symtab, any binding (mangled)
  std::vector<std::string> needed;  // DT_NEEDED
};

// Without symbols only `is_program` and `needed` are read (a large program's symbol table is slow
// to gather).
ElfSymbols ReadElf(const std::string& path, bool with_symbols = true);
// True when the file starts with the ELF magic.
bool IsElf(const std::string& path);

}  // namespace exports_test
