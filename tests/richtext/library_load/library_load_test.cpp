// The engine as the text widgets get it: libVelmQuor.so loaded by name, its one export, and its
// window classes, which live from the library's load to its unload.
#include <gtest/gtest.h>

#include "richtext/public/text_services.h"

namespace {

TEST(LibraryLoad, ExportsTheFactoryAndRegistersItsClassesWhileLoaded) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"VelmQuor20W", &wc));
  HMODULE h = LoadLibraryW(u"VelmQuor.dll");
  ASSERT_NE(h, nullptr);
  auto pfn = reinterpret_cast<PVELMQUOR>(GetProcAddress(h, "VelmQuor"));
  ASSERT_NE(pfn, nullptr);
  // Nothing but the factory is exported.
  EXPECT_EQ(GetProcAddress(h, "_Z7QuorLibv"), nullptr);
  EXPECT_EQ(GetProcAddress(h, "_Z17QuorProcessDetachv"), nullptr);
  EXPECT_EQ(pfn(nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_TRUE(GetClassInfoExW(nullptr, u"VelmQuor20W", &wc));
  EXPECT_TRUE(GetClassInfoExW(nullptr, u"VelmQuor20A", &wc));

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"VelmQuor20W", &wc));
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"VelmQuor20A", &wc));
}

}  // namespace
