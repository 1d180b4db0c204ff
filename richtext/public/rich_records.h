// Rich-edit records, flags and numbering the engine exchanges with its hosts. Our own declarations,
// laid out field by field as the published records; sizes are checked against what clients pass.
#pragma once
#include "win/types.h"

// Character format masks (CFM_) and effects (CFE_).
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_SMALLCAPS 0x00000040
#define CFM_ALLCAPS 0x00000080
#define CFM_HIDDEN 0x00000100
#define CFM_OUTLINE 0x00000200
#define CFM_SHADOW 0x00000400
#define CFM_EMBOSS 0x00000800
#define CFM_IMPRINT 0x00001000
#define CFM_DISABLED 0x00002000
#define CFM_REVISED 0x00004000
#define CFM_REVAUTHOR 0x00008000
#define CFM_SUBSCRIPT 0x00030000
#define CFM_SUPERSCRIPT 0x00030000
#define CFM_ANIMATION 0x00040000
#define CFM_STYLE 0x00080000
#define CFM_KERNING 0x00100000
#define CFM_SPACING 0x00200000
#define CFM_WEIGHT 0x00400000
#define CFM_UNDERLINETYPE 0x00800000
#define CFM_LCID 0x02000000
#define CFM_BACKCOLOR 0x04000000
#define CFM_CHARSET 0x08000000
#define CFM_OFFSET 0x10000000
#define CFM_FACE 0x20000000
#define CFM_COLOR 0x40000000
#define CFM_SIZE 0x80000000
#define CFM_EFFECTS 0x4000003F
#define CFM_ALL 0xF800003F
#define CFM_ALL2 0xFEFFFFFF

#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_UNDERLINE 0x00000004
#define CFE_STRIKEOUT 0x00000008
#define CFE_PROTECTED 0x00000010
#define CFE_LINK 0x00000020
#define CFE_SMALLCAPS 0x00000040
#define CFE_ALLCAPS 0x00000080
#define CFE_HIDDEN 0x00000100
#define CFE_OUTLINE 0x00000200
#define CFE_SHADOW 0x00000400
#define CFE_EMBOSS 0x00000800
#define CFE_IMPRINT 0x00001000
#define CFE_DISABLED 0x00002000
#define CFE_REVISED 0x00004000
#define CFE_SUBSCRIPT 0x00010000
#define CFE_SUPERSCRIPT 0x00020000
#define CFE_AUTOBACKCOLOR 0x04000000
#define CFE_AUTOCOLOR 0x40000000

#define CFU_UNDERLINENONE 0
#define CFU_UNDERLINE 1

#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002

// Paragraph format masks (PFM_) and effects (PFE_ = PFM_ effect bits >> 16).
#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFM_OFFSET 0x00000004
#define PFM_ALIGNMENT 0x00000008
#define PFM_TABSTOPS 0x00000010
#define PFM_NUMBERING 0x00000020
#define PFM_SPACEBEFORE 0x00000040
#define PFM_SPACEAFTER 0x00000080
#define PFM_LINESPACING 0x00000100
#define PFM_STYLE 0x00000400
#define PFM_BORDER 0x00000800
#define PFM_SHADING 0x00001000
#define PFM_NUMBERINGSTYLE 0x00002000
#define PFM_NUMBERINGTAB 0x00004000
#define PFM_NUMBERINGSTART 0x00008000
#define PFM_OFFSETINDENT 0x80000000
#define PFM_ALL 0x8000003F
#define PFM_ALL2 0xC0FFFDFF

#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
#define PFA_JUSTIFY 4
#define PFN_BULLET 1
#define MAX_TAB_STOPS 32

// Find flags.
#define FR_DOWN 0x00000001
#define FR_WHOLEWORD 0x00000002
#define FR_MATCHCASE 0x00000004

// Word-break procedure codes and classification bits.
#define WB_LEFT 0
#define WB_RIGHT 1
#define WB_ISDELIMITER 2
#define WB_CLASSIFY 3
#define WB_MOVEWORDLEFT 4
#define WB_MOVEWORDRIGHT 5
#define WB_LEFTBREAK 6
#define WB_RIGHTBREAK 7
#define WBF_CLASS 0x0F
#define WBF_ISWHITE 0x10
#define WBF_BREAKLINE 0x20
#define WBF_BREAKAFTER 0x40
typedef int (*EDITWORDBREAKPROCW)(const WCHAR* pch, int ich, int cb, int code);

// Notifications the core marks pending.
#define EN_CHANGE 0x0300
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_SELCHANGE 0x0702

// Undo names.
enum UNDONAMEID { UID_UNKNOWN = 0, UID_TYPING = 1, UID_DELETE = 2, UID_DRAGDROP = 3, UID_CUT = 4, UID_PASTE = 5 };

// Text object model numbering the engine uses.
enum {
  tomSentenceCase = 0,
  tomLowerCase = 1,
  tomUpperCase = 2,
  tomTitleCase = 3,
  tomToggleCase = 4,
};
enum {
  tomCharacter = 1,
  tomWord = 2,
  tomSentence = 3,
  tomParagraph = 4,
  tomLine = 5,
  tomStory = 6,
  tomCharFormat = 13,
  tomParaFormat = 14,
  tomObject = 16,
};
enum { tomTabHere = -1, tomTabNext = -2, tomTabBack = -3 };

#define LF_FACESIZE 32

struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;
};

struct CHARFORMATW {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
};

struct CHARFORMAT2W {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bReserved1;
};

struct CHARFORMATA {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[LF_FACESIZE];
};

struct CHARFORMAT2A {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[LF_FACESIZE];
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bReserved1;
};

struct PARAFORMAT {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wEffects;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  LONG rgxTabs[MAX_TAB_STOPS];
};

struct PARAFORMAT2 {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wEffects;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  LONG rgxTabs[MAX_TAB_STOPS];
  LONG dySpaceBefore;
  LONG dySpaceAfter;
  LONG dyLineSpacing;
  SHORT sStyle;
  BYTE bLineSpacingRule;
  BYTE bOutlineLevel;
  WORD wShadingWeight;
  WORD wShadingStyle;
  WORD wNumberingStart;
  WORD wNumberingStyle;
  WORD wNumberingTab;
  WORD wBorderSpace;
  WORD wBorderWidth;
  WORD wBorders;
};

static_assert(sizeof(CHARFORMATW) == 92 && sizeof(CHARFORMAT2W) == 116, "character format records");
static_assert(sizeof(CHARFORMATA) == 60 && sizeof(CHARFORMAT2A) == 84, "narrow character format records");
static_assert(sizeof(PARAFORMAT) == 156 && sizeof(PARAFORMAT2) == 188, "paragraph format records");
