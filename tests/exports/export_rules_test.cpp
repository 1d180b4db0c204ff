// The exports checker's own rules, on two small fixture libraries and a written allow-list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "exports/elf_symbols.h"
#include "exports/export_rules.h"

namespace exports_test {
namespace {

TEST(ExportRules, FindsTheNameTwoLibrariesDefineAndLeavesTheRuntimeAlone) {
  const ElfSymbols a = ReadElf(VELM_TWIN_A), b = ReadElf(VELM_TWIN_B);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_TRUE(b.ok) << b.error;
  // Both carry the standard library's string code, which the check leaves out.
  bool shared_runtime = false;
  for (const std::string& n : a.exported) shared_runtime |= b.exported.count(n) && IsIgnored(n) && n.rfind("_Z", 0) == 0;
  EXPECT_TRUE(shared_runtime);
  const auto twice = DefinedTwice({Module{"a", VELM_TWIN_A, a.exported}, Module{"b", VELM_TWIN_B, b.exported}});
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(Demangle(twice.begin()->first).rfind("TwinName(", 0), 0u) << Demangle(twice.begin()->first);
  EXPECT_EQ(twice.begin()->second, (std::vector<std::string>{"a", "b"}));
}

TEST(ExportRules, OnlyTheRuntimesNamesTypeInformationAndTheLinkersMarkersAreLeftOut) {
  const struct {
    const char* name;
    bool ignored;
  } cases[] = {
      {"_ZNSt6vectorIiSaIiEE17_M_realloc_insertIJRKiEEEvN9__gnu_cxx17__normal_iteratorIPiS1_EEDpOT_", true},
      {"_ZNKSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE7compareEPKc", true},
      {"_ZTISt9exception", true},                               // typeinfo for std::exception
      {"_ZTSNSt6thread6_StateE", true},                         // typeinfo name for std::thread::_State
      {"_ZTVNSt6thread11_State_implISt5tupleIJPFvvEEEEE", true},  // a virtual table of std
      {"_ZZNSt19_Sp_make_shared_tag5_S_tiEvE5__tag", true},     // a local static of a std function
      {"_ZN9__gnu_cxx13new_allocatorIcE8allocateEmPKv", true},
      {"__bss_start", true},
      {"_end", true},
      {"_Z10JsonToArgsRKN4Json5ValueE", false},                 // JsonToArgs(Json::Value const&)
      {"_ZN9ZuGuiArgsC1Ev", false},                             // ZuGuiArgs::ZuGuiArgs()
      {"_ZTI9ZuGuiArgs", true},                                 // typeinfo for ZuGuiArgs
      {"_ZTS9ZuGuiArgs", true},                                 // typeinfo name for ZuGuiArgs
      {"_ZTV11ZuGuiClient", false},                             // vtable for ZuGuiClient
      {"_ZTVN4base14RepeatingTimerE", false},                   // vtable for base::RepeatingTimer
      {"_ZN3agg19rasterizer_cells_aaINS_7cell_aaEE10sort_cellsEv", false},
      {"_ZZN4base9Singleton1tEvE1x", false},                    // a local static of our own
      {"StoreLinkInit", false},
      {"main", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIgnored(c.name), c.ignored) << c.name << " = " << Demangle(c.name);
}

class AllowListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/velm_exports_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    std::ofstream(dir_ + "/api.h") << "extern \"C\" {\nint CreateThing(int);\nvoid DropThing(void*);\n}\n";
    std::ofstream(dir_ + "/lib.exports") << "# what the fixture may export\n\n"
                                            "ZuGuiInit\nZuGuiClient::*\nbase::*\ndeclared-in *.h\n"
                                            "never *::testing::*\nnever *ForTesting*\n";
    std::string error;
    ASSERT_TRUE(list_.Load(dir_ + "/lib.exports", &error)) << error;
  }
  void TearDown() override {
    unlink((dir_ + "/api.h").c_str());
    unlink((dir_ + "/lib.exports").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  AllowList list_;
};

TEST_F(AllowListFile, AdmitsWhatItNamesAndNothingElse) {
  EXPECT_EQ(list_.entries().size(), 4u);
  EXPECT_EQ(list_.Admits("ZuGuiInit"), "ZuGuiInit");
  EXPECT_EQ(list_.Admits("_ZN11ZuGuiClient6CreateEP6HWND__i"), "ZuGuiClient::*");
  EXPECT_EQ(list_.Admits("_ZTV11ZuGuiClient"), "ZuGuiClient::*");  // its virtual table
  EXPECT_EQ(list_.Admits("_ZN4base6Thread5StartEv"), "base::*");
  EXPECT_EQ(list_.Admits("_ZTVN4base6ThreadE"), "base::*");
  // A function template's name starts with its return type: "int base::Read<int>(int)".
  EXPECT_EQ(list_.Admits("_ZN4base4ReadIiEET_S1_"), "base::*");
  // ... "std::shared_ptr<base::Thread> velm::Make<base::Thread>()" is velm's, not base's.
  EXPECT_EQ(list_.Admits("_ZN4velm4MakeIN4base6ThreadEEESt10shared_ptrIT_Ev"), "");
  EXPECT_EQ(list_.Admits("CreateThing"), "declared-in *.h");
  EXPECT_EQ(list_.Admits("DropThing"), "declared-in *.h");
  EXPECT_EQ(list_.Admits("__odr_asan.CreateThing"), "declared-in *.h");  // the sanitizer's marker of it
  // Not named, not declared, or a C++ name that only looks like a declared word.
  EXPECT_EQ(list_.Admits("ZuGuiRun"), "");
  EXPECT_EQ(list_.Admits("HelperOfTheLibrary"), "");
  EXPECT_EQ(list_.Admits("_Z11CreateThingi"), "");
  EXPECT_EQ(list_.Admits("_ZTV12ZuGuiClientX"), "");
  EXPECT_EQ(list_.Admits("_Z10JsonToArgsRKN4Json5ValueE"), "");
}

TEST_F(AllowListFile, RefusesWhatANeverLineNamesWhateverElseAdmitsIt) {
  // base::testing::Click() and base::SetClockSourceForTesting(long (*)()) are base's, yet refused.
  EXPECT_EQ(list_.Forbids("_ZN4base7testing5ClickEv"), "never *::testing::*");
  EXPECT_EQ(list_.Admits("_ZN4base7testing5ClickEv"), "");
  EXPECT_EQ(list_.Forbids("_ZN4base24SetClockSourceForTestingEPFlvE"), "never *ForTesting*");
  EXPECT_EQ(list_.Admits("_ZN4base24SetClockSourceForTestingEPFlvE"), "");
  EXPECT_EQ(list_.Forbids("_ZTVN4base7testing4HostE"), "never *::testing::*");  // a hook's virtual table
  // What the other lines admit stays admitted, and "never" lines admit nothing themselves.
  EXPECT_EQ(list_.Forbids("_ZN4base6Thread5StartEv"), "");
  EXPECT_EQ(list_.Admits("_ZN4base6Thread5StartEv"), "base::*");
  EXPECT_EQ(list_.entries().size(), 4u);
}

}  // namespace
}  // namespace exports_test
