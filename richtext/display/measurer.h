// Measuring one line at a time (`CMeasurer`): from a text position, run by run, character widths
// from the font cache, tabs, objects, indents and bullets, the line break (at a word boundary or at
// the character that overflows), line and paragraph spacing and alignment. The same walk in hit-test
// mode finds the character under an x. The renderer (renderer.h) derives from it.
//
// A measurer lives on its caller's stack for one operation (a measure, a hit test, a point query, a
// render); it holds at most one font of the cache at a time.
#pragma once
#include "richtext/display/display.h"
#include "richtext/display/line.h"
#include "richtext/format/font_cache.h"
#include "richtext/store/rich_text_ptr.h"

// Measuring modes (bits).
constexpr UINT MODE_FIRSTLINE = 0x1;   // the line is the first line of a paragraph
constexpr UINT MODE_WORDWRAP = 0x2;    // break at word boundaries
constexpr UINT MODE_HITTEST = 0x4;     // stop at the character under the given x
constexpr UINT MODE_EXACTWIDTH = 0x8;  // use the given width as it is

// MeasureRun answers.
enum { MRUN_OK = 0, MRUN_FAILED = -1, MRUN_REMEASURE = -2 };

class CMeasurer : public CRchTxtPtr, public CLine {
 public:
  explicit CMeasurer(CDisplay* pdp);
  CMeasurer(const CRchTxtPtr& rtp, CDisplay* pdp);
  ~CMeasurer() override;
  CMeasurer(const CMeasurer&) = delete;
  CMeasurer& operator=(const CMeasurer&) = delete;

  // Measures one line from the position: 1 on success, 0 on failure; the position ends after the
  // line. xWidth -1 = the available width, cchMax -1 = to the end of the text.
  BOOL MeasureLine(CLine* pliOut, LONG xWidth, LONG cchMax, UINT mode);
  // The core walk: MRUN_OK, MRUN_FAILED, or MRUN_REMEASURE when the line must be measured again.
  LONG MeasureRun(LONG xWidth, LONG cchMax, UINT mode);
  // The line's left edge from the indents.
  LONG StartX();
  // The width lines may use.
  LONG AvailableWidth();
  // From the current x to the next tab position.
  LONG TabWidth();
  // Extra left offset of right and centred lines.
  LONG AlignmentOffset();
  // Width of the characters from the position up to cp (not more than the available width); the
  // position moves there. -1 on failure.
  LONG WidthUpTo(LONG cp);
  // The characters before x (relative to the view's left at horizontal scroll 0) inside the line
  // starting at the position; *pdxRemainder gets the distance from x to the found character's left.
  LONG HitTestInLine(LONG x, const CLine& li, LONG* pdxRemainder);
  // The bullet's font and width.
  FontCacheEntry* GetBulletFont();
  LONG BulletWidth();
  void MoveToPositionOf(const CRchTxtPtr& rtp) override;

  // Starts a line: the measurer's CLine part is cleared (or set to the given one).
  void NewLine(BOOL fFirstInPara);
  void NewLine(const CLine& li);
  // Starts a line with what an unchanged old line measured: its characters up to its trailing
  // white space, its width, height and the flags that do not depend on the rest (tabs, objects,
  // off-screen unless asked once); the position moves past them and MeasureLine measures only the
  // rest. False (nothing changed) when the old line keeps no characters.
  BOOL ResumeLine(const CLine& li, BOOL fFirstInPara);
  CDisplay* GetView() const { return _pdp; }
  // The font of the character format at the position (one reference held by the measurer).
  FontCacheEntry* CurrentFont() const { return _pccs; }
  // Sets the font for the format index (-1 = default); false when none can be had.
  BOOL SetFontForFormat(LONG iCF);
  // The device widths are measured with when the view draws on another (a first pass on a
  // target device): its DC and resolution.
  void SetMeasureDevice(CDevDesc* pdd);
  HDC MeasuringDC();
  LONG MeasuringDypInch() const { return _dypInch; }
  WCHAR PasswordChar() const { return _chPassword; }
  // The width of ch in the current font: cached or measured; false on failure.
  BOOL CharWidth(WCHAR ch, LONG* pw);

 protected:
  struct RingEntry {
    LONG xWidth;
    SHORT xItalic;
    SHORT yHeight;
    SHORT yDescent;
    WCHAR ch;
  };
  static constexpr LONG kRing = 32;
  void ReleaseFont();
  void ReleaseDCs();
  void ApplyFontHeight(FontCacheEntry* pccs);
  void ApplySpacing();
  const CParaFormat* ParaFormat();
  // A text position at cp, reached from the measurer's own.
  CPlainTxtPosition TextAt(LONG cp) const;
  // An object placeholder with an object behind it: its size in pixels.
  BOOL ObjectSizeAt(LONG cp, LONG* pdx, LONG* pdy, BOOL* pfBelowBaseline);

  CDisplay* _pdp;
  CDevDesc* _pdd;  // the device widths are measured with
  HDC _hdcRender = nullptr;
  MeasureDCOwner _renderOwner = MDC_DESCRIPTOR;
  HDC _hdcMeasure = nullptr;
  MeasureDCOwner _measureOwner = MDC_DESCRIPTOR;
  LONG _dypInch = 0;
  FontCacheEntry* _pccs = nullptr;
  const CParaFormat* _pPF = nullptr;
  WCHAR _chPassword = 0;
  LONG _iFormat = -3;  // the format the font was made for (-3: none yet)

  // During a line.
  LONG _cchLastNonWhite = 0;
  LONG _xLastNonWhite = 0;
  BOOL _fHeightChanged = FALSE;
  RingEntry _ring[kRing] = {};
  LONG _cRing = 0;     // characters in the ring (at most kRing)
  LONG _iRingNext = 0;  // where the next character goes
  LONG _xCaretPixel = 0;
  SHORT _yBulletHeight = 0;
};
