// Rich-edit records, flags and numbering the engine exchanges with its hosts. Our own declarations,
// laid out field by field as the published records; sizes are checked against what clients pass.
#pragma once
#include "win/types.h"
#include "win/user.h"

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
// Subscript and superscript share this two-bit mask because they exclude each other: 0x00030000
// covers both CFE_SUBSCRIPT (0x00010000) and CFE_SUPERSCRIPT (0x00020000). Setting one under the
// full mask thus clears the other, and a mask with neither effect returns to normal text.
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
// The six effects from bold to link (0x3F) plus CFM_COLOR, which is here because CFE_AUTOCOLOR is
// an effect bit governed by that mask.
#define CFM_EFFECTS 0x4000003F
// CFM_EFFECTS plus size, face, offset and charset (0x80000000, 0x20000000, 0x10000000,
// 0x08000000): the fields that the shorter CHARFORMAT records can carry.
#define CFM_ALL 0xF800003F
// Every bit except 0x01000000, which has no mask in this list. It fits only the CHARFORMAT2
// records, since weight, spacing and back colour have no field in the shorter ones.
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
// The two automatic-colour effects reuse the bits of CFM_BACKCOLOR and CFM_COLOR. With the mask
// bit set, the same bit in dwEffects picks the automatic colour, and a clear bit means the colour
// field holds the value.
#define CFE_AUTOBACKCOLOR 0x04000000
#define CFE_AUTOCOLOR 0x40000000

// Values for bUnderlineType, not bits to combine; CFM_UNDERLINETYPE marks the field as valid.
#define CFU_UNDERLINENONE 0
#define CFU_UNDERLINE 1
#define CFU_UNDERLINEDOTTED 4

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004
#define SCF_USEUIRULES 0x0008
#define SPF_SETDEFAULT 0x0004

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
// Shares dxStartIndent with PFM_STARTINDENT, but treats the value as a change to the present
// indent instead of a new one.
#define PFM_OFFSETINDENT 0x80000000
// The six masks from start indent to numbering (0x3F) plus PFM_OFFSETINDENT, all of which refer to
// fields of the shorter PARAFORMAT.
#define PFM_ALL 0x8000003F
// Bits 16 to 23 and 30 are the effect masks: shifted right by 16 they fall in wEffects. Bit 0x0200
// has no name in this list and is left out.
#define PFM_ALL2 0xC0FFFDFF

// Alignments are plain values: PFA_CENTER (3) is not PFA_LEFT and PFA_RIGHT together, so compare
// the whole field.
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
// A classification packs the class in the low four bits and the break flags above them. For
// example, 0x32 is class 2 with WBF_ISWHITE and WBF_BREAKLINE, so mask with WBF_CLASS before
// comparing classes.
#define WBF_CLASS 0x0F
#define WBF_ISWHITE 0x10
#define WBF_BREAKLINE 0x20
#define WBF_BREAKAFTER 0x40
typedef int (*EDITWORDBREAKPROCW)(const WCHAR* pch, int ich, int cb, int code);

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
// Negative, so that they cannot be mistaken for a real tab position.
enum { tomTabHere = -1, tomTabNext = -2, tomTabBack = -3 };

#define LF_FACESIZE 32

// Positions lie between characters and cpMax is exclusive: 5 to 6 covers one character, and an
// embedded object also takes one. As a selection, 0 to -1 means the whole text.
struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;
};

struct CHARFORMATW {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  // In twips, a twentieth of a point: 12 points is 240.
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
  // Starts at offset 90, right after the face name, where CHARFORMATW has two bytes of tail
  // padding. Copying all 92 bytes of a CHARFORMATW over this record would therefore overwrite the
  // weight; copy field by field.
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  LCID lcid;
  // Holds its place in the layout: without it sStyle would move from offset 108 to 104 and the
  // size check below would fail.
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
  // Indent of the second and later lines relative to the first. With dxStartIndent 720 and
  // dxOffset -360, the first line starts at 720 twips and the others at 360.
  LONG dxOffset;
  WORD wAlignment;
  // Number of entries used in rgxTabs, from 0 to MAX_TAB_STOPS; the array keeps its full 128 bytes
  // in the record whatever the count.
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
  // Its unit depends on bLineSpacingRule, so the two must be set together under PFM_LINESPACING.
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

// ---- Messages of the rich-edit control ----
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_SETHANDLE 0x00BC
#define EM_GETHANDLE 0x00BD
#define EM_GETTHUMB 0x00BE
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_FMTLINES 0x00C8
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETTABSTOPS 0x00CB
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_SETWORDBREAKPROC 0x00D0
#define EM_GETWORDBREAKPROC 0x00D1
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5
#define EM_POSFROMCHAR 0x00D6
#define EM_CHARFROMPOS 0x00D7
#define EM_GETRECT 0x00B2
#define EM_SETRECT 0x00B3
#define EM_SETRECTNP 0x00B4
// Private messages of the framework's text widgets (line start, text length, point selections,
// line rectangle).
#define EM_PRIVATE_LINESTART 0x00E1
#define EM_PRIVATE_TEXTLENGTH 0x00E2
#define EM_PRIVATE_SELECTFROMCP 0x00E3
#define EM_PRIVATE_SELECTTOEND 0x00E4
#define EM_PRIVATE_LINERECT 0x00E5
#define EM_SETSEL16 0x0401  // the 16-bit form: start and end in the words of LPARAM

// Numbers from WM_USER up belong to the window class, so these messages have this meaning only
// when sent to a rich-edit control.
#define EM_CANPASTE (WM_USER + 50)
#define EM_DISPLAYBAND (WM_USER + 51)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FINDTEXT (WM_USER + 56)
#define EM_FORMATRANGE (WM_USER + 57)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETOLEINTERFACE (WM_USER + 60)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_PASTESPECIAL (WM_USER + 64)
#define EM_REQUESTRESIZE (WM_USER + 65)
#define EM_SELECTIONTYPE (WM_USER + 66)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETOLECALLBACK (WM_USER + 70)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_FINDWORDBREAK (WM_USER + 76)
#define EM_SETOPTIONS (WM_USER + 77)
#define EM_GETOPTIONS (WM_USER + 78)
#define EM_FINDTEXTEX (WM_USER + 79)
#define EM_SETUNDOLIMIT (WM_USER + 82)
#define EM_REDO (WM_USER + 84)
#define EM_CANREDO (WM_USER + 85)
#define EM_GETUNDONAME (WM_USER + 86)
#define EM_GETREDONAME (WM_USER + 87)
#define EM_STOPGROUPTYPING (WM_USER + 88)
#define EM_SETTEXTMODE (WM_USER + 89)
#define EM_GETTEXTMODE (WM_USER + 90)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define EM_GETAUTOURLDETECT (WM_USER + 92)
#define EM_SETPALETTE (WM_USER + 93)
#define EM_GETTEXTEX (WM_USER + 94)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)
#define EM_SETLANGOPTIONS (WM_USER + 120)
#define EM_GETLANGOPTIONS (WM_USER + 121)
#define EM_GETIMECOMPMODE (WM_USER + 122)

// ---- Notifications ----
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602
#define EN_MSGFILTER 0x0700
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702
#define EN_DROPFILES 0x0703
#define EN_PROTECTED 0x0704
#define EN_CORRECTTEXT 0x0705
#define EN_STOPNOUNDO 0x0706
#define EN_IMECHANGE 0x0707
#define EN_SAVECLIPBOARD 0x0708
#define EN_OLEOPFAILED 0x0709
#define EN_OBJECTPOSITIONS 0x070A
#define EN_LINK 0x070B
#define EN_DRAGDROPDONE 0x070C

// Event mask (EM_SETEVENTMASK).
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
// One bit for both EN_HSCROLL and EN_VSCROLL. Not every notification has a mask bit: EN_MAXTEXT
// and EN_ERRSPACE, for instance, have none here.
#define ENM_SCROLL 0x00000004
#define ENM_SCROLLEVENTS 0x00000008
#define ENM_DRAGDROPDONE 0x00000010
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000
#define ENM_DROPFILES 0x00100000
#define ENM_PROTECTED 0x00200000
#define ENM_CORRECTTEXT 0x00400000
#define ENM_IMECHANGE 0x00800000
#define ENM_LANGCHANGE 0x01000000
#define ENM_OBJECTPOSITIONS 0x02000000
#define ENM_LINK 0x04000000

// Control styles of the windowed host.
#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_MULTILINE 0x0004
#define ES_NOOLEDRAGDROP 0x0008
#define ES_PASSWORD 0x0020
#define ES_AUTOVSCROLL 0x0040
#define ES_AUTOHSCROLL 0x0080
#define ES_NOHIDESEL 0x0100
#define ES_READONLY 0x0800
#define ES_WANTRETURN 0x1000
#define ES_DISABLENOSCROLL 0x2000
#define ES_SUNKEN 0x4000
#define ES_SAVESEL 0x8000
// From here on the styles lie in the high word, where Windows keeps its general styles: 0x00040000
// is also WS_THICKFRAME and 0x00080000 is also WS_SYSMENU. Code that reads window styles must know
// which meaning applies.
#define ES_SELFIME 0x00040000
#define ES_NOIME 0x00080000
#define ES_VERTICAL 0x00400000
#define ES_SELECTIONBAR 0x01000000

// EM_SETOPTIONS.
#define ECOOP_SET 0x0001
// Operation codes, not flags: ECOOP_AND (3) is not SET with OR. With options 0x0840 and operand
// 0x0800, OR leaves 0x0840, AND gives 0x0800 and XOR gives 0x0040.
#define ECOOP_OR 0x0002
#define ECOOP_AND 0x0003
#define ECOOP_XOR 0x0004
// The one option without a matching style: its value equals ES_CENTER. The other ECO_ values equal
// the ES_ styles of the same name, so this bit must be kept apart when options and styles are
// exchanged.
#define ECO_AUTOWORDSELECTION 0x00000001
#define ECO_AUTOVSCROLL 0x00000040
#define ECO_AUTOHSCROLL 0x00000080
#define ECO_NOHIDESEL 0x00000100
#define ECO_READONLY 0x00000800
#define ECO_WANTRETURN 0x00001000
#define ECO_SAVESEL 0x00008000
#define ECO_SELECTIONBAR 0x01000000
#define ECO_VERTICAL 0x00400000

// EM_SETMARGINS.
#define EC_LEFTMARGIN 0x0001
#define EC_RIGHTMARGIN 0x0002
// Not a third side bit: it contains both side bits, so compare the whole value before testing them
// singly.
#define EC_USEFONTINFO 0xFFFF

// Text modes, language options, selection types.
#define TM_PLAINTEXT 1
// The modes form three pairs (1 or 2, 4 or 8, 16 or 32), with one choice from each. Rich text with
// multilevel undo and several code pages is 2 + 8 + 32 = 42.
#define TM_RICHTEXT 2
#define TM_SINGLELEVELUNDO 4
#define TM_MULTILEVELUNDO 8
#define TM_SINGLECODEPAGE 16
#define TM_MULTICODEPAGE 32
#define IMF_AUTOKEYBOARD 0x0001
#define IMF_AUTOFONT 0x0002
#define IMF_IMECANCELCOMPLETE 0x0004
#define IMF_IMEALWAYSSENDNOTIFY 0x0008
#define SEL_EMPTY 0x0000
// These combine: a selection of several characters including one object is SEL_TEXT, SEL_OBJECT
// and SEL_MULTICHAR, which makes 7.
#define SEL_TEXT 0x0001
#define SEL_OBJECT 0x0002
#define SEL_MULTICHAR 0x0004
#define SEL_MULTIOBJECT 0x0008

// EM_GETTEXTEX / EM_GETTEXTLENGTHEX.
#define GT_DEFAULT 0
#define GT_USECRLF 1
#define GTL_DEFAULT 0
// Counts each paragraph end as two characters, so it must agree with GT_USECRLF in the read that
// follows, or the buffer size will not match the text.
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16

// Streams.
#define SF_TEXT 0x0001
#define SF_RTF 0x0002
// Has the bits of both SF_TEXT and SF_RTF, so a test for SF_TEXT alone also matches it; compare
// the low bits as a value.
#define SF_RTFNOOBJS 0x0003
#define SF_TEXTIZED 0x0004
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000
#define SFF_DELETEFINALBREAK 0x80000000  // reading: drop a paragraph break left at the insertion point

// EN_CHANGE record types.
#define CN_GENERIC 0
// Bits that combine: 3 reports changed text together with a new undo entry.
#define CN_TEXTCHANGED 1
#define CN_NEWUNDO 2
#define CN_NEWREDO 4

// Moves up to cb bytes and stores the number moved in *pcb; reading ends when that is 0. A nonzero
// return stops the stream and is handed back in EDITSTREAM::dwError.
typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);

struct EDITSTREAM {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
};

struct GETTEXTEX {
  // Size of the output buffer in bytes, not characters: 100 WCHARs are 200.
  DWORD cb;
  DWORD flags;
  UINT codepage;
  LPCSTR lpDefaultChar;
  LPBOOL lpUsedDefChar;
};

struct GETTEXTLENGTHEX {
  DWORD flags;
  UINT codepage;
};

// The record has no buffer size, so the caller must provide cpMax - cpMin characters plus a
// terminator: 6 for the range 10 to 15.
struct TEXTRANGEW {
  CHARRANGE chrg;
  LPWSTR lpstrText;
};

struct TEXTRANGEA {
  CHARRANGE chrg;
  LPSTR lpstrText;
};

struct FINDTEXTW {
  CHARRANGE chrg;
  LPCWSTR lpstrText;
};

struct FINDTEXTA {
  CHARRANGE chrg;
  LPCSTR lpstrText;
};

struct FINDTEXTEXW {
  CHARRANGE chrg;
  LPCWSTR lpstrText;
  // Receives the range of the match, while chrg stays the range to search.
  CHARRANGE chrgText;
};

struct FINDTEXTEXA {
  CHARRANGE chrg;
  LPCSTR lpstrText;
  CHARRANGE chrgText;
};

// Lays the text out for hdcTarget and draws it on hdc; both rectangles are in twips.
struct FORMATRANGE {
  HDC hdc;
  HDC hdcTarget;
  RECT rc;
  RECT rcPage;
  CHARRANGE chrg;
};

// The four character sizes (92, 116, 60, 84) all differ, so cbSize alone can tell both the version
// and the character width. Each wide record is 32 bytes longer than its narrow one, for 32
// face-name characters of one more byte.
static_assert(sizeof(CHARFORMATW) == 92 && sizeof(CHARFORMAT2W) == 116, "character format records");
static_assert(sizeof(CHARFORMATA) == 60 && sizeof(CHARFORMAT2A) == 84, "narrow character format records");
// 28 bytes of fields and 128 of tabs make 156; PARAFORMAT2 adds 32. The records with pointers are
// not checked, as their size depends on the pointer width.
static_assert(sizeof(PARAFORMAT) == 156 && sizeof(PARAFORMAT2) == 188, "paragraph format records");
