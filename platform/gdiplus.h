// The GDI+ subset the painter and widgets call: graphics over a device context or a bitmap, pens,
// solid and linear-gradient brushes, shapes and paths (rasterised with AGG), text through the
// shared font service, images from files, streams and bitmap handles, animated GIF frames, and
// PNG/JPEG encoders. Failures answer a Status; nothing throws.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"
#include "win/gdi_text.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

struct IStream;

namespace velm::fonts {
class Font;
}

namespace Gdiplus {

typedef float REAL;
// Straight, not premultiplied, with alpha in the top byte: 0x80FF0000 is red at about half
// opacity. The drawing code premultiplies a colour just before it reaches pixels.
typedef DWORD ARGB;
typedef INT PixelFormat;
typedef ULONG PROPID;

// Ok is zero and each failure is nonzero, so callers compare with Ok. The drawing code answers
// InvalidParameter for bad arguments or a Graphics without a target, and Win32Error when the
// target can't be drawn on; a gradient brush of no extent carries OutOfMemory.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};
typedef Status GpStatus;

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
// The values are bits to combine with OR: bold and italic give 1 | 2 = 3, and adding an underline
// gives 7.
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8,
};
// Shapes have two renderings: HighQuality, AntiAlias and AntiAlias8x8 blend partly covered edge
// pixels, while the other modes paint a pixel wholly or not at all, by half coverage.
enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
  SmoothingModeAntiAlias8x4 = SmoothingModeAntiAlias,
  SmoothingModeAntiAlias8x8 = 5,
};
enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5,
};
// DrawImage tells apart NearestNeighbor and the rest. Unless the copy is pixel for pixel, the
// other modes blend four neighbouring pixels, or average the covered ones when the picture shrinks
// by more than 1.5 times.
enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};
// Half and HighQuality act alike and draw at the coordinates given; the other values let the
// drawing code add half a pixel, to strokes and to antialiased fills.
enum PixelOffsetMode {
  PixelOffsetModeInvalid = -1,
  PixelOffsetModeDefault = 0,
  PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4,
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringTrimming {
  StringTrimmingNone = 0,
  StringTrimmingCharacter = 1,
  StringTrimmingWord = 2,
  StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4,
  StringTrimmingEllipsisPath = 5,
};
enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x00000001,
  StringFormatFlagsDirectionVertical = 0x00000002,
  StringFormatFlagsNoFitBlackBox = 0x00000004,
  StringFormatFlagsDisplayFormatControl = 0x00000020,
  StringFormatFlagsNoFontFallback = 0x00000400,
  StringFormatFlagsMeasureTrailingSpaces = 0x00000800,
  StringFormatFlagsNoWrap = 0x00001000,
  StringFormatFlagsLineLimit = 0x00002000,
  StringFormatFlagsNoClip = 0x00004000,
};
// Gradient brushes treat the three flip modes alike, mirroring every other period; Tile repeats
// the period and Clamp holds the end colours. SetWrapMode accepts the range from Tile to Clamp, so
// a value added outside that range would be refused.
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3, WrapModeClamp = 4 };
// Custom marks a pattern given to Pen::SetDashPattern; the other styles have built-in patterns,
// with an empty one for Solid.
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3, DashStyleDashDotDot = 4, DashStyleCustom = 5 };
// Where figures overlap, Alternate fills points enclosed an odd number of times and Winding those
// with a nonzero winding count: two overlapping rectangles leave a hole under Alternate.
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum ImageType { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };

// In the two RGB formats the fourth byte, where there is one, isn't alpha: DrawImage sets it to
// 255 when it reads such pixels.
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Premultiplied alpha, the form in which the drawing code blends, so caller memory of this format
// can be sampled in place.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

constexpr PROPID PropertyTagFrameDelay = 0x5100;
constexpr PROPID PropertyTagLoopCount = 0x5101;
constexpr WORD PropertyTagTypeShort = 3;
constexpr WORD PropertyTagTypeLong = 4;

extern "C" const GUID FrameDimensionTime;
extern "C" const GUID FrameDimensionPage;

// length counts the bytes at value, not the entries: four LONG delays make 16.
struct PropertyItem {
  PROPID id;
  ULONG length;
  WORD type;
  VOID* value;
};

// Describes pixels lent between LockBits and UnlockBits. Rows are Stride bytes apart, which may be
// more than the pixels need or, in GDI+, negative for rows stored bottom-up.
struct BitmapData {
  UINT Width;
  UINT Height;
  INT Stride;
  // Qualified because the member takes the type's own name and would otherwise change its meaning
  // inside the struct.
  Gdiplus::PixelFormat PixelFormat;
  VOID* Scan0;
  UINT_PTR Reserved;
};

struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

struct EncoderParameter {
  GUID Guid;
  ULONG NumberOfValues;
  ULONG Type;
  VOID* Value;
};
// Ends in an open array: for more than one parameter the caller allocates Count - 1 extra
// EncoderParameter entries behind the struct.
struct EncoderParameters {
  UINT Count;
  EncoderParameter Parameter[1];
};
// The JPEG quality parameter (a ULONG 0-100); other parameters are ignored.
extern "C" const GUID EncoderQuality;
constexpr ULONG EncoderParameterValueTypeLong = 4;

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook;
  void* NotificationUnhook;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

class Color {
 public:
  // Opaque black, not transparent, is the default; a Pen built on a gradient brush reports it as
  // its colour.
  Color() : argb_(0xFF000000) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  Color(ARGB argb) : argb_(argb) {}  // NOLINT: implicit as in GDI+
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  BYTE GetAlpha() const { return GetA(); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetBlue() const { return GetB(); }
  ARGB GetValue() const { return argb_; }
  void SetValue(ARGB argb) { argb_ = argb; }
  // Drops the alpha and turns the byte order round, as a COLORREF has red in its lowest byte:
  // 0x80112233 becomes 0x00332211.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  // A COLORREF has no alpha to give, so the result is opaque; a trip through COLORREF and back
  // loses transparency.
  void SetFromCOLORREF(COLORREF c) { argb_ = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
  // Each channel is widened before the shift: a BYTE would be promoted to a signed int, and 255 <<
  // 24 doesn't fit there. Example: (255, 0, 128, 0) gives 0xFF008000, the value of Green.
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
  }
  // Transparent is white with zero alpha, and its white still counts in a gradient, which mixes
  // straight channels: halfway from it to Black is 0x80808080, a half-transparent grey.
  enum : ARGB { Black = 0xFF000000, White = 0xFFFFFFFF, Transparent = 0x00FFFFFF, Red = 0xFFFF0000, Green = 0xFF008000, Blue = 0xFF0000FF };

 private:
  ARGB argb_;
};

struct PointF {
  REAL X = 0, Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct Point {
  INT X = 0, Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};
struct SizeF {
  REAL Width = 0, Height = 0;
  SizeF() = default;
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
  // Negative sizes count as empty too. A NaN size compares false and so isn't reported as empty.
  BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
};
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
};

class Graphics;
class FontCollection;

// The brushes' and font collections' destructors are defined in the library, so their virtual tables
// exist there only.
class Brush {
 public:
  // Virtual because Pen deletes its own brush through a Brush pointer.
  virtual ~Brush();
  Status GetLastStatus() const { return status_; }
  // Makes a heap copy that the caller must delete; Pen uses it to be independent of the brush it
  // was given.
  virtual Brush* Clone() const = 0;

 protected:
  // Mutable so that const getters can record a failure. Later successes don't clear it, and fills
  // and strokes refuse a brush whose status isn't Ok.
  mutable Status status_ = Ok;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) : color_(color) {}
  ~SolidBrush() override;
  Status GetColor(Color* color) const;
  Status SetColor(const Color& color);
  // Built from the colour alone, so the copy starts with an Ok status.
  Brush* Clone() const override { return new SolidBrush(color_); }
  ARGB argb() const { return color_.GetValue(); }

 private:
  Color color_;
};

// Maps a point to t = (p - origin) . (dx, dy), which is 0 where the first colour starts and 1
// where the second is reached; the wrap mode decides what happens outside that range.
class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2);
  // The angle is in degrees, clockwise on screen since y grows downwards: 0 runs left to right and
  // 90 top to bottom.
  LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, REAL angle, BOOL isAngleScalable = FALSE);
  LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, REAL angle, BOOL isAngleScalable = FALSE);
  ~LinearGradientBrush() override;
  Status SetWrapMode(WrapMode mode);
  WrapMode GetWrapMode() const { return wrap_; }
  // colors must have room for two entries.
  Status GetLinearColors(Color* colors) const;
  // Copies the wrap mode and the status as well, so the copy of a failed brush is refused like its
  // source.
  Brush* Clone() const override { return new LinearGradientBrush(*this); }

  // Colour at a point, straight ARGB (used by the rasteriser).
  ARGB ColorAt(double x, double y) const;
  // The colour changes only across columns (rows), so one row (column) of colours fills the whole
  // area (used by the rasteriser).
  bool ChangesAcrossColumnsOnly() const { return dy_ == 0; }
  // A gradient with no extent has both steps at zero and counts as columns-only; the second test
  // here keeps the two answers from being true together.
  bool ChangesAcrossRowsOnly() const { return dx_ == 0 && dy_ != 0; }

 private:
  void Setup(const RectF& rect, REAL angle, BOOL scalable);
  Color c1_, c2_;
  WrapMode wrap_ = WrapModeTile;
  double ox_ = 0, oy_ = 0, dx_ = 1, dy_ = 0;  // origin and gradient vector scaled to 1/length^2
};

// Strokes use the brush when there is one and the plain colour otherwise. The brush is a private
// heap copy, which is why a Pen can't be copied by value and has Clone instead.
class Pen {
 public:
  Pen(const Color& color, REAL width = 1.0f) : color_(color), width_(width) {}
  // A null brush leaves the pen with InvalidParameter, and strokes with it then answer that
  // status.
  Pen(const Brush* brush, REAL width = 1.0f);
  ~Pen();
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  // Stores any width unchecked; strokes raise widths below one to one pixel.
  Status SetWidth(REAL width);
  REAL GetWidth() const { return width_; }
  // Also drops the pen's brush, since it would hide the new colour.
  Status SetColor(const Color& color);
  Status GetColor(Color* color) const;
  Status SetDashStyle(DashStyle style);
  DashStyle GetDashStyle() const { return dash_style_; }
  // Entries alternate between dash and gap and must be finite and above zero; a bad entry leaves
  // the old pattern in place.
  Status SetDashPattern(const REAL* pattern, INT count);
  Status GetLastStatus() const { return status_; }
  Pen* Clone() const;

  const Brush* brush() const { return brush_; }
  ARGB argb() const { return color_.GetValue(); }
  const std::vector<REAL>& dashes() const { return dashes_; }

 private:
  Color color_;
  REAL width_;
  Brush* brush_ = nullptr;  // owned copy
  DashStyle dash_style_ = DashStyleSolid;
  std::vector<REAL> dashes_;  // in multiples of the width
  mutable Status status_ = Ok;
};

// Holds polylines alone: arcs, ellipses and Bezier curves are cut into points as they are added,
// so enlarging the finished points would show their corners.
class GraphicsPath {
 public:
  explicit GraphicsPath(FillMode mode = FillModeAlternate) : fill_mode_(mode) {}
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
  Status AddLine(INT x1, INT y1, INT x2, INT y2) { return AddLine(REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
  Status AddLines(const PointF* points, INT count);
  Status AddLines(const Point* points, INT count);
  Status AddPolygon(const PointF* points, INT count);
  Status AddPolygon(const Point* points, INT count);
  Status AddRectangle(const RectF& rect);
  Status AddRectangle(const Rect& rect) { return AddRectangle(RectF(REAL(rect.X), REAL(rect.Y), REAL(rect.Width), REAL(rect.Height))); }
  Status AddEllipse(const RectF& rect);
  Status AddEllipse(REAL x, REAL y, REAL w, REAL h) { return AddEllipse(RectF(x, y, w, h)); }
  // Carries on the open figure, so a line joins its last point to the arc's start; call
  // StartFigure first for a separate arc.
  Status AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle);
  Status AddArc(REAL x, REAL y, REAL w, REAL h, REAL startAngle, REAL sweepAngle) { return AddArc(RectF(x, y, w, h), startAngle, sweepAngle); }
  Status AddArc(const Rect& r, REAL startAngle, REAL sweepAngle) { return AddArc(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), startAngle, sweepAngle); }
  Status AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
  Status StartFigure();
  Status CloseFigure();
  // Empties the path but keeps the fill mode.
  Status Reset();
  Status SetFillMode(FillMode mode) { fill_mode_ = mode; return Ok; }
  FillMode GetFillMode() const { return fill_mode_; }
  INT GetPointCount() const;
  // Nothing is remembered here: a failed addition shows in that call's return value alone.
  Status GetLastStatus() const { return Ok; }

  // closed matters to strokes, which join the last point to the first when it is set; fills close
  // a figure regardless.
  struct Figure {
    std::vector<PointF> points;
    bool closed = false;
  };
  const std::vector<Figure>& figures() const { return figures_; }

 private:
  Figure& Current();
  void Append(REAL x, REAL y);
  std::vector<Figure> figures_;
  // Set when the next point must open a new figure. The figure is made with that point, so
  // repeated StartFigure calls leave no empty ones behind.
  bool start_new_ = true;
  FillMode fill_mode_;
};

class FontFamily {
 public:
  FontFamily();
  FontFamily(const WCHAR* name, const FontCollection* collection = nullptr);
  FontFamily(const FontFamily& other) = default;
  FontFamily& operator=(const FontFamily& other) = default;
  Status GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language = 0) const;
  BOOL IsAvailable() const { return status_ == Ok; }
  Status GetLastStatus() const { return status_; }
  FontFamily* Clone() const { return new FontFamily(*this); }
  static const FontFamily* GenericSansSerif();
  static const FontFamily* GenericSerif();

  const std::u16string& name() const { return name_; }

 private:
  friend class FontCollection;
  std::u16string name_;
  Status status_ = Ok;
};

class FontCollection {
 public:
  FontCollection() = default;
  virtual ~FontCollection();
  INT GetFamilyCount() const;
  Status GetFamilies(INT numSought, FontFamily* families, INT* numFound) const;
  Status GetLastStatus() const { return status_; }

  // The families this collection holds, in the order they were added.
  const std::vector<std::u16string>& names() const;

 protected:
  std::vector<std::u16string> names_;
  mutable Status status_ = Ok;
  bool installed_ = false;
};

class InstalledFontCollection : public FontCollection {
 public:
  InstalledFontCollection();
  ~InstalledFontCollection() override;
};

class PrivateFontCollection : public FontCollection {
 public:
  PrivateFontCollection() = default;
  ~PrivateFontCollection() override;
  Status AddFontFile(const WCHAR* filename);
};

class Font {
 public:
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
       const FontCollection* collection = nullptr);
  Font(HDC hdc, const LOGFONTW* logfont);
  Font(HDC hdc, HFONT hfont);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  Font* Clone() const;
  Status GetLastStatus() const { return status_; }
  BOOL IsAvailable() const { return font_ != nullptr; }
  REAL GetSize() const { return size_; }
  INT GetStyle() const { return style_; }
  Unit GetUnit() const { return unit_; }
  // Line spacing in pixels (the dpi argument is ignored: the screen is 96 dpi).
  REAL GetHeight(REAL dpi) const;
  REAL GetHeight(const Graphics* graphics) const;
  Status GetFamily(FontFamily* family) const;
  Status GetLogFontW(const Graphics* graphics, LOGFONTW* logfont) const;

  // Borrowed: valid while this Font, or another holder of the shared pointer, lives. Null when
  // IsAvailable is false.
  velm::fonts::Font* impl() const { return font_.get(); }

 private:
  Font() = default;
  void Init(const std::u16string& family, REAL size, INT style, Unit unit);
  std::shared_ptr<velm::fonts::Font> font_;
  std::u16string family_;
  REAL size_ = 0;
  INT style_ = 0;
  Unit unit_ = UnitPoint;
  Status status_ = Ok;
};

class StringFormat {
 public:
  explicit StringFormat(INT formatFlags = 0, LANGID language = 0);
  StringFormat(const StringFormat& other) = default;
  StringFormat& operator=(const StringFormat& other) = default;
  Status SetAlignment(StringAlignment a) { align_ = a; return Ok; }
  StringAlignment GetAlignment() const { return align_; }
  Status SetLineAlignment(StringAlignment a) { line_align_ = a; return Ok; }
  StringAlignment GetLineAlignment() const { return line_align_; }
  Status SetTrimming(StringTrimming t);
  StringTrimming GetTrimming() const { return trimming_; }
  // Replaces the whole set; to add one flag, OR it with GetFormatFlags().
  Status SetFormatFlags(INT flags) { flags_ = flags; return Ok; }
  INT GetFormatFlags() const { return flags_; }
  Status GetLastStatus() const { return status_; }
  StringFormat* Clone() const { return new StringFormat(*this); }
  static const StringFormat* GenericDefault();
  static const StringFormat* GenericTypographic();

 private:
  INT flags_;
  StringAlignment align_ = StringAlignmentNear;
  StringAlignment line_align_ = StringAlignmentNear;
  StringTrimming trimming_ = StringTrimmingCharacter;
  Status status_ = Ok;
};

namespace detail {
struct ImageData;
}

class Image {
 public:
  explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
  static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Image* Clone() const;

  Status GetLastStatus() const { return status_; }
  UINT GetWidth() const;
  UINT GetHeight() const;
  PixelFormat GetPixelFormat() const;
  // An image with data is reported as a bitmap whatever it was loaded from; the metafile type
  // isn't answered.
  ImageType GetType() const { return data_ ? ImageTypeBitmap : ImageTypeUnknown; }
  UINT GetFrameDimensionsCount() const;
  Status GetFrameDimensionsList(GUID* dimensionIDs, UINT count) const;
  UINT GetFrameCount(const GUID* dimensionID) const;
  Status SelectActiveFrame(const GUID* dimensionID, UINT frameIndex);
  UINT GetPropertyCount() const;
  UINT GetPropertyItemSize(PROPID propId) const;
  Status GetPropertyItem(PROPID propId, UINT propSize, PropertyItem* buffer) const;
  Status Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* params = nullptr);

  // Borrowed. A Graphics on this image stores the pointer, so the image must outlive it.
  detail::ImageData* data() const { return data_.get(); }

 protected:
  Image();
  // Null for an image that holds no picture; drawing from it or onto it answers InvalidParameter.
  std::unique_ptr<detail::ImageData> data_;
  mutable Status status_ = Ok;
};

class Bitmap : public Image {
 public:
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // scan0 is the caller's memory, as in GDI+, and must outlive the bitmap.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  explicit Bitmap(const WCHAR* filename, BOOL useIcm = FALSE);
  explicit Bitmap(IStream* stream, BOOL useIcm = FALSE);
  Bitmap(HBITMAP hbm, HPALETTE hpal);
  static Bitmap* FromFile(const WCHAR* filename, BOOL useIcm = FALSE);
  static Bitmap* FromStream(IStream* stream, BOOL useIcm = FALSE);
  static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE hpal);

  // A new 32-bit top-down DIB section of the bitmap composed over `background`.
  Status GetHBITMAP(const Color& background, HBITMAP* out);
  Status GetPixel(INT x, INT y, Color* color) const;
  Status SetPixel(INT x, INT y, const Color& color);
  // Each successful call needs a matching UnlockBits with the same BitmapData, as in GDI+.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);
};

// Binds drawing state (smoothing, interpolation, clip) to one target, a DC or an image. Shape and
// image calls apply that state to a path or picture, and the target adds its own pixel offset and
// clip.
class Graphics {
 public:
  explicit Graphics(HDC hdc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  // The last failure recorded; successful calls don't reset it to Ok.
  Status GetLastStatus() const { return status_; }

  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const { return smoothing_; }
  Status SetTextRenderingHint(TextRenderingHint hint);
  TextRenderingHint GetTextRenderingHint() const { return text_hint_; }
  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode() const { return interpolation_; }
  Status SetPixelOffsetMode(PixelOffsetMode mode) { pixel_offset_ = mode; return Ok; }
  PixelOffsetMode GetPixelOffsetMode() const { return pixel_offset_; }
  // Replaces the earlier clip rather than intersecting with it. The rectangle is in drawing
  // coordinates, to which shape and image calls add the target's offset.
  Status SetClip(const RectF& rect);
  Status SetClip(const Rect& rect) { return SetClip(RectF(REAL(rect.X), REAL(rect.Y), REAL(rect.Width), REAL(rect.Height))); }
  Status ResetClip();

  Status Clear(const Color& color);
  Status FillRectangle(const Brush* brush, const RectF& rect);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h) { return FillRectangle(brush, RectF(x, y, w, h)); }
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT w, INT h) { return FillRectangle(brush, Rect(x, y, w, h)); }
  Status DrawRectangle(const Pen* pen, const RectF& rect);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h) { return DrawRectangle(pen, RectF(x, y, w, h)); }
  Status DrawRectangle(const Pen* pen, const Rect& rect);
  Status DrawRectangle(const Pen* pen, INT x, INT y, INT w, INT h) { return DrawRectangle(pen, Rect(x, y, w, h)); }
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, const PointF& a, const PointF& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) { return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
  Status DrawLine(const Pen* pen, const Point& a, const Point& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
  Status DrawLines(const Pen* pen, const PointF* points, INT count);
  Status DrawArc(const Pen* pen, const RectF& rect, REAL startAngle, REAL sweepAngle);
  Status DrawArc(const Pen* pen, REAL x, REAL y, REAL w, REAL h, REAL startAngle, REAL sweepAngle) { return DrawArc(pen, RectF(x, y, w, h), startAngle, sweepAngle); }
  Status DrawArc(const Pen* pen, const Rect& r, REAL startAngle, REAL sweepAngle) { return DrawArc(pen, RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), startAngle, sweepAngle); }
  Status DrawEllipse(const Pen* pen, const RectF& rect);
  Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL w, REAL h) { return DrawEllipse(pen, RectF(x, y, w, h)); }
  Status FillEllipse(const Brush* brush, const RectF& rect);
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h) { return FillEllipse(brush, RectF(x, y, w, h)); }
  Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
  Status DrawPolygon(const Pen* pen, const Point* points, INT count);
  Status FillPolygon(const Brush* brush, const PointF* points, INT count);
  Status FillPolygon(const Brush* brush, const Point* points, INT count);
  Status DrawPath(const Pen* pen, const GraphicsPath* path);
  Status FillPath(const Brush* brush, const GraphicsPath* path);

  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                    const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                    const Brush* brush);
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                       RectF* boundingBox, INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                       RectF* boundingBox) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, RectF* boundingBox) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* boundingBox) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const SizeF& layout, const StringFormat* format,
                       SizeF* size, INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const;

  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, REAL x, REAL y);
  Status DrawImage(Image* image, const Rect& dest);
  Status DrawImage(Image* image, const RectF& dest);
  Status DrawImage(Image* image, INT x, INT y, INT w, INT h) { return DrawImage(image, Rect(x, y, w, h)); }
  Status DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h) { return DrawImage(image, RectF(x, y, w, h)); }
  // The source rectangle (in `unit`, which must be UnitPixel) scaled into `dest`. The attributes,
  // callback and data arguments are accepted and must be null.
  Status DrawImage(Image* image, const Rect& dest, INT srcx, INT srcy, INT srcw, INT srch, Unit unit,
                   const void* attributes = nullptr, void* callback = nullptr, void* callbackData = nullptr);
  // Negative sizes mirror the picture; a zero size on either side draws nothing and answers Ok.
  Status DrawImage(Image* image, const RectF& dest, REAL srcx, REAL srcy, REAL srcw, REAL srch, Unit unit,
                   const void* attributes = nullptr, void* callback = nullptr, void* callbackData = nullptr);
  // Draws at the source's own size, so nothing is scaled.
  Status DrawImage(Image* image, REAL x, REAL y, REAL srcx, REAL srcy, REAL srcw, REAL srch, Unit unit);

  // Defined inside the library, which is why the destructor of Graphics isn't inline.
  struct Target;

 private:
  // Const, with a mutable status_, so that const methods can use it too; returning the status
  // allows the check and the exit in one statement.
  Status Fail(Status s) const {
    status_ = s;
    return s;
  }
  std::unique_ptr<Target> target_;
  SmoothingMode smoothing_ = SmoothingModeDefault;
  TextRenderingHint text_hint_ = TextRenderingHintSystemDefault;
  InterpolationMode interpolation_ = InterpolationModeBilinear;
  PixelOffsetMode pixel_offset_ = PixelOffsetModeDefault;
  // Needed beside clip_, as an empty rectangle is itself a clip, one that hides everything.
  bool has_clip_ = false;
  RectF clip_;
  mutable Status status_ = Ok;
};

// Call this first: size is the byte count of the buffer to allocate for GetImageEncoders, and in
// GDI+ it exceeds the array of structs since the strings follow them.
Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
Status GetImageDecodersSize(UINT* numDecoders, UINT* size);
Status GetImageDecoders(UINT numDecoders, UINT size, ImageCodecInfo* decoders);

}  // namespace Gdiplus

namespace velm::gdiplus {
// A platform extension: what Bitmap(filename).GetHBITMAP(background, out) makes, pixel for pixel,
// without holding the picture twice. A JPEG is decoded straight into the rows of the new top-down
// 32-bit DIB section; other formats are composed into it in one pass.
Gdiplus::Status LoadFileAsHBITMAP(const WCHAR* filename, const Gdiplus::Color& background, HBITMAP* out);
}  // namespace velm::gdiplus

// The flat functions the painter calls by name.
typedef Gdiplus::Font GpFont;
extern "C" {
// C linkage keeps these names unmangled, so they can be looked up by name. A font made here is
// released with GdipDeleteFont.
Gdiplus::Status GdipCreateFontFromLogfontW(HDC hdc, const LOGFONTW* logfont, GpFont** font);
Gdiplus::Status GdipDeleteFont(GpFont* font);
Gdiplus::Status GdipGetImageEncodersSize(UINT* numEncoders, UINT* size);
Gdiplus::Status GdipGetImageEncoders(UINT numEncoders, UINT size, Gdiplus::ImageCodecInfo* encoders);
}

VELM_PLATFORM_API_END
