// GDI+ images and shapes: files, frames and delays, encoders, bitmap handles, scaling, and shapes
// drawn into bitmaps and DCs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gdiplus.h"
#include "platform/codec_fixtures.h"
#include "support/exif_jpeg.h"
#include "win/codec_image.h"
#include "win32.h"

using namespace Gdiplus;

namespace {

// Widens char by char without decoding UTF-8, so it suits ASCII text only. The paths built by
// TempFile are ASCII.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Owns a path under /tmp and removes whatever is there when it goes out of scope. The process id
// keeps parallel test runs apart and the counter keeps objects within a run apart: the third one
// in process 4321 with ".png" gets /tmp/velm_gp_4321_2.png.
struct TempFile {
  // Only makes up the name. Tests pass it to Save, which creates the file.
  explicit TempFile(const char* ext) {
    path = "/tmp/velm_gp_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ext;
  }
  // The delegated constructor runs first, so path is set before the bytes are written to it.
  TempFile(const char* ext, const uint8_t* data, size_t n) : TempFile(ext) {
    velm::codec::WriteFileBytes(path, std::vector<uint8_t>(data, data + n));
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::u16string wide() const { return W(path); }
  std::string path;
  // Counts up and is not reset, so a name is not used again in the same process after its file was
  // removed.
  static inline int counter = 0;
};

// Reads one pixel as 0xAARRGGBB with straight alpha. It uses EXPECT because ASSERT macros need a
// void function; after a failed read the test goes on with the default Color.
ARGB Pixel(Bitmap& b, int x, int y) {
  Color c;
  EXPECT_EQ(b.GetPixel(x, y, &c), Ok);
  return c.GetValue();
}

// Looks an encoder up by MIME type in the usual two steps: ask for the count and byte size, then
// fill a buffer of just that size. The CLSID is returned by value, so it outlives the buffer.
CLSID EncoderFor(const char16_t* mime) {
  UINT num = 0, size = 0;
  EXPECT_EQ(GetImageEncodersSize(&num, &size), Ok);
  std::vector<uint8_t> buf(size);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
  EXPECT_EQ(GetImageEncoders(num, size, codecs), Ok);
  for (UINT i = 0; i < num; ++i)
    if (std::u16string(codecs[i].MimeType) == mime) return codecs[i].Clsid;
  // Reached only when no encoder matched. The failure is recorded here, and the caller carries on
  // with an empty CLSID.
  ADD_FAILURE() << "no encoder";
  return CLSID{};
}

TEST(GdiplusImage, EncodersListPngAndJpeg) {
  UINT num = 0, size = 0;
  ASSERT_EQ(GdipGetImageEncodersSize(&num, &size), Ok);
  EXPECT_EQ(num, 2u);
  std::vector<uint8_t> buf(size);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
  ASSERT_EQ(GdipGetImageEncoders(num, size, codecs), Ok);
  // The order is part of what is checked: PNG comes first and JPEG second.
  EXPECT_EQ(std::u16string(codecs[0].MimeType), u"image/png");
  EXPECT_EQ(std::u16string(codecs[1].MimeType), u"image/jpeg");
  EXPECT_NE(codecs[0].Clsid, codecs[1].Clsid);
  // A buffer size one byte below the reported one is refused, not filled in part.
  EXPECT_EQ(GetImageEncoders(num, size - 1, codecs), InvalidParameter);
}

TEST(GdiplusImage, FilesDecodeToExactPixelsAndRoundTrip) {
  TempFile png(".png", codec_fixtures::kPng3x2, sizeof codec_fixtures::kPng3x2);
  Bitmap bmp(png.wide().c_str());
  ASSERT_EQ(bmp.GetLastStatus(), Ok);
  ASSERT_EQ(bmp.GetWidth(), 3u);
  EXPECT_EQ(Pixel(bmp, 0, 0), 0xFFFF0000u);
  // Alpha 0x80 with green still at 0xFF shows that GetPixel returns straight colour; premultiplied
  // green would be 0x80.
  EXPECT_EQ(Pixel(bmp, 1, 0), 0x8000FF00u);
  EXPECT_EQ(Pixel(bmp, 0, 1), 0xFF0A141Eu);
  EXPECT_EQ(bmp.GetPixelFormat(), PixelFormat32bppARGB);
  GUID dim;
  ASSERT_EQ(bmp.GetFrameDimensionsList(&dim, 1), Ok);
  // A still picture reports the page dimension with one frame, while the animated GIF in the next
  // test reports the time dimension.
  EXPECT_EQ(dim, FrameDimensionPage);
  EXPECT_EQ(bmp.GetFrameCount(&FrameDimensionPage), 1u);
  // Size 0 is the answer for a property the image does not have.
  EXPECT_EQ(bmp.GetPropertyItemSize(PropertyTagFrameDelay), 0u);

  TempFile out(".png");
  // Save picks the format by the encoder's CLSID, so the file extension alone would not be enough.
  CLSID png_clsid = EncoderFor(u"image/png");
  ASSERT_EQ(bmp.Save(out.wide().c_str(), &png_clsid), Ok);
  Bitmap back(out.wide().c_str());
  ASSERT_EQ(back.GetLastStatus(), Ok);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Where the source pixel is fully transparent only the alpha is compared, since its colour
      // is invisible and need not survive the round trip. Other pixels must match exactly.
      ARGB a = Pixel(bmp, x, y), b = Pixel(back, x, y);
      if ((a >> 24) == 0) EXPECT_EQ(b >> 24, 0u);
      else EXPECT_EQ(a, b) << x << "," << y;
    }

  TempFile jpg(".jpg");
  CLSID jpeg_clsid = EncoderFor(u"image/jpeg");
  Bitmap flat(16, 16, PixelFormat32bppARGB);
  {
    // The inner scope ends the Graphics before flat is saved.
    Graphics g(&flat);
    g.Clear(Color(255, 200, 40, 90));
  }
  ASSERT_EQ(flat.Save(jpg.wide().c_str(), &jpeg_clsid), Ok);
  Image jback(jpg.wide().c_str());
  ASSERT_EQ(jback.GetLastStatus(), Ok);
  // JPEG is lossy, so only the status and the width are checked here and not the colours.
  EXPECT_EQ(jback.GetWidth(), 16u);
}

TEST(GdiplusImage, AnimatedGifFramesAndDelays) {
  TempFile gif(".gif", codec_fixtures::kGif3Frames, sizeof codec_fixtures::kGif3Frames);
  Image img(gif.wide().c_str());
  ASSERT_EQ(img.GetLastStatus(), Ok);
  ASSERT_EQ(img.GetFrameDimensionsCount(), 1u);
  GUID dim;
  ASSERT_EQ(img.GetFrameDimensionsList(&dim, 1), Ok);
  EXPECT_EQ(dim, FrameDimensionTime);
  EXPECT_EQ(img.GetFrameCount(&dim), 3u);
  UINT size = img.GetPropertyItemSize(PropertyTagFrameDelay);
  // The item is a PropertyItem header plus one 4-byte delay for each of the three frames, so 12
  // bytes of values.
  ASSERT_EQ(size, sizeof(PropertyItem) + 12);
  std::vector<uint8_t> buf(size);
  auto* item = reinterpret_cast<PropertyItem*>(buf.data());
  ASSERT_EQ(img.GetPropertyItem(PropertyTagFrameDelay, size, item), Ok);
  EXPECT_EQ(item->type, PropertyTagTypeLong);
  EXPECT_EQ(item->length, 12u);
  // The delays are in hundredths of a second, as GIF stores them: 5 is 50 ms and 20 is 200 ms. The
  // entries follow frame order.
  const auto* delays = static_cast<const uint32_t*>(item->value);
  EXPECT_EQ(delays[0], 0u);
  EXPECT_EQ(delays[1], 5u);
  EXPECT_EQ(delays[2], 20u);
  // The loop count is not among this image's properties, and asking for it gives a status of its
  // own, not an empty item.
  EXPECT_EQ(img.GetPropertyItem(PropertyTagLoopCount, size, item), PropertyNotFound);

  // Drawing shows the active frame.
  Bitmap canvas(2, 2);
  Graphics g(&canvas);
  ASSERT_EQ(g.DrawImage(&img, 0, 0), Ok);
  EXPECT_EQ(Pixel(canvas, 0, 0), 0xFFFF0000u);
  // The selected frame is state kept in the image, so the same DrawImage call now shows the third
  // frame.
  ASSERT_EQ(img.SelectActiveFrame(&FrameDimensionTime, 2), Ok);
  ASSERT_EQ(g.DrawImage(&img, 0, 0), Ok);
  EXPECT_EQ(Pixel(canvas, 1, 1), 0xFF00FF00u);
  // Three frames make 0 to 2 the valid indices. The next line uses a valid index with a dimension
  // that this image does not have.
  EXPECT_EQ(img.SelectActiveFrame(&FrameDimensionTime, 3), InvalidParameter);
  EXPECT_EQ(img.SelectActiveFrame(&FrameDimensionPage, 0), InvalidParameter);
}

TEST(GdiplusImage, BrokenFilesFailCleanly) {
  // The signature is that of a GIF, but the data stops inside the header, so the failure comes
  // from parsing and not from format detection.
  const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
  TempFile bad(".gif", junk, sizeof junk);
  Image a(bad.wide().c_str());
  EXPECT_NE(a.GetLastStatus(), Ok);
  // A failed image still answers queries, with zero width and no frames, so callers that skip the
  // status check see an empty picture.
  EXPECT_EQ(a.GetWidth(), 0u);
  EXPECT_EQ(a.GetFrameCount(&FrameDimensionTime), 0u);
  Image missing(u"/nonexistent/none.png");
  EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
  Bitmap nul(static_cast<const WCHAR*>(nullptr));
  EXPECT_EQ(nul.GetLastStatus(), InvalidParameter);
  Bitmap from_stream(static_cast<IStream*>(nullptr));
  EXPECT_EQ(from_stream.GetLastStatus(), InvalidParameter);
  Bitmap zero(0, 5);
  EXPECT_EQ(zero.GetLastStatus(), InvalidParameter);
  // A Graphics can be constructed over a failed bitmap; the error shows up when something is
  // drawn.
  Graphics g(&zero);
  SolidBrush b(Color::Black);
  EXPECT_EQ(g.FillRectangle(&b, 0, 0, 1, 1), InvalidParameter);
  Bitmap ok(4, 4);
  Graphics g2(&ok);
  // Here the target is good and the source is the failed GIF, so the source's state has to be
  // checked as well.
  EXPECT_EQ(g2.DrawImage(&a, 0, 0), InvalidParameter);
  TempFile out(".png");
  CLSID unknown{};
  EXPECT_NE(ok.Save(out.wide().c_str(), &unknown), Ok);
  CLSID png = EncoderFor(u"image/png");
  // The encoder is known this time and the directory is missing, so the failure comes from writing
  // the file.
  EXPECT_NE(ok.Save(u"/nonexistent/dir/x.png", &png), Ok);
}

TEST(GdiplusImage, BitmapHandlesAndMemoryBitmaps) {
  Bitmap src(4, 2, PixelFormat32bppARGB);
  src.SetPixel(0, 0, Color(255, 10, 20, 30));
  src.SetPixel(1, 0, Color(0, 0, 0, 0));
  src.SetPixel(2, 0, Color(128, 255, 0, 0));
  HBITMAP hbm = nullptr;
  // The bitmap is blended over the given background, so the result is opaque. For the third pixel,
  // red is 255 * 128 / 255 = 128, or 0x80, and the alpha becomes 0xFF.
  ASSERT_EQ(src.GetHBITMAP(Color(255, 0, 0, 0), &hbm), Ok);
  ASSERT_NE(hbm, nullptr);
  BITMAP info{};
  // GetObjectW returns the number of bytes it wrote, so the full size means that the whole BITMAP
  // was filled in.
  ASSERT_EQ(GetObjectW(hbm, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmBitsPixel, 32);
  const auto* bits = static_cast<const uint32_t*>(info.bmBits);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits[0], 0xFF0A141Eu);
  EXPECT_EQ(bits[1], 0xFF000000u);  // transparent over opaque black
  EXPECT_EQ(bits[2], 0xFF800000u);  // half red over black

  Bitmap back(hbm, nullptr);
  ASSERT_EQ(back.GetLastStatus(), Ok);
  // A bitmap made from a handle has the RGB format without alpha, so its pixels read back as
  // opaque.
  EXPECT_EQ(back.GetPixelFormat(), PixelFormat32bppRGB);
  EXPECT_EQ(Pixel(back, 0, 0), 0xFF0A141Eu);
  DeleteObject(hbm);
  Bitmap none(static_cast<HBITMAP>(nullptr), nullptr);
  EXPECT_EQ(none.GetLastStatus(), InvalidParameter);

  // A bitmap over caller memory draws into that memory, in its format.
  std::vector<uint32_t> mem(8 * 4, 0);
  {
    // The stride is 8 * 4 = 32 bytes. mem is declared outside the scope and so outlives the bitmap
    // that draws into it.
    Bitmap over(8, 4, 8 * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(mem.data()));
    ASSERT_EQ(over.GetLastStatus(), Ok);
    Graphics g(&over);
    SolidBrush half(Color(128, 0, 0, 255));
    ASSERT_EQ(g.FillRectangle(&half, 2, 1, 3, 2), Ok);
  }
  // The fill covers x 2 to 4 and y 1 to 2. Index 1 * 8 + 2 is its first pixel and index 1 * 8 + 5
  // is just past its right edge. Half blue over transparent keeps alpha 0x80 and full blue.
  EXPECT_EQ(mem[1 * 8 + 2], 0x800000FFu);
  EXPECT_EQ(mem[0], 0u);
  EXPECT_EQ(mem[1 * 8 + 5], 0u);

  BitmapData data{};
  Bitmap lockme(3, 3, PixelFormat32bppARGB);
  ASSERT_EQ(lockme.LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
  // A null rectangle locks the whole bitmap. With three pixels to a row, index 4 is row 1, column
  // 1.
  static_cast<uint32_t*>(data.Scan0)[4] = 0x40FFFFFF;
  // Only one lock may be held at a time. The refused call is given the same data, which must still
  // unlock the first lock afterwards.
  EXPECT_EQ(lockme.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), WrongState);
  ASSERT_EQ(lockme.UnlockBits(&data), Ok);
  EXPECT_EQ(Pixel(lockme, 1, 1) >> 24, 0x40u);
}

// A gradient along one axis (the fades of a page picture's edges) fills every pixel with the colour
// the brush gives at its centre, as a gradient at any other angle does.
TEST(GdiplusImage, GradientsFillWithTheBrushsColourAtEveryPixel) {
  for (float angle : {0.0f, 90.0f, 180.0f, 270.0f, 30.0f}) {
    SCOPED_TRACE(angle);
    Bitmap b(41, 27);
    Graphics g(&b);
    // The brush rectangle is smaller than the bitmap and offset from its corner, so pixels on all
    // four sides depend on the mirrored wrap mode and not just on the ramp itself.
    LinearGradientBrush brush(Rect(3, 2, 30, 18), Color(255, 10, 200, 30), Color(255, 240, 40, 120), angle, TRUE);
    brush.SetWrapMode(WrapModeTileFlipXY);
    ASSERT_EQ(g.FillRectangle(&brush, 0, 0, 41, 27), Ok);
    // Compares the fill with the brush's own ColorAt, with no tolerance. The half-pixel offsets
    // matter: sampling at the corner would shift the ramp by half a pixel.
    for (int y = 0; y < 27; ++y)
      for (int x = 0; x < 41; ++x) ASSERT_EQ(Pixel(b, x, y), brush.ColorAt(x + 0.5, y + 0.5)) << x << "," << y;
  }
}

TEST(GdiplusImage, DrawImageScales) {
  Bitmap src(2, 2);
  src.SetPixel(0, 0, Color(255, 255, 0, 0));
  src.SetPixel(1, 0, Color(255, 0, 255, 0));
  src.SetPixel(0, 1, Color(255, 0, 0, 255));
  src.SetPixel(1, 1, Color(255, 255, 255, 255));
  Bitmap dst(8, 8);
  Graphics g(&dst);
  g.SetInterpolationMode(InterpolationModeNearestNeighbor);
  // Each source pixel becomes a 4 by 4 block, so columns 0 to 3 show source column 0 and column 4
  // is the first to show source column 1.
  ASSERT_EQ(g.DrawImage(&src, Rect(0, 0, 8, 8), 0, 0, 2, 2, UnitPixel), Ok);
  EXPECT_EQ(Pixel(dst, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel(dst, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(Pixel(dst, 4, 0), 0xFF00FF00u);
  EXPECT_EQ(Pixel(dst, 0, 7), 0xFF0000FFu);
  EXPECT_EQ(Pixel(dst, 7, 7), 0xFFFFFFFFu);
  // Shrinking averages: the 2 x 2 source into one pixel.
  Bitmap one(1, 1);
  Graphics g1(&one);
  g1.SetInterpolationMode(InterpolationModeHighQuality);
  ASSERT_EQ(g1.DrawImage(&src, Rect(0, 0, 1, 1), 0, 0, 2, 2, UnitPixel), Ok);
  Color c;
  one.GetPixel(0, 0, &c);
  // Each channel is 255 in two of the four source pixels, so the mean is 127.5. The tolerance of 1
  // allows rounding either way.
  EXPECT_NEAR(c.GetR(), 128, 1);
  EXPECT_NEAR(c.GetG(), 128, 1);
  EXPECT_NEAR(c.GetB(), 128, 1);
  // The source rectangle is in pixels; a different unit is refused, not converted.
  EXPECT_EQ(g.DrawImage(&src, Rect(0, 0, 8, 8), 0, 0, 2, 2, UnitPoint), InvalidParameter);
}

TEST(GdiplusShapes, FillsStrokesGradientsAndDashes) {
  Bitmap b(20, 20);
  Graphics g(&b);
  SolidBrush red(Color(255, 255, 0, 0));
  ASSERT_EQ(g.FillRectangle(&red, 2, 3, 5, 4), Ok);  // default smoothing: whole pixels
  // The fill starts at (2, 3) and is 5 by 4, so it covers x 2 to 6 and y 3 to 6. The checks take
  // the first and last filled pixels and neighbours just outside.
  EXPECT_EQ(Pixel(b, 2, 3), 0xFFFF0000u);
  EXPECT_EQ(Pixel(b, 6, 6), 0xFFFF0000u);
  EXPECT_EQ(Pixel(b, 7, 6), 0u);
  EXPECT_EQ(Pixel(b, 6, 7), 0u);
  EXPECT_EQ(Pixel(b, 1, 3), 0u);

  Bitmap l(20, 20);
  Graphics gl(&l);
  gl.SetSmoothingMode(SmoothingModeAntiAlias);
  Pen pen(Color(255, 0, 0, 255), 1);
  ASSERT_EQ(gl.DrawLine(&pen, 2, 5, 17, 5), Ok);  // a 1-pixel line on whole coordinates is crisp
  EXPECT_EQ(Pixel(l, 10, 5), 0xFF0000FFu);
  EXPECT_EQ(Pixel(l, 10, 4), 0u);
  EXPECT_EQ(Pixel(l, 10, 6), 0u);

  Bitmap d(40, 3);
  Graphics gd(&d);
  Pen dashed(Color(255, 0, 0, 0), 1);
  // Lengths are in pen widths, so a pen of width 1 alternates one pixel on and one off, about 20
  // of each over 40 pixels. The loose limits leave room for the phase and the line's ends.
  REAL pattern[2] = {1, 1};
  ASSERT_EQ(dashed.SetDashPattern(pattern, 2), Ok);
  ASSERT_EQ(gd.DrawLine(&dashed, 0, 1, 40, 1), Ok);
  int on = 0, off = 0;
  for (int x = 0; x < 40; ++x) (Pixel(d, x, 1) >> 24 ? on : off)++;
  EXPECT_GT(on, 10);
  EXPECT_GT(off, 10);
  EXPECT_EQ(dashed.SetDashPattern(pattern, 0), InvalidParameter);

  Bitmap gr(100, 10);
  Graphics gg(&gr);
  LinearGradientBrush lg(RectF(0, 0, 100, 10), Color(255, 0, 0, 0), Color(255, 255, 255, 255), 0.0f, TRUE);
  lg.SetWrapMode(WrapModeTileFlipXY);
  ASSERT_EQ(gg.FillRectangle(&lg, 0, 0, 100, 10), Ok);
  Color left, right;
  // The centre of pixel 0 is 0.5% along the ramp, about 1 of 255, and that of pixel 99 is 99.5%,
  // about 254.
  gr.GetPixel(0, 5, &left);
  gr.GetPixel(99, 5, &right);
  EXPECT_LT(left.GetR(), 5);
  EXPECT_GT(right.GetR(), 250);
  LinearGradientBrush down(RectF(0, 0, 10, 100), Color(255, 0, 0, 0), Color(255, 255, 255, 255), 90.0f, TRUE);
  // ColorAt returns 0xAARRGGBB, so shifting by 16 extracts red. At 90 degrees the ramp runs down:
  // y = 1 gives about 2.55 and y = 99 about 252.
  EXPECT_LT((down.ColorAt(5, 1) >> 16) & 0xFF, 5u);
  EXPECT_GT((down.ColorAt(5, 99) >> 16) & 0xFF, 250u);

  Bitmap arc(40, 40);
  Graphics ga(&arc);
  ga.SetSmoothingMode(SmoothingModeAntiAlias);
  Pen thick(Color(255, 0, 128, 0), 3);
  ASSERT_EQ(ga.DrawArc(&thick, 5.0f, 5.0f, 30.0f, 30.0f, 0.0f, 90.0f), Ok);  // clockwise from 3 o'clock to 6
  // The box gives a circle of radius 15 about (20, 20). Its 3 o'clock point is (35, 20) and its 6
  // o'clock point (20, 35). The 9 and 12 o'clock points, (5, 20) and (20, 5), lie outside the
  // quarter turn and stay clear.
  EXPECT_GT(Pixel(arc, 35, 20) >> 24, 0u);
  EXPECT_GT(Pixel(arc, 20, 35) >> 24, 0u);
  EXPECT_EQ(Pixel(arc, 5, 20) >> 24, 0u);
  EXPECT_EQ(Pixel(arc, 20, 5) >> 24, 0u);

  Bitmap el(40, 40);
  Graphics ge(&el);
  ge.SetSmoothingMode(SmoothingModeAntiAlias);
  SolidBrush blue(Color(255, 0, 0, 255));
  ASSERT_EQ(ge.FillEllipse(&blue, 5.0f, 5.0f, 30.0f, 30.0f), Ok);  // a full turn fills, not cancels
  EXPECT_EQ(Pixel(el, 20, 20), 0xFF0000FFu);
  EXPECT_EQ(Pixel(el, 2, 2), 0u);

  GraphicsPath path;
  PointF tri[3] = {{0, 0}, {20, 0}, {0, 20}};
  path.AddPolygon(tri, 3);
  Bitmap p(20, 20);
  Graphics gp(&p);
  ASSERT_EQ(gp.FillPath(&red, &path), Ok);
  // The long side is the line x + y = 20. (2, 2) lies well inside it and (18, 18) well beyond.
  EXPECT_EQ(Pixel(p, 2, 2), 0xFFFF0000u);
  EXPECT_EQ(Pixel(p, 18, 18), 0u);
  EXPECT_EQ(gp.FillPath(&red, nullptr), InvalidParameter);
  // A NaN size has to be caught by an explicit check, since ordinary comparisons with NaN are
  // false and would let it through a range test.
  EXPECT_EQ(gp.FillRectangle(&red, RectF(0, 0, NAN, 3)), InvalidParameter);
}

TEST(GdiplusShapes, GraphicsOnADcFollowsItsOriginAndClip) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 30;
  bmi.bmiHeader.biHeight = 30;  // bottom-up
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP hbm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, hbm);
  // Takes device coordinates from the top and flips the row, because memory starts with the bottom
  // one: (5, 5) is index 24 * 30 + 5 = 725.
  auto at = [&](int x, int y) { return static_cast<uint32_t*>(bits)[(29 - y) * 30 + x]; };
  // The origin must be set before the clip, which is given in logical units and stored in device
  // units. In the other order the clip would stay at device 0..10.
  SetViewportOrgEx(dc, 5, 5, nullptr);
  IntersectClipRect(dc, 0, 0, 10, 10);  // logical: device 5..15
  {
    Graphics g(dc);
    ASSERT_EQ(g.GetLastStatus(), Ok);
    SolidBrush green(Color(255, 0, 255, 0));
    // In device units the fill runs from 0 to 40, past the clip on every side, so the pixels
    // checked below depend on the clip alone.
    ASSERT_EQ(g.FillRectangle(&green, -5, -5, 40, 40), Ok);
  }
  EXPECT_EQ(at(5, 5), 0xFF00FF00u);
  EXPECT_EQ(at(14, 14), 0xFF00FF00u);
  EXPECT_EQ(at(15, 15), 0u);
  EXPECT_EQ(at(4, 10), 0u);
  // A bitmap has to be deselected before it is deleted, and the Graphics over the DC is already
  // gone at this point.
  SelectObject(dc, old);
  DeleteObject(hbm);
  DeleteDC(dc);
  // dc still holds its old value, but the handle was deleted, so the constructor must notice that
  // and not draw through it.
  Graphics dead(dc);
  EXPECT_EQ(dead.GetLastStatus(), InvalidParameter);
}

}  // namespace

namespace {

TEST(GdiplusImage, AGifTooLargeForItsBudgetFailsFromAStream) {
  // Twenty 2048 x 2048 frames in a few hundred bytes: refused, not decoded into 320 MiB (and
  // twice that once premultiplied).
  std::vector<uint8_t> gif = codec_fixtures::GifWithFrames(2048, 2048, 20);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, gif.size());
  ASSERT_NE(mem, nullptr);
  std::memcpy(GlobalLock(mem), gif.data(), gif.size());
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last release; a GlobalFree here
  // would free it twice.
  ASSERT_EQ(CreateStreamOnHGlobal(mem, TRUE, &stream), S_OK);
  Image* img = Image::FromStream(stream);
  stream->Release();
  // FromStream gives back an object even when decoding fails. The error is in its status, and the
  // caller still has to delete it.
  ASSERT_NE(img, nullptr);
  EXPECT_NE(img->GetLastStatus(), Ok);
  EXPECT_EQ(img->GetFrameCount(&FrameDimensionTime), 0u);
  delete img;
}

// An image read from a stream over a copy of `bytes`, as the program reads downloaded pictures.
std::unique_ptr<Bitmap> BitmapFromBytes(const std::vector<uint8_t>& bytes) {
  // A null result means that the memory or the stream could not be made. A decoding failure gives
  // a Bitmap with a bad status instead, so callers check both.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!mem) return nullptr;
  std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(mem, TRUE, &stream) != S_OK) return nullptr;
  std::unique_ptr<Bitmap> bmp(new Bitmap(stream));
  // Drops the caller's reference. The memory went to the stream with TRUE, so it needs no separate
  // free.
  stream->Release();
  return bmp;
}

TEST(GdiplusImage, GifsWithCanvasesPastTheLimitsFailFromAStream) {
  using namespace codec_fixtures;
  GifFrameSpec pixel;
  pixel.indices = {0};
  const std::vector<std::vector<uint8_t>> refused = {
      {kGifWideCanvas, kGifWideCanvas + sizeof kGifWideCanvas},
      {kGifTwoFramesWideCanvas, kGifTwoFramesWideCanvas + sizeof kGifTwoFramesWideCanvas},
      {kGifLargeCanvasNoFrame, kGifLargeCanvasNoFrame + sizeof kGifLargeCanvasNoFrame},
      GifFile(velm::codec::kMaxGifSide + 1, 3, {pixel}),
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    // The trace shows the index in refused. Index 3 is the canvas just one pixel past the side
    // limit and only 3 high, so its area is small and its width alone must get it refused.
    SCOPED_TRACE(i);
    std::unique_ptr<Bitmap> bmp = BitmapFromBytes(refused[i]);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->GetLastStatus(), UnknownImageFormat);
    EXPECT_EQ(bmp->GetWidth(), 0u);
    EXPECT_EQ(bmp->GetFrameCount(&FrameDimensionTime), 0u);
  }
}

TEST(GdiplusImage, AnOrdinaryAnimatedGifKeepsEveryFrame) {
  // 200 frames on a 200 x 150 canvas: a white first frame, then a 10 x 10 patch per frame moving
  // along the rows.
  using namespace codec_fixtures;
  std::vector<GifFrameSpec> frames(1);
  frames[0].width = 200;
  frames[0].height = 150;
  // Index 3 is white in the palette used here; 0, 1 and 2 are red, green and blue, in the order of
  // the colour table below.
  frames[0].indices.assign(200 * 150, 3);
  for (int i = 1; i < 200; ++i) {
    GifFrameSpec f;
    // Patches fill 20 columns and then move down a row. Frame 57 sits at column 17, row 2, so left
    // is 170 and top 20, and its index 57 % 3 = 0 makes it red.
    f.left = i % 20 * 10;
    f.top = i / 20 * 10;
    f.width = f.height = 10;
    f.indices.assign(100, static_cast<uint8_t>(i % 3));
    f.delay_cs = 4;
    frames.push_back(f);
  }
  std::unique_ptr<Bitmap> bmp = BitmapFromBytes(GifFile(200, 150, frames));
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(bmp->GetLastStatus(), Ok);
  ASSERT_EQ(bmp->GetFrameCount(&FrameDimensionTime), 200u);
  const ARGB colour[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (UINT i : {1u, 57u, 198u, 199u}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(bmp->SelectActiveFrame(&FrameDimensionTime, i), Ok);
    // Adding 9 reads the last pixel of the patch, so a patch that is short or shifted left or up
    // fails the check.
    EXPECT_EQ(Pixel(*bmp, static_cast<int>(i % 20 * 10 + 9), static_cast<int>(i / 20 * 10 + 9)), colour[i % 3]);
    // The patches end at y = 100, so this corner keeps the white of the first frame only if frames
    // are laid over one another.
    EXPECT_EQ(Pixel(*bmp, 199, 149), 0xFFFFFFFFu);
  }
}

TEST(GdiplusImage, ImagesFromStreamsOverGlobalMemory) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof codec_fixtures::kGif3Frames);
  ASSERT_NE(mem, nullptr);
  std::memcpy(GlobalLock(mem), codec_fixtures::kGif3Frames, sizeof codec_fixtures::kGif3Frames);
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  // FALSE leaves the memory with the test, so releasing the stream does not free it. The image is
  // deleted first and GlobalFree comes last.
  ASSERT_EQ(CreateStreamOnHGlobal(mem, FALSE, &stream), S_OK);
  Image* img = Image::FromStream(stream);
  stream->Release();
  ASSERT_EQ(img->GetLastStatus(), Ok);
  EXPECT_EQ(img->GetWidth(), 2u);
  EXPECT_EQ(img->GetFrameCount(&FrameDimensionTime), 3u);
  delete img;
  GlobalFree(mem);

  HGLOBAL junk = GlobalAlloc(GMEM_MOVEABLE, 16);
  std::memset(GlobalLock(junk), 0x5A, 16);
  GlobalUnlock(junk);
  IStream* bad = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(junk, TRUE, &bad), S_OK);
  // The stream is still referenced while this Bitmap is built and queried. Its release at the end
  // also frees the junk memory, which was handed over with TRUE.
  Bitmap fails(bad);
  EXPECT_NE(fails.GetLastStatus(), Ok);
  EXPECT_EQ(fails.GetWidth(), 0u);
  bad->Release();
}

}  // namespace

namespace {

// The 32-bit pixels of a bitmap handle, top row first.
std::vector<uint32_t> HandlePixels(HBITMAP hbm, int* w, int* h) {
  BITMAP bm{};
  // A null or unreadable handle gives an empty vector and leaves *w and *h as they were, so
  // callers set them to 0 beforehand.
  if (!hbm || !GetObjectW(hbm, sizeof bm, &bm)) return {};
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  // The cast comes before the multiplication, so the product is worked out in size_t and cannot
  // overflow int.
  std::vector<uint32_t> px(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = bm.bmWidth;
  // The negative height asks for the top row first, whichever way the bitmap stores its rows.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // GetDIBits returns the number of rows copied, so anything below the full height counts as a
  // failure.
  EXPECT_EQ(GetDIBits(dc, hbm, 0, bm.bmHeight, px.data(), &bi, DIB_RGB_COLORS), bm.bmHeight);
  DeleteDC(dc);
  return px;
}

// Pseudo-random but fixed by the coordinates, so a picture can be rebuilt anywhere without storing
// it. Unsigned arithmetic wraps by definition, so the results are the same on each run. Noise(0,
// 0) is 0.
uint32_t Noise(int x, int y) {
  uint32_t v = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return v ^ (v >> 15);
}

// Writes a noise picture through the real encoder and returns the file's bytes. The file is gone
// once the function returns, so the bytes are read before that.
std::vector<uint8_t> EncodedNoise(const char16_t* mime, int w, int h, bool alpha) {
  Bitmap b(w, h, PixelFormat32bppARGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Color(alpha ? Noise(x, y) : (Noise(x, y) | 0xFF000000u)));
  TempFile f(mime == std::u16string(u"image/png") ? ".png" : ".jpg");
  CLSID clsid = EncoderFor(mime);
  EXPECT_EQ(b.Save(f.wide().c_str(), &clsid), Ok);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(velm::codec::ReadFileBytes(f.path, &bytes));
  return bytes;
}

}  // namespace

TEST(GdiplusImage, FileStraightToAHandleMatchesBitmapThenGetHBITMAP) {
  const std::vector<uint8_t> jpeg = EncodedNoise(u"image/jpeg", 37, 23, false);  // sizes off the 8/16 grid
  // Keeps the first two thirds of the file, so the headers are whole and the data breaks off
  // later.
  std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() * 2 / 3));
  // A JPEG whose data ends inside a scan is no picture either way (its lower part would be blank).
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // Defaults to true, so only the shortened JPEG has to say that it fails.
    bool picture = true;
  } files[] = {
      {"noisy jpeg", jpeg},
      {"small jpeg", std::vector<uint8_t>(codec_fixtures::kJpeg16, codec_fixtures::kJpeg16 + sizeof codec_fixtures::kJpeg16)},
      {"jpeg cut short", truncated, false},
      {"png with alpha", EncodedNoise(u"image/png", 19, 11, true)},
      {"small png", std::vector<uint8_t>(codec_fixtures::kPng3x2, codec_fixtures::kPng3x2 + sizeof codec_fixtures::kPng3x2)},
      {"gif", std::vector<uint8_t>(codec_fixtures::kGif3Frames, codec_fixtures::kGif3Frames + sizeof codec_fixtures::kGif3Frames)},
      {"bmp", {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0,
               0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0,
               0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
  };
  // Opaque, half transparent and fully transparent backgrounds, since the blend may treat the
  // background's own alpha differently in the two routes.
  const Color backgrounds[] = {Color(255, 0, 0, 0), Color(128, 200, 100, 50), Color(0, 0, 0, 0)};
  for (const auto& f : files) {
    TempFile file(".img", f.bytes.data(), f.bytes.size());
    for (const Color& bg : backgrounds) {
      SCOPED_TRACE(std::string(f.name) + " over " + std::to_string(bg.GetValue()));
      Bitmap whole(file.wide().c_str());
      if (!f.picture) {
        EXPECT_NE(whole.GetLastStatus(), Ok);
        // A non-null start value shows that the function clears the output itself on failure;
        // starting from null would prove nothing.
        HBITMAP none = reinterpret_cast<HBITMAP>(1);
        // The direct route must fail with the very status of the Bitmap constructor, not merely
        // fail.
        EXPECT_EQ(velm::gdiplus::LoadFileAsHBITMAP(file.wide().c_str(), bg, &none), whole.GetLastStatus());
        EXPECT_EQ(none, nullptr);
        continue;
      }
      ASSERT_EQ(whole.GetLastStatus(), Ok);
      HBITMAP want = nullptr, got = nullptr;
      ASSERT_EQ(whole.GetHBITMAP(bg, &want), Ok);
      ASSERT_EQ(velm::gdiplus::LoadFileAsHBITMAP(file.wide().c_str(), bg, &got), Ok);
      int ww = 0, wh = 0, gw = 0, gh = 0;
      // Both handles are read back through the same helper, so a difference comes from how they
      // were made. Comparing the sizes first tells a wrong shape from wrong pixels.
      const std::vector<uint32_t> a = HandlePixels(want, &ww, &wh), b = HandlePixels(got, &gw, &gh);
      EXPECT_EQ(gw, ww);
      EXPECT_EQ(gh, wh);
      EXPECT_EQ(a, b);
      DIBSECTION ds{};
      // GetObjectW fills a whole DIBSECTION only for a DIB section, so the returned size also
      // shows which kind of bitmap this is.
      ASSERT_EQ(GetObjectW(got, sizeof ds, &ds), static_cast<int>(sizeof ds));
      EXPECT_LT(ds.dsBmih.biHeight, 0);  // top-down, as GetHBITMAP makes it
      EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
      DeleteObject(want);
      DeleteObject(got);
    }
  }
  // Failures answer as the Bitmap constructor does and hand back nothing.
  HBITMAP out = reinterpret_cast<HBITMAP>(1);
  EXPECT_EQ(velm::gdiplus::LoadFileAsHBITMAP(u"/nonexistent/picture.jpg", Color(), &out), FileNotFound);
  EXPECT_EQ(out, nullptr);
  const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8};
  TempFile broken(".jpg", junk, sizeof junk);
  EXPECT_EQ(velm::gdiplus::LoadFileAsHBITMAP(broken.wide().c_str(), Color(), &out), UnknownImageFormat);
  EXPECT_EQ(out, nullptr);
  // A JPEG that fails after its rows were written frees the half-filled section (no leak at exit).
  std::vector<uint8_t> late(codec_fixtures::kJpeg16, codec_fixtures::kJpeg16 + sizeof codec_fixtures::kJpeg16 - 2);
  const uint8_t sof[] = {0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03,
                         0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xd9};
  late.insert(late.end(), sof, sof + sizeof sof);
  TempFile late_file(".jpg", late.data(), late.size());
  EXPECT_EQ(velm::gdiplus::LoadFileAsHBITMAP(late_file.wide().c_str(), Color(), &out), UnknownImageFormat);
  EXPECT_EQ(out, nullptr);
  // A null path is refused as a bad argument, which is a different status from a file that does
  // not exist.
  EXPECT_EQ(velm::gdiplus::LoadFileAsHBITMAP(nullptr, Color(), &out), InvalidParameter);
}

// Every picture read from a file is read within velm::codec::kMaxFileBytes: a larger file is
// refused before it is read, by every way a file becomes a picture. Without the bound a picture
// followed by a hole (made with truncate, as a hostile file is) was read whole into memory, the
// reading thread held all the while, and its picture then shown. Within the bound it still loads.
TEST(GdiplusImage, APictureFilePastTheBoundIsRefusedUnread) {
  const std::vector<uint8_t> png(codec_fixtures::kPng3x2, codec_fixtures::kPng3x2 + sizeof codec_fixtures::kPng3x2);
  const struct {
    const char* what;
    std::vector<uint8_t> head;
    uint64_t size;  // the file's size, the rest of it a hole
    bool loads;
  } cases[] = {
      {"a picture with a short hole after it", png, png.size() + 1024 * 1024, true},
      {"a picture, then a hole one byte past the bound", png, velm::codec::kMaxFileBytes + 1, false},
      // The signature and the header chunk of a PNG, then nothing for 2 GiB.
      {"a PNG header, then a 2 GiB hole", std::vector<uint8_t>(png.begin(), png.begin() + 33), 2ull << 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFile f(".png", c.head.data(), c.head.size());
    // truncate extends the file without writing data, so even the 2 GiB case takes up hardly any
    // disk space on a file system with sparse files.
    ASSERT_EQ(truncate(f.path.c_str(), static_cast<off_t>(c.size)), 0);
    Bitmap bitmap(f.wide().c_str());
    // Comparing the two booleans covers both outcomes, so one loop body serves the files that load
    // and those that do not.
    EXPECT_EQ(bitmap.GetLastStatus() == Ok, c.loads);
    if (c.loads) {
      EXPECT_EQ(bitmap.GetWidth(), 3u);
    }
    Image image(f.wide().c_str());
    EXPECT_EQ(image.GetLastStatus() == Ok, c.loads);
    HBITMAP handle = nullptr;
    EXPECT_EQ(velm::gdiplus::LoadFileAsHBITMAP(f.wide().c_str(), Color(), &handle) == Ok, c.loads);
    EXPECT_EQ(handle != nullptr, c.loads);
    if (handle) DeleteObject(handle);
    velm::codec::Image decoded;
    // The codec's own entry point is tested too, so the bound holds below the GDI+ layer as well
    // as through it.
    EXPECT_EQ(velm::codec::DecodeFile(f.path, &decoded), c.loads);
  }
}

TEST(GdiplusImage, DrawImageFromThirtyTwoBitCallerMemoryMatchesACopy) {
  // A 64 x 48 picture as a handle; its fourth bytes hold junk, which GDI+ ignores for these bitmaps.
  const int w = 64, h = 48;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* p = nullptr;
  HBITMAP hbm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(hbm, nullptr);
  auto* top_down = static_cast<uint32_t*>(p);
  std::vector<uint32_t> bottom_up(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Both buffers hold the same picture, one with its rows reversed: y = 0 goes to row 47 of
      // bottom_up.
      top_down[y * w + x] = Noise(x, y);
      bottom_up[static_cast<size_t>(h - 1 - y) * w + x] = Noise(x, y);
    }
  Bitmap copy(hbm, nullptr);
  Bitmap over(w, h, w * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(top_down));
  // With a negative stride the pointer must name the top row, which is the last one in this
  // buffer. Each following row is then 256 bytes earlier in memory.
  Bitmap over_up(w, h, -w * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(bottom_up.data() + static_cast<size_t>(h - 1) * w));
  ASSERT_EQ(over.GetLastStatus(), Ok);
  ASSERT_EQ(over_up.GetLastStatus(), Ok);
  const struct {
    InterpolationMode mode;
    Rect dest;
    int sx, sy, sw, sh;
  } draws[] = {
      {InterpolationModeHighQuality, Rect(0, 0, 13, 13), 5, 3, 50, 41},   // shrinking: box average
      {InterpolationModeHighQuality, Rect(2, 1, 40, 30), 10, 7, 31, 25},  // about 1:1: bilinear
      {InterpolationModeBilinear, Rect(0, 0, 50, 50), 60, 40, 10, 10},    // enlarging at the edge
      {InterpolationModeNearestNeighbor, Rect(0, 0, 23, 17), 0, 0, 64, 48},
  };
  for (const auto& d : draws) {
    SCOPED_TRACE(d.sx);
    Bitmap want(50, 50), got(50, 50), got_up(50, 50);
    // Runs the same draw from the copy and from both views of caller memory, so the copy's result
    // serves as the expected one.
    for (auto [target, source] : {std::pair{&want, &copy}, std::pair{&got, &over}, std::pair{&got_up, &over_up}}) {
      Graphics g(target);
      g.SetInterpolationMode(d.mode);
      ASSERT_EQ(g.DrawImage(source, d.dest, d.sx, d.sy, d.sw, d.sh, UnitPixel), Ok);
    }
    // Goes over the whole target and not just the destination rectangle, so a stray write outside
    // it is found too.
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) {
        ASSERT_EQ(Pixel(got, x, y), Pixel(want, x, y)) << x << "," << y;
        ASSERT_EQ(Pixel(got_up, x, y), Pixel(want, x, y)) << x << "," << y;
      }
  }
  // over reads straight from the section's memory, so the handle has to last until the final draw.
  DeleteObject(hbm);
}

TEST(GdiplusImage, LargeSectionsComeZeroedOnHugePageBoundaries) {
  // 17.2 MB: above the size from which pixel memory is mapped on its own.
  const int w = 2048, h = 2100;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* p = nullptr;
  HBITMAP hbm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(hbm, nullptr);
  auto* bits = static_cast<uint32_t*>(p);
  // uintptr_t{2} << 20 is 2 MiB, the huge page size in the test's name.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (uintptr_t{2} << 20), 0u);
  const size_t n = static_cast<size_t>(w) * h;
  EXPECT_EQ(bits[0], 0u);
  EXPECT_EQ(bits[n / 2], 0u);
  EXPECT_EQ(bits[n - 1], 0u);
  bits[n - 1] = 0x00123456;  // the top-left pixel of a bottom-up section
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hbm);
  // Index n - 1 is the last column of the last row in memory, which a bottom-up section shows as
  // (2047, 0). The bytes swap places on the way: memory holds 0x00RRGGBB, while RGB() puts red
  // lowest.
  EXPECT_EQ(GetPixel(dc, w - 1, 0), RGB(0x12, 0x34, 0x56));
  EXPECT_TRUE(SetPixel(dc, 0, h - 1, RGB(1, 2, 3)) != CLR_INVALID);
  // The write goes through the DC and is read from memory: (0, h - 1) is the bottom-left pixel,
  // which a bottom-up section stores first.
  EXPECT_EQ(bits[0], 0x00010203u);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(hbm));
  // A device-dependent bitmap of that size as well.
  HBITMAP ddb = CreateBitmap(w, h, 1, 32, nullptr);
  ASSERT_NE(ddb, nullptr);
  EXPECT_TRUE(DeleteObject(ddb));
}

// A phone's photo stored turned (its EXIF orientation, all eight, in both byte orders) comes
// upright through GDI+ from a file and from a stream, and straight into a bitmap handle: its size
// is the upright one and each pixel is where the orientation puts it.
TEST(GdiplusImage, JpegsStandUprightFromFilesStreamsAndHandles) {
  // The sides differ, so a quarter turn shows in the size: orientations 5 to 8 must come out as 40
  // by 24.
  const int w = 24, h = 40;
  const std::vector<uint8_t> plain = exif_jpeg::QuarterJpeg(w, h);
  // The expected pixels come from decoding the same JPEG without the orientation tag. Compression
  // loss is then the same on both sides, and exact comparison works.
  velm::codec::Image stored;
  ASSERT_TRUE(velm::codec::Decode(plain.data(), plain.size(), &stored));
  // Clears the top byte, so the comparison covers colour only and does not depend on what each
  // route stores as alpha.
  auto opaque = [](std::vector<uint32_t> px) {
    for (uint32_t& v : px) v &= 0xFFFFFF;
    return px;
  };
  auto pixels_of = [](Bitmap& b) {
    std::vector<uint32_t> px;
    for (UINT y = 0; y < b.GetHeight(); ++y)
      for (UINT x = 0; x < b.GetWidth(); ++x) px.push_back(Pixel(b, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
    return px;
  };
  for (bool motorola : {false, true}) {
    for (int o = 1; o <= 8; ++o) {
      // "II" and "MM" are the byte-order marks of the EXIF data, little-endian and big-endian.
      SCOPED_TRACE(std::string(motorola ? "MM" : "II") + ", orientation " + std::to_string(o));
      const std::vector<uint8_t> jpeg = exif_jpeg::WithApp1(plain, {exif_jpeg::OrientationPayload(o, motorola)});
      int uw = 0, uh = 0;
      // Turns the stored pixels by a separate helper, and uw and uh receive the upright size.
      const std::vector<uint32_t> want = exif_jpeg::Upright(opaque(stored.frames[0].pixels), w, h, o, &uw, &uh);
      TempFile file(".jpg", jpeg.data(), jpeg.size());
      Bitmap from_file(file.wide().c_str());
      ASSERT_EQ(from_file.GetLastStatus(), Ok);
      EXPECT_EQ(from_file.GetWidth(), static_cast<UINT>(uw));
      EXPECT_EQ(from_file.GetHeight(), static_cast<UINT>(uh));
      EXPECT_EQ(pixels_of(from_file), want);
      std::unique_ptr<Bitmap> streamed = BitmapFromBytes(jpeg);
      ASSERT_TRUE(streamed && streamed->GetLastStatus() == Ok);
      EXPECT_EQ(pixels_of(*streamed), want);
      HBITMAP handle = nullptr;
      ASSERT_EQ(velm::gdiplus::LoadFileAsHBITMAP(file.wide().c_str(), Color(255, 0, 0, 0), &handle), Ok);
      int hw = 0, hh = 0;
      const std::vector<uint32_t> dib = opaque(HandlePixels(handle, &hw, &hh));
      // HandlePixels has already copied the pixels, so the handle can go before the comparisons.
      DeleteObject(handle);
      EXPECT_EQ(hw, uw);
      EXPECT_EQ(hh, uh);
      EXPECT_EQ(dib, want);
    }
  }
}
