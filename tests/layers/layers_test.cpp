// The source tree's own order: every #include of the product runs down the layers its folders
// declare (layers.txt at the root and in each layered folder). A back edge fails here, with the
// file, line and the two layers it joins; so do a weak declaration in the product and a forward
// declaration of a type only a higher layer defines. VELM_LAYERS_ROOT checks another tree with the
// same rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "layers/include_rules.h"

namespace layers_test {
namespace {

TEST(SourceTree, EveryIncludeRunsDownTheDeclaredLayers) {
  const char* other = std::getenv("VELM_LAYERS_ROOT");
  const std::string root = other && *other ? other : VELM_SOURCE_ROOT;
  const Report r = CheckTree(root);
  EXPECT_TRUE(r.errors.empty()) << "the declared order of " << root << " has faults:\n" << Describe(r);
  std::string counts;
  for (const auto& [folder, n] : r.CountByFolder()) counts += "  " + (folder.empty() ? "between top-level folders" : folder + "/") + ": " + std::to_string(n) + "\n";
  EXPECT_TRUE(r.back_edges.empty()) << r.back_edges.size() << " includes run against the declared layers:\n"
                                    << counts << Describe(r);
  EXPECT_TRUE(r.weak_declarations.empty()) << r.weak_declarations.size() << " weak declarations in the product:\n"
                                           << Describe(r);
  EXPECT_TRUE(r.upward_declarations.empty())
      << r.upward_declarations.size() << " forward declarations of types only a higher layer defines:\n"
      << Describe(r);
  // The check read the tree: every file includes something of it, most several things.
  EXPECT_GT(r.files_read, 100);
  EXPECT_GT(r.includes_followed, r.files_read);
  std::printf("%d files, %d includes of the tree followed, %zu back edges\n", r.files_read, r.includes_followed,
              r.back_edges.size());
}

}  // namespace
}  // namespace layers_test
