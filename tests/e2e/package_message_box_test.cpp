// The shipped message box layout: a window whose two buttons the window handle binds.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <set>
#include <string>

#include "gui/draw/skin_image.h"

namespace {

const std::string kDist = VELM_DIST_DIR;

// Covers the whole tree: the loop steps through siblings and the recursion goes down into
// children, so a Button nested in layouts at any depth is found. A null `e`, as a leaf's missing
// first child gives, ends the walk. Buttons without an id are skipped.
void CollectButtons(const tinyxml2::XMLElement* e, std::set<std::string>* ids) {
  for (; e; e = e->NextSiblingElement()) {
    if (std::string(e->Name()) == "Button" && e->Attribute("id")) ids->insert(e->Attribute("id"));
    CollectButtons(e->FirstChildElement(), ids);
  }
}

}  // namespace

TEST(ShippedMessageBox, IsAWindowWithTheCloseAndSecondButtons) {
  for (const char* package : {"/res.dat", "/reader.res"}) {
    PackageReader reader;
    reader.Reopen((kDist + package).c_str());
    ASSERT_TRUE(reader.IsOpen()) << package;
    size_t n = 0;
    // The unique_ptr owns the returned buffer. Its length `n` goes to Parse as well, so the text
    // needs no terminating zero.
    std::unique_ptr<uint8_t[]> data(reader.ReadEntry((kDist + package).c_str(), "MessageBox.xml", &n));
    ASSERT_NE(data, nullptr) << package;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    ASSERT_EQ(doc.Parse(reinterpret_cast<const char*>(data.get()), n), tinyxml2::XML_SUCCESS) << package;
    const tinyxml2::XMLElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "Window");
    ASSERT_NE(root->Attribute("Size"), nullptr);
    std::set<std::string> buttons;
    // Starting at the root's first child also collects that child's siblings, so one call covers
    // the window's content.
    CollectButtons(root->FirstChildElement(), &buttons);
    EXPECT_TRUE(buttons.count("btn_close")) << package;
    EXPECT_TRUE(buttons.count("btn2")) << package;
  }
}
