// Bitmaps: device-dependent bitmaps (always 32-bit pixels here), DIB sections (32 and 24 bits,
// top-down and bottom-up), and the DIB transfer functions.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "base/huge_pages.h"
#include "win/gdi_internal.h"

namespace gdi {

namespace {

// Large enough for any window or page image, small enough that sizes cannot overflow.
constexpr int64_t kMaxPixels = int64_t{1} << 27;
// With both sides at most 65536, the 64-bit product in SizeOk cannot overflow, and width * 32 in
// DibStride still fits an int.
constexpr int kMaxSide = 1 << 16;

// Rejects zero and negative sides as well as large ones. A 65536 x 2048 image is exactly 2^27
// pixels and passes; one more row fails. At four bytes per pixel the largest accepted image takes
// 2^29 bytes, so byte totals still fit a signed 32-bit LONG.
bool SizeOk(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Rounds a row up to whole 32-bit words. Five pixels at 24 bits are 120 bits: (120 + 31) / 32 = 4
// words, so 16 bytes, of which the last one is padding.
LONG DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// The format of a caller's DIB description; false for what GDI here cannot read or write.
struct DibFormat {
  // The height is stored positive; the direction lives in bottom_up alone.
  int width = 0, height = 0, bpp = 0;
  bool bottom_up = false;
  LONG stride = 0;
};

// Reads only the header, plus the three masks that follow it for BI_BITFIELDS. Use f only after a
// true result: the size check comes late, so a failed call may leave it partly filled.
bool ParseDib(const BITMAPINFOHEADER* h, DibFormat* f) {
  // A larger biSize is accepted, since longer headers begin with the same fields.
  if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biPlanes != 1) return false;
  if (h->biBitCount != 32 && h->biBitCount != 24) return false;
  if (h->biCompression != BI_RGB && !(h->biCompression == BI_BITFIELDS && h->biBitCount == 32))
    return false;
  if (h->biCompression == BI_BITFIELDS) {
    // Only the standard 8-8-8 masks.
    const DWORD* masks = reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
    if (masks[0] != 0x00FF0000 || masks[1] != 0x0000FF00 || masks[2] != 0x000000FF) return false;
  }
  // INT32_MIN has no positive counterpart, so the negation two lines below would overflow.
  if (h->biHeight == INT32_MIN) return false;
  f->width = h->biWidth;
  f->height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  // A positive biHeight means the first row in memory is the bottom row of the image.
  f->bottom_up = h->biHeight > 0;
  f->bpp = h->biBitCount;
  if (!SizeOk(f->width, f->height)) return false;
  f->stride = DibStride(f->width, f->bpp);
  return true;
}

// Widens one row to 32-bit pixels. At 24 bits the source bytes come blue, green, red and the top
// byte becomes 0: bytes 10 20 30 (hex) give 0x00302010. At 32 bits the top byte is kept as it is.
void RowToPixels(const uint8_t* src, int bpp, uint32_t* dst, int count) {
  if (bpp == 32) {
    std::memcpy(dst, src, static_cast<size_t>(count) * 4);
    return;
  }
  for (int i = 0; i < count; ++i, src += 3) dst[i] = src[0] | (src[1] << 8) | (uint32_t{src[2]} << 16);
}

// The reverse of RowToPixels. At 24 bits the top byte of each pixel is dropped, and the padding at
// the end of the row is not written.
void PixelsToRow(const uint32_t* src, int bpp, uint8_t* dst, int count) {
  if (bpp == 32) {
    std::memcpy(dst, src, static_cast<size_t>(count) * 4);
    return;
  }
  for (int i = 0; i < count; ++i, dst += 3) {
    dst[0] = static_cast<uint8_t>(src[i]);
    dst[1] = static_cast<uint8_t>(src[i] >> 8);
    dst[2] = static_cast<uint8_t>(src[i] >> 16);
  }
}

}  // namespace

void FreeBytes::operator()(uint8_t* p) const {
  // A nonzero length marks a block from MapHugePageHead, which must be unmapped with that same
  // length; zero means it came from calloc.
  if (mapped) munmap(p, mapped);
  else std::free(p);
}

ZeroedBytes AllocZeroed(size_t size, bool populate) {
  // calloc may return null for a size of 0, which callers would take for a failure, so at least
  // one byte is requested.
  if (size < kLargePixelBlock) return ZeroedBytes(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1)));
  size_t length = 0;
  void* block = base::MapHugePageHead(size, &length);
  if (!block) return ZeroedBytes();
  if (populate) base::PopulateInBackground(block, length);
  // The deleter carries the mapped length, not the requested size, because munmap needs what was
  // really mapped.
  return ZeroedBytes(static_cast<uint8_t*>(block), FreeBytes{length});
}

// Address of the top row of the image as seen, whatever the order in memory. For a bottom-up
// section that is the last row stored: with height 3 and a stride of 16 it is memory + 32. A
// 24-bit section is drawn through its 32-bit shadow, which is top-down.
uint8_t* Bitmap::Origin() {
  if (!dib) return memory.get();
  if (bpp == 24) return shadow.get();
  return top_down ? memory.get() : memory.get() + static_cast<ptrdiff_t>(height - 1) * dib_stride;
}

// Byte step from one visible row to the next, to be used together with Origin. It is negative for
// bottom-up 32-bit sections, so going down the image walks backwards through memory.
ptrdiff_t Bitmap::Stride() const {
  if (!dib || bpp == 24) return static_cast<ptrdiff_t>(width) * 4;
  return top_down ? dib_stride : -static_cast<ptrdiff_t>(dib_stride);
}

// Refreshes the shadow of a 24-bit section from the bits the caller sees. Other bitmaps have no
// second copy, so nothing is done for them.
void Bitmap::Prepare() {
  if (!dib || bpp != 24) return;
  // The caller may have written its bits since the last operation.
  for (int y = 0; y < height; ++y) {
    // The shadow is top-down, so a bottom-up section has its rows flipped here: with height 4,
    // visible row 0 is memory row 3.
    int mem_row = top_down ? y : height - 1 - y;
    RowToPixels(memory.get() + static_cast<ptrdiff_t>(mem_row) * dib_stride, 24, Row(y), width);
  }
}

// Copies the drawn part of the shadow back to the caller's 24-bit memory. Without it, drawing on
// such a section would be lost at the next Prepare, which overwrites the shadow. Only the given
// rectangle is converted.
void Bitmap::Changed(const RECT& r) {
  if (!dib || bpp != 24) return;
  // The rectangle may reach outside the bitmap, so it is clamped before it is used for addresses.
  // If nothing is left, the loop condition stops at once.
  LONG l = std::max<LONG>(r.left, 0), rt = std::min<LONG>(r.right, width);
  LONG t = std::max<LONG>(r.top, 0), b = std::min<LONG>(r.bottom, height);
  for (LONG y = t; y < b && l < rt; ++y) {
    LONG mem_row = top_down ? y : height - 1 - y;
    PixelsToRow(Row(y) + l, 24, memory.get() + static_cast<ptrdiff_t>(mem_row) * dib_stride + l * 3, rt - l);
  }
}

// A null out asks for the size needed. A DIB section fills a DIBSECTION if the buffer has room for
// one and otherwise just the BITMAP part; a buffer smaller than BITMAP gets 0 and is not touched.
int Bitmap::Describe(int size, void* out) const {
  if (!out) return dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = width;
  bm.bmHeight = height;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(bpp);
  if (dib) {
    bm.bmWidthBytes = dib_stride;
    bm.bmBits = memory.get();
  } else {
    // Rows of device-dependent bitmaps are reported as padded to 16 bits: 17 pixels at 1 bit give
    // (17 + 15) / 16 * 2 = 4 bytes. The pixels held in memory still take four bytes each.
    bm.bmWidthBytes = ((width * bpp + 15) / 16) * 2;
    bm.bmBits = nullptr;
  }
  if (dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = header;
    ds.dsBmih.biSizeImage = static_cast<DWORD>(dib_stride) * static_cast<DWORD>(height);
    std::memcpy(out, &ds, sizeof ds);
    return sizeof ds;
  }
  std::memcpy(out, &bm, sizeof bm);
  return sizeof bm;
}

bool Bitmap::CanDelete() const { return !BitmapSelected(this); }

// The depth is only recorded for reporting; the memory always has 32 bits per pixel. Returns null
// for a refused size or failed allocation, and leaves registering a handle to the caller.
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int reported_bpp) {
  if (!SizeOk(width, height)) return nullptr;
  auto bm = std::make_shared<Bitmap>();
  bm->width = width;
  bm->height = height;
  bm->bpp = reported_bpp;
  bm->memory = AllocZeroed(static_cast<size_t>(width) * height * 4);
  if (!bm->memory) return nullptr;
  return bm;
}

std::shared_ptr<Bitmap> DefaultBitmap() {
  // The shared_ptr itself is on the heap and is not freed, so this reference keeps the bitmap
  // alive even while static objects are destroyed at exit.
  static std::shared_ptr<Bitmap>* bm = nullptr;
  if (!bm) {
    bm = new std::shared_ptr<Bitmap>(MakeBitmap(1, 1, 1));
    MarkStock(bm->get());
    Register(*bm);
  }
  return *bm;
}

// On failure both the handle and *bits are null.
HBITMAP NewTopDownDib(int width, int height, uint32_t** bits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  // The negative height asks for top-down rows, so bits[y * width + x] is the pixel at (x, y).
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP hbm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
  if (hbm && !p) {
    DeleteObject(hbm);
    hbm = nullptr;
  }
  *bits = static_cast<uint32_t*>(p);
  return hbm;
}

}  // namespace gdi

using namespace gdi;

namespace {

// Accepts null so that callers can pass on the result of MakeBitmap directly. A size refused by
// SizeOk is therefore reported as lack of memory too.
HBITMAP Publish(std::shared_ptr<Bitmap> bm) {
  if (!bm) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<HBITMAP>(Register(std::move(bm)));
}

bool ValidDcOrNull(HDC hdc) { return !hdc || FindDC(hdc) != nullptr; }

}  // namespace

extern "C" {

// The DC is only checked for validity. A zero side is no error: it gives a 1 x 1 bitmap.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  Lock lock;
  if (!hdc || !FindDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Every device here is 32-bit, memory DCs included, so compatible bitmaps are 32-bit too.
  if (width == 0 || height == 0) return Publish(MakeBitmap(1, 1, 32));
  return Publish(MakeBitmap(width, height, 32));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 ||
      (bits_per_pixel != 1 && bits_per_pixel != 24 && bits_per_pixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock;
  // With a zero side the result is a 1 x 1 monochrome bitmap, and bits is not read.
  if (width == 0 || height == 0) return Publish(MakeBitmap(1, 1, 1));
  auto bm = MakeBitmap(width, height, static_cast<int>(bits_per_pixel));
  if (bm && bits) {
    // Device-dependent rows are padded to 16 bits.
    LONG stride = ((width * static_cast<int>(bits_per_pixel) + 15) / 16) * 2;
    // The stride differs from that of a DIB: three pixels at 24 bits are 9 bytes, padded to 10
    // here but to 12 by DibStride.
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y, src += stride) {
      uint32_t* row = bm->Row(y);
      if (bits_per_pixel == 1) {
        // The highest bit of a byte is its leftmost pixel: x = 10 tests byte 1 with 0x80 >> 2 =
        // 0x20. Set bits become white, clear bits black.
        for (int x = 0; x < width; ++x) row[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 0x00FFFFFF : 0;
      } else {
        RowToPixels(src, static_cast<int>(bits_per_pixel), row, width);
      }
    }
  }
  return Publish(std::move(bm));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  (void)offset;
  // Cleared before any check, so the caller sees null after each failure.
  if (bits) *bits = nullptr;
  Lock lock;
  if (!ValidDcOrNull(hdc)) return nullptr;
  DibFormat f;
  // File mapping sections are not supported, so a section handle is refused and offset has no use.
  if (!bmi || usage != DIB_RGB_COLORS || section || !ParseDib(&bmi->bmiHeader, &f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bm = std::make_shared<Bitmap>();
  bm->dib = true;
  bm->width = f.width;
  bm->height = f.height;
  bm->bpp = f.bpp;
  bm->top_down = !f.bottom_up;
  bm->dib_stride = f.stride;
  bm->header = bmi->bmiHeader;
  // Only the BITMAPINFOHEADER part was copied, so a larger biSize from the caller must not remain
  // in it.
  bm->header.biSize = sizeof(BITMAPINFOHEADER);
  bm->memory = AllocZeroed(static_cast<size_t>(f.stride) * f.height);
  if (!bm->memory) return Publish(nullptr);
  if (f.bpp == 24) {
    // Drawing works on 32-bit pixels, so a 24-bit section needs this second buffer; Prepare and
    // Changed keep the two in step.
    bm->shadow = AllocZeroed(static_cast<size_t>(f.width) * f.height * 4);
    if (!bm->shadow) return Publish(nullptr);
  }
  // The caller gets the lowest address, which holds the bottom row in a bottom-up section. The
  // memory belongs to the bitmap, so the pointer is valid only as long as the bitmap lives.
  if (bits) *bits = bm->memory.get();
  return Publish(std::move(bm));
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* bmi, UINT usage) {
  Lock lock;
  if (!ValidDcOrNull(hdc)) return 0;
  auto bm = FindAs<Bitmap>(bitmap, OBJ_BITMAP);
  if (!bm) return 0;
  DibFormat f;
  if (!bits || !bmi || usage != DIB_RGB_COLORS || !ParseDib(&bmi->bmiHeader, &f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (start >= static_cast<UINT>(f.height)) return 0;
  // start is below the height here, so the subtraction cannot wrap around.
  lines = std::min<UINT>(lines, static_cast<UINT>(f.height) - start);
  int cols = std::min(f.width, bm->width);
  SurfaceAccess access(bm.get());
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  for (UINT k = 0; k < lines; ++k, src += f.stride) {
    int scan = static_cast<int>(start + k);
    int y = f.bottom_up ? f.height - 1 - scan : scan;
    // Rows below the end of the bitmap are skipped, but src still advances and they still count in
    // the return value.
    if (y < 0 || y >= bm->height) continue;
    RowToPixels(src, f.bpp, bm->Row(y), cols);
  }
  access.Mark(RECT{0, 0, bm->width, bm->height});
  return static_cast<int>(lines);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi,
              UINT usage) {
  Lock lock;
  if (!hdc || !FindDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto bm = FindAs<Bitmap>(bitmap, OBJ_BITMAP);
  if (!bm) return 0;
  if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  // Without a buffer this is a query: a zero biBitCount has the format filled in, and otherwise
  // only biSizeImage is computed from the caller's own width and height.
  if (!bits) {
    if (h.biBitCount == 0) {
      h.biWidth = bm->width;
      h.biHeight = bm->height;
      h.biPlanes = 1;
      // 1-bit DIBs cannot be written here, so a monochrome bitmap is offered as 32-bit.
      h.biBitCount = static_cast<WORD>(bm->bpp == 1 ? 32 : bm->bpp);
      h.biCompression = BI_RGB;
    }
    if (h.biBitCount != 24 && h.biBitCount != 32) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    LONG hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    h.biSizeImage = static_cast<DWORD>(DibStride(h.biWidth, h.biBitCount) * hh);
    return bm->height;
  }
  DibFormat f;
  if (!ParseDib(&h, &f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Scan lines are counted over the height of the bitmap; apart from the size check, the header's
  // height only gives the direction.
  if (start >= static_cast<UINT>(bm->height)) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(bm->height) - start);
  int cols = std::min(f.width, bm->width);
  SurfaceAccess access(bm.get());
  uint8_t* dst = static_cast<uint8_t*>(bits);
  for (UINT k = 0; k < lines; ++k, dst += f.stride) {
    int scan = static_cast<int>(start + k);
    int y = f.bottom_up ? bm->height - 1 - scan : scan;
    // If the header is wider than the bitmap, the rest of each output row is left as the caller
    // had it.
    PixelsToRow(bm->Row(y), f.bpp, dst, cols);
  }
  return static_cast<int>(lines);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage) {
  // SetDIBits takes the lock again below, so Lock must allow nesting on one thread.
  Lock lock;
  if (!ValidDcOrNull(hdc)) return nullptr;
  if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth < 0 ||
      header->biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  auto bm = MakeBitmap(header->biWidth, h, 32);
  if (!bm) return Publish(nullptr);
  // The handle must exist before the pixels are set, because SetDIBits finds the bitmap by handle.
  // A failure there has to unregister it again.
  HBITMAP handle = Publish(bm);
  if ((init & CBM_INIT) && bits) {
    if (!bmi || SetDIBits(hdc, handle, 0, static_cast<UINT>(std::abs(bmi->bmiHeader.biHeight)), bits, bmi, usage) == 0) {
      Unregister(handle);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  return handle;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  Lock lock;
  auto bm = FindAs<Bitmap>(bitmap, OBJ_BITMAP);
  if (!bm || size < 0) return 0;
  // Rows are handed out as four bytes per pixel and from the top down, also for bottom-up
  // sections, because Row hides the memory order.
  LONG row_bytes = bm->width * 4;
  LONG total = row_bytes * bm->height;
  if (!bits) return total;
  size = std::min(size, total);
  SurfaceAccess access(bm.get());
  uint8_t* dst = static_cast<uint8_t*>(bits);
  for (LONG done = 0, y = 0; done < size; ++y) {
    // The last row may be partial: with a width of 2 and a size of 12, row 0 gives 8 bytes and row
    // 1 gives 4.
    LONG n = std::min(row_bytes, size - done);
    std::memcpy(dst + done, bm->Row(y), static_cast<size_t>(n));
    done += n;
  }
  return size;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  Lock lock;
  auto bm = FindAs<Bitmap>(bitmap, OBJ_BITMAP);
  if (!bm || !bits) return 0;
  LONG row_bytes = bm->width * 4;
  // The size is capped before the cast, since a DWORD above 0x7FFFFFFF would turn into a negative
  // LONG.
  LONG total = std::min<LONG>(static_cast<LONG>(std::min<DWORD>(size, 0x7FFFFFFF)), row_bytes * bm->height);
  SurfaceAccess access(bm.get());
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  for (LONG done = 0, y = 0; done < total; ++y) {
    LONG n = std::min(row_bytes, total - done);
    std::memcpy(bm->Row(y), src + done, static_cast<size_t>(n));
    done += n;
  }
  access.Mark(RECT{0, 0, bm->width, bm->height});
  return total;
}

}  // extern "C"
