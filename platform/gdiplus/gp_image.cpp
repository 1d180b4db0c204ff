// GDI+ images and bitmaps: decoding through the codecs, frames and frame delays, pixel access,
// bitmap handles, and the PNG and JPEG encoders.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdiplus/gp_internal.h"
#include "win/codec_image.h"
#include "win/com.h"
#include "win/font_text.h"
#include "win/gdi_internal.h"

namespace Gdiplus {
extern "C" {
// {6AEDBD6D-3FB5-418A-83A6-7F45229DC872}
const GUID FrameDimensionTime = {0x6AEDBD6D, 0x3FB5, 0x418A, {0x83, 0xA6, 0x7F, 0x45, 0x22, 0x9D, 0xC8, 0x72}};
// {7462DC86-6180-4C7E-8E3F-EE7333A7A483}
const GUID FrameDimensionPage = {0x7462DC86, 0x6180, 0x4C7E, {0x8E, 0x3F, 0xEE, 0x73, 0x33, 0xA7, 0xA4, 0x83}};
// {1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}
const GUID EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
}
}  // namespace Gdiplus

namespace Gdiplus {
namespace detail {

// Rounds to nearest by adding 127 before dividing: 0x80FF0000 has a = 128, so red becomes (255 *
// 128 + 127) / 255 = 128 and the result is 0x80800000. Alpha 0 gives plain 0, so the colour of a
// fully transparent pixel is lost here and Unpremultiply cannot bring it back.
uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (m((p >> 16) & 0xFF) << 16) | (m((p >> 8) & 0xFF) << 8) | m(p & 0xFF);
}

// Inverse of Premultiply up to rounding: red 128 at alpha 128 gives (128 * 255 + 64) / 128 = 255.
// At low alpha the detail is gone for good: colour 100 at alpha 1 premultiplies to 0 and comes
// back as 0. The clamp to 255 covers input whose colour is larger than its alpha.
uint32_t Unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto d = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (d((p >> 16) & 0xFF) << 16) | (d((p >> 8) & 0xFF) << 8) | d(p & 0xFF);
}

// The two formats without alpha. Callers use this to force the top byte to 0xFF, because the
// stored words carry an alpha byte whatever the reported format is.
bool IsRgbFormat(PixelFormat f) { return f == PixelFormat24bppRGB || f == PixelFormat32bppRGB; }

namespace {

// Reads one pixel of caller memory as a premultiplied word. The caller checks the range; x and y
// are not tested here.
uint32_t ReadExt(const ImageData& d, int x, int y) {
  // The product is taken in ptrdiff_t because ext_stride may be negative, in which case the rows
  // run downwards in memory from ext.
  const uint8_t* row = d.ext + static_cast<ptrdiff_t>(y) * d.ext_stride;
  switch (d.format) {
    case PixelFormat24bppRGB: {
      const uint8_t* p = row + x * 3;
      // Bytes lie in memory as blue, green, red, so p[2] is the red one.
      return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    // The fourth byte of a 32bppRGB pixel is undefined for the caller, so it is overwritten with
    // full alpha.
    case PixelFormat32bppRGB: return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
    case PixelFormat32bppPARGB: return reinterpret_cast<const uint32_t*>(row)[x];
    // Only 32bppARGB gets here: the Bitmap constructor over scan0 admits four formats and the
    // other three have their own cases.
    default: return Premultiply(reinterpret_cast<const uint32_t*>(row)[x]);
  }
}

// Counterpart of ReadExt: takes a premultiplied word and stores it in the caller's format. The two
// RGB formats keep the premultiplied colour and drop the alpha, so a translucent pixel lands there
// as if drawn over black: 0x80800000 is stored as red 128.
void WriteExt(ImageData& d, int x, int y, uint32_t pm) {
  uint8_t* row = d.ext + static_cast<ptrdiff_t>(y) * d.ext_stride;
  switch (d.format) {
    case PixelFormat24bppRGB: {
      uint8_t* p = row + x * 3;
      p[0] = pm & 0xFF;
      p[1] = (pm >> 8) & 0xFF;
      p[2] = (pm >> 16) & 0xFF;
      break;
    }
    case PixelFormat32bppRGB: reinterpret_cast<uint32_t*>(row)[x] = pm | 0xFF000000u; break;
    case PixelFormat32bppPARGB: reinterpret_cast<uint32_t*>(row)[x] = pm; break;
    default: reinterpret_cast<uint32_t*>(row)[x] = Unpremultiply(pm); break;
  }
}

}  // namespace

// The result is a copy, so changing it has no effect until it goes through WritePremultiplied. An
// image without frames gives an empty vector, so callers must not assume width * height entries in
// that case.
std::vector<uint32_t> ImageData::ReadPremultiplied() const {
  if (!external()) return frames.empty() ? std::vector<uint32_t>() : frames[active];
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = ReadExt(*this, x, y);
  return out;
}

// Touches only the requested pixels, which spares converting a whole external bitmap for a small
// area. The bounds are the caller's duty: an area past the right edge would run into the next row
// of an own frame.
std::vector<uint32_t> ImageData::ReadPremultipliedArea(int x, int y, int w, int h) const {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  if (!external() && frames.empty()) return std::vector<uint32_t>();
  for (int r = 0; r < h; ++r) {
    uint32_t* dst = out.data() + static_cast<size_t>(r) * w;
    if (!external()) {
      // Own frames are packed without padding, so a row starts at (y + r) * width and can be
      // copied as one block.
      const uint32_t* src = frames[active].data() + static_cast<size_t>(y + r) * width + x;
      std::copy(src, src + w, dst);
    } else {
      for (int c = 0; c < w; ++c) dst[c] = ReadExt(*this, x + c, y + r);
    }
  }
  return out;
}

// For external bitmaps px must hold width * height words, because the loops index it by the image
// size. For own frames the vector is assigned as a whole, which invalidates a pointer obtained
// earlier from DirectPixels.
void ImageData::WritePremultiplied(const std::vector<uint32_t>& px) {
  if (!external()) {
    if (!frames.empty()) frames[active] = px;
    return;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) WriteExt(*this, x, y, px[static_cast<size_t>(y) * width + x]);
}

uint32_t* ImageData::DirectPixels() {
  if (external()) {
    // Caller memory can be used directly only if it is already premultiplied and its rows are
    // packed top down: at width 100 the stride has to be exactly 400. A padded or negative stride
    // fails the test and goes through the converting calls.
    if (format == PixelFormat32bppPARGB && ext_stride == width * 4) return reinterpret_cast<uint32_t*>(ext);
    return nullptr;
  }
  return frames.empty() ? nullptr : frames[active].data();
}

}  // namespace detail

using detail::ImageData;
using detail::IsRgbFormat;

namespace {

// Takes the decoded frames over and premultiplies them in place: a large animation is never held
// twice.
std::unique_ptr<ImageData> FromCodec(velm::codec::Image&& img) {
  // The frames keep 32-bit words even for a GIF; the 8bppIndexed format set below is only what
  // GetPixelFormat reports. As IsRgbFormat is false for it, transparent GIF pixels keep their
  // alpha.
  auto d = std::make_unique<ImageData>();
  d->width = img.width;
  d->height = img.height;
  d->gif = img.format == velm::codec::Format::Gif;
  if (d->gif) d->format = PixelFormat8bppIndexed;
  else if (img.has_alpha) d->format = PixelFormat32bppARGB;
  else d->format = img.format == velm::codec::Format::Png ? PixelFormat24bppRGB : PixelFormat24bppRGB;
  d->frames.reserve(img.frames.size());
  for (auto& f : img.frames) {
    for (uint32_t& p : f.pixels) p = detail::Premultiply(p);
    // The move comes after the premultiplying loop, since f.pixels has given up its storage
    // afterwards. Frames and delays are pushed in pairs, so delays_cs[i] belongs to frames[i].
    d->frames.push_back(std::move(f.pixels));
    d->delays_cs.push_back(static_cast<uint32_t>(f.delay_cs));
  }
  return d;
}

// On failure *out is left as it was. The constructors pass their still empty data_, so a failed
// load leaves it null, and that null is what the accessors test.
Status LoadBytes(const std::vector<uint8_t>& bytes, std::unique_ptr<ImageData>* out) {
  velm::codec::Image img;
  if (!velm::codec::Decode(bytes.data(), bytes.size(), &img)) return UnknownImageFormat;
  *out = FromCodec(std::move(img));
  return Ok;
}

// A file that cannot be read gives FileNotFound, while one that is read but not decoded gives
// UnknownImageFormat from LoadBytes.
Status LoadFile(const WCHAR* filename, std::unique_ptr<ImageData>* out) {
  if (!filename) return InvalidParameter;
  std::u16string name;
  for (size_t i = 0; filename[i]; ++i) name.push_back(filename[i]);
  std::vector<uint8_t> bytes;
  if (!velm::codec::ReadPictureFile(velm::fonts::PathFromWide(name.c_str()), &bytes)) return FileNotFound;
  return LoadBytes(bytes, out);
}

// The image is decoded at once from the stream's current position to its end; the caller keeps
// its own reference to the stream.
Status LoadStream(IStream* stream, std::unique_ptr<ImageData>* out) {
  if (!stream) return InvalidParameter;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (;;) {
    ULONG got = 0;
    // At the end of a stream Read still succeeds and reports fewer bytes than asked, so the count
    // decides when to stop and not the result code.
    HRESULT hr = stream->Read(buf, sizeof buf, &got);
    // A failure before the first byte is reported as a stream error; after some data has arrived
    // the picture counts as broken.
    if (FAILED(hr)) return bytes.empty() ? Win32Error : UnknownImageFormat;
    bytes.insert(bytes.end(), buf, buf + got);
    if (got < sizeof buf) break;
    // Caps the memory at about 512 MiB. The test runs after a full 64 KiB chunk, so the buffer can
    // pass the limit by at most one chunk before the load is given up.
    if (bytes.size() > (512u << 20)) return OutOfMemory;
  }
  return LoadBytes(bytes, out);
}

// Premultiplied pixels composed over a premultiplied background, as GetHBITMAP writes them.
void ComposeOver(const uint32_t* pm, uint32_t* dst, size_t count, uint32_t bg) {
  // With a background of alpha 0 the pixels are copied unchanged and keep their own alpha.
  // Otherwise the background fills what the pixel leaves open: 0x80800000 over opaque white has
  // inv = 127, white adds (255 * 127 + 127) / 255 = 127 to each channel, and the result is
  // 0xFFFF7F7F. Both inputs must be premultiplied, or the sums come out too bright.
  const uint32_t bga = bg >> 24;
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = pm[i];
    const uint32_t inv = 255 - (p >> 24);
    if (inv != 0 && bga != 0) {
      auto ch = [&](int s) {
        return std::min<uint32_t>(255, ((p >> s) & 0xFF) + (((bg >> s) & 0xFF) * inv + 127) / 255);
      };
      p = (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
    dst[i] = p;
  }
}

// One row of the encoder table. Save looks a row up by clsid, and GetImageEncoders copies the ids
// and strings into the caller's buffer.
struct EncoderEntry {
  CLSID clsid;
  GUID format;
  const char16_t* name;
  const char16_t* ext;
  const char16_t* mime;
  const char16_t* description;
};

// The encoder count and buffer size are derived from this table, so they follow when a row is
// added. Save does not: it treats a row whose mime type is not image/png as JPEG, so a new format
// also needs a branch there.
const EncoderEntry kEncoders[] = {
    {{0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in PNG Codec",
     u"*.PNG",
     u"image/png",
     u"PNG"},
    {{0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     u"Built-in JPEG Codec",
     u"*.JPG;*.JPEG;*.JPE;*.JFIF",
     u"image/jpeg",
     u"JPEG"},
};

// Counts the terminator too, because the strings are copied with it: u"PNG" gives 4 and u"" gives
// 1.
size_t Chars(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n + 1;
}

// Must add up exactly the strings that GetImageEncoders writes, including the empty DLL name, or
// its copies would run past the buffer. The PNG row needs 19 + 1 + 4 + 6 + 10 = 40 characters,
// which is 80 bytes on top of its ImageCodecInfo.
UINT EncodersSize() {
  size_t size = sizeof(ImageCodecInfo) * (sizeof kEncoders / sizeof kEncoders[0]);
  for (const auto& e : kEncoders)
    size += (Chars(e.name) + Chars(u"") + Chars(e.description) + Chars(e.ext) + Chars(e.mime)) * sizeof(WCHAR);
  return static_cast<UINT>(size);
}

}  // namespace

// ---- Image ---------------------------------------------------------------------------------

Image::Image() = default;
// Defined in this file because ImageData is complete here, which the unique_ptr needs in order to
// delete it.
Image::~Image() = default;

// The colour management flag is accepted and ignored. A constructor cannot return a status, so the
// outcome goes to status_, with data_ left null on failure.
Image::Image(const WCHAR* filename, BOOL) { status_ = LoadFile(filename, &data_); }
Image::Image(IStream* stream, BOOL) { status_ = LoadStream(stream, &data_); }

// Returns an object even when the load failed, so the caller has to look at its status and must
// delete it either way.
Image* Image::FromFile(const WCHAR* filename, BOOL icm) { return new Image(filename, icm); }
Image* Image::FromStream(IStream* stream, BOOL icm) { return new Image(stream, icm); }

// The copy owns its pixels: an external bitmap is read into a frame of the copy, which then no
// longer depends on the caller's memory. The LockBits state is not carried over, so the copy
// starts unlocked even if the source is locked.
Image* Image::Clone() const {
  auto* copy = new Image();
  if (data_) {
    copy->data_ = std::make_unique<ImageData>();
    ImageData& d = *copy->data_;
    d.width = data_->width;
    d.height = data_->height;
    d.format = data_->format;
    d.gif = data_->gif;
    d.delays_cs = data_->delays_cs;
    // The copy of an external bitmap has a single frame, so its index has to be 0.
    d.active = data_->external() ? 0 : data_->active;
    if (data_->external()) d.frames.push_back(data_->ReadPremultiplied());
    else d.frames = data_->frames;
  } else {
    // Without pixels there is nothing to copy but the reason, so the clone reports the same
    // failure as its source.
    copy->status_ = status_;
  }
  return copy;
}

// The size and format getters answer 0 for an image that failed to load, without touching status_.
UINT Image::GetWidth() const { return data_ ? static_cast<UINT>(data_->width) : 0; }
UINT Image::GetHeight() const { return data_ ? static_cast<UINT>(data_->height) : 0; }
PixelFormat Image::GetPixelFormat() const { return data_ ? data_->format : 0; }

UINT Image::GetFrameDimensionsCount() const { return data_ ? 1 : 0; }

// Failures are both stored in status_ and returned, here and in the methods below; a success does
// not reset an earlier stored failure.
Status Image::GetFrameDimensionsList(GUID* ids, UINT count) const {
  if (!data_) return status_ = InvalidParameter;
  if (!ids || count < 1) return status_ = InvalidParameter;
  // An image has exactly one dimension: time for a GIF, even one with a single frame, and pages
  // for the rest. GetFrameCount and SelectActiveFrame accept only that same id.
  ids[0] = data_->gif ? FrameDimensionTime : FrameDimensionPage;
  return Ok;
}

UINT Image::GetFrameCount(const GUID* dim) const {
  if (!data_ || !dim) return 0;
  // A bitmap over caller memory has an empty frames vector but still shows one picture, hence the
  // 1.
  if (*dim == (data_->gif ? FrameDimensionTime : FrameDimensionPage)) return static_cast<UINT>(data_->frames.size() ? data_->frames.size() : 1);
  return 0;
}

// The index chosen here decides which frame GetPixel, LockBits, Save and the other pixel calls
// work on. External bitmaps are refused even for index 0, as they have no frames entry to select.
Status Image::SelectActiveFrame(const GUID* dim, UINT index) {
  if (!data_ || !dim) return status_ = InvalidParameter;
  if (*dim != (data_->gif ? FrameDimensionTime : FrameDimensionPage)) return status_ = InvalidParameter;
  if (data_->external() || index >= data_->frames.size()) return status_ = InvalidParameter;
  data_->active = index;
  return Ok;
}

UINT Image::GetPropertyCount() const { return data_ && data_->gif ? 1 : 0; }

// The item and its data form one block: with ten frames the result is sizeof(PropertyItem) + 40.
// GetPropertyItem relies on the same sum to check the caller's buffer.
UINT Image::GetPropertyItemSize(PROPID id) const {
  if (!data_ || !data_->gif || id != PropertyTagFrameDelay) return 0;
  return static_cast<UINT>(sizeof(PropertyItem) + data_->delays_cs.size() * sizeof(uint32_t));
}

Status Image::GetPropertyItem(PROPID id, UINT size, PropertyItem* buffer) const {
  if (!data_ || !buffer) return status_ = InvalidParameter;
  if (!data_->gif || id != PropertyTagFrameDelay) return status_ = PropertyNotFound;
  const UINT need = GetPropertyItemSize(id);
  if (size < need) return status_ = InvalidParameter;
  buffer->id = id;
  buffer->type = PropertyTagTypeLong;
  buffer->length = static_cast<ULONG>(data_->delays_cs.size() * sizeof(uint32_t));
  // The value pointer leads into the caller's own buffer, right behind the header, so the delays
  // live as long as that buffer and the item must not be used after the block is moved or freed.
  buffer->value = reinterpret_cast<uint8_t*>(buffer) + sizeof(PropertyItem);
  std::memcpy(buffer->value, data_->delays_cs.data(), buffer->length);
  return Ok;
}

// Writes only the active frame. The steps are to find the encoder by its class id, build straight
// ARGB words, encode into memory and then write the file, so a failed encode never touches the
// target file.
Status Image::Save(const WCHAR* filename, const CLSID* clsid, const EncoderParameters* params) {
  if (!data_ || !filename || !clsid) return status_ = InvalidParameter;
  const EncoderEntry* enc = nullptr;
  for (const auto& e : kEncoders)
    if (e.clsid == *clsid) enc = &e;
  if (!enc) return status_ = FileNotFound;
  std::vector<uint32_t> pm = data_->ReadPremultiplied();
  std::vector<uint32_t> argb(pm.size());
  const bool opaque = data_->format == PixelFormat24bppRGB || data_->format == PixelFormat32bppRGB;
  // The encoders take straight alpha, not premultiplied words. For the RGB formats the alpha is
  // set to 255 instead, because their stored alpha byte has no meaning.
  for (size_t i = 0; i < pm.size(); ++i) argb[i] = opaque ? (pm[i] | 0xFF000000u) : detail::Unpremultiply(pm[i]);
  std::vector<uint8_t> bytes;
  bool ok;
  if (std::u16string(enc->mime) == u"image/png") {
    ok = velm::codec::EncodePng(data_->width, data_->height, argb.data(), &bytes);
  } else {
    // Stays at 75 unless the caller passes a quality parameter with a value; if there are several,
    // the last one counts. The value is read as a ULONG.
    int quality = 75;
    for (UINT i = 0; params && i < params->Count; ++i)
      if (params->Parameter[i].Guid == EncoderQuality && params->Parameter[i].NumberOfValues >= 1 &&
          params->Parameter[i].Value)
        quality = static_cast<int>(*static_cast<const ULONG*>(params->Parameter[i].Value));
    // JPEG has no alpha: transparent areas come out over black, as the GDI+ encoder writes them.
    for (size_t i = 0; i < pm.size(); ++i) argb[i] = pm[i] | 0xFF000000u;
    ok = velm::codec::EncodeJpeg(data_->width, data_->height, argb.data(), quality, &bytes);
  }
  if (!ok) return status_ = GenericError;
  std::u16string name;
  for (size_t i = 0; filename[i]; ++i) name.push_back(filename[i]);
  if (!velm::codec::WriteFileBytes(velm::fonts::PathFromWide(name.c_str()), bytes)) return status_ = Win32Error;
  return Ok;
}

// ---- Bitmap --------------------------------------------------------------------------------

namespace {

// The record of a new bitmap, or null for a size out of range. A bitmap over caller memory keeps
// no pixels of its own (a large picture is not allocated twice).
std::unique_ptr<ImageData> NewBitmapData(INT width, INT height, PixelFormat format, bool own_pixels) {
  // The product is formed in 64 bits because two large sides overflow an int: 65536 * 65536 is
  // already 2^32. The sign tests come first so that two negative sides cannot pass as a positive
  // area.
  if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > velm::codec::kMaxPixels) return nullptr;
  auto d = std::make_unique<ImageData>();
  d->width = width;
  d->height = height;
  d->format = format;
  // A new RGB bitmap starts opaque black, one with alpha starts fully transparent.
  if (own_pixels) d->frames.emplace_back(static_cast<size_t>(width) * height, IsRgbFormat(format) ? 0xFF000000u : 0u);
  // One delay for the one picture, so delays_cs has the same shape as for a decoded still image.
  d->delays_cs.push_back(0);
  return d;
}

}  // namespace

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  data_ = NewBitmapData(width, height, format, true);
  if (!data_) status_ = InvalidParameter;
}

// With scan0 the bitmap works on the caller's memory, which must outlive it and is not freed by
// it. Without scan0 it allocates its own pixels, and the stride is ignored.
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
  data_ = NewBitmapData(width, height, format, !scan0);
  if (!data_) {
    status_ = InvalidParameter;
    return;
  }
  if (!scan0) return;
  const bool known = format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB ||
                     format == PixelFormat32bppRGB || format == PixelFormat24bppRGB;
  // The least number of bytes a row needs: a width of 5 takes 15 bytes at 24 bits and 20 at 32
  // bits. The magnitude of the stride is compared, since a negative stride is legal and means the
  // rows run backwards in memory from scan0.
  const int min_stride = width * (format == PixelFormat24bppRGB ? 3 : 4);
  if (!known || std::abs(stride) < min_stride) {
    // Dropping the record makes later calls fail on the null data_ instead of reading memory with
    // a layout the converters do not know.
    data_.reset();
    status_ = InvalidParameter;
    return;
  }
  data_->ext = scan0;
  data_->ext_stride = stride;
}

Bitmap::Bitmap(const WCHAR* filename, BOOL) { status_ = LoadFile(filename, &data_); }
Bitmap::Bitmap(IStream* stream, BOOL) { status_ = LoadStream(stream, &data_); }

// Copies the handle's pixels while the GDI lock is held, so the new bitmap does not depend on the
// handle afterwards. The palette argument is not used.
Bitmap::Bitmap(HBITMAP hbm, HPALETTE) {
  gdi::Lock lock;
  auto bmp = gdi::FindAs<gdi::Bitmap>(hbm, OBJ_BITMAP);
  if (!bmp || bmp->width <= 0 || bmp->height <= 0) {
    status_ = InvalidParameter;
    return;
  }
  data_ = std::make_unique<ImageData>();
  data_->width = bmp->width;
  data_->height = bmp->height;
  // As GDI+ does, the handle's fourth byte is not taken as alpha.
  data_->format = PixelFormat32bppRGB;
  std::vector<uint32_t> px(static_cast<size_t>(bmp->width) * bmp->height);
  bmp->Prepare();
  for (int y = 0; y < bmp->height; ++y) {
    const uint32_t* row = bmp->Row(y);
    for (int x = 0; x < bmp->width; ++x) px[static_cast<size_t>(y) * bmp->width + x] = row[x] | 0xFF000000u;
  }
  data_->frames.push_back(std::move(px));
  data_->delays_cs.push_back(0);
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL icm) { return new Bitmap(filename, icm); }
Bitmap* Bitmap::FromStream(IStream* stream, BOOL icm) { return new Bitmap(stream, icm); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE hpal) { return new Bitmap(hbm, hpal); }

// Creates a new 32-bit section from the active frame composed over the background; the caller owns
// the handle and frees it with DeleteObject. *out is cleared first, so it is null after a later
// failure.
Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) {
  if (!out) return status_ = InvalidParameter;
  *out = nullptr;
  if (!data_) return status_ = InvalidParameter;
  // The image's own frame is read in place; caller memory is converted into a copy first.
  std::vector<uint32_t> converted;
  const uint32_t* pm = nullptr;
  if (data_->external()) {
    converted = data_->ReadPremultiplied();
    pm = converted.data();
  } else if (!data_->frames.empty()) {
    pm = data_->frames[data_->active].data();
  }
  // A count of 0 goes with a null pm, which keeps ComposeOver from reading through it.
  const size_t count = pm ? static_cast<size_t>(data_->width) * static_cast<size_t>(data_->height) : 0;
  uint32_t* dst = nullptr;
  HBITMAP hbm = gdi::NewTopDownDib(data_->width, data_->height, &dst);
  if (!hbm) return status_ = Win32Error;
  ComposeOver(pm, dst, count, detail::Premultiply(background.GetValue()));
  *out = hbm;
  return Ok;
}

// The colour returned went through premultiplication, so for a translucent pixel it can differ
// slightly from the one given to SetPixel, and a fully transparent pixel reads as 0.
Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  if (!data_ || !color || x < 0 || y < 0 || x >= data_->width || y >= data_->height) return status_ = InvalidParameter;
  uint32_t pm = data_->external() ? detail::ReadExt(*data_, x, y)
                                  : data_->frames[data_->active][static_cast<size_t>(y) * data_->width + x];
  if (IsRgbFormat(data_->format)) pm |= 0xFF000000u;
  color->SetValue(detail::Unpremultiply(pm));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (!data_ || x < 0 || y < 0 || x >= data_->width || y >= data_->height) return status_ = InvalidParameter;
  // For an RGB bitmap a translucent colour ends up blended with black: 0x80FF0000 premultiplies to
  // 0x80800000 and is stored as 0xFF800000.
  uint32_t pm = detail::Premultiply(color.GetValue());
  if (IsRgbFormat(data_->format)) pm |= 0xFF000000u;
  if (data_->external()) detail::WriteExt(*data_, x, y, pm);
  else data_->frames[data_->active][static_cast<size_t>(y) * data_->width + x] = pm;
  return Ok;
}

// Converts the requested area into a buffer in the requested format and records the lock. Only one
// lock can be held at a time; a second call gives WrongState until UnlockBits. Edits to the buffer
// reach the image only in UnlockBits, not while the lock is held.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* out) {
  if (!data_ || !out || data_->locked) return status_ = data_ && data_->locked ? WrongState : InvalidParameter;
  Rect r = rect ? *rect : Rect(0, 0, data_->width, data_->height);
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > data_->width ||
      r.Y + r.Height > data_->height)
    return status_ = InvalidParameter;
  const bool known = format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB ||
                     format == PixelFormat32bppRGB || format == PixelFormat24bppRGB;
  if (!known) return status_ = InvalidParameter;
  const int bpp = format == PixelFormat24bppRGB ? 3 : 4;
  // Rows are padded to a multiple of 4 bytes, as GDI expects: 5 pixels at 24 bits take 15 bytes,
  // and (15 + 3) / 4 * 4 gives 16.
  const int stride = ((r.Width * bpp + 3) / 4) * 4;
  uint8_t* dst;
  int dst_stride;
  // The caller supplies the memory and stride here, and the buffer must have room for r.Height
  // rows of that stride.
  if (flags & ImageLockModeUserInputBuf) {
    if (!out->Scan0) return status_ = InvalidParameter;
    dst = static_cast<uint8_t*>(out->Scan0);
    dst_stride = out->Stride;
  } else {
    // Kept in the image record because the caller works through Scan0 after this call returns; the
    // pointer is valid until UnlockBits.
    data_->lock_buffer.assign(static_cast<size_t>(stride) * r.Height, 0);
    dst = data_->lock_buffer.data();
    dst_stride = stride;
  }
  // The buffer is filled whatever the flags say, so after a write lock the pixels the caller did
  // not touch go back with the values they had.
  std::vector<uint32_t> pm = data_->ReadPremultiplied();
  const bool opaque = IsRgbFormat(data_->format);
  for (int y = 0; y < r.Height; ++y) {
    uint8_t* row = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    for (int x = 0; x < r.Width; ++x) {
      uint32_t p = pm[static_cast<size_t>(r.Y + y) * data_->width + r.X + x];
      if (opaque) p |= 0xFF000000u;
      if (format == PixelFormat24bppRGB) {
        row[x * 3] = p & 0xFF;
        row[x * 3 + 1] = (p >> 8) & 0xFF;
        row[x * 3 + 2] = (p >> 16) & 0xFF;
      } else {
        // The stored words are premultiplied, so only the PARGB format can take them as they are.
        uint32_t v = format == PixelFormat32bppPARGB ? p : detail::Unpremultiply(p);
        if (format == PixelFormat32bppRGB) v |= 0xFF000000u;
        reinterpret_cast<uint32_t*>(row)[x] = v;
      }
    }
  }
  out->Width = static_cast<UINT>(r.Width);
  out->Height = static_cast<UINT>(r.Height);
  out->Stride = dst_stride;
  out->PixelFormat = format;
  out->Scan0 = dst;
  out->Reserved = 0;
  // UnlockBits reads the area, flags and format from here and not from the caller's BitmapData.
  data_->locked = true;
  data_->lock_rect = r;
  data_->lock_flags = flags;
  data_->lock_format = format;
  return Ok;
}

// Scan0 and Stride do come from the argument, so the caller has to pass the BitmapData that
// LockBits filled in. Without the write flag the buffer is simply discarded.
Status Bitmap::UnlockBits(BitmapData* in) {
  if (!data_ || !in || !data_->locked) return status_ = WrongState;
  if (data_->lock_flags & ImageLockModeWrite) {
    // The whole frame is read, the locked area replaced and the frame written back, so pixels
    // outside the rectangle survive.
    std::vector<uint32_t> pm = data_->ReadPremultiplied();
    const Rect r = data_->lock_rect;
    const PixelFormat format = data_->lock_format;
    const uint8_t* src = static_cast<const uint8_t*>(in->Scan0);
    for (int y = 0; y < r.Height; ++y) {
      const uint8_t* row = src + static_cast<ptrdiff_t>(y) * in->Stride;
      for (int x = 0; x < r.Width; ++x) {
        uint32_t p;
        if (format == PixelFormat24bppRGB) {
          p = 0xFF000000u | (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
        } else {
          p = reinterpret_cast<const uint32_t*>(row)[x];
          // Brings each word back to premultiplied form: RGB input is made opaque, ARGB is scaled
          // by its alpha, and PARGB needs no change.
          if (format == PixelFormat32bppRGB) p |= 0xFF000000u;
          else if (format == PixelFormat32bppARGB) p = detail::Premultiply(p);
        }
        pm[static_cast<size_t>(r.Y + y) * data_->width + r.X + x] = p;
      }
    }
    data_->WritePremultiplied(pm);
  }
  data_->locked = false;
  // From here on a Scan0 that pointed into lock_buffer must no longer be used.
  data_->lock_buffer.clear();
  return Ok;
}

// ---- Codecs and start-up -------------------------------------------------------------------

Status GetImageEncodersSize(UINT* num, UINT* size) {
  if (!num || !size) return InvalidParameter;
  *num = sizeof kEncoders / sizeof kEncoders[0];
  *size = EncodersSize();
  return Ok;
}

// The buffer holds the array of records first and their strings after it. num must be exactly the
// count from GetImageEncodersSize, while size may be larger than needed.
Status GetImageEncoders(UINT num, UINT size, ImageCodecInfo* out) {
  const UINT count = sizeof kEncoders / sizeof kEncoders[0];
  if (!out || num != count || size < EncodersSize()) return InvalidParameter;
  std::memset(out, 0, size);
  auto* strings = reinterpret_cast<WCHAR*>(reinterpret_cast<uint8_t*>(out) + sizeof(ImageCodecInfo) * count);
  // Appends a string with its terminator, moves the write position on and returns where the string
  // starts. The records therefore point into the caller's buffer, which has to stay in place while
  // they are used.
  auto put = [&strings](const char16_t* s) {
    const WCHAR* at = strings;
    size_t n = Chars(s);
    std::memcpy(strings, s, n * sizeof(WCHAR));
    strings += n;
    return at;
  };
  for (UINT i = 0; i < count; ++i) {
    const EncoderEntry& e = kEncoders[i];
    ImageCodecInfo& info = out[i];
    info.Clsid = e.clsid;
    info.FormatID = e.format;
    info.CodecName = put(e.name);
    info.DllName = put(u"");
    info.FormatDescription = put(e.description);
    info.FilenameExtension = put(e.ext);
    info.MimeType = put(e.mime);
    info.Flags = 0x00010007;  // encoder, decoder, supports bitmap, built in
    info.Version = 1;
  }
  return Ok;
}

// Decoding covers the same two formats plus GIF and BMP; callers only ask for encoders.
Status GetImageDecodersSize(UINT* num, UINT* size) { return GetImageEncodersSize(num, size); }
Status GetImageDecoders(UINT num, UINT size, ImageCodecInfo* out) { return GetImageEncoders(num, size, out); }

// The token is a constant and startups are not counted, so repeated calls succeed independently of
// each other.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  if (output) {
    output->NotificationHook = nullptr;
    output->NotificationUnhook = nullptr;
  }
  *token = 1;
  // A process that starts GDI+ is about to draw text: the font configuration and family list are
  // readied meanwhile.
  velm::fonts::PrepareInBackground();
  return Ok;
}

// Nothing is torn down, in keeping with the constant token: startup hands out no state that would
// have to be released.
void GdiplusShutdown(ULONG_PTR) {}

}  // namespace Gdiplus

namespace velm::gdiplus {

// Gives the same kind of result as loading a Bitmap and calling GetHBITMAP, but without building
// an Image. The caller owns the handle, and *out stays null on failure.
Gdiplus::Status LoadFileAsHBITMAP(const WCHAR* filename, const Gdiplus::Color& background, HBITMAP* out) {
  if (!out) return Gdiplus::InvalidParameter;
  *out = nullptr;
  if (!filename) return Gdiplus::InvalidParameter;
  std::u16string name;
  for (size_t i = 0; filename[i]; ++i) name.push_back(filename[i]);
  std::vector<uint8_t> bytes;
  if (!velm::codec::ReadPictureFile(velm::fonts::PathFromWide(name.c_str()), &bytes)) return Gdiplus::FileNotFound;
  if (velm::codec::Sniff(bytes.data(), bytes.size()) == velm::codec::Format::Jpeg) {
    // Every JPEG pixel is opaque, so composing over the background changes nothing: the rows are
    // decoded straight into the section.
    HBITMAP hbm = nullptr;
    // Tells two failures apart: if the decoder asked for memory and no section could be made, the
    // fault is GDI's; otherwise the data is not a valid picture.
    bool asked = false;
    auto sink = [&](int width, int height, ptrdiff_t* stride) -> uint8_t* {
      asked = true;
      uint32_t* bits = nullptr;
      hbm = gdi::NewTopDownDib(width, height, &bits);
      *stride = static_cast<ptrdiff_t>(width) * 4;
      return reinterpret_cast<uint8_t*>(bits);
    };
    if (!velm::codec::DecodeJpegInto(bytes.data(), bytes.size(), sink)) {
      // The decoder may fail after the section was created, so a partly filled one has to be
      // released here.
      if (hbm) DeleteObject(hbm);
      return asked && !hbm ? Gdiplus::Win32Error : Gdiplus::UnknownImageFormat;
    }
    *out = hbm;
    return Gdiplus::Ok;
  }
  velm::codec::Image img;
  if (!velm::codec::Decode(bytes.data(), bytes.size(), &img) || img.frames.empty()) return Gdiplus::UnknownImageFormat;
  // Assigning an empty vector frees the file's bytes before the section is allocated, which lowers
  // the peak memory; clear() would keep the capacity.
  bytes = std::vector<uint8_t>();
  // Only the first frame of an animation is used. It is premultiplied in place, as img is not
  // needed afterwards.
  std::vector<uint32_t>& px = img.frames.front().pixels;
  for (uint32_t& p : px) p = Gdiplus::detail::Premultiply(p);
  uint32_t* bits = nullptr;
  HBITMAP hbm = gdi::NewTopDownDib(img.width, img.height, &bits);
  if (!hbm) return Gdiplus::Win32Error;
  Gdiplus::ComposeOver(px.data(), bits, px.size(), Gdiplus::detail::Premultiply(background.GetValue()));
  *out = hbm;
  return Gdiplus::Ok;
}

}  // namespace velm::gdiplus

extern "C" {
// The flat C entry points pass their arguments on unchanged, so the rules for num and size are
// those of the C++ functions.
Gdiplus::Status GdipGetImageEncodersSize(UINT* num, UINT* size) { return Gdiplus::GetImageEncodersSize(num, size); }
Gdiplus::Status GdipGetImageEncoders(UINT num, UINT size, Gdiplus::ImageCodecInfo* encoders) {
  return Gdiplus::GetImageEncoders(num, size, encoders);
}
}
