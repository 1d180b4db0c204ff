// Zuavatar ("AvatarSelect"): the avatar picker. It shows a picture fitted into the widget, dims what
// lies outside a square crop box that the user moves or resizes by its corner handle, keeps circular
// previews ("AvatarSelect100", "AvatarSelect60", "AvatarSelect30", pickers with "static") in step,
// and on "SaveToFile" writes the boxed part at 100, 60, 30 and 23 pixels as JPEG and PNG.
//
// The picture is shared by reference between the picker, its off-screen export copy and its
// previews, so a failed reload never leaves one of them pointing at a released picture.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "gui/core/zu_widget.h"

namespace Gdiplus {
class Bitmap;
}

class AggImage;
class Zuavatar;
struct SkinImage;

// A loaded picture: its bitmap record and the same pixels prepared for scaled drawing.
struct ZuavatarPicture {
  ZuavatarPicture() = default;
  ~ZuavatarPicture();
  ZuavatarPicture(const ZuavatarPicture&) = delete;
  ZuavatarPicture& operator=(const ZuavatarPicture&) = delete;
  SkinImage* record = nullptr;  // owned
  std::unique_ptr<AggImage> scaled;
};
using ZuavatarPictureRef = std::shared_ptr<ZuavatarPicture>;

class ZuavatarObserver {
 public:
  // The display and crop rectangles in the source's widget coordinates.
  virtual void OnCropChanged(Zuavatar* source, const ZuRect& display, const ZuRect& crop) = 0;
  virtual ~ZuavatarObserver() = default;
};

class Zuavatar : public ZuWidget, public ZuavatarObserver {
 public:
  enum DragMode { kNone = 0, kMove = 1, kResize = 2 };
  static constexpr uint32_t kDimColor = 0x64000000;

  Zuavatar(ZuWidget* parent, const ZuRect& rect, bool is_static);
  ~Zuavatar() override;

  int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int OnLButtonDown(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseMove(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnMouseLeave(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnLButtonUp(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"Zuavatar"; }

  // ZuavatarObserver: how a preview or the export copy follows its source.
  void OnCropChanged(Zuavatar* source, const ZuRect& display, const ZuRect& crop) override;

  // Loads the picture (a skin name or a file path); false when it could not be loaded.
  bool LoadPicture(const std::u16string& name);
  void SetSharedPicture(const ZuavatarPictureRef& picture);
  void UpdateHandleRects();
  void AddCropObserver(ZuavatarObserver* observer);
  void NotifyCropChanged(const ZuRect& display, const ZuRect& crop);
  // Writes the eight files; false when any could not be written (or nothing is loaded).
  bool SaveToFile(const std::u16string& path);
  // The boxed part scaled to width x height as base.jpg and base.png.
  bool SaveScaledCopy(const std::u16string& base, int width, int height);
  // The part `from` of a picture already read, scaled to width x height (the eight files read it once).
  bool SaveScaledCopy(Gdiplus::Bitmap* source, const ZuRect& from, const std::u16string& base, int width,
                      int height);

  const ZuRect& crop_rect() const { return crop_; }
  const ZuRect& crop_frame_rect() const { return crop_frame_; }
  const ZuRect& handle_rect() const { return handle_; }
  const ZuRect& display_rect() const { return display_; }
  const ZuRect& home_display_rect() const { return home_display_; }
  const ZuRect& source_rect() const { return source_; }
  int drag_mode() const { return drag_mode_; }
  bool is_static() const { return static_; }
  Zuavatar* export_copy() const { return export_copy_.get(); }
  const ZuavatarPictureRef& picture() const { return picture_; }
  // The display rectangle centred in the widget (widget coordinates), as sent to observers.
  ZuRect CentredDisplayRect();

 private:
  // The 100 x 100 box centred on the displayed picture (as "Set" places it).
  void CentreCropOnDisplay();
  void ResetCropToDefault();
  // Fits a picture of the given aspect ratio into the bounds, keeping the ratio.
  ZuRect FitToBounds(double ratio);
  void FindPreviews();
  void ResizeBy(int dx, int dy);
  void MoveBy(int dx, int dy);
  ZuRect HomeDisplayInWidget();
  // The circular face of a preview, re-rendered only when what it shows changed.
  AggImage* PreviewImage();

  ZuavatarPictureRef picture_;
  ZuRect crop_;
  ZuRect crop_frame_;
  ZuRect handle_;
  ZuRect display_;
  ZuRect home_display_;
  std::unique_ptr<Zuavatar> export_copy_;
  base::WeakPtr<ZuWidget> previews_[3];
  ZuPoint anchor_;
  ZuRect source_;
  uint32_t dim_color_ = kDimColor;
  int drag_mode_ = kNone;
  struct Observer {
    ZuavatarObserver* observer;
    base::WeakPtr<ZuWidget> widget;  // set when the observer is a widget, which may go first
    bool is_widget;
  };
  std::vector<Observer> observers_;
  bool static_;
  // The preview's rendered face and what it was rendered from.
  std::unique_ptr<AggImage> preview_image_;
  const ZuavatarPicture* preview_picture_ = nullptr;
  ZuRect preview_source_;
  ZuRect preview_display_;
};
