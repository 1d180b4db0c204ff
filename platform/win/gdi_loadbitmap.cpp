// Bitmap resources of a module: BMP files embedded as RT_BITMAP, decoded by the BMP codec into a
// top-down 32-bit DIB section.
#include <cstring>

#include "win/codec_image.h"
#include "win/gdi.h"
#include "win/kernel.h"

extern "C" HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (!instance || !name) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HMODULE m = reinterpret_cast<HMODULE>(instance);
  HRSRC r = FindResourceW(m, name, RT_BITMAP);
  // A failed lookup leaves data null, so the test below stops before SizeofResource is called with
  // a null resource.
  const void* data = r ? LockResource(LoadResource(m, r)) : nullptr;
  velm::codec::Image image;
  // Lookup, decoding and an image without frames all end in the same last-error code, so callers
  // can't tell them apart.
  if (!data || !velm::codec::DecodeBmp(static_cast<const uint8_t*>(data), SizeofResource(m, r), &image) ||
      image.frames.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = image.width;
  // Negative height asks for rows from the top down. At 32 bits a pixel, rows need no padding, so
  // the pixels go over in one block.
  bi.bmiHeader.biHeight = -image.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP hbmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!hbmp || !bits) return nullptr;
  const std::vector<uint32_t>& px = image.frames.front().pixels;
  std::memcpy(bits, px.data(), px.size() * sizeof(uint32_t));
  return hbmp;
}
