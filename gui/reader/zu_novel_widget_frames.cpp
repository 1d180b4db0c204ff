// The book view: the page background commands and the option frames it previews live.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/zu_gui_args.h"
#include "common/zu_string_util.h"
#include "gdiplus.h"
#include "gui/controls/zu_check_box.h"
#include "gui/draw/zu_gui_services.h"
#include "gui/lists/zu_simple_tab.h"
#include "gui/reader/zu_novel_widget.h"
#include "gui/reader/zu_page_image_oprate.h"
#include "gui/reader/zu_reader_page.h"
#include "gui/reader/zu_reader_scroll_layout.h"

namespace {

// Gives null when the container is null, when nothing carries the id, and when the element found
// is not a T. Callers can therefore chain lookups through a frame that may be absent, and test
// just the final pointer.
template <class T>
T* FindIn(ZuWidget* in, const char16_t* id) {
  if (!in) return nullptr;
  return dynamic_cast<T*>(in->FindElement(id));
}

// Up to `count` integers separated by commas; missing numbers keep what `out` holds. Nothing is read
// past the end of the text.
void ReadNumbers(const std::string& text, int* out, int count) {
  // A piece is optional blanks, an optional sign, then digits; whatever follows the digits is
  // ignored. A piece without digits still uses up its slot: "5,,-7" sets out[0] to 5, leaves
  // out[1] as it was and sets out[2] to -7. The test on pos lets a trailing comma yield one last
  // empty piece.
  size_t pos = 0;
  for (int i = 0; i < count && pos <= text.size(); ++i) {
    const size_t comma = text.find(',', pos);
    const std::string piece = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t k = 0;
    while (k < piece.size() && (piece[k] == ' ' || piece[k] == '\t')) ++k;
    const bool negative = k < piece.size() && piece[k] == '-';
    if (k < piece.size() && (piece[k] == '-' || piece[k] == '+')) ++k;
    if (k < piece.size() && piece[k] >= '0' && piece[k] <= '9') {
      // The bound in the loop stops adding digits once v reaches 100000000000, so v stays below
      // 10^12 and cannot overflow a long long. The clamp then brings it into the int range:
      // "99999999999999" gives 2147483647.
      long long v = 0;
      while (k < piece.size() && piece[k] >= '0' && piece[k] <= '9' && v < 100000000000LL) v = v * 10 + (piece[k++] - '0');
      if (negative) v = -v;
      out[i] = static_cast<int>(std::clamp<long long>(v, -2147483647LL, 2147483647LL));
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

// Reads an argument that may have been stored as narrow or as wide text. The narrow one wins, and
// the wide one is converted when the narrow one is empty.
std::string Narrow(ZuGuiArgs* args, const char* key) {
  std::string v = args->GetChildString(key);
  if (v.empty()) v = WideToNarrow(args->GetChildWString(key), 0);
  return v;
}

}  // namespace

// A control that its frame does not have counts as 0, so a missing margin slider gives a margin of
// 0.
int ZuNovelWidget::SliderValue(ZuSliderWidget* slider) { return slider ? slider->GetValue() : 0; }

int ZuNovelWidget::AlphaFromPercent(int percent) {
  return static_cast<int>(static_cast<long long>(255.0 * percent / 100.0) & 0xFF);
}

// Sets the shadow colour and radius from the arguments. With no colour given, the shadow becomes
// an opaque dark grey, the radius stays as it was and the transparency argument is not read.
void ZuNovelWidget::ApplyShadowArgs(ZuGuiArgs* args) {
  const std::string color = Narrow(args, "textshadow_color");
  if (color.empty()) {
    shadow_color_ = 0xFF171717u;
    return;
  }
  // Four numbers are read but the first is not used; the channels are v[1] to v[3]. The colour is
  // packed as alpha, blue, green, red from the top byte down. With "255,16,32,48" and a
  // transparency of 50, the alpha is 127 and the result is 0x7F302010.
  int v[4] = {0, 0, 0, 0};
  ReadNumbers(color, v, 4);
  // The radius is at least 2 and the percentage at least 20, so a missing or smaller number still
  // leaves a visible shadow, with an alpha of 51 or more.
  shadow_radius_ = std::max(2, StringToInt(Narrow(args, "textshadow_radius")));
  const int trans = std::max(20, StringToInt(Narrow(args, "textshadow_trans")));
  shadow_color_ = (static_cast<uint32_t>(AlphaFromPercent(trans)) << 24) | ((static_cast<uint32_t>(v[3]) & 0xFF) << 16) |
                  ((static_cast<uint32_t>(v[2]) & 0xFF) << 8) | (static_cast<uint32_t>(v[1]) & 0xFF);
}

// Run by both background commands for as long as check_page_view_ is null. If the content view or
// that check box cannot be found, the next command tries again. The shadow is applied before the
// lookup, so it takes effect even without the controls.
void ZuNovelWidget::BindFirstTimeControls(ZuGuiArgs* args) {
  ApplyShadowArgs(args);
  ZuWidget* root = GetRoot();
  ZuWidget* content = root ? root->FindElement(u"contentView") : nullptr;
  if (!content) return;
  check_page_view_ = FindIn<ZuCheckBox>(content, u"checkPAGEVIEW");
  check_text_shadow_ = FindIn<ZuCheckBox>(content, u"checkTEXTSHADOW");
  // The horizontal drag is restored from its setting whichever background the pages have (with a
  // page colour too: a saved choice is never lost).
  check_hdrag_ = FindIn<ZuCheckBox>(content, u"checkHDRAG");
  style_.show_page = args->GetChildString("show_page") == "true";
  style_.text_shadow = args->GetChildString("show_textshadow") == "true";
  // The boxes are set without notification, because the style already holds the value and
  // OnCheckBoxChanged would otherwise handle it as a click by the user.
  if (check_page_view_) {
    check_page_view_->SetListener(this);
    check_page_view_->SetCheckNoNotify(style_.show_page);
  }
  if (check_text_shadow_) {
    check_text_shadow_->SetListener(this);
    check_text_shadow_->SetCheckNoNotify(style_.text_shadow);
  }
  style_.horizontal_drag = args->GetChildString("horizon_drag") == "true";
  if (check_hdrag_) {
    check_hdrag_->SetListener(this);
    check_hdrag_->SetCheckNoNotify(style_.horizontal_drag);
  }
  // This function can run more than once, so a button that has already been found is not looked up
  // or given its listener again.
  if (!btn_sel_text_) {
    btn_sel_text_ = FindIn<ZuButton>(content, u"btnSelText");
    if (btn_sel_text_) btn_sel_text_->SetListener(this);
  }
  if (!btn_drag_view_) {
    btn_drag_view_ = FindIn<ZuButton>(content, u"btnDragView");
    if (btn_drag_view_) btn_drag_view_->SetListener(this);
  }
}

// Used once the controls are bound. A command that does not mention show_page leaves the current
// choice alone; when it is there, any text other than "true" turns the page view off.
void ZuNovelWidget::ApplyShowPageArg(ZuGuiArgs* args) {
  if (!args->FindChild("show_page")) return;
  style_.show_page = args->GetChildString("show_page") == "true";
  if (check_page_view_) check_page_view_->SetCheckNoNotify(style_.show_page);
}

// Takes a picture as the page background. In this command L, U, R and B are the four margins;
// ExecSetPageColor uses the names R, G and B for colour channels and takes its margins from
// Lvalue, Uvalue, Rvalue and Bvalue.
void ZuNovelWidget::ExecSetPageImage(ZuGuiArgs* args) {
  if (!check_page_view_)
    BindFirstTimeControls(args);
  else
    ApplyShowPageArg(args);
  // A picture without its arrangement (or numbers missing from it) starts from the defaults, not
  // from the last picture's.
  image_geometry_ = PageImageGeometry();
  const std::string save = Narrow(args, "save_string");
  if (!save.empty()) ReadNumbers(save, image_geometry_.values, 9);
  // A picture without an arrangement (a built-in one) fills the page, as its thumbnail shows it;
  // the arrangement's defaults would draw it at a tenth of its size on black.
  image_arranged_ = !save.empty();
  source_image_path_ = args->GetChildWString("image_path");
  if (source_image_path_.empty()) source_image_path_ = NarrowToWide(args->GetChildString("image_path"), 0);
  // A relative path is the executable's folder's, never the current one's.
  if (!source_image_path_.empty() && source_image_path_[0] != u'/') source_image_path_ = GetModuleDirectoryW() + source_image_path_;
  style_.transparency = AlphaFromPercent(StringToInt(Narrow(args, "TRANS")));
  style_.SetMargins(StringToInt(Narrow(args, "L")), StringToInt(Narrow(args, "U")), StringToInt(Narrow(args, "R")),
                    StringToInt(Narrow(args, "B")));
  // Rendered once the margins are known, at the size of the pages it is drawn on: when it has been
  // decoded, off the UI thread (the pages keep the background they show until then).
  if (!StartPagePicture(source_image_path_)) {
    // Said to the caller, which keeps to a page colour: a picture that is none (or past the bounds
    // a picture is read within) leaves the background the pages have.
    args->SetChildString("Error", "NoPicture");
  }
  // The parent is as tall as all the pages together, each with its gap and its top and bottom
  // margins. With a text height of 800, a gap of 5 and margins of 20 and 20, ten pages take 845 *
  // 10 = 8450. A parent that has no width yet is left alone.
  if (parent && parent->GetWidth() > 0) {
    parent->SetHeight((page_text_height_ + style_.gap + style_.MarginU() + style_.MarginB()) * page_count_);
    if (parent->parent) {
      parent->SetWidth(0);
      parent->parent->Relayout();
    }
  }
  SetWidth(style_.MarginL() + style_.MarginR() + static_cast<int>(page_text_width_));
  // Done after the new sizes are set, so that the position is applied to the new layout. The
  // position is the one stored when the page-option frame opened, and ForgetPageOptionFrame keeps
  // it when that frame closes.
  if (args->GetChildString("restore_before") == "true") ScrollToPosition(page_option_.saved_position);
  Invalidate();
}

// Takes a plain colour as the page background. R, G and B are channels here, so the margins come
// under the longer names.
void ZuNovelWidget::ExecSetPageColor(ZuGuiArgs* args) {
  style_.SetMargins(StringToInt(Narrow(args, "Lvalue")), StringToInt(Narrow(args, "Uvalue")),
                    StringToInt(Narrow(args, "Rvalue")), StringToInt(Narrow(args, "Bvalue")));
  const uint32_t r = static_cast<uint32_t>(StringToInt(Narrow(args, "R"))) & 0xFF;
  const uint32_t g = static_cast<uint32_t>(StringToInt(Narrow(args, "G"))) & 0xFF;
  const uint32_t b = static_cast<uint32_t>(StringToInt(Narrow(args, "B"))) & 0xFF;
  // Red goes in the lowest byte and blue in the third, the same layout as the shadow colour. R
  // 255, G 128, B 0 with TRANS 100 gives 0xFF0080FF.
  style_.page_color = (static_cast<uint32_t>(AlphaFromPercent(StringToInt(Narrow(args, "TRANS")))) << 24) | (b << 16) |
                      (g << 8) | r;
  style_.color_background = true;
  // A picture still being decoded would replace the colour chosen after it.
  CancelPagePicture();
  // This test has to come before BindFirstTimeControls, which sets check_page_view_. The path is
  // stored although a colour is shown, because the page-option frame loads its picture from it.
  // Once the controls are bound, colour commands leave the path alone.
  if (!check_page_view_) {
    // The stored path is the source picture itself; it is taken as it is.
    source_image_path_ = args->GetChildWString("image_path");
    if (source_image_path_.empty()) source_image_path_ = NarrowToWide(args->GetChildString("image_path"), 0);
    if (!source_image_path_.empty() && source_image_path_[0] != u'/')
      source_image_path_ = GetModuleDirectoryW() + source_image_path_;
    BindFirstTimeControls(args);
  } else {
    ApplyShowPageArg(args);
  }
  UpdateContentSize();
  if (args->GetChildString("restore_before") == "true") ScrollToPosition(page_option_.saved_position);
  Invalidate();
}

void ZuNovelWidget::ExecSaveImage(ZuGuiArgs* args) {
  // The display pointer is plain and belongs with the frame, so it is used only while the weak
  // pointer to the frame still resolves. Without a display the command returns and writes no
  // answer into args.
  ZuPageImageOprate* display = page_option_.frame.get() ? page_option_.display : nullptr;
  if (!display) return;
  // Asked to write on the picture thread: the answer says so ("Saving", with the settings text when
  // the write began at once), and the panel's "Saved" event to the page-option frame carries the
  // outcome and the settings text (this widget's own, when the pop-up has gone meanwhile). Without
  // a picture to write it answers at once, as below.
  std::u16string settings;
  // zoom_ is a percentage and the display is given a factor: 150 becomes 1.5. When the
  // asynchronous save does not start, control falls through to the synchronous one below, so the
  // caller still gets an answer.
  if (args->GetChildString("async") == "true" &&
      display->StartSaveSourceImage(args->GetChildWString("path"), zoom_ / 100.0, this, &settings)) {
    args->SetChildString("Saving", "true");
    if (!settings.empty()) args->SetChildWString("SaveString", settings);
    return;
  }
  const ZuPageImageOprate::SaveResult saved = display->SaveSourceImage(args->GetChildWString("path"));
  // The settings text is returned whatever the outcome of the save. Callers must look at "Error"
  // to tell a failure, as it is left unset on success.
  args->SetChildWString("SaveString", display->FormatSettings(zoom_ / 100.0));
  if (saved == ZuPageImageOprate::SaveResult::kNoPicture) args->SetChildString("Error", "NoPicture");
  if (saved == ZuPageImageOprate::SaveResult::kNotWritten) args->SetChildString("Error", "NotWritten");
}

// ---- Frames ------------------------------------------------------------------------------------------

void ZuNovelWidget::OnFrameOption(const std::u16string& id, ZuWidget* frame) {
  if (!frame) return;
  // Finds a button in this frame and makes the widget its listener. The result is null if the
  // frame lacks the button.
  auto button = [this, frame](const char16_t* name) {
    ZuButton* b = FindIn<ZuButton>(frame, name);
    if (b) b->SetListener(this);
    return b;
  };
  if (id == u"text-color-option" || id == u"text-color-option2") {
    btn_save_text_color_ = button(u"SaveTextColor");
    btn_cancel_text_color_ = button(u"CancelTextColor");
    btn_close_text_color_ = button(u"CloseTextColor");
    // The palette writes straight into font_record_.color while the frame is open, so the colour
    // from before any change has to be kept apart. The shadow frame keeps its colour and radius
    // for the same reason.
    saved_text_color_ = font_record_.color;
    if (auto* palette = FindIn<ZuColorPalette>(frame, u"ColorSelText")) {
      palette->SetColor(saved_text_color_);
      palette->SetListener(this);
    }
  } else if (id == u"text-shadow-option") {
    btn_save_shadow_ = button(u"SaveShadowColor");
    btn_cancel_shadow_ = button(u"CancelShadowColor");
    btn_close_shadow_ = button(u"CloseShadowColor");
    saved_shadow_color_ = shadow_color_;
    saved_shadow_radius_ = shadow_radius_;
    slider_trans_shadow_ = FindIn<ZuSliderWidget>(frame, u"SliderTransShadow");
    slider_radius_shadow_ = FindIn<ZuSliderWidget>(frame, u"SliderRadiusShadow");
    // The reverse of AlphaFromPercent, also cutting the fraction: an alpha of 0x33 is 51, which
    // puts the slider at 20.
    if (slider_trans_shadow_) slider_trans_shadow_->SetPosition(static_cast<int>((shadow_color_ >> 24) * 100.0 / 255.0));
    if (slider_radius_shadow_) slider_radius_shadow_->SetPosition(shadow_radius_ - 2);
    // The observer is attached after the starting positions are set. In the other order, a move
    // reported by SetPosition could reach OnSliderMoved and write the rounded percentage back into
    // shadow_color_.
    if (slider_trans_shadow_) slider_trans_shadow_->SetObserver(this);
    if (slider_radius_shadow_) slider_radius_shadow_->SetObserver(this);
    if (auto* palette = FindIn<ZuColorPalette>(frame, u"ColorSelShadow")) {
      palette->SetColor(saved_shadow_color_);
      palette->SetListener(this);
    }
    shadow_frame_open_ = true;
  } else if (id == u"page-option") {
    // Taken before the preview changes the margins and so the layout, since the background
    // commands return to this position when asked to restore it.
    page_option_.saved_position = GetReadingPosition();
    // The other pointers kept in page_option_ are plain ones to controls inside this frame. This
    // weak pointer is what tells whether the frame still exists.
    page_option_.frame = frame->GetWeakPtr();
    page_option_.display = FindIn<ZuPageImageOprate>(frame, u"CustomImageDisplay");
    page_option_.tab = FindIn<ZuSimlpleTab>(frame, u"page-option-tab");
    // The colour tab's controls are not looked up here. OnTabSelected does it the first time tab 2
    // is chosen, and this flag makes it happen once for the frame.
    page_option_.color_tab_bound = false;
    if (page_option_.display) {
      page_option_.display->AddObserver(this);
      // Takes the zoom out of the text width: 900 at a zoom of 150 gives 600. zoom_ must not be 0.
      const ZuRect target = ZuRect().SetXYWH(0, 0, static_cast<int>(page_text_width_ * 100 / zoom_), 0);
      page_option_.display->SetTargetRect(target);
      // The pages' picture is that file, already decoded: the panel shares it (a large photo takes
      // seconds to decode again).
      // A picture being decoded is shown once it has been (it is not read a second time here).
      if (!PagePicturePending() && !ShowPagePictureInPanel())
        page_option_.display->LoadImageLater(source_image_path_, target);
    }
    if (page_option_.tab) page_option_.tab->SetSelectionObserver(this);
    saved_page_text_color_ = font_record_.color;
    // This frame may be missing. FindIn accepts null, so the controls below then become null too,
    // and SliderValue reads them as 0.
    ZuWidget* image_frame = frame->FindElement(u"frameCostomImage");
    page_option_.frame_image = image_frame;
    auto slider = [this](ZuWidget* in, const char16_t* name) {
      ZuSliderWidget* s = FindIn<ZuSliderWidget>(in, name);
      if (s) s->SetObserver(this);
      return s;
    };
    page_option_.l2 = slider(image_frame, u"SliderL2");
    page_option_.u2 = slider(image_frame, u"SliderU2");
    page_option_.b2 = slider(image_frame, u"SliderB2");
    page_option_.trans2 = slider(image_frame, u"SliderTrans2");
    page_option_.cancel1 = FindIn<ZuButton>(image_frame, u"BtnCancelPageOption1");
    if (page_option_.cancel1) page_option_.cancel1->SetListener(this);
    // The built-in pictures, where the frame offers them: the preview shows the chosen one with
    // its own margins.
    page_option_.source_tab = FindIn<ZuSimlpleTab>(frame, u"image-source-tab");
    page_option_.inner_tab = FindIn<ZuSimlpleTab>(frame, u"InnerImageTab");
    if (page_option_.source_tab) page_option_.source_tab->SetSelectionObserver(this);
    if (page_option_.inner_tab) page_option_.inner_tab->SetSelectionObserver(this);
    ZuWidget* inner_frame = frame->FindElement(u"frameInnerImage");
    page_option_.l1 = slider(inner_frame, u"SliderL");
    page_option_.r1 = slider(inner_frame, u"SliderR");
    page_option_.u1 = slider(inner_frame, u"SliderU");
    page_option_.b1 = slider(inner_frame, u"SliderB");
    page_option_.trans1 = slider(inner_frame, u"SliderTrans");
    // Has to follow all the lookups above, because it takes the preview margins from the sliders
    // just stored.
    ApplyPagePreview();
  } else if (id == u"image-color-revise") {
    // The palette gets its starting white before the listener is attached, so that setting it
    // cannot reach OnPaletteColorChanged and overwrite the display's revise colour, which is saved
    // just below.
    if (auto* palette = FindIn<ZuColorPalette>(frame, u"ColorSelImageRevise")) {
      palette->SetColor(0xFFFFFFFFu);
      palette->SetListener(this);
    }
    if (page_option_.display) saved_revise_color_ = page_option_.display->GetReviseColor();
    page_option_.revise_cancel = button(u"ReviseColorCancel");
  }
}

void ZuNovelWidget::OnFrameClosed(const std::u16string& id, ZuWidget* frame) {
  if (id == u"page-option" && frame) {
    // The preview had set the width from its own margins. Once its state is dropped, the width
    // goes back to the margins in style_ and the parent lays the pages out again.
    ForgetPageOptionFrame();
    SetWidth(static_cast<int>(style_.MarginL() + style_.MarginR() + page_text_width_));
    if (parent) parent->Relayout();
  }
  shadow_frame_open_ = false;
}

// Ends the preview. The observer is removed and the reference to the built-in picture released
// before the state is replaced, as the pointers needed for both are lost with it. The reading
// position is carried over for a background command that arrives after the frame has closed.
void ZuNovelWidget::ForgetPageOptionFrame() {
  if (page_option_.display) page_option_.display->RemoveObserver(this);
  if (page_option_.inner_picture) page_option_.inner_picture->Release();
  const ReaderPosition saved = page_option_.saved_position;
  page_option_ = PageOptionState();
  page_option_.saved_position = saved;
}

void ZuNovelWidget::OnTabSelected(ZuWidget* bar, int number) {
  if (!bar) return;
  // Switching between picture sources, or between built-in pictures, can leave the margins the
  // same. ApplyPagePreview then returns early, so the repaint is asked for here as well.
  if (bar == page_option_.source_tab || bar == page_option_.inner_tab) {
    ApplyPagePreview();
    Invalidate();
    return;
  }
  if (bar != page_option_.tab) return;
  ZuWidget* frame = page_option_.frame.get();
  if (number == 2 && frame && !page_option_.color_tab_bound) {
    page_option_.color_tab_bound = true;
    ZuWidget* color_frame = frame->FindElement(u"frameCostomColor");
    page_option_.frame_color = color_frame;
    auto slider = [this](ZuWidget* in, const char16_t* name) {
      ZuSliderWidget* s = FindIn<ZuSliderWidget>(in, name);
      if (s) s->SetObserver(this);
      return s;
    };
    page_option_.l3 = slider(color_frame, u"SliderL3");
    page_option_.u3 = slider(color_frame, u"SliderU3");
    page_option_.b3 = slider(color_frame, u"SliderB3");
    page_option_.trans3 = slider(color_frame, u"SliderTrans3");
    page_option_.cancel2 = FindIn<ZuButton>(color_frame, u"BtnCancelPageOption2");
    if (page_option_.cancel2) page_option_.cancel2->SetListener(this);
    page_option_.theme_color = FindIn<ZuColorPalette>(color_frame, u"PageThemeColorSel");
    if (page_option_.theme_color) {
      page_option_.theme_color->SetListener(this);
      // Starts from the page colour when the pages have one, otherwise from the display's revise
      // colour, or white without a display. The listener is already attached, but
      // OnPaletteColorChanged merely repaints for this palette's id.
      page_option_.theme_color->SetColor(style_.color_background
                                             ? style_.page_color
                                             : (page_option_.display ? page_option_.display->GetReviseColor() : 0xFFFFFFFFu));
    }
  }
  if (frame) {
    if (ZuWidget* back = frame->FindElement(u"WidgetBack")) {
      back->SetHeight(number == 2 ? 490 : 525);
      frame->Relayout();
      frame->Invalidate();
    }
  }
  // Comes after the colour tab's sliders are bound, since on tab 2 the preview margins are read
  // from them.
  ApplyPagePreview();
  Invalidate();
}

// True when the picture tab and its built-in source are both selected and the left slider exists.
// A frame without a main tab bar counts as showing the picture tab, but one without a source tab
// bar counts as having no built-in pictures.
bool ZuNovelWidget::PreviewShowsBuiltInPicture() {
  const bool picture_tab = !page_option_.tab || page_option_.tab->GetSelectedNumber() <= 1;
  return picture_tab && page_option_.source_tab && page_option_.source_tab->GetSelectedNumber() <= 1 &&
         page_option_.l1;
}

void ZuNovelWidget::PreviewMargins(int* left, int* top, int* right, int* bottom) {
  // The built-in set may come without a right slider, in which case the left margin is used on
  // both sides. The left slider is known to exist here, as PreviewShowsBuiltInPicture requires it.
  if (PreviewShowsBuiltInPicture()) {
    *left = SliderValue(page_option_.l1);
    *top = SliderValue(page_option_.u1);
    *right = page_option_.r1 ? SliderValue(page_option_.r1) : *left;
    *bottom = SliderValue(page_option_.b1);
    return;
  }
  // The picture of one's own and the colour have no right slider: the right margin is the left.
  const bool tab1 = !page_option_.tab || page_option_.tab->GetSelectedNumber() <= 1;
  *left = *right = SliderValue(tab1 ? page_option_.l2 : page_option_.l3);
  *top = SliderValue(tab1 ? page_option_.u2 : page_option_.u3);
  *bottom = SliderValue(tab1 ? page_option_.b2 : page_option_.b3);
}

// Returns the selected built-in picture, or null when none is selected or it cannot be loaded.
// page_option_ holds the reference: the picture is released when another number is asked for or
// the frame is forgotten, so a caller must not release it or keep the pointer beyond that.
SharedPageBitmap* ZuNovelWidget::PreviewBuiltInPicture() {
  const int number = page_option_.inner_tab ? page_option_.inner_tab->GetSelectedNumber() : 0;
  if (number <= 0) return nullptr;
  // The number is recorded before the file is loaded. A picture that fails to load is therefore
  // not read again on each call, but only after another number has been asked for in between.
  if (number != page_option_.inner_number) {
    if (page_option_.inner_picture) page_option_.inner_picture->Release();
    page_option_.inner_picture = nullptr;
    page_option_.inner_number = number;
    // Where the application finds them too: beside the program.
    const std::u16string path = GetModuleDirectoryW() + u"pageres/page/" + IntToWString(number) + u".png";
    auto* bitmap = Gdiplus::Bitmap::FromFile(path.c_str());
    // The bitmap is tested by its status as well as for null, because GDI+ can return an object
    // for a file it could not load. Such an object is deleted here and inner_picture stays null.
    if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok && bitmap->GetWidth() > 0)
      page_option_.inner_picture = SharedPageBitmap::Adopt(bitmap);
    else
      delete bitmap;
  }
  return page_option_.inner_picture;
}

// Copies the slider margins into the preview style and lays the pages out again if they differ.
// style_ is not touched, so closing the frame can go back to it.
void ZuNovelWidget::ApplyPagePreview() {
  if (!page_option_.frame.get()) return;
  int l = 0, u = 0, r = 0, b = 0;
  PreviewMargins(&l, &u, &r, &b);
  // Compared before the preview is overwritten. A preview whose show_page is still off counts as
  // changed, so its first use sets the width even if the margins happen to match. Later calls with
  // equal margins skip the layout.
  const bool changed = page_option_.preview.MarginL() != l || page_option_.preview.MarginU() != u ||
                       page_option_.preview.MarginR() != r || page_option_.preview.MarginB() != b ||
                       !page_option_.preview.show_page;
  page_option_.preview.SetMargins(l, u, r, b);
  page_option_.preview.show_page = true;
  page_option_.preview.gap = 5;
  if (!changed) return;
  SetWidth(static_cast<int>(l + r + page_text_width_));
  if (parent) parent->Relayout();
  Invalidate();
}

void ZuNovelWidget::OnPaletteColorChanged(const std::u16string& id, ZuColorPalette*, uint32_t color) {
  if (id == u"ColorSelText") {
    // The text colour is always made opaque, whatever alpha the palette passes.
    font_record_.color = 0xFF000000u | (color & 0x00FFFFFFu);
  } else if (id == u"ColorSelImageRevise") {
    if (page_option_.display) page_option_.display->SetReviseColor(color);
  } else if (id == u"ColorSelShadow") {
    // A channel of 0 is raised to 1, so black becomes 0x010101. The alpha stays as it was, because
    // it belongs to the transparency slider: 0x7F302010 with the palette's 0x00FF0080 becomes
    // 0x7FFF0180.
    uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    if (r == 0) r = 1;
    if (g == 0) g = 1;
    if (b == 0) b = 1;
    shadow_color_ = (shadow_color_ & 0xFF000000u) | (b << 16) | (g << 8) | r;
  }
  Invalidate();
}

void ZuNovelWidget::OnPageImageChanged(ZuPageImageOprate*) { Invalidate(); }

void ZuNovelWidget::OnSliderMoved(ZuSliderWidget* slider, int) {
  if (!slider) return;
  // The two shadow sliders are recognised by their ids. This one replaces just the alpha byte and
  // leaves the palette's colour bytes alone: a value of 50 stores 127, or 0x7F, at the top.
  if (slider->element_id == u"SliderTransShadow") {
    shadow_color_ = (shadow_color_ & 0x00FFFFFFu) |
                    (static_cast<uint32_t>(static_cast<int>(slider->GetValue() * 255.0 / 100.0) & 0xFF) << 24);
    Invalidate();
  } else if (slider->element_id == u"SliderRadiusShadow") {
    shadow_radius_ = slider->GetValue();
    Invalidate();
  } else {
    // Margins move the pages; a transparency only repaints them.
    ApplyPagePreview();
    Invalidate();
  }
}

void ZuNovelWidget::OnCheckBoxChanged(ZuWidget* box, bool checked) {
  if (!box) return;
  if (box == check_page_view_) {
    style_.show_page = checked;
  } else if (box == check_text_shadow_) {
    style_.text_shadow = checked;
  } else if (box == check_hdrag_) {
    style_.horizontal_drag = checked;
    // Switching the drag off resets the padding to an empty rectangle, and the parent must lay out
    // again for that to show. Switching it on changes just the flag and repaints.
    if (!checked) {
      SetPadding(ZuRect());
      if (parent) {
        parent->Relayout();
        parent->Invalidate();
      }
    }
  }
  Invalidate();
}
