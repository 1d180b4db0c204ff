// What the RTF reader and writer share: the keyword table with its tokens, the character-set to
// code-page table, the font and picture records, and the process-wide font substitutes.
#pragma once
#include <string_view>

#include "richtext/public/rich_records.h"

// Tokens of the keyword table. A token below tokenFirstAction is a character the keyword inserts.
enum RtfToken : WORD {
  tokenFirstAction = 0xF000,
  tokenNoEffect = tokenFirstAction,  // ansi, mac, pc, pca, fontemb, fontfile, objupdate
  tokenAnsiCodePage,                 // ansicpg: the code page of text outside any font
  tokenUnicodeSkip,                  // uc: the fallback bytes that follow each \u
  tokenSkipDestination,              // groups passed over without interpretation
  tokenAnimText,
  tokenBold,
  tokenBin,
  tokenBlue,
  tokenAllCaps,
  tokenCell,
  tokenCellx,
  tokenColor,
  tokenColorTable,
  tokenCodePage,
  tokenCharStyle,
  tokenDefaultFont,
  tokenDefaultLanguage,
  tokenDefaultTab,
  tokenDeleted,
  tokenPictureDib,
  tokenDisabled,
  tokenDown,
  tokenEmboss,
  tokenSpacing,
  tokenFont,
  tokenFamilyBidi,
  tokenCharSet,
  tokenFamilyDecor,
  tokenFirstIndent,
  tokenField,
  tokenFieldInstruction,
  tokenFieldResult,
  tokenFamilyModern,
  tokenFontName,
  tokenFamilyNil,
  tokenFontTable,
  tokenPitch,
  tokenFamilyRoman,
  tokenFontSize,
  tokenFamilyScript,
  tokenFamilySwiss,
  tokenFamilyTech,
  tokenGreen,
  tokenHighlight,
  tokenHyphenate,
  tokenItalic,
  tokenImprint,
  tokenInfo,
  tokenInTable,
  tokenKeep,
  tokenKeepNext,
  tokenKerning,
  tokenLanguage,
  tokenLeftIndent,
  tokenLineBreak,
  tokenLink,
  tokenLeftToRightPara,
  tokenNoLineNumbers,
  tokenNoSuperSub,
  tokenNoWidowControl,
  tokenObjectPlaceholder,
  tokenObjectAutoLink,
  tokenObjectClass,
  tokenCropBottom,
  tokenCropLeft,
  tokenCropRight,
  tokenCropTop,
  tokenObjectData,
  tokenObject,
  tokenObjectEmbedded,
  tokenHeight,
  tokenObjectIconEmbedded,
  tokenObjectLink,
  tokenObjectName,
  tokenObjectPublished,
  tokenScaleX,
  tokenScaleY,
  tokenObjectSetSize,
  tokenObjectSubscribed,
  tokenWidth,
  tokenOutline,
  tokenPageBreakBefore,
  tokenParagraph,
  tokenParagraphDefault,
  tokenPictureGoalHeight,
  tokenPicture,
  tokenPictureGoalWidth,
  tokenPlain,
  tokenListNumber,
  tokenListIndent,
  tokenListBullet,
  tokenListText,
  tokenListTextAfter,
  tokenListTextBefore,
  tokenMacPicture,
  tokenPmMetafile,
  tokenProtect,
  tokenCenter,
  tokenJustify,
  tokenAlignLeft,
  tokenAlignRight,
  tokenRed,
  tokenResult,
  tokenRevisionAuthor,
  tokenRevised,
  tokenRightIndent,
  tokenRow,
  tokenRtf,
  tokenRightToLeftPara,
  tokenParaStyle,
  tokenSpaceAfter,
  tokenSpaceBefore,
  tokenSideBySide,
  tokenSmallCaps,
  tokenSection,
  tokenSectionDefault,
  tokenShadow,
  tokenLineSpacing,
  tokenLineSpacingMultiple,
  tokenStrike,
  tokenStyleSheet,
  tokenSubscript,
  tokenSuperscript,
  tokenTabBar,
  tokenTabLeaderDots,
  tokenTabLeaderEqual,
  tokenTabLeaderHyphens,
  tokenTabLeaderThick,
  tokenTabLeaderUnderline,
  tokenTabCenter,
  tokenTabDecimal,
  tokenTabRight,
  tokenCellGap,
  tokenRowLeft,
  tokenRowDefault,
  tokenTabPosition,
  tokenUnicode,
  tokenUnderline,
  tokenUnderlineDotted,
  tokenUnderlineDouble,
  tokenUnderlineNone,
  tokenUnderlineWord,
  tokenUp,
  tokenHidden,
  tokenPictureBitmap,
  tokenBitsPerPixel,
  tokenPlanes,
  tokenWidthBytes,
  tokenPictureMetafile,
  tokenLastAction,
};

struct RtfKeyword {
  const char* szKeyword;
  WORD token;
};

constexpr LONG cRtfKeywords = 187;

// Sorted by keyword in ascending byte order; the lookup is a binary search.
inline constexpr RtfKeyword RtfKeywordTable[cRtfKeywords] = {
    {"animtext", tokenAnimText}, {"ansi", tokenNoEffect}, {"ansicpg", tokenAnsiCodePage}, {"b", tokenBold},
    {"bin", tokenBin}, {"blue", tokenBlue}, {"bullet", 0x2022}, {"caps", tokenAllCaps}, {"cell", tokenCell},
    {"cellx", tokenCellx}, {"cf", tokenColor}, {"colortbl", tokenColorTable}, {"cpg", tokenCodePage},
    {"cs", tokenCharStyle}, {"deff", tokenDefaultFont}, {"deflang", tokenDefaultLanguage},
    {"deftab", tokenDefaultTab}, {"deleted", tokenDeleted}, {"dibitmap", tokenPictureDib},
    {"disabled", tokenDisabled}, {"dn", tokenDown}, {"embo", tokenEmboss}, {"emdash", 0x2014},
    {"emspace", 0x2003}, {"endash", 0x2013}, {"enspace", 0x2002}, {"expndtw", tokenSpacing}, {"f", tokenFont},
    {"fbidi", tokenFamilyBidi}, {"fcharset", tokenCharSet}, {"fdecor", tokenFamilyDecor},
    {"fi", tokenFirstIndent}, {"field", tokenField}, {"fldinst", tokenFieldInstruction},
    {"fldrslt", tokenFieldResult}, {"fmodern", tokenFamilyModern}, {"fname", tokenFontName},
    {"fnil", tokenFamilyNil}, {"fontemb", tokenNoEffect}, {"fontfile", tokenNoEffect},
    {"fonttbl", tokenFontTable}, {"footer", tokenSkipDestination}, {"footerf", tokenSkipDestination},
    {"footerl", tokenSkipDestination}, {"footerr", tokenSkipDestination}, {"footnote", tokenSkipDestination},
    {"fprq", tokenPitch}, {"froman", tokenFamilyRoman}, {"fs", tokenFontSize}, {"fscript", tokenFamilyScript},
    {"fswiss", tokenFamilySwiss}, {"ftech", tokenFamilyTech}, {"ftncn", tokenSkipDestination},
    {"ftnsep", tokenSkipDestination}, {"ftnsepc", tokenSkipDestination}, {"green", tokenGreen},
    {"header", tokenSkipDestination}, {"headerf", tokenSkipDestination}, {"headerl", tokenSkipDestination},
    {"headerr", tokenSkipDestination}, {"highlight", tokenHighlight}, {"hyphpar", tokenHyphenate},
    {"i", tokenItalic}, {"impr", tokenImprint}, {"info", tokenInfo}, {"intbl", tokenInTable},
    {"keep", tokenKeep}, {"keepn", tokenKeepNext}, {"kerning", tokenKerning}, {"lang", tokenLanguage},
    {"ldblquote", 0x201C}, {"li", tokenLeftIndent}, {"line", tokenLineBreak}, {"lnkd", tokenLink},
    {"lquote", 0x2018}, {"ltrpar", tokenLeftToRightPara}, {"mac", tokenNoEffect},
    {"macpict", tokenMacPicture}, {"noline", tokenNoLineNumbers}, {"nosupersub", tokenNoSuperSub},
    {"nowidctlpar", tokenNoWidowControl}, {"objattph", tokenObjectPlaceholder},
    {"objautlink", tokenObjectAutoLink}, {"objclass", tokenObjectClass}, {"objcropb", tokenCropBottom},
    {"objcropl", tokenCropLeft}, {"objcropr", tokenCropRight}, {"objcropt", tokenCropTop},
    {"objdata", tokenObjectData}, {"object", tokenObject}, {"objemb", tokenObjectEmbedded},
    {"objh", tokenHeight}, {"objicemb", tokenObjectIconEmbedded}, {"objlink", tokenObjectLink},
    {"objname", tokenObjectName}, {"objpub", tokenObjectPublished}, {"objscalex", tokenScaleX},
    {"objscaley", tokenScaleY}, {"objsetsize", tokenObjectSetSize}, {"objsub", tokenObjectSubscribed},
    {"objupdate", tokenNoEffect}, {"objw", tokenWidth}, {"outl", tokenOutline}, {"page", 12},
    {"pagebb", tokenPageBreakBefore}, {"par", tokenParagraph}, {"pard", tokenParagraphDefault},
    {"pc", tokenNoEffect}, {"pca", tokenNoEffect}, {"piccropb", tokenCropBottom}, {"piccropl", tokenCropLeft},
    {"piccropr", tokenCropRight}, {"piccropt", tokenCropTop}, {"pich", tokenHeight},
    {"pichgoal", tokenPictureGoalHeight}, {"picscalex", tokenScaleX}, {"picscaley", tokenScaleY},
    {"pict", tokenPicture}, {"picw", tokenWidth}, {"picwgoal", tokenPictureGoalWidth}, {"plain", tokenPlain},
    {"pmmetafile", tokenPmMetafile}, {"pn", tokenListNumber}, {"pnindent", tokenListIndent},
    {"pnlvlblt", tokenListBullet}, {"pntext", tokenListText}, {"pntxta", tokenListTextAfter},
    {"pntxtb", tokenListTextBefore}, {"protect", tokenProtect}, {"qc", tokenCenter}, {"qj", tokenJustify},
    {"ql", tokenAlignLeft}, {"qr", tokenAlignRight}, {"rdblquote", 0x201D}, {"red", tokenRed},
    {"result", tokenResult}, {"revauth", tokenRevisionAuthor}, {"revised", tokenRevised},
    {"ri", tokenRightIndent}, {"row", tokenRow}, {"rquote", 0x2019}, {"rtf", tokenRtf},
    {"rtlpar", tokenRightToLeftPara}, {"s", tokenParaStyle}, {"sa", tokenSpaceAfter}, {"sb", tokenSpaceBefore},
    {"sbys", tokenSideBySide}, {"scaps", tokenSmallCaps}, {"sect", tokenSection}, {"sectd", tokenSectionDefault},
    {"shad", tokenShadow}, {"sl", tokenLineSpacing}, {"slmult", tokenLineSpacingMultiple}, {"strike", tokenStrike},
    {"stylesheet", tokenStyleSheet}, {"sub", tokenSubscript}, {"super", tokenSuperscript}, {"tab", 9},
    {"tb", tokenTabBar}, {"tc", tokenSkipDestination}, {"tldot", tokenTabLeaderDots},
    {"tleq", tokenTabLeaderEqual}, {"tlhyph", tokenTabLeaderHyphens}, {"tlth", tokenTabLeaderThick},
    {"tlul", tokenTabLeaderUnderline}, {"tqc", tokenTabCenter}, {"tqdec", tokenTabDecimal},
    {"tqr", tokenTabRight}, {"trgaph", tokenCellGap}, {"trleft", tokenRowLeft}, {"trowd", tokenRowDefault},
    {"tx", tokenTabPosition}, {"u", tokenUnicode}, {"uc", tokenUnicodeSkip}, {"ul", tokenUnderline},
    {"uld", tokenUnderlineDotted}, {"uldb", tokenUnderlineDouble}, {"ulnone", tokenUnderlineNone}, {"ulw", tokenUnderlineWord},
    {"up", tokenUp}, {"v", tokenHidden}, {"wbitmap", tokenPictureBitmap}, {"wbmbitspixel", tokenBitsPerPixel},
    {"wbmplanes", tokenPlanes}, {"wbmwidthbytes", tokenWidthBytes}, {"wmetafile", tokenPictureMetafile},
    {"xe", tokenSkipDestination},
};

// The row of a keyword, for the writer; a name not in the table does not compile.
consteval LONG RtfKeywordIndex(std::string_view kw) {
  for (LONG i = 0; i < cRtfKeywords; i++)
    if (kw == RtfKeywordTable[i].szKeyword) return i;
  throw "not an RTF keyword";
}

// Binary search over the table; the letters are folded to lower case. -1 when not found.
LONG LookupRtfKeyword(const char* pchLetters, LONG cch);

// Character sets and code pages (first matching row; unknown sets give code page 0, unknown code
// pages give character set 0).
struct CharsetCodePage {
  BYTE bCharSet;
  WORD wCodePage;
};
extern const CharsetCodePage CharsetCodePages[19];
UINT CodePageFromCharSet(BYTE bCharSet);
BYTE CharSetFromCodePage(UINT uCodePage);

// The code page of character set 0 (Western), and of text outside any font when the document
// names none with "ansicpg"; the writer writes such text in it.
constexpr UINT kRtfDefaultAnsiCodePage = 1252;
// The code page the writer writes a character set's text in (the header names no "ansicpg").
inline UINT TextCodePageOf(BYTE bCharSet) {
  return bCharSet == 0 ? kRtfDefaultAnsiCodePage : CodePageFromCharSet(bCharSet);
}

// The code pages the platform converts as UTF-8: the system code page and its aliases, and 65001.
inline BOOL IsUtf8CodePage(UINT cp) { return cp <= 3 || cp == 65001; }

// The length of the prefix of pb[0..cb) that ends on a whole character of the code page: an
// incomplete UTF-8 sequence, a lone double-byte lead byte or a cut-off four-byte form (code page
// 936 reads GB18030's) at the end is left out.
LONG CompleteCharacterPrefix(UINT uCodePage, const BYTE* pb, LONG cb);
// True when pb[0..cb) starts with one of GB18030's four-byte forms in a code page that reads them
// (936 and 54936): lead 0x81-0xFE, then 0x30-0x39, 0x81-0xFE, 0x30-0x39.
BOOL IsFourByteForm(UINT uCodePage, const BYTE* pb, LONG cb);

struct CRtfFontEntry {
  SHORT sNumber;
  BYTE bCharSet;
  BYTE bPitchAndFamily;  // family in the high nibble, pitch in the low one
  WCHAR szName[LF_FACESIZE];
  WORD wCodePage;
  WORD wReserved;
  BOOL fNameIsBytes;  // the name's conversion failed: it holds the bytes as code units
};

enum {
  RTFPIC_BITMAP = 0,
  RTFPIC_METAFILE = 1,
  RTFPIC_DIB = 2,
  RTFOBJ_EMBEDDED = 3,
  RTFOBJ_LINK = 4,
  RTFOBJ_AUTOLINK = 5,
  RTFOBJ_RESULTONLY = 6,
};

// A picture or object group as read, and what the writer fills for an object.
struct CRtfPictureInfo {
  WORD wKind;
  WORD wKindParam;  // the metafile mapping mode
  WORD wBitsPerPixel;
  WORD wPlanes;
  WORD wWidthBytes;
  BOOL fSetSize;
  LONG lWidth;
  LONG lHeight;
  LONG lScaleX;  // percent
  LONG lScaleY;
  WORD wGoalWidth;  // twips
  WORD wGoalHeight;
  LONG lCropLeft;
  LONG lCropTop;
  LONG lCropBottom;
  LONG lCropRight;
  WCHAR* pszClass;  // task-allocator strings, or null
  WCHAR* pszName;
  // Filled by the writer's object source: the presentation's extents and its bits.
  LONG xExt;
  LONG yExt;
  const BYTE* pbBits;
  LONG cbBits;
};

void InitPictureInfo(CRtfPictureInfo* ppi);  // scales 100, one plane, one bit per pixel
void FreePictureInfoNames(CRtfPictureInfo* ppi);

// The profile's "FontSubstitutes": {real face, alias, character set}, loaded once per process on
// the first reader or writer while the table is still empty. Names compare without case.
struct FontSubstitute {
  WCHAR szRealFace[LF_FACESIZE];
  WCHAR szAlias[LF_FACESIZE];
  BYTE bCharSet;
};
void LoadFontSubstitutes();
// Parses a profile section (entries separated by zeros, two zeros at the end) into the table;
// the table keeps what it had when the section brings no valid entry.
void LoadFontSubstitutesFromSection(const WCHAR* pchSection, LONG cch);
void FreeFontSubstitutes();
LONG FontSubstituteCount();
// The alias written for a real face in a character set (writer); FALSE when there is none.
BOOL FontAliasOf(const WCHAR* pszFace, BYTE bCharSet, WCHAR* pszAlias);
// The real face of an alias: the first row with that alias whose character set is bCharSet, or any
// row when bCharSet is 0 (reader). *pbCharSet receives the row's character set.
BOOL FontRealFaceOf(const WCHAR* pszAlias, BYTE bCharSet, WCHAR* pszFace, BYTE* pbCharSet);
