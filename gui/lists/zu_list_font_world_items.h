// The two faces of the combo box's drop-down rows beyond plain text: ZuListFontItem shows one
// installed font (a TrueType or OpenType mark, the name and a sample of its character set) and
// ZuListWorldItem one entry of the world data (a flag cut out of a sprite and a name). Both keep the
// hover, selection and placement of BaseListItem.
#pragma once
#include <string>

#include "common/zu_geometry.h"
#include "gui/lists/zu_list_item.h"

struct SkinImage;

// One installed font as the combo box collects it while it enumerates the fonts.
struct ZuFontRecord {
  std::u16string face_name;
  // The type the font enumeration reports: 4 TrueType, 2 OpenType (device font), else none.
  int font_type = 0;
};

// One row of the world data (country, city or time zone), filled by the combo box.
struct ListItemInfo {
  ListItemInfo() = default;
  ListItemInfo(const std::u16string& text, const std::string& key) : text(text), key(key) {}

  uint32_t value = 0;           // free for the combo box
  SkinImage* image = nullptr;   // the flag sprite; the skin cache owns it
  ZuRect source_rect;           // the part of the sprite drawn; its size is the drawn size
  ZuRect padding_rect;          // x, y, w, h as SetXYWH: the combo box's "region_padding"
  std::u16string text;          // display name
  std::string key;              // the world data's alias of the entry
};

class ZuListFontItem : public BaseListItem {
 public:
  ZuListFontItem(ZuWidget* parent, BaseListItemController* controller);
  // Name, type and sample; measures the name at 10 points.
  void SetFontInfo(const ZuFontRecord& record, const std::u16string& sample_text);
  int GetNameWidth() const { return name_width_; }
  int GetFontKind() const { return font_kind_; }
  const std::u16string& GetSampleText() const { return sample_text_; }
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuListFontItem"; }

 private:
  void PaintMark(HDC hdc);
  int name_width_ = 0;
  int font_kind_ = 0;
  std::u16string sample_text_;
};

class ZuListWorldItem : public BaseListItem {
 public:
  ZuListWorldItem(ZuWidget* parent, BaseListItemController* controller);
  void SetInfo(const ListItemInfo& info);
  const ListItemInfo& GetInfo() const { return info_; }
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuListWorldItem"; }

 private:
  ListItemInfo info_;
};
