// Tab focus, loss of focus, dragging an attached layer, the clipboard, saving scaled images, the
// screen-scale queries and spreading a flat bag over the children.
#include <cstring>
#include <memory>

#include "gdiplus.h"
#include "gui/core/zu_widget.h"
#include "gui/core/zu_widget_anime.h"
#include "gui/draw/skin_image.h"
#include "gui/draw/zu_gui_services.h"

// ---- Focus ----

void ZuWidget::ClearTabFocus() {
  tab_focus = false;
  Invalidate();
}

void ZuWidget::MoveTabFocus() {
  // This widget gives up the tab focus even when it names no successor or the named one is not
  // found.
  ClearTabFocus();
  std::u16string next = GetTabId();
  if (next.empty()) return;
  ZuWidget* root = GetRoot();
  if (ZuWidget* w = root ? root->FindElement(next) : nullptr) w->SetTabFocus();
}

void ZuWidget::CloseSubMenus() {
  // The size is read anew at each step, so a child that changes the list while closing does not
  // leave a stale iterator.
  for (size_t i = 0; i < children.size(); ++i)
    if (ZuWidget* c = children[i]) c->CloseSubMenus();
}

void ZuWidget::OnLoseFocus() {
  focused = false;
  // A running show or hide animation is stopped before the script hears of the lost focus.
  if (ZuVisibleAnime* anime = FindVisibleAnime())
    if (anime->IsRunning()) anime->Stop();
  FireScriptEvent(u"losefocus");
}

// ---- Dragging the attached layer ----

void ZuWidget::OnDragMove(ZuWidget*, const ZuPoint& offset) {
  if (!layer) return;
  ZuRect r = ComputeLayerRect(offset);
  layer->SetPos(r);
  // The initial and final bounds follow the drag too. AnimateHide reads both, so a dragged layer
  // fades out where it was left and does not jump back to its old place.
  layer->SetInitBounds(r);
  layer->SetFinalBounds(r);
  Invalidate();
}

void ZuWidget::OnDragEnd(ZuWidget*, const ZuPoint& offset) {
  if (!layer) return;
  ZuRect r = ComputeLayerRect(offset);
  // The offset is stored relative to the centred position: with an owner 800 wide and a layer 300
  // wide dx is 250, so a left edge at 290 and a left padding of 10 give an offset of 30.
  const int dx = (bounds.Width() - layer->fixed_size.Width()) / 2;
  const int dy = (bounds.Height() - layer->fixed_size.Height()) / 2;
  layers().layer_offset = ZuPoint(r.left - dx - layer->padding.left, r.top - dy - layer->padding.top);
}

void ZuWidget::ResetLayerOffset() {
  if (layers_) layers_->layer_offset = ZuPoint();
}

// ---- Clipboard ----

std::u16string ZuWidget::GetClipboardText() {
  if (!IsClipboardFormatAvailable(CF_TEXT)) return std::u16string();
  if (!OpenClipboard(GetHwnd())) return std::u16string();
  std::string narrow;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    // The clipboard owns the block: it is locked and copied here, but never freed, and the copy is
    // finished before the clipboard is closed.
    if (const char* p = static_cast<const char*>(GlobalLock(data))) {
      // The block may lack a terminator; never read past its end.
      size_t size = GlobalSize(data);
      narrow.assign(p, strnlen(p, size));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return NarrowToWide(narrow, 0);
}

// ---- Images ----

int ZuWidget::GetImageEncoderClsid(const std::u16string& mime, CLSID* clsid) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  if (size == 0) return -1;
  // GDI+ wants one block of the size it reported, in bytes: it holds the codec records and also
  // the strings they point to, so it is larger than count records.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block) return -1;
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.get());
  if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok) return -1;
  for (UINT i = 0; i < count; ++i) {
    if (encoders[i].MimeType && mime == encoders[i].MimeType) {
      // The class id is optional; the return value is the index of the encoder, or -1 if none
      // matches.
      if (clsid) *clsid = encoders[i].Clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ZuWidget::SaveScaledImage(const SkinImage& image, const std::u16string& base, int width, int height) {
  if (!image.bitmap || width <= 0 || height <= 0) return;
  Gdiplus::Bitmap scaled(width, height, Gdiplus::PixelFormat32bppARGB);
  Gdiplus::Bitmap source(image.bitmap, nullptr);
  if (scaled.GetLastStatus() != Gdiplus::Ok || source.GetLastStatus() != Gdiplus::Ok) return;
  {
    // The inner block ends the Graphics object before the bitmap is saved, so the drawing is
    // complete by then.
    Gdiplus::Graphics g(&scaled);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
    g.DrawImage(&source, Gdiplus::Rect(0, 0, width, height), 0, 0, static_cast<INT>(source.GetWidth()),
                static_cast<INT>(source.GetHeight()), Gdiplus::UnitPixel);
  }
  CLSID png{}, jpeg{};
  const bool has_png = GetImageEncoderClsid(u"image/png", &png) >= 0;
  const bool has_jpeg = GetImageEncoderClsid(u"image/jpeg", &jpeg) >= 0;
  // A width of 100 gets only the PNG; other widths get a JPEG beside it under the same base name.
  if (width != 100 && has_jpeg) scaled.Save((base + u".jpg").c_str(), &jpeg, nullptr);
  if (has_png) scaled.Save((base + u".png").c_str(), &png, nullptr);
}

bool ZuWidget::IsHighDpi() {
  ScreenScale* scale = GetDpiScale();
  return scale && scale->IsHighDpi();
}

double ZuWidget::GetScaleFactor() {
  ScreenScale* scale = GetDpiScale();
  // Without a scale service the factor is 1.0, so sizes stay as they are.
  return scale ? scale->factor() : 1.0;
}

// ---- Spreading a bag over the children ----

bool ZuWidget::ApplyArgsToChildren(ZuGuiArgs* args) {
  if (!args || !args->HasChildren()) return false;
  ZuGuiArgs* own = GetGuiArgs();
  // The widget's own bag would be emptied by the Clear below before it could be copied.
  if (own == args) return true;
  own->Clear();
  args->CopyTo(own);
  // Targets may change the bag while it is handed out; walk a copy of the pairs.
  std::vector<std::pair<std::string, ZuGuiArgs*>> pairs;
  std::unique_ptr<ZuGuiArgs> snapshot(args->Clone());
  for (const auto& [key, child] : snapshot->GetChildren()) pairs.emplace_back(key, child);
  // The child pointers belong to the snapshot, which must outlive this loop. A key without a
  // matching element is skipped.
  for (const auto& [key, child] : pairs) {
    ZuWidget* target = GetElement(NarrowToWide(key, 0));
    if (!target || !child) continue;
    ZuGuiArgs value;
    // The value is handed over in the string form the target works with, wide or narrow.
    if (target->IsUnicode())
      value.SetWString(child->GetWString());
    else
      value.SetString(child->GetString());
    target->BindDocument(key, &value);
  }
  return true;
}
