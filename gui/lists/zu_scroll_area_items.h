// The row area's rows of the lists' own kinds: the plain text, font and world rows of the drop-down
// lists, and the hovered or selected row read as a list-view row. The area (gui/core) knows its rows
// only as widgets; these live here, beside the row classes.
#pragma once
#include <string>

#include "gui/core/zu_scroll_area.h"

class FontSizeUniqueController;
class ZuListItemBase;
class ZuListWorldItem;
struct ListItemInfo;
struct ZuFontRecord;

// A plain text row, a font row and a world row, each placed at the next row position of the area,
// styled with the class when one is given; the area then fits its height to its rows. Nothing
// without a parent.
void AddTextItem(ZuVerticalScrollArea* area, const std::u16string& text, StyleStateSet* style = nullptr,
                 FontSizeUniqueController* font_size_source = nullptr);
void AddFontItem(ZuVerticalScrollArea* area, const ZuFontRecord& font, const std::u16string& sample_text,
                 StyleStateSet* style = nullptr);
ZuListWorldItem* AddWorldItem(ZuVerticalScrollArea* area, const ListItemInfo& info, StyleStateSet* style = nullptr);

// The hovered or selected row when it is a list or tree view row, else null.
ZuListItemBase* GetHoverListItem(const ZuVerticalScrollArea* area);
ZuListItemBase* GetSelectedListItem(const ZuVerticalScrollArea* area);
