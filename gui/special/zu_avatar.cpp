// The avatar picker: loading and sharing the picture, the crop box and its handle, previews and the
// export copy, the eight image files, and the dimmed face.
#include "gui/special/zu_avatar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/file_name_conversions.h"
#include "common/zu_string_util.h"
#include "gdiplus.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/agg_canvas.h"
#include "gui/draw/skin_image.h"

namespace {

// The three sizes are looked up by these ids in FindPreviews; an element that is missing, or is
// not a Zuavatar, is passed over, so a layout may offer fewer than three.
const char16_t* const kPreviewIds[3] = {u"AvatarSelect100", u"AvatarSelect60", u"AvatarSelect30"};

// Cuts toward zero, so a fitted side never comes out longer than its exact value: 99.9 becomes 99.
int Trunc(double v) { return static_cast<int>(v); }

// The file's own name (bytes that are not UTF-8 included); empty when the path names none.
std::string NarrowPath(const std::u16string& path) {
  // SaveImageAtomically takes the empty string as failure, so a name that cannot be converted
  // never reaches the file system.
  std::string bytes;
  return base::WideToFileName(path, &bytes) ? bytes : std::string();
}

// Writes a GDI+ image to `target` through a temporary file beside it that only the owner may read,
// then renames it into place, so a reader never sees half a file and other users never see it.
bool SaveImageAtomically(Gdiplus::Bitmap* image, const std::u16string& target, const CLSID& encoder) {
  const std::string final_path = NarrowPath(target);
  if (final_path.empty()) return false;
  // The temporary name sits in the target's own directory because a rename replaces a file in one
  // step only within one file system.
  std::string temp = final_path + ".tmpXXXXXX";
  // mkstemp writes the name it picked into the string itself; from here on `temp` names a real
  // file that has to be renamed or removed.
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // The mode is set while the file is still empty, before any picture data is in it. The
  // descriptor is then closed because GDI+ opens the file again by name.
  fchmod(fd, S_IRUSR | S_IWUSR);
  close(fd);
  const std::u16string wide_temp = base::FileNameToWide(temp);
  bool ok = image->Save(wide_temp.c_str(), &encoder, nullptr) == Gdiplus::Ok;
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temp, final_path, ec);
    ok = !ec;
  }
  // Covers both a failed save and a failed rename. `ok` is settled before this call, which reuses
  // `ec` for its own result.
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

// A GDI+ bitmap that reads the picture's bitmap in place (as Bitmap(HBITMAP), the fourth byte is
// ignored), so drawing a small part of a large picture does not copy all of it first. A bitmap
// that is not a 32-bit DIB section is copied.
std::unique_ptr<Gdiplus::Bitmap> BitmapOverPicture(HBITMAP bitmap) {
  DIBSECTION ds;
  std::memset(&ds, 0, sizeof ds);
  // GetObjectW fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
  // returns the smaller size of BITMAP, and the function falls through to the copy at the end.
  if (GetObjectW(bitmap, sizeof ds, &ds) == static_cast<int>(sizeof ds) && ds.dsBm.bmBitsPixel == 32 &&
      ds.dsBm.bmBits && ds.dsBm.bmWidth > 0 && ds.dsBm.bmHeight > 0) {
    auto* top = static_cast<BYTE*>(ds.dsBm.bmBits);
    INT stride = ds.dsBm.bmWidthBytes;
    if (ds.dsBmih.biHeight > 0) {  // bottom-up: the top row is the last in memory
      // GDI+ wants the address of the top row and the step to the next one down. With 4 rows of
      // 400 bytes stored bottom-up, the top row starts at byte 1200 and the stride is -400.
      top += static_cast<ptrdiff_t>(ds.dsBm.bmHeight - 1) * stride;
      stride = -stride;
    }
    // This constructor takes no ownership of the pixels, so the HBITMAP has to outlive the
    // returned object. The callers use it only while a picture reference holds the record.
    return std::make_unique<Gdiplus::Bitmap>(ds.dsBm.bmWidth, ds.dsBm.bmHeight, stride, Gdiplus::PixelFormat32bppRGB,
                                             top);
  }
  return std::make_unique<Gdiplus::Bitmap>(bitmap, nullptr);
}

}  // namespace

ZuavatarPicture::~ZuavatarPicture() {
  // Picker, previews and export copy share one ZuavatarPicture, so the record goes when the last
  // of them lets go of it.
  if (record) DeleteSkinImage(record);
}

Zuavatar::Zuavatar(ZuWidget* parent, const ZuRect& rect, bool is_static) : ZuWidget(parent), static_(is_static) {
  // The bounds come first: the default crop is computed from the width and height, and the handle
  // from the crop and the bounds.
  SetBoundsRect(rect);
  ResetCropToDefault();
  UpdateHandleRects();
}

Zuavatar::~Zuavatar() = default;

void Zuavatar::ResetCropToDefault() {
  // The crop is kept relative to the widget's own top left corner, not in client coordinates. A
  // 300 by 300 widget gets a box of 190 by 190 at (55, 55).
  crop_ = ZuRect().SetXYWH(55, 55, GetWidth() - 110, GetHeight() - 110);
}

void Zuavatar::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  if (std::strcmp(name, "static") == 0) static_ = std::strcmp(value, "true") == 0;
}

void Zuavatar::SetPos(const ZuRect& rect) {
  // The base class goes first because FitToBounds and the crop helpers read the new bounds.
  ZuWidget::SetPos(rect);
  if (!static_ && picture_ && picture_->record && picture_->record->height > 0) {
    // Placed after its picture was loaded (a tab page sliding in places it at every step): the
    // picture is fitted to the new place and the box is centred on it again, as after "Set".
    display_ = FitToBounds(static_cast<double>(picture_->record->width) / picture_->record->height);
    home_display_ = display_;
    CentreCropOnDisplay();
    UpdateHandleRects();
    // The observers map the crop through the displayed rectangle, and both have just changed, so
    // they are told even though nobody dragged the box.
    NotifyCropChanged(CentredDisplayRect(), crop_);
    return;
  }
  ResetCropToDefault();
  UpdateHandleRects();
}

void Zuavatar::CentreCropOnDisplay() {
  const ZuRect b = GetBounds();
  // display_ is in client coordinates and crop_ is relative to the widget, hence the offset. With
  // bounds of 300 by 300 at (10, 20) and a 600 by 300 picture, display_ is 300 by 150 at (10, 95);
  // shifted it starts at (0, 75), and the box lands at (100, 100).
  ZuRect d = display_;
  d.Offset(-b.left, -b.top);
  crop_ = ZuRect().SetXYWH(d.left + (d.Width() - 100) / 2, d.top + (d.Height() - 100) / 2, 100, 100);
}

// `ratio` is width over height, and callers check the height before dividing. It is compared with
// 1, not with the widget's own proportions: a tall picture takes the full height, a wide one the
// full width, which fits the whole picture into a square widget. A 200 by 400 picture in a 300
// square at the origin gives 150 by 300 at x = 75.
ZuRect Zuavatar::FitToBounds(double ratio) {
  const ZuRect b = GetBounds();
  if (ratio < 1) {
    const double h = b.Height(), w = h * ratio;
    return ZuRect().SetXYWH(Trunc(b.left + (b.Width() - w) / 2), b.top, Trunc(w), Trunc(h));
  }
  if (ratio == 1) return b;
  const double w = b.Width(), h = w / ratio;
  return ZuRect().SetXYWH(b.left, Trunc(b.top + (b.Height() - h) / 2), Trunc(w), Trunc(h));
}

bool Zuavatar::LoadPicture(const std::u16string& name) {
  // The previews and the export copy keep their own reference to the old picture.
  if (!static_) picture_.reset();
  SkinImage* record = LoadSkinImage(name);
  // A picture the user chose is a plain file anywhere, not a skin name.
  if (!record) record = LoadSkinImageFromFile(name);
  if (!record) return false;
  // Empty pictures are turned away here because the ratio below divides by the height. Until
  // `loaded` takes the record, each early return has to delete it by hand.
  if (record->width <= 0 || record->height <= 0) {
    DeleteSkinImage(record);
    return false;
  }
  auto loaded = std::make_shared<ZuavatarPicture>();
  loaded->record = record;
  loaded->scaled = std::make_unique<AggImage>();
  // The record's bitmap lives as long as `loaded`: draw from its pixels rather than a copy.
  loaded->scaled->ShareBitmap(record->bitmap);
  picture_ = loaded;
  source_ = ZuRect(0, 0, record->width, record->height);
  if (!static_) {
    display_ = FitToBounds(static_cast<double>(record->width) / record->height);
    // Kept apart from display_ because the drag limits in ResizeBy and MoveBy are taken from it.
    home_display_ = display_;
  }
  // Made once and kept for later pictures. It has no parent and is never placed by a layout, so it
  // gets its 100 by 100 bounds here; as a crop observer its source_ follows the box, and
  // SaveToFile reads that.
  if (!export_copy_) {
    export_copy_ = std::make_unique<Zuavatar>(nullptr, ZuRect(), true);
    export_copy_->SetPos(ZuRect(0, 0, 100, 100));
    AddCropObserver(export_copy_.get());
  }
  // The new picture has to arrive before the next crop notification, since OnCropChanged scales by
  // the size of the picture the observer holds.
  export_copy_->SetSharedPicture(picture_);
  FindPreviews();
  return true;
}

void Zuavatar::FindPreviews() {
  // The previews are searched from the grandparent, so they may sit in a different branch of the
  // layout from the picker.
  ZuWidget* grand = parent ? parent->GetParent() : nullptr;
  if (!grand) return;
  for (int i = 0; i < 3; ++i) {
    // The weak pointer gives null once a preview is destroyed, and then the id is looked up again.
    // A preview found earlier is not registered again; it only gets the new picture.
    Zuavatar* preview = dynamic_cast<Zuavatar*>(previews_[i].get());
    if (!preview) {
      preview = dynamic_cast<Zuavatar*>(grand->GetElement(kPreviewIds[i]));
      if (!preview || preview == this) continue;
      previews_[i] = preview->GetWeakPtr();
      AddCropObserver(preview);
    }
    preview->SetSharedPicture(picture_);
  }
}

void Zuavatar::SetSharedPicture(const ZuavatarPictureRef& picture) {
  picture_ = picture;
  // The whole picture is the source until a crop notification narrows it; "Set" sends one right
  // after loading.
  if (picture_ && picture_->record) source_ = ZuRect(0, 0, picture_->record->width, picture_->record->height);
  if (!static_ && picture_ && picture_->record && picture_->record->height > 0)
    display_ = FitToBounds(static_cast<double>(picture_->record->width) / picture_->record->height);
  NotifyCropChanged(CentredDisplayRect(), crop_);
  Invalidate();
}

// Gives the displayed picture relative to the widget, the same space as crop_, so that observers
// can intersect the two. A display of 300 by 150 in a 300 square gives (0, 75).
ZuRect Zuavatar::CentredDisplayRect() {
  return ZuRect().SetXYWH((GetWidth() - display_.Width()) / 2, (GetHeight() - display_.Height()) / 2, display_.Width(),
                          display_.Height());
}

void Zuavatar::AddCropObserver(ZuavatarObserver* observer) {
  if (!observer) return;
  // Registering the same observer twice has no effect, so it is told once per change.
  for (const Observer& o : observers_)
    if (o.observer == observer) return;
  Observer entry{observer, base::WeakPtr<ZuWidget>(), false};
  // A widget is watched through a weak pointer and may be destroyed at any time. An observer that
  // is not a widget is held by plain pointer and must outlive this picker. is_widget tells "never
  // was a widget" from "widget is gone", since both leave the weak pointer empty.
  if (auto* widget = dynamic_cast<ZuWidget*>(observer)) {
    entry.widget = widget->GetWeakPtr();
    entry.is_widget = true;
  }
  observers_.push_back(entry);
}

void Zuavatar::NotifyCropChanged(const ZuRect& display, const ZuRect& crop) {
  // A copy: an observer may add observers while it is told.
  std::vector<Observer> list = observers_;
  for (const Observer& o : list) {
    if (o.is_widget && !o.widget.get()) continue;
    o.observer->OnCropChanged(this, display, crop);
  }
}

// Has to run after each change of crop_ or of the bounds: hit tests, cursor and painting read
// these two rectangles, not crop_. Both are in client coordinates. The handle is centred on the
// box's lower right corner, so a corner at (200, 200) gives a handle from 196 to 204.
void Zuavatar::UpdateHandleRects() {
  const ZuRect b = GetBounds();
  crop_frame_ = crop_;
  crop_frame_.Offset(b.left, b.top);
  handle_ = ZuRect().SetXYWH(crop_frame_.right - 4, crop_frame_.bottom - 4, 8, 8);
}

void Zuavatar::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (disable_exec || !args) return;
  if (name == u"Set") {
    LoadPicture(args->GetChildWString("Value"));
    // The order matters: loading sets display_, the box is centred on that, the handle follows the
    // box, and only then are the observers given the final crop.
    CentreCropOnDisplay();
    UpdateHandleRects();
    NotifyCropChanged(CentredDisplayRect(), crop_);
    Invalidate();
    if (parent) parent->Invalidate();
  } else if (name == u"SaveToFile") {
    const bool ok = SaveToFile(args->GetChildWString("Value"));
    args->SetChildString("succeed", ok ? "true" : "false");
  }
}

// ---- Mouse ----

int Zuavatar::OnMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag*) {
  // Previews and the export copy take no mouse input; their crop comes only from the picker they
  // observe.
  if (static_) return 0;
  switch (msg) {
    case WM_MOUSEMOVE: OnMouseMove(h, msg, wp, lp); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnLButtonDown(h, msg, wp, lp); break;
    case WM_LBUTTONUP: OnLButtonUp(h, msg, wp, lp); break;
    case WM_MOUSELEAVE: OnMouseLeave(h, msg, wp, lp); break;
    default: break;
  }
  return 0;
}

int Zuavatar::OnLButtonDown(HWND, UINT, WPARAM, LPARAM lp) {
  const ZuPoint p = ZuPoint::FromLParam(lp);
  if (!HitTest(p.x, p.y)) return 0;
  // The handle is tested before the box because a quarter of it lies inside the box; the other way
  // round, a press there would start a move.
  if (ClientRectToFrame(handle_).Contains(p))
    drag_mode_ = kResize;
  else if (ClientRectToFrame(crop_frame_).Contains(p))
    drag_mode_ = kMove;
  else
    return 0;
  // The point from which the next mouse move measures its step.
  anchor_ = p;
  return 1;
}

// The picture's rectangle relative to the widget, so the drag code can compare it with crop_
// directly.
ZuRect Zuavatar::HomeDisplayInWidget() {
  const ZuRect b = GetBounds();
  ZuRect d = home_display_;
  d.Offset(-b.left, -b.top);
  return d;
}

// The upper left corner stays put and the box stays square, growing by whichever step is larger in
// size (dy on a tie). Each limit can only shorten the side, so their order does not matter. With a
// 100 box at (100, 100), a picture from y = 75 to 225 and dx = 40, the side becomes 140 and is
// then cut to 125 by the picture's bottom.
void Zuavatar::ResizeBy(int dx, int dy) {
  const int W = GetWidth(), H = GetHeight();
  const ZuRect D = HomeDisplayInWidget();
  const int d = std::abs(dx) > std::abs(dy) ? dx : dy;
  int s = crop_.Width() + d;
  if (s < 0) s = 0;
  if (crop_.left + s > W) s = W - crop_.left;
  if (crop_.top + s > H) s = H - crop_.top;
  if (crop_.left + s > D.right) s = D.right - crop_.left;
  if (crop_.top + s > D.bottom) s = D.bottom - crop_.top;
  crop_.SetSize(s, s);
}

// The size never changes here. The limits of the picture come after those of the widget and so
// override them. A 100 box at y = 100 moved by 60 would end at 260; with the picture's bottom at
// 225 it stops at y = 125.
void Zuavatar::MoveBy(int dx, int dy) {
  const int W = GetWidth(), H = GetHeight();
  const ZuRect D = HomeDisplayInWidget();
  const int w = crop_.Width(), h = crop_.Height();
  const int nl = crop_.left + dx, nt = crop_.top + dy;
  int x = nl, y = nt;
  // Each test looks at the unadjusted position; the last one that applies wins.
  if (nl < 0) x = 0;
  if (nt < 0) y = 0;
  if (nl + w > W) x = W - w;
  if (nt + h > H) y = H - h;
  if (nl < D.left) x = D.left;
  if (nt < D.top) y = D.top;
  if (nl + w > D.right) x = D.right - w;
  if (nt + h > D.bottom) y = D.bottom - h;
  crop_.MoveTo(x, y);
}

int Zuavatar::OnMouseMove(HWND, UINT, WPARAM wp, LPARAM lp) {
  if (drag_mode_ == kNone) return 0;
  if (!(wp & MK_LBUTTON)) return 1;
  const ZuPoint p = ZuPoint::FromLParam(lp);
  const int dx = p.x - anchor_.x, dy = p.y - anchor_.y;
  // A mouse move message can arrive without any motion; leaving here spares a repaint and a round
  // of notifications.
  if (dx == 0 && dy == 0) return 1;
  if (drag_mode_ == kResize)
    ResizeBy(dx, dy);
  else
    MoveBy(dx, dy);
  UpdateHandleRects();
  // Steps are measured from the last message, not from the press. After the pointer has run past a
  // limit, the box therefore moves again as soon as the pointer turns back, without waiting for it
  // to return to the box.
  anchor_ = p;
  Invalidate();
  NotifyCropChanged(CentredDisplayRect(), crop_);
  return 1;
}

int Zuavatar::OnLButtonUp(HWND, UINT, WPARAM, LPARAM) {
  drag_mode_ = kNone;
  return 0;
}

int Zuavatar::OnMouseLeave(HWND, UINT, WPARAM, LPARAM) {
  drag_mode_ = kNone;
  return 0;
}

int Zuavatar::OnSetCursor(HWND h, UINT, WPARAM, LPARAM) {
  if (static_) return 0;
  POINT pt{0, 0};
  // The position is asked from the system and converted to client coordinates, so the message's
  // own parameters are not needed.
  GetCursorPos(&pt);
  ScreenToClient(h ? h : GetHwnd(), &pt);
  LPCWSTR shape = nullptr;
  // During a drag the shape follows the drag mode alone, so it does not flicker when the pointer
  // gets ahead of the box or leaves the widget.
  if (drag_mode_ == kMove) {
    shape = IDC_SIZEALL;
  } else if (drag_mode_ == kResize) {
    shape = IDC_SIZENWSE;
  } else {
    if (!HitTest(pt.x, pt.y)) return 0;
    if (ClientRectToFrame(handle_).Contains(pt.x, pt.y))
      shape = IDC_SIZENWSE;
    else if (ClientRectToFrame(crop_frame_).Contains(pt.x, pt.y))
      shape = IDC_SIZEALL;
    else
      return 0;
  }
  SetCursor(LoadCursorW(nullptr, shape));
  return 1;
}

// ---- Previews and the export copy ----

void Zuavatar::OnCropChanged(Zuavatar*, const ZuRect& D, const ZuRect& crop) {
  // Runs in the observer, while `D` and `crop` are in the notifying picker's coordinates. The
  // boxed part is turned into picture pixels for source_, then display_ is fitted into this
  // widget's own bounds. For a 600 by 300 picture shown at (0, 75) as 300 by 150 with a 100 box at
  // (100, 100), source_ becomes 200 by 200 at (200, 50).
  int Wp = 0, Hp = 0;
  if (picture_ && picture_->record) {
    Wp = picture_->record->width;
    Hp = picture_->record->height;
  } else if (picture_ && picture_->scaled) {
    Wp = picture_->scaled->Width();
    Hp = picture_->scaled->Height();
  }
  if (Wp <= 0 || Hp <= 0) return;
  // Nothing is displayed to map from: keep what the preview shows.
  if (D.Width() <= 0 || D.Height() <= 0) return;
  // Parts of the box outside the picture are cut off first, so the source stays within the
  // picture; the offset then makes it relative to the picture's corner.
  ZuRect C = D.Intersect(crop);
  C.Offset(-D.left, -D.top);
  const double sx = static_cast<double>(Wp) * C.left / D.Width();
  const double sy = static_cast<double>(Hp) * C.top / D.Height();
  const double sw = static_cast<double>(Wp) * C.Width() / D.Width();
  double sh = static_cast<double>(Hp) * C.Height() / D.Height();
  // The displayed sides were cut to whole pixels, so a square box can map to slightly unequal
  // sides, such as 200 and 200.4. Making them equal gives a ratio of exactly 1, and the preview
  // fills its bounds.
  if (std::fabs(sw - sh) < 1) sh = sw;
  source_ = ZuRect().SetXYWH(Trunc(sx), Trunc(sy), Trunc(sw), Trunc(sh));
  const int X = GetX(), Y = GetY(), W = GetWidth(), H = GetHeight();
  // A box with no height leaves display_ as it was and avoids a division by zero.
  if (sh > 0) {
    const double r = sw / sh;
    if (r < 1) {
      const double h = H, w = H * r;
      display_ = ZuRect().SetXYWH(Trunc((W - w) / 2 + X), Y, Trunc(w), Trunc(h));
    } else if (r == 1) {
      display_ = GetBounds();
    } else {
      const double w = W, h = W / r;
      display_ = ZuRect().SetXYWH(X, Trunc((H - h) / 2 + Y), Trunc(w), Trunc(h));
    }
  }
  Invalidate();
}

bool Zuavatar::SaveToFile(const std::u16string& path) {
  // The export copy exists only once a picture has been loaded.
  if (!export_copy_ || path.empty()) return false;
  struct Size {
    const char16_t* suffix;
    int side;
  };
  // The "20" pair is 23 pixels wide: the size the profile pages were drawn for.
  const Size sizes[] = {{u"", 100}, {u"60", 60}, {u"30", 30}, {u"20", 23}};
  const ZuavatarPictureRef& picture = export_copy_->picture_;
  if (!picture || !picture->record || !picture->record->bitmap) return false;
  std::unique_ptr<Gdiplus::Bitmap> whole = BitmapOverPicture(picture->record->bitmap);
  Gdiplus::Bitmap& source = *whole;
  if (source.GetLastStatus() != Gdiplus::Ok) return false;
  // A large boxed part is first brought down to four times the largest file, so that the picture
  // is read once rather than once per file.
  constexpr int kLargestSide = 100;
  const ZuRect box = export_copy_->source_;
  Gdiplus::Bitmap* from = &source;
  ZuRect from_rect = box;
  std::unique_ptr<Gdiplus::Bitmap> middle;
  // A box 1200 pixels wide is reduced once to 400 by 400, and the four sizes are drawn from that;
  // a box of 400 or less is used directly.
  if (box.Width() > 4 * kLargestSide) {
    const int side = 4 * kLargestSide;
    middle = std::make_unique<Gdiplus::Bitmap>(side, side, Gdiplus::PixelFormat32bppARGB);
    // If the intermediate bitmap cannot be made, `from` and `from_rect` still describe the full
    // picture and the export goes on from there. They have to change together, since the rectangle
    // is in the pixels of its bitmap.
    if (middle->GetLastStatus() == Gdiplus::Ok) {
      Gdiplus::Graphics g(middle.get());
      g.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
      g.DrawImage(&source, Gdiplus::Rect(0, 0, side, side), box.left, box.top, box.Width(), box.Width(),
                  Gdiplus::UnitPixel);
      from = middle.get();
      from_rect = ZuRect(0, 0, side, side);
    }
  }
  bool ok = true;
  for (const Size& s : sizes)
    ok = export_copy_->SaveScaledCopy(from, from_rect, path + s.suffix, s.side, s.side) && ok;
  return ok;
}

bool Zuavatar::SaveScaledCopy(const std::u16string& base, int width, int height) {
  if (!picture_ || !picture_->record || !picture_->record->bitmap || width <= 0 || height <= 0) return false;
  std::unique_ptr<Gdiplus::Bitmap> source = BitmapOverPicture(picture_->record->bitmap);
  return SaveScaledCopy(source.get(), source_, base, width, height);
}

bool Zuavatar::SaveScaledCopy(Gdiplus::Bitmap* source, const ZuRect& from, const std::u16string& base, int width,
                              int height) {
  if (!source || source->GetLastStatus() != Gdiplus::Ok || width <= 0 || height <= 0) return false;
  Gdiplus::Bitmap out(width, height, Gdiplus::PixelFormat32bppARGB);
  if (out.GetLastStatus() != Gdiplus::Ok) return false;
  {
    Gdiplus::Graphics g(&out);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
    // The width serves for both source sides, as the boxed part is meant to be square.
    g.DrawImage(source, Gdiplus::Rect(0, 0, width, height), from.left, from.top, from.Width(), from.Width(),
                Gdiplus::UnitPixel);
  }
  CLSID jpeg{}, png{};
  // GetImageEncoderClsid returns a negative number when there is no such encoder. That counts as a
  // failure of that format, but the other one is still tried.
  const bool has_jpeg = GetImageEncoderClsid(u"image/jpeg", &jpeg) >= 0;
  const bool has_png = GetImageEncoderClsid(u"image/png", &png) >= 0;
  bool ok = has_jpeg && SaveImageAtomically(&out, base + u".jpg", jpeg);
  ok = has_png && SaveImageAtomically(&out, base + u".png", png) && ok;
  return ok;
}

// ---- Face ----

AggImage* Zuavatar::PreviewImage() {
  const int w = display_.Width(), h = display_.Height();
  if (w <= 0 || h <= 0 || source_.Width() <= 0) return nullptr;
  // The scaled face is reused while picture, source part and display size are the same. The
  // display position is not compared, so moving the preview does not cost a new scaling.
  if (preview_image_ && preview_picture_ == picture_.get() && preview_source_ == source_ &&
      preview_display_.Width() == w && preview_display_.Height() == h)
    return preview_image_.get();
  Gdiplus::Bitmap face(w, h, Gdiplus::PixelFormat32bppARGB);
  if (face.GetLastStatus() != Gdiplus::Ok) return nullptr;
  {
    // picture_ and its record are used without a check here; Render tests them before it calls
    // this method.
    std::unique_ptr<Gdiplus::Bitmap> source = BitmapOverPicture(picture_->record->bitmap);
    if (source->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Graphics g(&face);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQuality);
    g.DrawImage(source.get(), Gdiplus::Rect(0, 0, w, h), source_.left, source_.top, source_.Width(), source_.Width(),
                Gdiplus::UnitPixel);
  }
  HBITMAP bitmap = nullptr;
  // Flattens the face over opaque black into a new HBITMAP, which belongs to this method and is
  // deleted below.
  if (face.GetHBITMAP(Gdiplus::Color(255, 0, 0, 0), &bitmap) != Gdiplus::Ok || !bitmap) return nullptr;
  auto image = std::make_unique<AggImage>();
  image->LoadBitmap(bitmap);
  DeleteObject(bitmap);
  // The cache and its keys are replaced only after every step has worked, so a failed attempt is
  // made again at the next paint.
  preview_image_ = std::move(image);
  preview_picture_ = picture_.get();
  preview_source_ = source_;
  preview_display_ = display_;
  return preview_image_.get();
}

void Zuavatar::Render(HDC hdc) {
  if (!hdc) return;
  WidgetPainter painter(this);
  if (static_) {
    if (picture_ && picture_->record && picture_->record->bitmap) {
      if (AggImage* face = PreviewImage())
        painter.DrawAggImage(hdc, face, display_, ZuRect(0, 0, display_.Width(), display_.Height()), 255, true);
    }
    return;
  }
  // The picker draws straight from the shared picture, scaling source_ into display_ at each
  // paint, with no cached face of its own.
  if (picture_ && picture_->scaled) painter.DrawAggImage(hdc, picture_->scaled.get(), display_, source_, 255, false);
  const int X = GetX(), Y = GetY(), W = GetWidth(), H = GetHeight();
  const ZuRect c = crop_;
  // Four strips cover everything but the box without overlapping, so no spot is dimmed twice. The
  // left and right ones run the full height, the other two only span the box. With a 100 box at
  // (100, 100) in a 300 square they are 100 by 300 twice and 100 by 100 twice.
  painter.FillRect(hdc, ZuRect().SetXYWH(X, Y, c.left, H), dim_color_);
  painter.FillRect(hdc, ZuRect().SetXYWH(X + c.left + c.Width(), Y, W - c.Width() - c.left, H), dim_color_);
  painter.FillRect(hdc, ZuRect().SetXYWH(X + c.left, Y, c.Width(), c.top), dim_color_);
  painter.FillRect(hdc, ZuRect().SetXYWH(X + c.left, Y + c.top + c.Height(), c.Width(), H - c.top - c.Height()),
                   dim_color_);
  painter.DrawRect(hdc, ZuRect().SetXYWH(X - 1, Y - 1, W + 1, H + 1), 0xFF969696, 1);
  painter.DrawRect(hdc, ZuRect().SetXYWH(X + c.left - 1, Y + c.top - 1, c.Width() + 1, c.Height() + 1), 0xFF969696, 1);
  // handle_ already includes the widget's position, unlike crop_, so it is drawn as it stands, and
  // last, to lie over the box's corner.
  painter.FillRect(hdc, handle_, 0x64000000);
  painter.DrawRect(hdc, handle_, 0xFFFFFFFF, 1);
}

namespace {
// Created with empty bounds as an active picker; the usable crop comes with the first SetPos, and
// a "static" attribute of "true" turns it into a preview.
ZuWidget* NewAvatarPicker(ZuWidget* parent) { return new Zuavatar(parent, ZuRect(), false); }
// The initializer registers the tag as a side effect before main starts, so nothing has to call
// into this code first.
[[maybe_unused]] const bool kRegistered = RegisterWidgetTag("AvatarSelect", &NewAvatarPicker);
}  // namespace
