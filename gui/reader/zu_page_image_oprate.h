// ZuPageImageOprate ("PageImageOprate"): the panel in which the user arranges a picture as the page
// background (offset by dragging, zoom by the plus and minus buttons, background colour, fades chosen
// in two combo boxes), and the drawing of that arrangement into the panel, into a page and into a PNG
// file. The reader widget embeds one that never shows; it shares its source picture with the widget.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/zu_button.h"
#include "gui/core/zu_widget.h"
#include "gui/lists/zu_combo_box.h"
#include "gui/reader/zu_page_picture.h"
#include "gui/reader/zu_reader_interfaces.h"

class SharedPageBitmap;
class WidgetPainter;
namespace Gdiplus {
class Bitmap;
}

class ZuPageImageOprate : public ZuWidget, public ZuButtonListener, public ZuComboBoxObserver {
 public:
  ZuPageImageOprate(ZuWidget* parent, const ZuRect& rect, int flag);
  ~ZuPageImageOprate() override;

  void AddObserver(ZuPageImageObserver* observer);
  void RemoveObserver(ZuPageImageObserver* observer);
  void SetTargetRect(const ZuRect& rect) { target_rect_ = rect; }
  // False when the file gives no picture (nothing changes then). The file is decoded here.
  bool LoadImage(const std::u16string& path, const ZuRect& target);
  // The same with the file decoded on the picture thread and shown once it has been ("Set"): false
  // at once for a file that is no picture; the panel shows what it showed until then. When the rest
  // of the file turns out broken (cut short, or replaced meanwhile) it keeps what it showed, a save
  // asked for meanwhile is not made, and it fires the event "LoadFailed" ("path") to its frame. A
  // later load replaces one under way.
  bool LoadImageLater(const std::u16string& path, const ZuRect& target);
  bool LoadPending() const { return load_job_.Pending(); }
  // A copy the panel or the preview draws from is being made.
  bool CopyPending() const { return scaled_.job.Pending() || face_.job.Pending(); }
  // The same for a picture already decoded (the reader's own page picture): the panel shares it
  // (one reference) instead of reading its file again. False without a picture.
  bool ShowPicture(SharedPageBitmap* picture, const ZuRect& target);
  // The picture shown is a smaller copy of the file's (the pages' own): the whole one is decoded on
  // the picture thread and takes its place under the same arrangement; a save asked for meanwhile
  // writes it. Replaced by a later load; nothing changes when the file no longer gives the same
  // picture.
  void LoadWholeLater(const std::u16string& path);
  // Takes a reference on the shared picture; the one held before is released.
  void SetSourceBitmap(SharedPageBitmap* bitmap, const ZuRect& target);
  std::u16string FormatSettings(double draw_scale);
  void ApplySettings(const int numbers[9], int x, int y);
  // The source picture written to `path` as PNG.
  enum class SaveResult { kSaved, kNoPicture, kNotWritten };
  SaveResult SaveSourceImage(const std::u16string& path);
  // The same written as the process's apply (page_picture::StartApplyWrite: on its apply thread,
  // under a temporary name renamed whole), the window answering meanwhile; a later save replaces one
  // under way (its file is not left). Clicked while the picture is still being read, the write takes
  // the picture from that decode (also when the pop-up closes before it ends). Once written, the
  // panel fires the event "Saved" to its frame with "path", "SaveString" (the arrangement at the
  // click, FormatSettings at `draw_scale`) and, when the file could not be written, "Error"
  // "NotWritten" with "ErrorCode" (the system's error number); a panel gone by then (its pop-up
  // closed) leaves that to `gone_to` (the reader widget), which fires it to its own handlers.
  // `*settings` gets the SaveString when it is known at once (it stays empty when the picture just
  // chosen is still being read). False (nothing started) without a picture shown or being loaded.
  bool StartSaveSourceImage(const std::u16string& path, double draw_scale, ZuWidget* gone_to = nullptr,
                            std::u16string* settings = nullptr);
  bool SavePending() const { return save_writing_; }
  // The panel's picture when the last save wrote it to `path` (null otherwise): the pages take it
  // instead of reading the file again.
  SharedPageBitmap* SavedPicture(const std::u16string& path) const;
  bool SaveComposedImage(const std::u16string& path, const std::u16string& copy_path);
  void DrawToPage(WidgetPainter* painter, HDC hdc, const ZuRect& page, double scale, bool origin);
  virtual void DrawToPageDirect(WidgetPainter* painter, HDC hdc, const ZuRect& page, double scale, bool origin);
  virtual void SetCropRect(const ZuRect& frame, const ZuRect& selection);

  uint32_t GetReviseColor() const { return bk_color_; }
  void SetReviseColor(uint32_t color);
  bool HasPicture() const { return shown_; }
  bool HasSource() const { return source_ != nullptr; }
  double GetZoomFactor() const { return zoom_; }
  void SetZoomFactor(double zoom);
  double GetVerticalFade() const { return v_fade_; }
  double GetHorizontalFade() const { return h_fade_; }
  ZuPoint GetOffset() const { return offset_; }
  ZuRect GetImageRect() const { return image_rect_; }
  ZuRect GetSourceRect() const { return source_rect_; }
  double GetDrawScale() const { return draw_scale_; }
  bool HasScaledCopy() const { return scaled_.bitmap != nullptr; }

  // The geometry of one drawing (base width b, scale s).
  struct Geometry {
    double W = 0, H = 0, C = 0, D = 0;
  };
  Geometry ComputeGeometry(double base, double scale) const;
  // The fade bands in drawing order over an area, each (rectangle, first colour, second colour, angle).
  struct Band {
    ZuRect rect;
    uint32_t c1 = 0, c2 = 0;
    double angle = 0;
  };
  std::vector<Band> ComputeBands(const Geometry& g, int area_w, int area_h, double right_end) const;

  // ZuButtonListener / ZuComboBoxObserver.
  void OnClicked(ZuButton* button, int flag) override;
  void OnComboSelect(ZuUnEidtComboBox* combo, ZuWidget* row) override;

  // Widget.
  int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  int DoPaint(HDC hdc, const ZuRect& dirty) override;
  int OnSetCursor(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
  void Invalidate() override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  void Render(HDC hdc) override;
  std::u16string GetWidgetClass() override { return u"ZuPageImageOprate"; }

 private:
  void FitImageRect(const ZuRect& target);
  // Shows the picture (a reference of its own) and starts the arrangement afresh.
  void TakePicture(SharedPageBitmap* source, const ZuRect& target);
  uint32_t BackgroundOpaque() const { return 0xFF000000u | (bk_color_ & 0x00FFFFFFu); }
  uint32_t BackgroundClear() const { return bk_color_ & 0x00FFFFFFu; }
  void DropScaledCopy();
  // The source's file width over the width it is kept at (a large picture is kept shrunk).
  void TakeSourceScale();
  void DrawPage(WidgetPainter* painter, HDC hdc, const ZuRect& page, double scale, bool origin, bool cached);
  // The picture at its drawn size (or the part an area shows), made once for that size and kept.
  // It is made on the copies' thread (page_picture::DrawnCopy), never on the window's: the one
  // asked for replaces the one being made, and the last one made is drawn where it lies meanwhile.
  struct ScaledCopy {
    std::shared_ptr<Gdiplus::Bitmap> bitmap;
    ZuSize size;
    ZuRect part;
    page_picture::Job job;  // the copy being made
    ZuSize asked_size;      // ... at this size
    ZuRect asked_part;      // ... of this part
  };
  // The source drawn into `dest` over an area (0, 0, area width, area height): from the copy when
  // `copy` is given and the copy is not too large (the last one made while the right one is being
  // made), straight from the source otherwise.
  void DrawSource(WidgetPainter* painter, HDC hdc, const ZuRect& dest, int area_w, int area_h, ScaledCopy* copy);
  // Asks for the copy at that size and part, of the picture or of its reduced copy.
  void AskForCopy(ScaledCopy* copy, bool from_reduced, ZuSize size, const ZuRect& part);
  // Starts the write of what is shown; answers its SaveString.
  std::u16string DoSave(const std::u16string& path, double draw_scale);
  // Starts the process's write of an apply; its answer fires "Saved" (see StartSaveSourceImage).
  void StartWrite(page_picture::ApplyRequest request);
  // A decode about to start for the panel (load_decode_), shared with an apply clicked meanwhile.
  std::shared_ptr<page_picture::DecodeShare> StartSharedDecode(const std::u16string& path, bool fresh);
  // The fade a picture just chosen is laid out with, and the colour under the panel's far corner
  // (`width` x `height`) it takes as the background (pixels hold blue in their low byte, the
  // framework's colours red).
  static constexpr double kFreshFade = 0.3;
  static uint32_t CornerColour(const SharedPageBitmap& picture, int width, int height);
  // The arrangement as SaveString holds it.
  static std::u16string FormatArrangement(ZuPoint offset, double v_fade, double h_fade, double zoom, double draw_scale,
                                          uint32_t bk_color);

  bool shown_ = false;                    // a picture is shown (LoadImage, ShowPicture)
  ScaledCopy scaled_;                     // for the pages
  ScaledCopy face_;                       // for the panel's own face
  page_picture::Job load_job_;
  bool save_writing_ = false;  // a write this panel started has not answered
  bool save_awaits_load_ = false;  // ... and has nothing to write but the picture being read
  // The decode under way (load_job_) an apply clicked meanwhile takes its picture from; `load_fresh_`:
  // of a picture just chosen (laid out afresh once read), else the whole of the one shown.
  std::shared_ptr<page_picture::PendingDecode> load_decode_;
  bool load_fresh_ = false;
  base::WeakPtr<ZuWidget> save_gone_to_;  // told of the write when the panel is gone
  std::u16string saved_path_;
  const SharedPageBitmap* saved_source_ = nullptr;  // what saved_path_ holds (no reference)
  SharedPageBitmap* source_ = nullptr;    // one reference
  ZuRect image_rect_;
  ZuPoint drag_start_;
  ZuPoint offset_;
  ZuRect source_rect_;
  double source_scale_ = 1.0;  // source_rect_ in the file's pixels, over source_rect_
  uint32_t bk_color_ = 0x00FFFFFFu;
  ZuRect target_rect_;
  ZuButton* plus_ = nullptr;
  ZuButton* minus_ = nullptr;
  ZuUnEidtComboBox* combo_h_ = nullptr;
  ZuUnEidtComboBox* combo_v_ = nullptr;
  bool controls_bound_ = false;
  double zoom_ = 1.0;
  double draw_scale_ = 1.0;
  double v_fade_ = 0.3;
  double h_fade_ = 0.3;
  bool dragging_ = false;
  std::vector<ZuPageImageObserver*> observers_;
};
