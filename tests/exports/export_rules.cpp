/*
 * Decides which exported symbols a rule file permits and which names several modules define.
 * AllowList::Load sorts the rules into prohibitions, name patterns and words taken from headers,
 * and has to run before the queries, since an empty list admits nothing. Admits asks Forbids
 * first, so a prohibition outweighs every permission. Both match shell-style patterns against
 * several spellings of the demangled name and return the rule that applied, or an empty string
 * when none did. DefinedTwice does not use the rules: it compares the modules' export lists after
 * IsIgnored has removed linker and standard library names.
 */
#include "exports/export_rules.h"

#include <cxxabi.h>
#include <fnmatch.h>
#include <glob.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace exports_test {

namespace {

// The casts matter because isspace is undefined for negative char values, which bytes above 127
// can be. A string of blanks gives an empty result.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// compare clamps the range to the string's length, so an `s` shorter than the prefix is simply
// unequal.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// "typeinfo for X", "vtable for X", ... -> "X"; anything else unchanged.
std::string WithoutSpecialPrefix(const std::string& demangled) {
  static const char* const kPrefixes[] = {"typeinfo for ",     "typeinfo name for ",     "vtable for ",
                                          "VTT for ",          "construction vtable for ", "guard variable for ",
                                          "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to "};
  for (const char* p : kPrefixes)
    if (StartsWith(demangled, p)) return demangled.substr(std::char_traits<char>::length(p));
  return demangled;
}

}  // namespace

std::string Demangle(const std::string& mangled) {
  int status = 0;
  // The demangler allocates its result with malloc, so it must be released with free and not
  // delete. When it fails, the name is returned as it came in.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : mangled;
}

// AddressSanitizer adds a marker symbol for a global variable. Without the prefix,
// "__odr_asan._ZN1A1xE" becomes "_ZN1A1xE", so marker and variable are judged as one name.
std::string Canonical(const std::string& name) {
  static const std::string kAsanMarker = "__odr_asan.";
  return StartsWith(name, kAsanMarker) ? name.substr(kAsanMarker.size()) : name;
}

bool IsIgnored(const std::string& mangled) {
  static const std::set<std::string> kLinkerMarkers = {"__bss_start", "_edata", "_end", "_init", "_fini"};
  if (kLinkerMarkers.count(mangled)) return true;
  // Other names without C++ mangling are kept, so a C function defined in two modules is still
  // reported.
  if (!StartsWith(mangled, "_Z")) return false;
  if (StartsWith(mangled, "_ZTI") || StartsWith(mangled, "_ZTS")) return true;
  // Read the mangled form up to its outermost name: special names (TV virtual table, TT VTT, GV guard
  // variable), a local entity (Z), a nested name (N) with its qualifiers (r V K, R O).
  size_t i = 2;
  static const char* const kSpecial[] = {"TV", "TT", "GV"};
  for (const char* s : kSpecial)
    if (mangled.compare(i, 2, s) == 0) {
      i += 2;
      break;
    }
  if (i < mangled.size() && mangled[i] == 'Z') ++i;
  if (i < mangled.size() && mangled[i] == 'N') ++i;
  while (i < mangled.size() && (mangled[i] == 'r' || mangled[i] == 'V' || mangled[i] == 'K' ||
                                mangled[i] == 'R' || mangled[i] == 'O'))
    ++i;
  // For "_ZNKSt6vectorIiE4sizeEv" the steps above skip "_Z", "N" and "K", which leaves
  // "St6vector..." and so a standard library name. The digits in the two names below are the
  // lengths that mangling puts before an identifier.
  const std::string rest = mangled.substr(i);
  // St: std::; Sa Sb Ss Si So Sd: std::allocator, basic_string, string, istream, ostream, iostream.
  if (rest.size() >= 2 && rest[0] == 'S' && std::string("tabsiod").find(rest[1]) != std::string::npos) return true;
  return StartsWith(rest, "9__gnu_cxx") || StartsWith(rest, "10__cxxabiv1");
}

bool AllowList::Load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  // Header globs are relative to the rule file's folder. For a path without a slash, npos + 1
  // wraps to 0, so `dir` is empty and the globs start from the working directory.
  const std::string dir = path.substr(0, path.find_last_of('/') + 1);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    // Prohibitions are kept out of entries_, which receives only the permitting lines.
    if (StartsWith(line, "never ")) {
      nevers_.push_back(line);
      continue;
    }
    entries_.push_back(line);
    if (!StartsWith(line, "declared-in ")) {
      patterns_.push_back(line);
      continue;
    }
    // Holds one line only, so a later "declared-in" line replaces it, while the words of all such
    // lines gather in one set.
    declared_entry_ = line;
    // 12 is the length of "declared-in "; the rest of the line is a list of globs separated by
    // blanks.
    std::istringstream globs(line.substr(12));
    std::string g;
    while (globs >> g) {
      glob_t found{};
      // A glob that matches nothing returns non-zero and adds no words; it does not make Load
      // fail.
      if (glob((dir + g).c_str(), 0, nullptr, &found) == 0) {
        for (size_t k = 0; k < found.gl_pathc; ++k) {
          std::ifstream header(found.gl_pathv[k]);
          std::stringstream text;
          text << header.rdbuf();
          const std::string s = text.str();
          // Splits the header into identifiers without parsing it, so words in comments and
          // keywords are collected too.
          for (size_t p = 0; p < s.size();) {
            if (std::isalpha(static_cast<unsigned char>(s[p])) || s[p] == '_') {
              size_t q = p;
              while (q < s.size() && (std::isalnum(static_cast<unsigned char>(s[q])) || s[q] == '_')) ++q;
              declared_words_.insert(s.substr(p, q - p));
              p = q;
            } else {
              ++p;
            }
          }
        }
      }
      globfree(&found);
    }
  }
  return true;
}

namespace {

// The forms a pattern is matched against: the demangled name, without a special prefix ("vtable for
// ..."), and, for a function template, the name proper after its return type.
std::vector<std::string> NameForms(const std::string& name, const std::string& bare) {
  // A function template's demangled name starts with its return type ("int gdi::Read<int>(...)"):
  // the name proper follows a space outside brackets, before the parameter list.
  std::vector<std::string> forms = {name, bare};
  // `depth` counts open brackets, so spaces inside template arguments are passed over. The first
  // "(" at depth 0 ends the scan, which keeps parameter types out. "unsigned int f<int>(char
  // const*)" adds "int f<int>(char const*)" and "f<int>(char const*)".
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(') {
      if (c == '(' && depth == 0) break;
      ++depth;
    } else if ((c == '>' || c == ')') && depth > 0) {
      --depth;
    } else if (c == ' ' && depth == 0) {
      forms.push_back(name.substr(i + 1));
    }
  }
  return forms;
}

}  // namespace

std::string AllowList::Forbids(const std::string& symbol) const {
  const std::string name = Demangle(Canonical(symbol));
  for (const std::string& never : nevers_) {
    // 6 is the length of "never ". The flags of 0 let a star match across "::" and parameter
    // lists.
    const std::string p = Trim(never.substr(6));
    for (const std::string& form : NameForms(name, WithoutSpecialPrefix(name)))
      if (fnmatch(p.c_str(), form.c_str(), 0) == 0) return never;
  }
  return {};
}

std::string AllowList::Admits(const std::string& symbol) const {
  if (!Forbids(symbol).empty()) return {};
  const std::string mangled = Canonical(symbol);
  // An unmangled name is admitted when it appears as a whole word in a listed header. C++ names
  // never take this path and need a pattern.
  if (!StartsWith(mangled, "_Z") && declared_words_.count(mangled)) return declared_entry_;
  const std::string name = Demangle(mangled);
  const std::string bare = WithoutSpecialPrefix(name);
  const std::vector<std::string> forms = NameForms(name, bare);
  // Patterns are tried in file order and the first match is returned. For "vtable for gdi::Pen",
  // the pattern "gdi::Pen::*" matches no form, but without its last three characters it equals the
  // bare name.
  for (const std::string& p : patterns_) {
    for (const std::string& form : forms)
      if (fnmatch(p.c_str(), form.c_str(), 0) == 0) return p;
    // "Scope::*" admits the class's own type information and virtual table.
    if (p.size() > 3 && p.compare(p.size() - 3, 3, "::*") == 0 && bare != name &&
        fnmatch(p.substr(0, p.size() - 3).c_str(), bare.c_str(), 0) == 0)
      return p;
  }
  return {};
}

std::map<std::string, std::vector<std::string>> DefinedTwice(const std::vector<Module>& modules) {
  std::map<std::string, std::vector<std::string>> owners;
  for (const Module& m : modules) {
    // A set for each module, because a variable and its sanitizer marker share one canonical name;
    // listing the module twice would make it look like two owners.
    std::set<std::string> names;
    for (const std::string& name : m.exported)
      if (!IsIgnored(Canonical(name))) names.insert(Canonical(name));
    for (const std::string& name : names) owners[name].push_back(m.name);
  }
  std::map<std::string, std::vector<std::string>> twice;
  for (auto& [name, who] : owners)
    if (who.size() > 1) twice[name] = who;
  return twice;
}

}  // namespace exports_test
