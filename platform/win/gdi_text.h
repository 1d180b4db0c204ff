// GDI fonts and text, and icons: the records and functions of the font area, drawn and
// measured through the one font service (win/font_service.h). Included at the end of win/gdi.h.
#pragma once
#include "win/types.h"
#include "velm_platform_export.h"

// Declares the Windows-shaped records and C functions with which callers create fonts, measure and
// draw text, list font families and handle icons. A caller describes a font in a LOGFONT record,
// gets a handle from a CreateFont function, and the text calls then use the font selected into the
// DC they are given. W forms take UTF-16 and A forms UTF-8, with lengths counted in units and
// bytes respectively. Several records are read through pointers to others, so the order of their
// members is part of the contract and must not change.
VELM_PLATFORM_API_BEGIN

#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

// Weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define FW_BLACK 900

// Character sets.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGEUL_CHARSET 129
#define HANGUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255

// Precision, quality, pitch and family.
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_LH_ANGLES 0x10
#define CLIP_TT_ALWAYS 0x20
#define CLIP_DFA_DISABLE 0x40
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means a variable-pitch font, as in Windows).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

// Font types of the enumeration callbacks.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
#define ETO_PDY 0x2000

// Text alignment.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)
#define GDI_ERROR 0xFFFFFFFFu
#define CLR_INVALID 0xFFFFFFFFu

// DrawIconEx flags.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008
#define DI_NOMIRROR 0x0010

typedef struct tagLOGFONTW {
  // The sign carries meaning: negative asks for an em of that many pixels, positive for a cell of
  // that height, and 0 for the default 16-pixel cell.
  LONG lfHeight;
  // Kept with the font object and handed back on request, but neither this nor the two angles
  // below play a part in choosing the face.
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  // 0 or less is taken as FW_NORMAL (400) when the font is resolved.
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  // Does not steer the choice of face. Text metrics echo it if the face covers that charset, and
  // EnumFontFamiliesExW uses it as a filter in which DEFAULT_CHARSET lets all through.
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  // Pitch in the low bits, family in the high nibble: FIXED_PITCH | FF_MODERN is 0x31.
  BYTE lfPitchAndFamily;
  // Room for 31 units and a terminator; CreateFontIndirectW writes the last unit as 0 in its own
  // copy.
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

// Narrow records carry UTF-8 face names (the ANSI code page).
typedef struct tagLOGFONTA {
  // From here to lfPitchAndFamily the members must match LOGFONTW in order and type, because the
  // conversion to the wide record copies them as one block.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // Counted in bytes: a name of three-byte characters has room for 10 of them and a terminator.
  // The conversion also accepts an array filled to the end without a terminator.
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

// NEWTEXTMETRICW repeats these members at its start and is filled and passed to callbacks through
// a TEXTMETRICW pointer, so a change here has to be made there too.
typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  // The weight of the resolved font, which need not be the lfWeight that was asked for.
  LONG tmWeight;
  // Reported as 0 for all fonts here.
  LONG tmOverhang;
  // Both aspect members are reported as 96.
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  // A proportional sans face reports 0x27 and a fixed-pitch one 0x36; the lowest bit is set for
  // the proportional one.
  BYTE tmPitchAndFamily;
  // The charset of the request if the face supports it, otherwise the face's own.
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

// Has the same member names as TEXTMETRICW, which lets one template fill both; only the four
// character members are narrower.
typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  // Filled with 0xFF, the largest value a byte can hold.
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;

// The members up to tmCharSet must stay identical to TEXTMETRICW, since enumeration fills and
// passes them through that type. The ntm members may only follow after them.
typedef struct tagNEWTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  // Set to the regular-style flag when the family's metrics are known, otherwise 0.
  DWORD ntmFlags;
  // In the font's design units, unlike the cell height and average width below, which come from
  // the family's metrics at a 12-pixel em.
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW, *LPNEWTEXTMETRICW;

typedef struct tagFONTSIGNATURE {
  // Left zero by enumeration, so it cannot be used to find out which Unicode ranges a family
  // covers.
  DWORD fsUsb[4];
  // The two code page words of the family's metrics; both are 0 when the family has none.
  DWORD fsCsb[2];
} FONTSIGNATURE;

typedef struct tagNEWTEXTMETRICEXW {
  // Has to stay the first member: callbacks receive the address of the whole record as a
  // TEXTMETRICW pointer.
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;

// Equals the start of ENUMLOGFONTEXW, so a callback written for this shorter record can read the
// longer one it is given.
typedef struct tagENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
} ENUMLOGFONTW, *LPENUMLOGFONTW;

typedef struct tagENUMLOGFONTEXW {
  // Has to stay first, because the callback is handed the address of this member and casts it back
  // to the whole record.
  LOGFONTW elfLogFont;
  // Holds the family name without a style, cut to 63 units. It can be longer than lfFaceName,
  // which is cut to 31.
  WCHAR elfFullName[LF_FULLFACESIZE];
  // Enumeration always writes "Regular" here, as it describes one regular face per family.
  WCHAR elfStyle[LF_FACESIZE];
  // Empty for a charset that has no script name.
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;

// The callback gets an ENUMLOGFONTEXW (or ENUMLOGFONTW) and a NEWTEXTMETRICEXW (or
// NEWTEXTMETRICW) through these pointer types, as in Windows.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* logfont, const TEXTMETRICW* metrics, DWORD font_type,
                                     LPARAM lparam);

// Outline metrics return all ten bytes as 0, which in PANOSE means "any", so they say nothing
// about the face.
typedef struct tagPANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE;

// Outline metrics. The four name members hold byte offsets from the start of the record to the
// names stored after it (wide names for the W form, UTF-8 for the A form), as in Windows.
#define VELM_OUTLINETEXTMETRIC_FIELDS(TM)                                                           \
  UINT otmSize;                                                                                     \
  TM otmTextMetrics;                                                                                \
  BYTE otmFiller;                                                                                   \
  PANOSE otmPanoseNumber;                                                                           \
  UINT otmfsSelection;                                                                              \
  UINT otmfsType;                                                                                   \
  int otmsCharSlopeRise;                                                                            \
  int otmsCharSlopeRun;                                                                             \
  int otmItalicAngle;                                                                               \
  UINT otmEMSquare;                                                                                 \
  int otmAscent;                                                                                    \
  int otmDescent;                                                                                   \
  UINT otmLineGap;                                                                                  \
  UINT otmsCapEmHeight;                                                                             \
  UINT otmsXHeight;                                                                                 \
  RECT otmrcFontBox;                                                                                \
  int otmMacAscent;                                                                                 \
  int otmMacDescent;                                                                                \
  UINT otmMacLineGap;                                                                               \
  UINT otmusMinimumPPEM;                                                                            \
  POINT otmptSubscriptSize;                                                                         \
  POINT otmptSubscriptOffset;                                                                       \
  POINT otmptSuperscriptSize;                                                                       \
  POINT otmptSuperscriptOffset;                                                                     \
  UINT otmsStrikeoutSize;                                                                           \
  int otmsStrikeoutPosition;                                                                        \
  int otmsUnderscoreSize;                                                                           \
  int otmsUnderscorePosition;                                                                       \
  char* otmpFamilyName;                                                                             \
  char* otmpFaceName;                                                                               \
  char* otmpStyleName;                                                                              \
  char* otmpFullName;

// Both records come from one field list, so they differ only in the embedded text metrics. That
// still changes the record's size and with it the name offsets, so a W record must not be read as
// an A record.
typedef struct _OUTLINETEXTMETRICW {
  VELM_OUTLINETEXTMETRIC_FIELDS(TEXTMETRICW)
} OUTLINETEXTMETRICW, *LPOUTLINETEXTMETRICW;
typedef struct _OUTLINETEXTMETRICA {
  VELM_OUTLINETEXTMETRIC_FIELDS(TEXTMETRICA)
} OUTLINETEXTMETRICA, *LPOUTLINETEXTMETRICA;
#undef VELM_OUTLINETEXTMETRIC_FIELDS

// An icon's bitmaps (CreateIconIndirect, GetIconInfo).
typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

extern "C" {
// Returns null and sets ERROR_INVALID_PARAMETER for a null record. The record is copied, so the
// caller may change or free its own afterwards.
HFONT CreateFontIndirectW(const LOGFONTW* logfont);
HFONT CreateFontIndirectA(const LOGFONTA* logfont);
// A null face is allowed and leaves the name empty. A longer name is cut to 31 units.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCWSTR face);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCSTR face);

// FALSE for an unknown DC, a null record or a font that cannot be resolved; the record is then
// left untouched.
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics);
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics);
// With a null record: the size needed. Otherwise the size written, 0 on failure.
UINT GetOutlineTextMetricsW(HDC hdc, UINT size, LPOUTLINETEXTMETRICW metrics);
UINT GetOutlineTextMetricsA(HDC hdc, UINT size, LPOUTLINETEXTMETRICA metrics);
// count includes the terminator, and so does the result. A null buffer returns the length needed,
// and a count of 0 or less with a buffer returns 0.
int GetTextFaceW(HDC hdc, int count, LPWSTR face);
// Widths of the UTF-16 units first..last; a surrogate unit alone has the missing-glyph width.
BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, LPINT widths);
// Same result as GetCharWidthW.
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths);
// Codes are ANSI (UTF-8) characters: one byte, or lead * 256 + trail for a two-byte sequence.
BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT widths);
// cx is the sum for the run and cy the font's cell height, which is also given for an empty run.
// Neither depends on the DC's alignment or current position.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
BOOL GetTextExtentPointW(HDC hdc, LPCWSTR text, int count, LPSIZE size);
// count is in bytes of UTF-8, not characters.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextExtentPointA(HDC hdc, LPCSTR text, int count, LPSIZE size);
// ExtTextOutW with no options, rectangle or advances; a negative count fails.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
// ETO_OPAQUE and ETO_CLIPPED take effect only with a rectangle. dx, if given, holds one advance
// for each UTF-16 unit and may contain negative steps. On a DC without a surface it returns FALSE,
// though a current position under TA_UPDATECP has already moved.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx);
// dx holds one advance per byte of text; those of a multi-byte character are added up.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx);

// Only the low 24 bits of the colour are kept.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
// Accepts only TRANSPARENT and OPAQUE. OPAQUE makes text calls fill the run's advance box with the
// background colour before the glyphs.
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
// Bits outside TA_MASK are dropped. With TA_UPDATECP, text calls ignore their x and y and start at
// the current position.
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);

// One callback for each family and charset that match. Returning 0 from the callback ends the
// listing, and the records passed to it are valid only during the call.
int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW logfont, FONTENUMPROCW proc, LPARAM lparam, DWORD flags);
// One callback per family, where EnumFontFamiliesExW makes one per charset.
int EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM lparam);

// The icon-title font the desktop uses (SystemParametersInfoW SPI_GETICONTITLELOGFONT answers it).
void VelmGetIconTitleLogFont(LOGFONTW* logfont);

// Icons: premultiplied 32-bit images.
HICON CreateIconIndirect(PICONINFO info);
BOOL GetIconInfo(HICON icon, PICONINFO info);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker_free,
                UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
}

VELM_PLATFORM_API_END
