// The page-image panel and the drawing of its arrangement into the panel, a page and a PNG file.
#include "gui/reader/zu_page_image_oprate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "base/file_name_conversions.h"
#include "base/logging.h"
#include "common/zu_string_util.h"
#include "gdiplus.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/reader/zu_novel_widget.h"
#include "win/file_name_display.h"
#include "win/kernel_file_util.h"

namespace {

struct ZuRectBand {
  ZuRect rect;
  uint32_t c1, c2;
  double angle;
};

Gdiplus::Color ToGdip(uint32_t c) {
  return Gdiplus::Color(static_cast<BYTE>(c >> 24), static_cast<BYTE>(c & 0xFF), static_cast<BYTE>((c >> 8) & 0xFF),
                        static_cast<BYTE>((c >> 16) & 0xFF));
}

// A fade band filled only where it meets the area: the gradient is the whole band's, the pixels
// touched only the visible ones (a band of a picture zoomed far past the page stays cheap).
void FillBand(WidgetPainter* painter, HDC hdc, const ZuRectBand& band, const ZuRect& area);

// A scaled copy above this many bytes is not made; the page draws from the source instead.
constexpr double kMaxScaledBytes = 256.0 * 1024 * 1024;

}  // namespace

namespace {
void FillBand(WidgetPainter* painter, HDC hdc, const ZuRectBand& band, const ZuRect& area) {
  const ZuRect shown = band.rect.Intersect(area);
  if (shown.IsEmpty() || band.rect.Width() <= 0 || band.rect.Height() <= 0 || !hdc) return;
  int ox = 0, oy = 0;
  painter->GetOrigin(&ox, &oy);
  const Gdiplus::Rect whole(band.rect.left + ox, band.rect.top + oy, band.rect.Width(), band.rect.Height());
  Gdiplus::LinearGradientBrush brush(whole, ToGdip(band.c1), ToGdip(band.c2), static_cast<Gdiplus::REAL>(band.angle),
                                     TRUE);
  brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  Gdiplus::Graphics g(hdc);
  g.FillRectangle(&brush, Gdiplus::Rect(shown.left + ox, shown.top + oy, shown.Width(), shown.Height()));
}
}  // namespace

ZuPageImageOprate::ZuPageImageOprate(ZuWidget* parent, const ZuRect& rect, int) : ZuWidget(parent, rect) {
  bounds = rect;
}

ZuPageImageOprate::~ZuPageImageOprate() {
  // A decode under way stops at its next row; its answer is dropped. A write under way goes on:
  // it is an apply the person asked for, and its answer goes to the reader widget.
  load_job_.Cancel();
  scaled_.bitmap.reset();
  face_.bitmap.reset();
  if (source_) source_->Release();
  source_ = nullptr;
}

void ZuPageImageOprate::AddObserver(ZuPageImageObserver* observer) {
  if (observer) observers_.push_back(observer);
}

void ZuPageImageOprate::RemoveObserver(ZuPageImageObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void ZuPageImageOprate::Invalidate() {
  ZuWidget::Invalidate();
  std::vector<ZuPageImageObserver*> list = observers_;
  for (ZuPageImageObserver* o : list) o->OnPageImageChanged(this);
}

void ZuPageImageOprate::DropScaledCopy() {
  for (ScaledCopy* copy : {&scaled_, &face_}) {
    copy->job.Cancel();
    copy->bitmap.reset();
  }
}

void ZuPageImageOprate::SetReviseColor(uint32_t color) {
  bk_color_ = color;
  Invalidate();
}

void ZuPageImageOprate::SetZoomFactor(double zoom) {
  zoom_ = zoom;
  DropScaledCopy();
}

void ZuPageImageOprate::FitImageRect(const ZuRect& target) {
  const double aspect = source_rect_.Height() != 0 ? static_cast<double>(source_rect_.Width()) / source_rect_.Height() : 1.0;
  ZuRect b = GetBounds();
  offset_.Offset(1, 1);
  b.Deflate(5, 5, 5, 5);
  const double w = target.Width();
  const double h = aspect != 0 ? w / aspect : 0;
  image_rect_ = ZuRect().SetXYWH(static_cast<int>(b.left + (b.Width() - w) / 2), static_cast<int>(b.top + (b.Height() - h) / 2),
                                 static_cast<int>(w), static_cast<int>(h));
}

namespace {
// A skin image (a name in the package or beside the program) as a picture to arrange; null when
// there is none.
SharedPageBitmap* SkinPicture(const std::u16string& name) {
  SkinImage* image = LoadSkinImage(name);
  if (!image) return nullptr;
  SharedPageBitmap* picture = nullptr;
  BITMAP info{};
  if (image->width > 0 && image->height > 0 && GetObjectW(image->bitmap, sizeof info, &info) && info.bmBitsPixel == 32) {
    std::vector<uint32_t> pixels(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
    if (GetBitmapBits(image->bitmap, static_cast<LONG>(pixels.size() * 4), pixels.data()) > 0)
      picture = SharedPageBitmap::AdoptPixels(std::move(pixels), image->width, image->height,
                                              ZuSize(image->width, image->height));
  }
  DeleteSkinImage(image);
  return picture;
}
}  // namespace

bool ZuPageImageOprate::LoadImage(const std::u16string& path, const ZuRect& target) {
  if (path.empty()) return false;
  // A name inside the package or beside the program: the skin loader finds it. A picture file
  // anywhere is decoded once for both the panel and the pages (a large one kept shrunk).
  SharedPageBitmap* source = path[0] != u'/' ? SkinPicture(path) : page_picture::Decode(path);
  if (!source) return false;
  load_job_.Cancel();
  TakePicture(source, target);
  source->Release();
  return true;
}

bool ZuPageImageOprate::LoadImageLater(const std::u16string& path, const ZuRect& target) {
  if (path.empty()) return false;
  if (path[0] != u'/') return LoadImage(path, target);
  if (!page_picture::MayBePicture(path)) return false;
  auto share = StartSharedDecode(path, true);
  load_job_.Start<page_picture::PictureRef>(
      [path, share](const std::atomic<bool>& stop) {
        page_picture::PictureRef picture = page_picture::Own(page_picture::Decode(path, &stop));
        share->Keep(picture, !stop.load());
        return picture;
      },
      [this, path, target](page_picture::PictureRef picture) {
        load_decode_.reset();
        if (!picture) {
          // Cut short, or replaced by something else since it was chosen: the panel keeps what it
          // showed, and the frame is told, to say so (an apply asked for meanwhile is not made,
          // and never answers).
          if (save_awaits_load_) save_writing_ = false;
          LOG(WARNING) << "The chosen picture " << WideToNarrow(velm::FileNameForDisplay(path))
                       << " could not be decoded; the panel keeps what it showed";
          const std::string id = WideToNarrow(element_id, 0);
          ZuGuiArgs event(id);
          event.SetChildString("ElementId", id);
          event.SetChildString("EventName", "LoadFailed");
          event.SetChildWString("path", path);
          FireEvent(this, &event);
          return;
        }
        TakePicture(picture.get(), target);
      });
  return true;
}

void ZuPageImageOprate::LoadWholeLater(const std::u16string& path) {
  if (path.empty() || !source_) return;
  const SharedPageBitmap* shown = source_;
  const ZuSize full = source_->FullSize();
  auto share = StartSharedDecode(path, false);
  load_job_.Start<page_picture::PictureRef>(
      [path, share](const std::atomic<bool>& stop) {
        page_picture::PictureRef picture = page_picture::Own(page_picture::Decode(path, &stop));
        share->Keep(picture);
        return picture;
      },
      [this, shown, full](page_picture::PictureRef picture) {
        load_decode_.reset();
        // The same picture (the file still holds it, nothing else was shown meanwhile): it takes the
        // copy's place, the part of it chosen scaled with it.
        if (picture && source_ == shown && picture->FullSize() == full && source_->Width() > 0 && source_->Height() > 0) {
          const double fx = static_cast<double>(picture->Width()) / source_->Width();
          const double fy = static_cast<double>(picture->Height()) / source_->Height();
          picture->AddRef();
          source_->Release();
          source_ = picture.get();
          source_rect_ = ZuRect().SetXYWH(static_cast<int>(source_rect_.left * fx), static_cast<int>(source_rect_.top * fy),
                                          static_cast<int>(std::lround(source_rect_.Width() * fx)),
                                          static_cast<int>(std::lround(source_rect_.Height() * fy)));
          TakeSourceScale();
          DropScaledCopy();
          Invalidate();
        }
      });
}

std::shared_ptr<page_picture::DecodeShare> ZuPageImageOprate::StartSharedDecode(const std::u16string& path, bool fresh) {
  load_decode_ = page_picture::NewPendingDecode(path);
  load_fresh_ = fresh;
  return std::make_shared<page_picture::DecodeShare>(load_decode_);
}

bool ZuPageImageOprate::ShowPicture(SharedPageBitmap* picture, const ZuRect& target) {
  if (!picture || !picture->get() || picture->Width() <= 0 || picture->Height() <= 0) return false;
  TakePicture(picture, target);
  return true;
}

void ZuPageImageOprate::TakePicture(SharedPageBitmap* source, const ZuRect& target) {
  shown_ = true;
  if (source) source->AddRef();
  if (source_) source_->Release();
  source_ = source;
  DropScaledCopy();
  offset_ = ZuPoint();
  source_rect_ = ZuRect().SetXYWH(0, 0, source_ ? source_->Width() : 0, source_ ? source_->Height() : 0);
  TakeSourceScale();
  FitImageRect(target);
  // The background takes the colour of the picture where the panel's far corner lies. Pixels hold
  // blue in their low byte; the framework's colours hold red there.
  if (source_ && source_->Width() > 0 && source_->Height() > 0) bk_color_ = CornerColour(*source_, GetWidth(), GetHeight());
  zoom_ = 1.0;
  v_fade_ = h_fade_ = kFreshFade;
  if (combo_h_) combo_h_->SetText(u"30%");
  if (combo_v_) combo_v_->SetText(u"30%");
  Invalidate();
  std::vector<ZuPageImageObserver*> list = observers_;
  for (ZuPageImageObserver* o : list) o->OnPageImageChanged(this);
}

void ZuPageImageOprate::SetSourceBitmap(SharedPageBitmap* bitmap, const ZuRect& target) {
  if (bitmap != source_) {
    if (bitmap) bitmap->AddRef();
    if (source_) source_->Release();
    source_ = bitmap;
    DropScaledCopy();
  }
  if (!source_ || !source_->get()) return;
  source_rect_ = ZuRect().SetXYWH(0, 0, static_cast<int>(source_->get()->GetWidth()),
                                  static_cast<int>(source_->get()->GetHeight()));
  TakeSourceScale();
  FitImageRect(target);
}

void ZuPageImageOprate::TakeSourceScale() {
  const int kept = source_rect_.Width();
  const int full = source_ ? source_->FullSize().width : 0;
  source_scale_ = kept > 0 && full > kept ? static_cast<double>(full) / kept : 1.0;
}

uint32_t ZuPageImageOprate::CornerColour(const SharedPageBitmap& picture, int width, int height) {
  const uint32_t p = picture.PixelAt(std::min(picture.Width() - 1, width), std::min(picture.Height() - 1, height));
  return (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
}

std::u16string ZuPageImageOprate::FormatArrangement(ZuPoint offset, double v_fade, double h_fade, double zoom,
                                                    double draw_scale, uint32_t bk_color) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d,%d,%d,%d,%d,%d", offset.x, offset.y,
                static_cast<int>(v_fade * 10000), static_cast<int>(h_fade * 10000), static_cast<int>(zoom * 10000),
                static_cast<int>(draw_scale * 10000), static_cast<int>(bk_color & 0xFF),
                static_cast<int>((bk_color >> 8) & 0xFF), static_cast<int>((bk_color >> 16) & 0xFF));
  return NarrowToWide(buffer, 0);
}

std::u16string ZuPageImageOprate::FormatSettings(double draw_scale) {
  return FormatArrangement(offset_, v_fade_, h_fade_, zoom_, draw_scale, bk_color_);
}

void ZuPageImageOprate::ApplySettings(const int n[9], int x, int y) {
  v_fade_ = n[2] / 10000.0;
  h_fade_ = n[3] / 10000.0;
  if (zoom_ != n[4] / 10000.0) DropScaledCopy();
  zoom_ = n[4] / 10000.0;
  offset_ = ZuPoint(x, y);
  bk_color_ = 0xFF000000u + static_cast<uint32_t>(n[8] & 0xFF) * 65536u + static_cast<uint32_t>(n[7] & 0xFF) * 256u +
              static_cast<uint32_t>(n[6] & 0xFF);
}

ZuPageImageOprate::SaveResult ZuPageImageOprate::SaveSourceImage(const std::u16string& path) {
  if (!shown_) return SaveResult::kNoPicture;
  // The settings will name this file: a write that failed must not pass for a saved picture.
  if (!source_ || !page_picture::WritePng(source_, path)) return SaveResult::kNotWritten;
  saved_path_ = path;
  saved_source_ = source_;
  return SaveResult::kSaved;
}

bool ZuPageImageOprate::StartSaveSourceImage(const std::u16string& path, double draw_scale, ZuWidget* gone_to,
                                             std::u16string* settings) {
  save_gone_to_ = gone_to ? gone_to->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  if (load_job_.Pending() && load_decode_) {
    // The picture is still being read: the write takes it from that decode (the process's, as the
    // write is, so a pop-up closed meanwhile or the program's end loses nothing the click asked).
    page_picture::ApplyRequest request;
    request.decode = load_decode_;
    request.path = path;
    if (load_fresh_) {
      // A picture just chosen is shown as TakePicture lays it out (FitImageRect moving it by one):
      // its arrangement follows from it.
      request.settings_for = [w = GetWidth(), h = GetHeight(), draw_scale](const SharedPageBitmap& picture) {
        return FormatArrangement(ZuPoint(1, 1), kFreshFade, kFreshFade, 1.0, draw_scale, CornerColour(picture, w, h));
      };
    } else if (source_) {
      // The whole of the picture shown, arranged as it is now; the copy shown when it is not read.
      source_->AddRef();
      request.picture = page_picture::Own(source_);
      request.settings = FormatSettings(draw_scale);
    }
    if (settings) *settings = request.settings;
    const bool awaits = !request.picture;
    StartWrite(std::move(request));
    save_awaits_load_ = awaits;
    return true;
  }
  if (!shown_ || !source_) return false;
  const std::u16string written_settings = DoSave(path, draw_scale);
  if (settings) *settings = written_settings;
  return true;
}

std::u16string ZuPageImageOprate::DoSave(const std::u16string& path, double draw_scale) {
  page_picture::ApplyRequest request;
  request.path = path;
  // The arrangement as the person left it at 应用, whatever is done in the panel meanwhile.
  request.settings = FormatSettings(draw_scale);
  if (source_) source_->AddRef();
  request.picture = page_picture::Own(source_);
  const std::u16string settings = request.settings;
  StartWrite(std::move(request));
  return settings;
}

void ZuPageImageOprate::StartWrite(page_picture::ApplyRequest request) {
  saved_path_.clear();
  saved_source_ = nullptr;
  save_writing_ = true;
  save_awaits_load_ = false;
  const std::u16string path = request.path;
  base::WeakPtr<ZuWidget> self = GetWeakPtr(), gone_to = save_gone_to_;
  page_picture::StartApplyWrite(std::move(request), [self, gone_to, path](const page_picture::ApplyOutcome& outcome) {
    auto* panel = static_cast<ZuPageImageOprate*>(self.get());
    ZuWidget* tell = panel ? static_cast<ZuWidget*>(panel) : gone_to.get();
    if (!tell) return;
    if (panel) {
      panel->save_writing_ = false;
      if (outcome.written) {
        panel->saved_path_ = path;
        panel->saved_source_ = outcome.picture.get();
      }
    }
    const std::string id = WideToNarrow(tell->element_id, 0);
    ZuGuiArgs event(id);
    event.SetChildString("ElementId", id);
    event.SetChildString("EventName", "Saved");
    event.SetChildWString("path", path);
    event.SetChildWString("SaveString", outcome.settings);
    if (!outcome.written) {
      event.SetChildString("Error", "NotWritten");
      // Why, as the system says it (a full disk, a folder that refuses it), for the person.
      event.SetChildString("ErrorCode", std::to_string(velm::Win32ErrorFromErrno(outcome.error)));
    }
    // To the handlers bound to the widget itself (the reader widget answers its own events otherwise).
    tell->ZuWidget::FireEvent(tell, &event);
  });
}

SharedPageBitmap* ZuPageImageOprate::SavedPicture(const std::u16string& path) const {
  return source_ && saved_source_ == source_ && !saved_path_.empty() && path == saved_path_ ? source_ : nullptr;
}

// ---- Geometry ----------------------------------------------------------------------------------------

ZuPageImageOprate::Geometry ZuPageImageOprate::ComputeGeometry(double base, double scale) const {
  Geometry g;
  g.W = base * zoom_ * scale;
  // A tenth of the picture's width in its file, whatever size it is kept at.
  const double tenth = std::floor(source_rect_.Width() * source_scale_ / 10.0);
  if (g.W < tenth) g.W = tenth;
  const double aspect = source_rect_.Height() != 0 ? static_cast<double>(source_rect_.Width()) / source_rect_.Height() : 1.0;
  g.H = aspect != 0 ? g.W / aspect : 0;
  g.C = g.W * h_fade_;
  g.D = g.H * v_fade_;
  return g;
}

std::vector<ZuPageImageOprate::Band> ZuPageImageOprate::ComputeBands(const Geometry& g, int aw, int ah,
                                                                     double right_end) const {
  const uint32_t bg = BackgroundOpaque(), clear = BackgroundClear();
  const int ox = offset_.x, oy = offset_.y;
  const int W = static_cast<int>(g.W), H = static_cast<int>(g.H);
  std::vector<Band> bands;
  double C = g.C;
  Band right;
  if (aw < right_end) {
    C = aw * h_fade_;
    right.rect = ZuRect().SetXYWH(static_cast<int>(aw - C + 1), oy, static_cast<int>(C), H);
  } else {
    right.rect = ZuRect().SetXYWH(static_cast<int>(ox + g.W - C + 1), oy, static_cast<int>(C), H);
  }
  right.c1 = bg;
  right.c2 = clear;
  right.angle = 180;
  bands.push_back(right);
  if (ox > 0) bands.push_back(Band{ZuRect().SetXYWH(ox, oy, static_cast<int>(C), H), clear, bg, 180});
  double D = g.D;
  const bool beyond = oy + g.H > ah;
  Band bottom;
  if (beyond) {
    D = ah * v_fade_;
    bottom.rect = ZuRect().SetXYWH(ox, static_cast<int>(ah - D + 1), W, static_cast<int>(D));
  } else {
    bottom.rect = ZuRect().SetXYWH(ox, static_cast<int>(oy + g.H - D + 1), W, static_cast<int>(D));
  }
  bottom.c1 = clear;
  bottom.c2 = bg;
  bottom.angle = 270;
  const bool has_top = oy > 0;
  const Band top{ZuRect().SetXYWH(ox, oy, W, static_cast<int>(D)), bg, clear, 270};
  if (beyond) {
    if (has_top) bands.push_back(top);
    bands.push_back(bottom);
  } else {
    bands.push_back(bottom);
    if (has_top) bands.push_back(top);
  }
  return bands;
}

// ---- Drawing -----------------------------------------------------------------------------------------

void ZuPageImageOprate::Render(HDC hdc) {
  ZuWidget::Render(hdc);
  if (!shown_ || !source_ || !source_->get()) return;
  WidgetPainter painter(this);
  const ZuRect b = GetBounds();
  painter.FillRect(hdc, b, BackgroundOpaque());
  painter.OffsetOrigin(b.left, b.top);
  const Geometry g = ComputeGeometry(image_rect_.Width(), 1.0);
  // Drawn from a copy at the drawn size, made once for it: the panel repaints with every move of
  // the mouse over it and every frame of its pop-up's animation.
  DrawSource(&painter, hdc, ZuRect().SetXYWH(offset_.x, offset_.y, static_cast<int>(g.W), static_cast<int>(g.H)),
             b.Width(), b.Height(), &face_);
  for (const Band& band : ComputeBands(g, b.Width(), b.Height(), static_cast<int>(offset_.x + g.W)))
    FillBand(&painter, hdc, ZuRectBand{band.rect, band.c1, band.c2, band.angle},
             ZuRect().SetXYWH(0, 0, b.Width(), b.Height()));
}

int ZuPageImageOprate::DoPaint(HDC hdc, const ZuRect& dirty) {
  if (!visible) return 0;
  ZuRect frame = GetFrameRect();
  frame.right -= 1;
  frame.bottom -= 1;
  if (!frame.Intersects(dirty)) return 0;
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, frame.left, frame.top, frame.right, frame.bottom);
  Render(hdc);
  if (!shown_) PaintChildren(hdc, dirty.Intersect(frame));
  RestoreDC(hdc, saved);
  return 0;
}

void ZuPageImageOprate::DrawSource(WidgetPainter* painter, HDC hdc, const ZuRect& dest, int area_w, int area_h,
                                   ScaledCopy* copy) {
  Gdiplus::Bitmap* src = source_ ? source_->get() : nullptr;
  const int W = dest.Width(), H = dest.Height();
  if (!src || W <= 0 || H <= 0) return;
  // Drawn no larger than the picture's reduced copy, it is drawn from that copy: a photo drawn at a
  // page's size reads a page's worth of pixels. Larger (zoomed in), from the picture itself.
  if (Gdiplus::Bitmap* reduced = source_->Reduced()) {
    if (W <= static_cast<int>(reduced->GetWidth()) && H <= static_cast<int>(reduced->GetHeight())) src = reduced;
  }
  // Only the part of the picture inside the area is drawn: a picture zoomed far past it costs no
  // more than one that fits.
  const ZuRect shown = dest.Intersect(ZuRect().SetXYWH(0, 0, area_w, area_h));
  if (shown.IsEmpty()) return;
  auto source_part = [&](double sw, double sh) {
    const double fx = sw / W, fy = sh / H;
    const int x = static_cast<int>((shown.left - dest.left) * fx), y = static_cast<int>((shown.top - dest.top) * fy);
    return ZuRect().SetXYWH(x, y, std::max(1, static_cast<int>(std::ceil(shown.Width() * fx))),
                            std::max(1, static_cast<int>(std::ceil(shown.Height() * fy))));
  };
  if (copy && static_cast<double>(W) * H * 4 <= kMaxScaledBytes) {
    // The copy is of the whole picture at its drawn size, so that moving it costs nothing; a
    // picture drawn many times the area's size (a photo) is copied only where the area shows it.
    const bool whole = static_cast<double>(W) * H <= 4.0 * area_w * area_h;
    const ZuRect part = whole ? ZuRect().SetXYWH(0, 0, W, H)
                              : ZuRect().SetXYWH(shown.left - dest.left, shown.top - dest.top, shown.Width(), shown.Height());
    if (copy->bitmap && copy->size == ZuSize(W, H) && copy->part == part) {
      ZuRect from = source_part(W, H);
      from.Offset(-part.left, -part.top);
      painter->DrawImage(hdc, copy->bitmap.get(), shown, from);
      return;
    }
    // Made on the copies' thread: scaling a photo here would hold the window (a photo's reduced
    // copy is two million pixels). Meanwhile the copy made last is drawn where it lies at this size
    // (a zoom or a move in between), or nothing but the background.
    AskForCopy(copy, src != source_->get(), ZuSize(W, H), part);
    if (!copy->bitmap || copy->size.width <= 0 || copy->size.height <= 0) return;
    const double fx = static_cast<double>(W) / copy->size.width, fy = static_cast<double>(H) / copy->size.height;
    const double left = dest.left + copy->part.left * fx, top = dest.top + copy->part.top * fy;
    const ZuRect lies = ZuRect().SetXYWH(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
                                         static_cast<int>(std::ceil(copy->part.Width() * fx)),
                                         static_cast<int>(std::ceil(copy->part.Height() * fy)));
    const ZuRect drawn = lies.Intersect(shown);
    if (drawn.IsEmpty()) return;
    const ZuRect from = ZuRect().SetXYWH(static_cast<int>((drawn.left - left) / fx), static_cast<int>((drawn.top - top) / fy),
                                         std::max(1, static_cast<int>(std::ceil(drawn.Width() / fx))),
                                         std::max(1, static_cast<int>(std::ceil(drawn.Height() / fy))));
    painter->DrawImage(hdc, copy->bitmap.get(), drawn, from);
    return;
  }
  // Too large to copy (or asked to): drawn straight from the source.
  painter->DrawImage(hdc, src, shown, source_part(src->GetWidth(), src->GetHeight()));
}

void ZuPageImageOprate::AskForCopy(ScaledCopy* copy, bool from_reduced, ZuSize size, const ZuRect& part) {
  if (copy->job.Pending() && copy->asked_size == size && copy->asked_part == part) return;
  copy->asked_size = size;
  copy->asked_part = part;
  page_picture::PictureRef picture = page_picture::Own(source_);
  if (source_) source_->AddRef();
  copy->job.Start<std::shared_ptr<Gdiplus::Bitmap>>(
      [picture, from_reduced, size, part](const std::atomic<bool>&) {
        return page_picture::DrawnCopy(picture.get(), from_reduced, size, part);
      },
      [this, copy, size, part](std::shared_ptr<Gdiplus::Bitmap> made) {
        if (!made) return;
        copy->bitmap = std::move(made);
        copy->size = size;
        copy->part = part;
        Invalidate();
      },
      page_picture::Lane::kCopies);
}

void ZuPageImageOprate::DrawPage(WidgetPainter* painter, HDC hdc, const ZuRect& page, double scale, bool origin,
                                 bool cached) {
  if (!painter) return;
  draw_scale_ = scale;
  const double panel_w = GetWidth();
  const double factor = panel_w > 0 ? page.Width() / panel_w : 0;
  const double base = static_cast<int>(image_rect_.Width() * factor);
  if (origin)
    painter->SetOrigin(0, 0);
  else
    painter->OffsetOrigin(page.left, page.top);
  if (!source_ || !source_->get()) return;
  const Geometry g = ComputeGeometry(base, scale);
  const int W = static_cast<int>(g.W), H = static_cast<int>(g.H);
  painter->FillRect(hdc, ZuRect().SetXYWH(0, 0, page.Width(), page.Height()), BackgroundOpaque());
  DrawSource(painter, hdc, ZuRect().SetXYWH(offset_.x, offset_.y, W, H), page.Width(), page.Height(),
             cached ? &scaled_ : nullptr);
  for (const Band& band : ComputeBands(g, page.Width(), page.Height(), (offset_.x + g.W) * scale))
    FillBand(painter, hdc, ZuRectBand{band.rect, band.c1, band.c2, band.angle},
             ZuRect().SetXYWH(0, 0, page.Width(), page.Height()));
}

void ZuPageImageOprate::DrawToPage(WidgetPainter* painter, HDC hdc, const ZuRect& page, double scale, bool origin) {
  DrawPage(painter, hdc, page, scale, origin, true);
}

void ZuPageImageOprate::DrawToPageDirect(WidgetPainter* painter, HDC hdc, const ZuRect& page, double scale,
                                         bool origin) {
  DrawPage(painter, hdc, page, scale, origin, false);
}

bool ZuPageImageOprate::SaveComposedImage(const std::u16string& path, const std::u16string& copy_path) {
  if (!shown_) return false;
  const int pw = GetWidth(), ph = GetHeight();
  if (pw <= 0 || ph <= 0 || !source_ || !source_->get()) return true;
  Gdiplus::Bitmap canvas(pw, ph, Gdiplus::PixelFormat32bppARGB);
  Gdiplus::Bitmap& picture = *source_->get();
  Gdiplus::Graphics g(&canvas);
  const Geometry geo = ComputeGeometry(image_rect_.Width(), 1.0);
  Gdiplus::SolidBrush bg(ToGdip(BackgroundOpaque()));
  g.FillRectangle(&bg, Gdiplus::Rect(0, 0, pw + 1, ph + 1));
  g.DrawImage(&picture, Gdiplus::RectF(static_cast<Gdiplus::REAL>(offset_.x), static_cast<Gdiplus::REAL>(offset_.y),
                                       static_cast<Gdiplus::REAL>(geo.W), static_cast<Gdiplus::REAL>(geo.H)),
              static_cast<Gdiplus::REAL>(source_rect_.left), static_cast<Gdiplus::REAL>(source_rect_.top),
              static_cast<Gdiplus::REAL>(source_rect_.Width()), static_cast<Gdiplus::REAL>(source_rect_.Height()),
              Gdiplus::UnitPixel);
  for (const Band& band : ComputeBands(geo, pw, ph, static_cast<int>(offset_.x + geo.W))) {
    const Gdiplus::Rect r(band.rect.left, band.rect.top, band.rect.Width(), band.rect.Height());
    if (r.Width <= 0 || r.Height <= 0) continue;
    Gdiplus::LinearGradientBrush brush(r, ToGdip(band.c1), ToGdip(band.c2), static_cast<Gdiplus::REAL>(band.angle),
                                       TRUE);
    brush.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    g.FillRectangle(&brush, r);
  }
  Gdiplus::Pen pen(ToGdip(BackgroundOpaque()), 1);
  g.DrawLine(&pen, 0, ph - 1, pw, ph - 1);
  CLSID clsid{};
  if (GetImageEncoderClsid(u"image/png", &clsid) >= 0) {
    canvas.Save(path.c_str(), &clsid, nullptr);
    if (source_ && source_->get()) source_->get()->Save(copy_path.c_str(), &clsid, nullptr);
  }
  return true;
}

void ZuPageImageOprate::SetCropRect(const ZuRect& frame, const ZuRect& selection) {
  if (!shown_ || !source_ || frame.Width() <= 0 || frame.Height() <= 0) return;
  const double iw = source_->Width(), ih = source_->Height();
  ZuRect s = selection.Intersect(frame);
  s.Offset(-frame.left, -frame.top);
  const double w = iw * s.Width() / frame.Width();
  double h = ih * s.Height() / frame.Height();
  if (std::fabs(w - h) < 1) h = w;
  source_rect_ = ZuRect().SetXYWH(static_cast<int>(iw * s.left / frame.Width()),
                                  static_cast<int>(ih * s.top / frame.Height()),
                                  static_cast<int>(w), static_cast<int>(h));
  const ZuRect b = GetBounds();
  if (h > 0) {
    const double t = w / h;
    if (t < 1)
      image_rect_ = ZuRect().SetXYWH(static_cast<int>((b.Width() - b.Height() * t) / 2 + b.left), b.top,
                                     static_cast<int>(b.Height() * t), b.Height());
    else if (t == 1)
      image_rect_ = b;
    else
      image_rect_ = ZuRect().SetXYWH(b.left, static_cast<int>((b.Height() - b.Width() / t) / 2 + b.top), b.Width(),
                                     static_cast<int>(b.Width() / t));
  }
  DropScaledCopy();
  Invalidate();
}

// ---- Input -------------------------------------------------------------------------------------------

int ZuPageImageOprate::OnMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const ZuPoint p = ZuPoint::FromLParam(lp);
      if (!HitTest(p.x, p.y)) break;
      drag_start_ = p;
      dragging_ = true;
      return 1;
    }
    case WM_MOUSEMOVE: {
      const ZuPoint p = ZuPoint::FromLParam(lp);
      if (dragging_) {
        if (wp & MK_LBUTTON) {
          const int dx = p.x - drag_start_.x, dy = p.y - drag_start_.y;
          offset_.Offset(dx, dy);
          drag_start_ = p;
          if (dx != 0 || dy != 0) Invalidate();
        }
        return 1;
      }
      if (hit_rect().IsEmpty() ? HitTest(p.x, p.y) : hit_rect().Contains(p)) SetHovered();
      break;
    }
    case WM_LBUTTONUP:
    case WM_MOUSELEAVE:
      dragging_ = false;
      break;
    default:
      break;
  }
  return ZuWidget::OnMessage(h, msg, wp, lp, handled);
}

int ZuPageImageOprate::OnSetCursor(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
  return 1;
}

void ZuPageImageOprate::OnClicked(ZuButton* button, int) {
  if (!button) return;
  if (button == plus_) {
    zoom_ += 0.1;
    DropScaledCopy();
    Invalidate();
  } else if (button == minus_) {
    if (std::floor(source_rect_.Width() * source_scale_ / 10.0) <= image_rect_.Width() * (zoom_ - 0.1)) {
      zoom_ -= 0.1;
      DropScaledCopy();
    }
    Invalidate();
  }
}

void ZuPageImageOprate::OnComboSelect(ZuUnEidtComboBox* combo, ZuWidget*) {
  if (!combo) return;
  const std::u16string text = combo->GetText();
  std::wstring wide(text.begin(), text.end());
  const double value = std::wcstol(wide.c_str(), nullptr, 10) / 100.0;
  if (value == 0) return;
  if (combo == combo_h_) h_fade_ = value;
  else if (combo == combo_v_) v_fade_ = value;
  Invalidate();
}

void ZuPageImageOprate::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  if (!controls_bound_) {
    controls_bound_ = true;
    ZuWidget* area = parent && parent->parent ? parent->parent->parent : nullptr;
    if (area) {
      plus_ = dynamic_cast<ZuButton*>(area->FindElement(u"btnPlus"));
      minus_ = dynamic_cast<ZuButton*>(area->FindElement(u"btnMinus"));
      combo_h_ = dynamic_cast<ZuUnEidtComboBox*>(area->FindElement(u"ComboH"));
      combo_v_ = dynamic_cast<ZuUnEidtComboBox*>(area->FindElement(u"ComboV"));
      if (plus_) plus_->SetListener(this);
      if (minus_) minus_->SetListener(this);
      if (combo_h_) combo_h_->SetObserver(this);
      if (combo_v_) combo_v_->SetObserver(this);
    }
  }
  if (!shown_ && !children.empty() && children[0]) {
    ZuWidget* c = children[0];
    const ZuRect p = c->GetPadding();
    const int w = c->GetFixedWidth() + p.Width(), h = c->GetFixedHeight() + p.Height();
    c->SetPos(ZuRect().SetXYWH((GetWidth() - w) / 2, (GetHeight() - h) / 2, w, h));
  }
}

void ZuPageImageOprate::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (!args) return;
  if (name == u"Set") {
    // A file that is no picture (or one past the bounds a picture is read within) leaves the panel
    // as it was; the caller is told, to say so.
    // Decoded on the picture thread: the window answers while a large photo is read.
    if (!LoadImageLater(args->GetChildWString("Value"), target_rect_)) args->SetChildString("Error", "NoPicture");
  } else if (name == u"SetColor") {
    const uint32_t r = static_cast<uint32_t>(StringToInt(args->GetChildString("RValue"))) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(StringToInt(args->GetChildString("GValue"))) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(StringToInt(args->GetChildString("BValue"))) & 0xFF;
    bk_color_ = 0xFF000000u + b * 65536u + g * 256u + r;
    Invalidate();
  } else if (name == u"Save") {
    if (!SaveComposedImage(args->GetChildWString("Value"), args->GetChildWString("path")))
      args->SetChildString("Error", "NoPicture");
  } else if (name == u"GetSaveString") {
    // The six geometry numbers, handed back in "Value" (the nine-number text is "SaveiMage"'s).
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d,%d,%d", offset_.x, offset_.y, static_cast<int>(v_fade_ * 10000),
                  static_cast<int>(h_fade_ * 10000), static_cast<int>(zoom_ * 10000),
                  static_cast<int>(draw_scale_ * 10000));
    args->SetChildString("Value", buffer);
  }
}

namespace {
ZuWidget* NewPageImageOprate(ZuWidget* parent) { return new ZuPageImageOprate(parent, ZuRect(), 0); }
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("PageImageOprate", &NewPageImageOprate);
}  // namespace
