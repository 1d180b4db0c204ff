// GDI+ images from a stream over any bytes: frames, frame delays, pixels, bitmap handles and
// drawing scaled into a bitmap.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gdiplus.h"
#include "win32.h"

using namespace Gdiplus;

namespace {
// Held as a function-local static, so GDI+ starts once, on the first input, and stays up for all
// later ones.
struct Startup {
  Startup() {
    GdiplusStartupInput in;
    GdiplusStartup(&token, &in, nullptr);
  }
  ULONG_PTR token = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Startup startup;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!mem) return 0;
  if (size) std::memcpy(GlobalLock(mem), data, size);
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, whose last release frees it; only a failed creation leaves
  // it to be freed here.
  if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &stream)) || !stream) {
    GlobalFree(mem);
    return 0;
  }
  std::unique_ptr<Bitmap> image(new Bitmap(stream));
  stream->Release();
  if (image->GetLastStatus() != Ok) return 0;
  const UINT frames = image->GetFrameCount(&FrameDimensionTime);
  // The size covers the item and the data behind it, hence a byte buffer; 0 skips the read.
  if (UINT n = image->GetPropertyItemSize(0x5100)) {
    std::vector<uint8_t> buf(n);
    image->GetPropertyItem(0x5100, n, reinterpret_cast<PropertyItem*>(buf.data()));
  }
  const UINT w = image->GetWidth(), h = image->GetHeight();
  for (UINT f = 0; f < frames && f < 4; ++f) {
    image->SelectActiveFrame(&FrameDimensionTime, f);
    Color c;
    image->GetPixel(0, 0, &c);
    image->GetPixel(static_cast<INT>(w) - 1, static_cast<INT>(h) - 1, &c);
  }
  // Widened before multiplying so the product cannot wrap: 256x256 still gets a bitmap handle,
  // 257x256 does not.
  if (static_cast<uint64_t>(w) * h <= 65536) {
    HBITMAP hbm = nullptr;
    if (image->GetHBITMAP(Color(255, 0, 0, 0), &hbm) == Ok && hbm) DeleteObject(hbm);
  }
  Bitmap target(17, 13, PixelFormat32bppARGB);
  Graphics g(&target);
  g.DrawImage(image.get(), 0, 0, 17, 13);
  // Spans columns -3 to 36 of a 17-wide target, so both sides need clipping.
  g.DrawImage(image.get(), -3, 2, 40, 5);
  return 0;
}
