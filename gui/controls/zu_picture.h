// ZuPictureWidget ("Image"): one skin image stretched over the bounds, sized to the image when it is
// set; with a style class also an icon-font glyph. It can own a hover layer built from a layout that
// pops up while the pointer is over it; that layer's events reach the picture's handlers.
#pragma once
#include <memory>
#include <string>

#include "gui/core/zu_widget.h"

class ZuPictureWidget : public ZuWidget {
 public:
  ZuPictureWidget(ZuWidget* parent, const ZuRect& rect = ZuRect(), const std::u16string& image = std::u16string());

  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  int FireEvent(ZuObject* sender, ZuGuiArgs* args) override;
  void Render(HDC hdc) override;

  void SetImage(const std::u16string& name);
  SkinImage* image() const { return image_; }
  int hover() const { return hover_; }

 private:
  void BuildHoverLayer(const std::u16string& layout);

  SkinImage* image_ = nullptr;  // the skin cache owns it
  int hover_ = 0;
  std::unique_ptr<ZuWidget> owned_hover_layer_;
};
