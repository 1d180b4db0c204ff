// Image codecs behind GDI+ images and icons: PNG (libpng), JPEG (libjpeg-turbo), GIF (giflib)
// and BMP. Broken data fails with false; nothing here throws or aborts.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm::codec {

enum class Format { Unknown, Png, Jpeg, Gif, Bmp };

// One full-canvas frame of straight (not premultiplied) ARGB pixels, 0xAARRGGBB, top row first.
struct Frame {
  std::vector<uint32_t> pixels;
  int delay_cs = 0;  // GIF frame delay as stored, in hundredths of a second
};

struct Image {
  Format format = Format::Unknown;
  int width = 0;
  int height = 0;
  bool has_alpha = false;
  std::vector<Frame> frames;  // at least one after a successful decode
};

// Largest image accepted (pixels), so a forged header cannot ask for gigabytes.
constexpr int64_t kMaxPixels = 64ll * 1024 * 1024;

// A GIF composes every frame onto its whole canvas and keeps each result, however small the
// frame's own raster: unlike the rows of the other formats, a canvas needs no data behind it, so a
// few bytes can declare a wide canvas and many frames. Its canvas and each frame may be at most
// kMaxGifSide on a side and kMaxGifPixels in area; all frames together may compose
// kMaxGifComposedPixels canvas pixels and decompress kMaxGifRasterPixels raster pixels. A file past
// any of these is refused before anything is allocated for it.
constexpr int kMaxGifSide = 16384;
constexpr int64_t kMaxGifPixels = 16ll * 1024 * 1024;
constexpr int64_t kMaxGifComposedPixels = kMaxPixels;
constexpr int64_t kMaxGifRasterPixels = 4 * kMaxPixels;

// How a picture's stored rows are turned to stand upright: a JPEG's EXIF orientation, numbered as
// there. Each name says what is done to the stored picture; the last four swap its sides.
enum class Orientation : uint8_t {
  kNone = 1,
  kMirror = 2,              // left and right swapped
  kRotateHalf = 3,          // turned 180 degrees
  kFlip = 4,                // top and bottom swapped
  kTranspose = 5,           // mirrored about the diagonal from the top left
  kRotateClockwise = 6,     // turned a quarter clockwise (a phone held upright, stored sideways)
  kTransverse = 7,          // mirrored about the other diagonal
  kRotateAnticlockwise = 8  // turned a quarter anticlockwise
};
constexpr bool SwapsSides(Orientation o) { return static_cast<int>(o) >= 5; }

// The orientation an APP1 segment's payload gives (the bytes after its length, from "Exif\0\0"):
// the orientation entry of the first IFD of its TIFF data, in either byte order. kNone for any
// other segment, and for one whose header, IFD or entry is cut short, points outside the segment,
// or holds another type, count or value; only that one IFD is read, so no chain is ever followed.
Orientation ExifOrientation(const uint8_t* segment, size_t size);
// A JPEG file's orientation: that of its first APP1 segment that gives one before its image data
// (the segments walked within the bytes given, a segment running past them ending the walk); kNone
// for a picture without one and for data that is no JPEG.
Orientation JpegOrientation(const uint8_t* data, size_t size);

// Stored rows [first, first + count) of a width x height picture (`rows`, width pixels each, one
// after the other) put where they stand in the picture turned upright by `o`, whose top row is at
// `top` with `stride` bytes between rows (at least its width * 4). Rows of the stored picture
// itself (placed elsewhere) or a band of them at a time: a picture is turned as it is made, never
// as a second copy.
void PlaceRows(const uint32_t* rows, int first, int count, int width, int height, Orientation o, uint8_t* top,
               ptrdiff_t stride);
// Bands of this many stored rows are placed at once where the sides swap: each upright row is then
// written 16 pixels (a cache line) at a time.
constexpr int kPlaceBand = 16;

Format Sniff(const uint8_t* data, size_t size);
bool Decode(const uint8_t* data, size_t size, Image* out);
// A picture file, within kMaxFileBytes. A PNG is decoded as it is read (its file bytes are never
// held beside its pixels); the other formats are read whole first.
bool DecodeFile(const std::string& path, Image* out);
// A picture file handed over row by row, top first, so that a caller that shrinks it never holds it
// whole: `size` is told the picture's size first (false gives up), then `rows` gets each row
// (width straight ARGB words, valid during the call only). A PNG that is not interlaced is decoded
// as its file is read, a row at a time; other pictures are decoded whole first. False when the file
// holds no picture or its data breaks off (some rows may have been handed over by then). A JPEG is
// decoded a few rows at a time too (its file is held, never its whole picture). `stop`, when given,
// is read before each row: once it is set the decode ends there and answers false.
// The rows come as stored: the size and rows are the stored picture's, and `turn` (a JPEG's EXIF
// orientation, else kNone) says how to stand it upright, which a caller that shrinks the rows does
// as it makes its smaller copy (PlaceRows). Every other decode here hands the picture over upright.
using RowSizeSink = std::function<bool(int width, int height, Orientation turn)>;
using RowSink = std::function<void(int y, const uint32_t* row)>;
bool DecodeFileRows(const std::string& path, const RowSizeSink& size, const RowSink& rows,
                    const std::atomic<bool>* stop = nullptr);
// The JPEG part of DecodeFileRows, from the file's bytes.
bool DecodeJpegRows(const uint8_t* data, size_t size, const RowSizeSink& size_sink, const RowSink& rows,
                    const std::atomic<bool>* stop = nullptr);
// True when the file may hold a picture: a regular file within kMaxFileBytes whose first bytes are
// those of a format the codecs take. Only those bytes are read; the rest may still turn out broken.
bool LooksLikePictureFile(const std::string& path);

// Decodes a JPEG straight into memory the caller provides: once the size is known, the sink is
// asked for the top row (`stride` bytes between rows, at least width * 4) or answers null to give
// up. Every row is written with 0xFFRRGGBB words. False on broken data (rows may be half written).
// The picture is written upright (its EXIF orientation followed; the size is the upright one).
using JpegRowSink = std::function<uint8_t*(int width, int height, ptrdiff_t* stride)>;
bool DecodeJpegInto(const uint8_t* data, size_t size, const JpegRowSink& sink);

bool DecodePng(const uint8_t* data, size_t size, Image* out);
bool DecodeJpeg(const uint8_t* data, size_t size, Image* out);
bool DecodeGif(const uint8_t* data, size_t size, Image* out);
bool DecodeBmp(const uint8_t* data, size_t size, Image* out);

// Encoders take straight ARGB pixels, top row first.
// PNG favours speed over size: the fastest deflate over rows filtered Up, deflated in strips on a
// few threads at once (a photo of 12 megapixels takes a fraction of a second, not seconds); a
// picture whose pixels are all opaque is written without alpha.
bool EncodePng(int width, int height, const uint32_t* argb, std::vector<uint8_t>* out);
// The same from premultiplied pixels (written straight), to memory or to a file, strip after strip
// (the file's bytes are not held whole). `stop`, when given, is read between strips: once it is
// set nothing more is done and the answer is false (a file begun is removed).
bool EncodePngPremultiplied(int width, int height, const uint32_t* pixels, std::vector<uint8_t>* out,
                            const std::atomic<bool>* stop = nullptr);
// The file is written under a temporary name beside `path` (".<name>.velm-unfinished-..." ) and
// renamed onto it once whole: `path` never names part of a picture, and a write that fails or is
// stopped leaves it as it was. `naming`, when given, is told the temporary file's name before
// anything is written (false stops the write) and gives the whole file its name itself (it renames
// temporary onto path, or refuses with false: the temporary file is then removed).
struct PngFileNaming {
  std::function<bool(const std::string& temporary)> begun;
  std::function<bool(const std::string& temporary, const std::string& path)> name;
};
bool WritePngFile(const std::string& path, int width, int height, const uint32_t* pixels, bool premultiplied,
                  const std::atomic<bool>* stop = nullptr, const PngFileNaming* naming = nullptr);
bool EncodeJpeg(int width, int height, const uint32_t* argb, int quality, std::vector<uint8_t>* out);

// The largest picture file read: what a picture of kMaxPixels can take (4 bytes a pixel, as an
// uncompressed BMP or PNG holds them) and room for its headers. A larger file holds no picture the
// codecs would decode, so it is refused before anything is read.
constexpr uint64_t kMaxFileBytes = 4 * static_cast<uint64_t>(kMaxPixels) + 16ull * 1024 * 1024;

// Reads a regular file whole (a pipe or device is refused without waiting); false when it cannot be
// read or holds more than max_bytes.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out, uint64_t max_bytes = UINT64_MAX);
// A picture file, within kMaxFileBytes: what every picture read from a file goes through.
bool ReadPictureFile(const std::string& path, std::vector<uint8_t>* out);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data);

}  // namespace velm::codec

VELM_PLATFORM_API_END
