// What the shipped modules of this build's dist/ export, read from their ELF symbol tables:
// - each library exports only what its allow-list (beside its export header) admits, and every entry
//   of the list still admits something;
// - no name is defined by two modules that share a process (the libraries, and each program with
//   them): the loader would bind every caller to whichever module it met first;
// - no program (the shipped ones, the tests, the benchmarks) carries a library's code and also loads
//   that library: two copies of its singletons would not know of each other;
// - no shipped module needs libcurl at load: the account transport loads it at its first transfer;
// - no shipped module carries a test hook, exported or not: hooks are built into the tests' builds
//   only; and dist/ holds no program but the shipped ones (no build tool).
// What the checks leave out is in export_rules.h (IsIgnored).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exports/elf_symbols.h"
#include "exports/export_rules.h"

namespace exports_test {
namespace {

// The manifest CMake writes for this build: one line per item.
//   library <name> <file> <allow-list>
//   program <name> <file>
//   core <library file name> <a name only that library's code defines>
//   scan <folder whose programs are checked for two copies>
//   dist <the folder laid out as it ships>
struct Manifest {
  struct Library {
    std::string name, file, allow_list;
  };
  std::vector<Library> libraries;
  std::vector<std::pair<std::string, std::string>> programs;  // name, file
  std::vector<std::pair<std::string, std::string>> cores;     // library file name, marker
  std::vector<std::string> scan;
  std::string dist;
};

const Manifest& TheManifest() {
  static const Manifest m = [] {
    Manifest out;
    std::ifstream in(VELM_EXPORTS_MANIFEST);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string kind;
      s >> kind;
      if (kind == "library") {
        Manifest::Library l;
        s >> l.name >> l.file >> l.allow_list;
        out.libraries.push_back(l);
      } else if (kind == "program") {
        std::string name, file;
        s >> name >> file;
        out.programs.emplace_back(name, file);
      } else if (kind == "core") {
        std::string lib, marker;
        s >> lib >> marker;
        out.cores.emplace_back(lib, marker);
      } else if (kind == "scan") {
        std::string dir;
        s >> dir;
        out.scan.push_back(dir);
      } else if (kind == "dist") {
        s >> out.dist;
      }
    }
    return out;
  }();
  return m;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void FindPrograms(const std::string& dir, std::vector<std::string>* out);

// The shipped libraries and programs, as files.
std::vector<std::string> ShippedFiles(const Manifest& m) {
  std::vector<std::string> files;
  for (const auto& l : m.libraries) files.push_back(l.file);
  for (const auto& [name, file] : m.programs) files.push_back(file);
  return files;
}

Module LoadModule(const std::string& name, const std::string& file) {
  ElfSymbols elf = ReadElf(file);
  EXPECT_TRUE(elf.ok) << elf.error;
  return Module{name, file, elf.exported};
}

std::string Describe(const std::map<std::string, std::vector<std::string>>& twice) {
  std::string out;
  for (const auto& [name, who] : twice) {
    out += "  " + Demangle(name) + "  [";
    for (size_t i = 0; i < who.size(); ++i) out += (i ? ", " : "") + who[i];
    out += "]\n";
  }
  return out;
}

TEST(ShippedModules, ManifestNamesEveryLibraryAndProgram) {
  const Manifest& m = TheManifest();
  std::set<std::string> names;
  for (const auto& l : m.libraries) names.insert(l.name);
  for (const char* expected : {"VelmPlatform", "VelmGui", "VelmGuiScript", "storeLink", "VelmQuor"})
    EXPECT_TRUE(names.count(expected)) << expected;
  ASSERT_EQ(m.programs.size(), 2u);
  for (const auto& l : m.libraries) {
    struct stat st {};
    EXPECT_EQ(stat(l.file.c_str(), &st), 0) << l.file;
  }
}

TEST(ShippedModules, EachLibraryExportsOnlyItsAllowList) {
  for (const auto& lib : TheManifest().libraries) {
    AllowList allow;
    std::string error;
    ASSERT_TRUE(allow.Load(lib.allow_list, &error)) << error;
    const Module m = LoadModule(lib.name, lib.file);
    std::set<std::string> used;
    std::string extra;
    for (const std::string& name : m.exported) {
      if (IsIgnored(Canonical(name))) continue;
      const std::string entry = allow.Admits(name);
      if (entry.empty())
        extra += "  " + Demangle(name) + "\n";
      else
        used.insert(entry);
    }
    EXPECT_TRUE(extra.empty()) << BaseName(lib.file) << " exports names its allow-list (" << lib.allow_list
                               << ") does not admit; mark them or list them on purpose:\n"
                               << extra;
    for (const std::string& entry : allow.entries())
      EXPECT_TRUE(used.count(entry)) << BaseName(lib.file) << ": the allow-list entry \"" << entry
                                     << "\" admits nothing any more; take it out of " << lib.allow_list;
  }
}

// A name of the test support: the injectors (velm::testing::), the *ForTesting setters, the test clock
// and the loop helpers of base::test::.
bool IsTestHook(const std::string& demangled) {
  std::string lower = demangled;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("testing") != std::string::npos || demangled.find("base::TestClock") != std::string::npos ||
         demangled.find("base::test::") != std::string::npos;
}

TEST(ShippedModules, NoLibraryExportsATestHook) {
  // Test hooks live in the platform's test build (platform/test_support/) and in the tests; every
  // allow-list refuses them, and no shipped library has one among its names.
  const char* hooks[] = {"_ZN4velm7testing5ClickEP6HWND__iii", "_ZN4base24SetClockSourceForTestingEPFlvE"};
  for (const auto& lib : TheManifest().libraries) {
    AllowList allow;
    std::string error;
    ASSERT_TRUE(allow.Load(lib.allow_list, &error)) << error;
    for (const char* hook : hooks)
      EXPECT_FALSE(allow.Forbids(hook).empty()) << lib.allow_list << " does not refuse " << Demangle(hook);
    std::string found;
    for (const std::string& name : LoadModule(lib.name, lib.file).exported)
      if (IsTestHook(Demangle(Canonical(name)))) found += "  " + Demangle(Canonical(name)) + "\n";
    EXPECT_TRUE(found.empty()) << BaseName(lib.file) << " exports test hooks:\n" << found;
  }
}

TEST(ShippedModules, NoModuleCarriesATestHook) {
  // Not even hidden: a hook that ships could reroute what the program does (the reader's data
  // commands, the text engine, the clock). The libraries' cores and the app's test build have them.
  for (const std::string& file : ShippedFiles(TheManifest())) {
    const ElfSymbols elf = ReadElf(file);
    ASSERT_TRUE(elf.ok) << file << ": " << elf.error;
    std::set<std::string> found;
    for (const std::set<std::string>* names : {&elf.defined, &elf.exported})
      for (const std::string& name : *names)
        if (IsTestHook(Demangle(Canonical(name)))) found.insert(Demangle(Canonical(name)));
    std::string list;
    for (const std::string& name : found) list += "  " + name + "\n";
    EXPECT_TRUE(found.empty()) << BaseName(file) << " carries " << found.size() << " test hooks:\n" << list;
  }
}

TEST(ShippedModules, DistHoldsNoProgramButTheShippedOnes) {
  // dist/ is laid out as it ships: a build tool made on the way is kept elsewhere.
  const Manifest& m = TheManifest();
  ASSERT_FALSE(m.dist.empty());
  std::set<std::string> shipped;
  for (const auto& [name, file] : m.programs) shipped.insert(file);
  std::vector<std::string> found;
  FindPrograms(m.dist, &found);
  EXPECT_FALSE(found.empty()) << "no program in " << m.dist;
  for (const std::string& program : found)
    EXPECT_TRUE(shipped.count(program)) << program << " is in dist/ but ships in no manifest entry";
}

TEST(ShippedModules, NoNameIsDefinedByTwoModulesOfOneProcess) {
  const Manifest& m = TheManifest();
  std::vector<Module> libraries;
  for (const auto& l : m.libraries) libraries.push_back(LoadModule(l.name, l.file));
  const auto among_libraries = DefinedTwice(libraries);
  EXPECT_TRUE(among_libraries.empty()) << "defined by more than one library:\n" << Describe(among_libraries);
  // Each program with the libraries; programs never share a process with each other.
  for (const auto& [name, file] : m.programs) {
    std::vector<Module> process = libraries;
    process.push_back(LoadModule(name, file));
    process.back().exported.erase("main");
    const auto twice = DefinedTwice(process);
    EXPECT_TRUE(twice.empty()) << "defined by " << name << " and a library:\n" << Describe(twice);
  }
}

// Every ELF program below the folder.
void FindPrograms(const std::string& dir, std::vector<std::string>* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == ".." || n == "CMakeFiles") continue;
    const std::string path = dir + "/" + n;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      FindPrograms(path, out);
    } else if (S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) && IsElf(path) && n.find(".so") == std::string::npos) {
      out->push_back(path);
    }
  }
  closedir(d);
}

TEST(ShippedModules, NoProgramCarriesALibraryAndLoadsItToo) {
  const Manifest& m = TheManifest();
  std::map<std::string, std::string> library_files;  // file name -> path
  for (const auto& l : m.libraries) library_files[BaseName(l.file)] = l.file;
  std::vector<std::string> programs;
  for (const std::string& dir : m.scan) FindPrograms(dir, &programs);
  for (const auto& [name, file] : m.programs) programs.push_back(file);
  ASSERT_FALSE(programs.empty());
  std::map<std::string, std::vector<std::string>> needed_of;  // library file name -> its DT_NEEDED
  for (const auto& [base, path] : library_files) needed_of[base] = ReadElf(path).needed;
  for (const std::string& program : programs) {
    const ElfSymbols head = ReadElf(program, false);
    if (!head.ok || !head.is_program) continue;
    // The shipped libraries it loads, directly or through another of them.
    std::set<std::string> loads;
    std::function<void(const std::vector<std::string>&)> visit = [&](const std::vector<std::string>& needed) {
      for (const std::string& n : needed)
        if (library_files.count(n) && loads.insert(n).second) visit(needed_of[n]);
    };
    visit(head.needed);
    bool loads_a_core = false;
    for (const auto& [library, marker] : m.cores) loads_a_core |= loads.count(library) > 0;
    if (!loads_a_core) continue;  // it cannot carry a library's code and load it as well
    const ElfSymbols elf = ReadElf(program);
    for (const auto& [library, marker] : m.cores)
      EXPECT_FALSE(loads.count(library) && elf.defined.count(marker))
          << program << " carries the code of " << library << " (it defines " << marker
          << ") and loads the library as well: link either the library or its Core target";
  }
}

TEST(ShippedModules, NoModuleNeedsLibcurlOrLibcryptoAtLoad) {
  // libcurl brings two dozen libraries with it and libcrypto is large; storeLink loads them when it
  // first goes online or seals an envelope, so a start that never does is spared them.
  for (const std::string& file : ShippedFiles(TheManifest())) {
    const ElfSymbols elf = ReadElf(file);
    ASSERT_TRUE(elf.ok) << file << ": " << elf.error;
    for (const std::string& needed : elf.needed)
      for (const char* lazy : {"libcurl", "libcrypto"})
        EXPECT_NE(needed.rfind(lazy, 0), 0u) << file << " needs " << needed;
  }
}

}  // namespace
}  // namespace exports_test
