// A memory DC with a 32-bit DIB section selected, for GDI tests that read pixels back.
#pragma once
#include <cstdint>

#include "platform/win32.h"

struct GdiCanvas {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t* bits = nullptr;
  int w, h;
  bool top_down;

  GdiCanvas(int width, int height, bool top_down_rows = true, uint32_t fill = 0)
      : w(width), h(height), top_down(top_down_rows) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = top_down ? -h : h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    old = SelectObject(dc, bm);
    Fill(fill);
  }
  ~GdiCanvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;

  // Pixel at (x, y) counted from the top of the image, whatever the memory order.
  uint32_t& at(int x, int y) {
    int row = top_down ? y : h - 1 - y;
    return reinterpret_cast<uint32_t*>(bits)[row * w + x];
  }
  void Fill(uint32_t v) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = v;
  }
  // Each pixel gets a distinct value: 0xAA000000 | (x + 1) << 8 | (y + 1).
  void Pattern() {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = 0xAA000000u | static_cast<uint32_t>((x + 1) << 8) | static_cast<uint32_t>(y + 1);
  }
  static uint32_t PatternAt(int x, int y) {
    return 0xAA000000u | static_cast<uint32_t>((x + 1) << 8) | static_cast<uint32_t>(y + 1);
  }
};
