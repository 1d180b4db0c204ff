// The font area's view of GDI: font objects in the GDI object table, and how a LOGFONT becomes a
// font of the font service. Used by GDI text and by GDI+ (fonts made from a LOGFONT or an HFONT).
#pragma once
#include <memory>

#include "win/font_service.h"
#include "win/gdi.h"

namespace velm::fonts {

// The font-service request a LOGFONT describes (96 dpi; negative height = character height).
FontRequest RequestFromLogFont(const LOGFONTW& lf);
std::shared_ptr<Font> FontFromLogFont(const LOGFONTW& lf);
// The LOGFONT of a font handle; false for anything that is not a live font.
bool LogFontOfHandle(HFONT font, LOGFONTW* out);
// The font selected into a DC (the stock system font when none is); null for a bad DC.
std::shared_ptr<Font> SelectedFont(HDC hdc);

}  // namespace velm::fonts
