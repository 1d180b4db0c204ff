// The option bar, the view settings and the option popups of the reader window, driven through a
// recording window handle: which widget commands go out with which values, what reaches
// module.ini and the settings object, and what is left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "data_obj.h"
#include "gui/public/zu_widget_window.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "store_link.h"
#include "support/reader_window_fixture.h"
#include "win/profile_writes.h"
#include "win/user_display.h"

namespace {

// A window handle that records every command and answers the ones a test scripts.
class RecordingWindow : public ZuWidgetWindow {
 public:
  struct Call {
    std::string frame, element, command;
    std::unique_ptr<ZuGuiArgs> args;
  };
  using Answer = std::function<void(ZuGuiArgs*)>;

  HWND GetHWND() override { return nullptr; }
  void Close(int) override {}
  void Spare1(int) override {}
  void Spare4(int, int, int, int) override {}
  void ExecCmd(const WCHAR* frame, const WCHAR* element, const WCHAR* command, ZuGuiArgs* args) override {
    Call c{frame ? WideToNarrow(frame, 0) : "", element ? WideToNarrow(element, 0) : "",
           command ? WideToNarrow(command, 0) : "", nullptr};
    auto it = answers.find(c.frame + "/" + c.element + ":" + c.command);
    if (it != answers.end() && args) it->second(args);
    c.args.reset(args ? args->Clone() : new ZuGuiArgs());
    calls.push_back(std::move(c));
  }
  void AddEventHandler(const WCHAR*, const WCHAR*, const WCHAR*, ZuGuiEventHandler*) override {}
  void PostTask(ZuGuiTask* task) override {
    ZuGuiArgs empty;
    task->Run(&empty);
    task->Release();
  }
  bool IsUiThread() override { return true; }
  int ShowMessageBox(int) override { return 0; }

  // "frame/element:command" -> fills the command's node.
  std::map<std::string, Answer> answers;
  std::vector<Call> calls;

  // The calls of one command, in order.
  std::vector<const Call*> Find(const std::string& frame, const std::string& element, const std::string& command) const {
    std::vector<const Call*> out;
    for (const Call& c : calls)
      if (c.frame == frame && c.element == element && c.command == command) out.push_back(&c);
    return out;
  }
  const ZuGuiArgs* Only(const std::string& frame, const std::string& element, const std::string& command) const {
    auto found = Find(frame, element, command);
    EXPECT_EQ(found.size(), 1u) << frame << "/" << element << ":" << command;
    return found.size() == 1 ? found[0]->args.get() : nullptr;
  }
  // Answers a "Get" with a narrow "Value".
  void Value(const std::string& frame, const std::string& element, const std::string& value) {
    answers[frame + "/" + element + ":Get"] = [value](ZuGuiArgs* a) { a->SetChildString("Value", value); };
  }
  void Color(const std::string& frame, const std::string& element, int r, int g, int b) {
    answers[frame + "/" + element + ":GetColor"] = [=](ZuGuiArgs* a) {
      a->SetChildString("RValue", std::to_string(r));
      a->SetChildString("GValue", std::to_string(g));
      a->SetChildString("BValue", std::to_string(b));
    };
  }
};

std::unique_ptr<ZuGuiArgs> Event(const std::string& id, const std::string& event, const std::string& value = "") {
  auto e = std::make_unique<ZuGuiArgs>(std::string(id));
  e->SetChildString("ElementId", id);
  e->SetChildString("EventName", event);
  if (!value.empty()) e->SetChildString("Value", value);
  return e;
}

std::string Ini(const char16_t* section, const char16_t* key) {
  return WideToNarrow(ReadIniString(section, key, u"<absent>"), 0);
}

std::string Rgb(const ZuGuiArgs* a, const char* prefix) {
  if (!a) return "";
  const std::string p = prefix;
  return a->GetChildString(p + "RValue") + "," + a->GetChildString(p + "GValue") + "," + a->GetChildString(p + "BValue");
}

class ReaderOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velm_reader_options_XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::create_directories(dir_ + "/object_config");
    ReaderSettings::SetProgramDirForTesting(NarrowToWide(dir_ + "/", 0));
    ReaderSettings::ResetForTesting();
    settings = ReaderSettings::Instance();
    reader.window = &window;
  }
  void TearDown() override {
    reader.window = nullptr;
    ReaderSettings::ResetForTesting();
    std::filesystem::remove_all(dir_);
  }
  // Whether module.ini is there once the changes the program kept are written.
  bool IniExists() const {
    velm::FlushQueuedProfileWrites();
    return std::filesystem::exists(dir_ + "/object_config/module.ini");
  }
  // module.ini gone, with nothing of the program's still to be written to it.
  void RemoveIni() const {
    velm::FlushQueuedProfileWrites();
    std::filesystem::remove(dir_ + "/object_config/module.ini");
  }
  std::string ProgramDir() const { return dir_ + "/"; }
  // The popup closes the way its Part says: "anime_destory" on (frame, element).
  void ExpectClosed(const std::string& frame, const std::string& element) {
    const ZuGuiArgs* close = window.Only(frame, element, "popup_layer");
    if (close) {
    EXPECT_EQ(close->GetChildString("command"), "anime_destory");
  }
  }

  std::string dir_;
  RecordingWindow window;
  ReaderWindow reader;
  ReaderSettings* settings = nullptr;
};

// ---- Option bar ----

TEST_F(ReaderOptionsTest, FontChoicesReachTheViewAndTheFile) {
  settings->font_name = u"文泉驿";
  settings->font_size = 14;
  const struct {
    std::string id, event, value;
    const char16_t* key;
    std::string stored;
    std::string font_name, font_size, bold, under_line;
  } cases[] = {
      {"ComboFont", "ComboSelect", "宋体", u"FONT", "宋体", "宋体", "14", "false", "false"},
      {"ComboFontSize", "ComboSelect", "18", u"FONTSIZE", "18", "宋体", "18", "false", "false"},
      // Not a number: the size becomes 0 and is sent and stored so.
      {"ComboFontSize", "ComboSelect", "大", u"FONTSIZE", "0", "宋体", "0", "false", "false"},
      // Bold and underline are stored as 1 / 0, sent as "true" / "false".
      {"checkBOLD", "CheckBoxChanged", "true", u"BOLD", "1", "宋体", "0", "true", "false"},
      {"checkUNDERLINE", "CheckBoxChanged", "true", u"UNDERLINE", "1", "宋体", "0", "true", "true"},
      {"checkBOLD", "CheckBoxChanged", "false", u"BOLD", "0", "宋体", "0", "false", "true"},
  };
  for (const auto& c : cases) {
    window.calls.clear();
    auto e = Event(c.id, c.event, c.value);
    reader.OnReaderOptionBarEvent(nullptr, e.get());
    EXPECT_EQ(Ini(u"VIEW", c.key), c.stored) << c.id << " " << c.value;
    const ZuGuiArgs* font = window.Only("contentView", "DefaultContet", "SetFont");
    ASSERT_NE(font, nullptr) << c.id;
    EXPECT_EQ(WideToNarrow(font->GetChildWString("font_name"), 0), c.font_name);
    EXPECT_EQ(font->GetChildString("font_size"), c.font_size);
    EXPECT_EQ(font->GetChildString("bold"), c.bold);
    EXPECT_EQ(font->GetChildString("under_line"), c.under_line);
  }
}

TEST_F(ReaderOptionsTest, ZoomIsSentWithoutPercentAndStoredAsANumber) {
  settings->zoom = 100;
  auto e = Event("ComboZoomPage", "ComboSelect", "150%");
  reader.OnReaderOptionBarEvent(nullptr, e.get());
  const ZuGuiArgs* zoom = window.Only("contentView", "DefaultContet", "SetZomm");
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->GetChildString("Value"), "150");
  EXPECT_EQ(Ini(u"VIEW", u"ZOOM"), "150");
  EXPECT_EQ(settings->zoom, 100);  // the view has it; the object keeps the start-up value
  // Outside the view's range: still sent and stored (the next start resets it).
  window.calls.clear();
  e = Event("ComboZoomPage", "ComboSelect", "%500%");
  reader.OnReaderOptionBarEvent(nullptr, e.get());
  EXPECT_EQ(window.Only("contentView", "DefaultContet", "SetZomm")->GetChildString("Value"), "500");
  EXPECT_EQ(Ini(u"VIEW", u"ZOOM"), "500");
}

TEST_F(ReaderOptionsTest, BoxesTheViewFollowsItselfOnlyWriteTheFile) {
  const struct {
    const char* id;
    const char16_t* section;
    const char16_t* key;
    const char* on;
    const char* off;
  } cases[] = {{"checkIMAGE", u"VIEW", u"VIEWIMAGE", "1", "0"},
               {"checkTEXTSHADOW", u"VIEW", u"TEXTSHADOW", "1", "0"},
               {"checkHDRAG", u"VIEW", u"HDRAG", "1", "0"},
               {"checkPAGEVIEW", u"PAGE", u"SHOWPAGE", "true", "false"}};
  for (const auto& c : cases) {
    for (bool on : {true, false}) {
      auto e = Event(c.id, "CheckBoxChanged", on ? "true" : "false");
      reader.OnReaderOptionBarEvent(nullptr, e.get());
      EXPECT_EQ(Ini(c.section, c.key), on ? c.on : c.off) << c.id;
    }
  }
  EXPECT_TRUE(window.calls.empty());
  EXPECT_FALSE(settings->view_image || settings->text_shadow || settings->horizontal_drag || settings->show_page);
}

TEST_F(ReaderOptionsTest, BackgroundPictureGoesToTheScrollLayoutAndIsNotStored) {
  settings->last_image_folder = u"/pictures/";
  window.answers["/root:OpenFile"] = [](ZuGuiArgs* a) {
    EXPECT_EQ(WideToNarrow(a->GetChildWString("path"), 0), "/pictures/");
    EXPECT_EQ(a->GetChildString("title"), "打开文件");
    EXPECT_EQ(a->GetChildString("filter2"), "*.jpg;*.jpg;*.jpeg;*.png;*.bmp");
    a->SetChildWString("resultw", u"/pictures/山水.png");
  };
  auto e = Event("btnSelectBkgImage", "BtnClicked");
  reader.OnReaderOptionBarEvent(nullptr, e.get());
  const ZuGuiArgs* set = window.Only("contentView", "ReaderViewScroll", "SetImage");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(WideToNarrow(set->GetChildWString("image_path"), 0), "/pictures/山水.png");
  EXPECT_FALSE(IniExists());
  // A cancelled dialog changes nothing.
  window.calls.clear();
  window.answers["/root:OpenFile"] = [](ZuGuiArgs*) {};
  reader.OnReaderOptionBarEvent(nullptr, e.get());
  EXPECT_TRUE(window.Find("contentView", "ReaderViewScroll", "SetImage").empty());
}

TEST_F(ReaderOptionsTest, PageSettingsChooseColourOrImageWithTheirMarginKeys) {
  settings->page_image_path = u"/p/src.png";
  settings->page_image_adjust = u"1,2,3,4,5,6,7,8,9";
  settings->page_trans = 80;
  settings->margin_left = 11;
  settings->margin_right = 12;
  settings->margin_top = 13;
  settings->margin_bottom = 14;
  settings->page_red = 200;
  settings->page_green = 100;
  settings->page_blue = 50;
  settings->shadow_color = u"255,1,2,3";
  settings->text_shadow = true;
  settings->show_page = true;

  settings->page_color_on = true;
  reader.ApplyPageSettings();
  const ZuGuiArgs* color = window.Only("contentView", "DefaultContet", "SetPageColor");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->GetChildString("R") + color->GetChildString("G") + color->GetChildString("B"), "20010050");
  EXPECT_EQ(color->GetChildString("Lvalue") + color->GetChildString("Rvalue") + color->GetChildString("Uvalue") +
                color->GetChildString("Bvalue"),
            "11121314");
  EXPECT_EQ(color->GetChildString("TRANS"), "80");
  EXPECT_EQ(color->GetChildString("show_textshadow"), "true");
  EXPECT_EQ(WideToNarrow(color->GetChildWString("textshadow_color"), 0), "255,1,2,3");
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());

  window.calls.clear();
  settings->page_color_on = false;
  reader.ApplyPageSettings();
  const ZuGuiArgs* image = window.Only("contentView", "DefaultContet", "SetPageImage");
  ASSERT_NE(image, nullptr);
  // Here R and B are margins.
  EXPECT_EQ(image->GetChildString("L") + image->GetChildString("R") + image->GetChildString("U") +
                image->GetChildString("B"),
            "11121314");
  EXPECT_EQ(WideToNarrow(image->GetChildWString("image_path"), 0), "/p/src.png");
  EXPECT_EQ(WideToNarrow(image->GetChildWString("save_string"), 0), "1,2,3,4,5,6,7,8,9");
  EXPECT_EQ(image->GetChildString("show_page"), "true");
  // Before it the default page colour, with the same margins and switches: the pages show it while
  // the picture is decoded (off the UI thread).
  ASSERT_EQ(window.calls.size(), 2u);
  EXPECT_EQ(window.calls[0].command, "SetPageColor");
  const ZuGuiArgs* meanwhile = window.calls[0].args.get();
  EXPECT_EQ(meanwhile->GetChildString("R") + "," + meanwhile->GetChildString("G") + "," + meanwhile->GetChildString("B"),
            "250,247,240");
  EXPECT_EQ(meanwhile->GetChildString("Lvalue") + meanwhile->GetChildString("Rvalue") +
                meanwhile->GetChildString("Uvalue") + meanwhile->GetChildString("Bvalue"),
            "11121314");
  EXPECT_EQ(meanwhile->GetChildString("show_page"), "true");
  EXPECT_EQ(WideToNarrow(meanwhile->GetChildWString("image_path"), 0), "/p/src.png");
}

std::vector<std::string>* g_log_lines = nullptr;
bool CaptureLog(int, const char*, int, size_t start, const std::string& line) {
  if (g_log_lines) g_log_lines->push_back(line.substr(start));
  return true;
}

// A stored page picture the view cannot read as one (not a picture, or too large to read): the
// pages take the default page colour for this run, with the margins, transparency and shadow of the
// settings, a line in debug.log says why, and module.ini is left as it is.
TEST_F(ReaderOptionsTest, AStoredPagePictureTheViewRefusesGivesTheDefaultPageColour) {
  settings->page_image_path = u"/p/huge.png";
  settings->page_trans = 80;
  settings->margin_left = 11;
  settings->margin_right = 12;
  settings->margin_top = 13;
  settings->margin_bottom = 14;
  settings->page_red = 1;
  settings->page_green = 2;
  settings->page_blue = 3;
  settings->shadow_color = u"255,1,2,3";
  settings->text_shadow = true;
  settings->show_page = true;
  settings->page_color_on = false;
  window.answers["contentView/DefaultContet:SetPageImage"] = [](ZuGuiArgs* a) { a->SetChildString("Error", "NoPicture"); };
  std::vector<std::string> lines;
  g_log_lines = &lines;
  logging::SetLogMessageHandler(&CaptureLog);
  reader.ApplyPageSettings();
  logging::SetLogMessageHandler(nullptr);
  g_log_lines = nullptr;

  ASSERT_EQ(window.Find("contentView", "DefaultContet", "SetPageImage").size(), 1u);
  const ZuGuiArgs* color = window.Only("contentView", "DefaultContet", "SetPageColor");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->GetChildString("R") + "," + color->GetChildString("G") + "," + color->GetChildString("B"),
            "250,247,240");
  EXPECT_EQ(color->GetChildString("Lvalue") + color->GetChildString("Rvalue") + color->GetChildString("Uvalue") +
                color->GetChildString("Bvalue"),
            "11121314");
  EXPECT_EQ(color->GetChildString("TRANS"), "80");
  EXPECT_EQ(color->GetChildString("show_page"), "true");
  EXPECT_EQ(color->GetChildString("show_textshadow"), "true");
  EXPECT_EQ(WideToNarrow(color->GetChildWString("textshadow_color"), 0), "255,1,2,3");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("/p/huge.png"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("default page colour"), std::string::npos) << lines[0];
  EXPECT_FALSE(IniExists());
}

// A chosen file the picture panel cannot read as a picture: the tip line says so, the panel keeps
// what it showed and 应用 still takes the picture picked before.
TEST_F(ReaderOptionsTest, APickedFileThatIsNoPictureIsSaidAndNotTaken) {
  reader.picked_page_picture = u"/home/me/湖.jpg";
  window.answers["/root:OpenFile"] = [](ZuGuiArgs* a) { a->SetChildWString("resultw", u"/home/me/huge.png"); };
  window.answers["page-option/CustomImageDisplay:Set"] = [](ZuGuiArgs* a) { a->SetChildString("Error", "NoPicture"); };
  auto pick = Event("btnSelImage1", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, pick.get());
  const ZuGuiArgs* show = window.Only("page-option", "CustomImageDisplay", "Set");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(WideToNarrow(show->GetChildWString("Value"), 0), "/home/me/huge.png");
  const ZuGuiArgs* tip = window.Only("page-option", "page_option_tip", "Set");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->GetChildString("Value"), "3");
  EXPECT_EQ(WideToNarrow(reader.picked_page_picture, 0), "/home/me/湖.jpg");

  // A picture that loads is taken, and the tip goes back to its hint.
  window.calls.clear();
  window.answers.erase("page-option/CustomImageDisplay:Set");
  reader.OnPageOptionEvent(nullptr, pick.get());
  EXPECT_EQ(WideToNarrow(reader.picked_page_picture, 0), "/home/me/huge.png");
  tip = window.Only("page-option", "page_option_tip", "Set");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->GetChildString("Value"), "1");
}

TEST_F(ReaderOptionsTest, SelectionColoursGoOutAsTheirBytes) {
  settings->selection_color = PackColor(255, 12, 134, 241);
  settings->selected_text_color = PackColor(255, 255, 255, 255);
  settings->cursor_color = PackColor(255, 1, 2, 3);
  settings->selected_text_trans = u"50";
  reader.ApplyTextArgSettings();
  const ZuGuiArgs* arg = window.Only("contentView", "DefaultContet", "SetTextArg");
  ASSERT_NE(arg, nullptr);
  EXPECT_EQ(Rgb(arg, "Sel"), "12,134,241");
  EXPECT_EQ(Rgb(arg, "SelText"), "255,255,255");
  EXPECT_EQ(Rgb(arg, "Cursor"), "1,2,3");
  EXPECT_EQ(WideToNarrow(arg->GetChildWString("TRANS"), 0), "50");
}

// ---- Text colour and shadow ----

TEST_F(ReaderOptionsTest, TextColourIsWrittenOnlyWhenItChanges) {
  settings->text_color = PackColor(255, 10, 20, 30);
  window.Color("text-color-option", "ColorDisplay", 10, 20, 30);
  auto save = Event("SaveTextColor", "BtnClicked");
  reader.OnTextColorOptionEvent(nullptr, save.get());
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetTextColor").empty());
  ExpectClosed("", "root");

  window.calls.clear();
  window.Color("text-color-option", "ColorDisplay", 200, 0, 7);
  reader.OnTextColorOptionEvent(nullptr, save.get());
  EXPECT_EQ(Ini(u"VIEW", u"TEXTCLR"), "255,200,0,7");
  EXPECT_EQ(settings->text_color, PackColor(255, 200, 0, 7));
  EXPECT_EQ(Rgb(window.Only("contentView", "DefaultContet", "SetTextColor"), ""), "200,0,7");
  ExpectClosed("", "root");
}

TEST_F(ReaderOptionsTest, ShadowSaveKeepsWhatTheViewDraws) {
  window.answers["contentView/DefaultContet:GetCurrentShadow"] = [](ZuGuiArgs* a) {
    a->SetChildString("RValue", "1");
    a->SetChildString("GValue", "1");
    a->SetChildString("BValue", "9");
    a->SetChildString("AValue", "60");
    a->SetChildString("ShadowRadius", "7");
  };
  auto save = Event("SaveShadowColor", "BtnClicked");
  reader.OnTextColorOptionEvent(nullptr, save.get());
  EXPECT_EQ(Ini(u"VIEW", u"TEXTSHADOWCLR"), "255,1,1,9");
  EXPECT_EQ(Ini(u"VIEW", u"SHADOWTRANS"), "60");
  EXPECT_EQ(Ini(u"VIEW", u"SHADOWRADIUS"), "7");
  EXPECT_EQ(WideToNarrow(settings->shadow_color, 0), "255,1,1,9");
  // The shadow kept is on from now on, also at the next start (the view ticks its box itself).
  EXPECT_EQ(Ini(u"VIEW", u"TEXTSHADOW"), "1");
  EXPECT_TRUE(settings->text_shadow);
  // Nothing is sent to the view: it already draws this shadow.
  for (const auto& c : window.calls) EXPECT_NE(c.command, "SetPageImage");
  ExpectClosed("", "root");
  // An id the popups do not have does nothing.
  window.calls.clear();
  auto other = Event("SaveTextColour", "BtnClicked");
  reader.OnTextColorOptionEvent(nullptr, other.get());
  EXPECT_TRUE(window.calls.empty());
}

// ---- Page options ----

TEST_F(ReaderOptionsTest, PageOptionsOpenOnTheBackgroundInUseWithTheSavedMargins) {
  auto sets = [&](const std::string& element) {
    std::vector<std::string> values;
    for (const auto* c : window.Find("page-option", element, "Set")) values.push_back(c->args->GetChildString("Value"));
    return values;
  };
  using V = std::vector<std::string>;
  // A built-in picture: its thumbnail chosen, every set of sliders at the saved margins.
  SavePageImage(NarrowToWide(ProgramDir(), 0) + u"pageres/page/4.png", u"", 11, 22, 33, 44, 55);
  reader.OnDocumentCreated(u"page-option");
  EXPECT_EQ(sets("InnerImageTab"), V{"4"});
  EXPECT_EQ(sets("SliderL"), V{"11"});
  EXPECT_EQ(sets("SliderR"), V{"22"});
  EXPECT_EQ(sets("SliderU"), V{"33"});
  EXPECT_EQ(sets("SliderB"), V{"44"});
  EXPECT_EQ(sets("SliderTrans"), V{"55"});
  EXPECT_EQ(sets("SliderL2"), V{"11"});
  EXPECT_EQ(sets("SliderB3"), V{"44"});
  EXPECT_TRUE(sets("page-option-tab").empty());
  EXPECT_TRUE(sets("image-source-tab").empty());
  // A picture of one's own: its tab.
  window.calls.clear();
  SavePageImage(u"/pictures/mine.png", u"1,2,3000,3000,10000,10000,0,0,0", 5, 5, 6, 7, 80);
  reader.OnDocumentCreated(u"page-option");
  EXPECT_EQ(sets("image-source-tab"), V{"2"});
  EXPECT_TRUE(sets("InnerImageTab").empty());
  EXPECT_EQ(sets("SliderU2"), V{"6"});
  // A page colour: the colour tab.
  window.calls.clear();
  SavePageColor(u"255,1,2,3", 9, 9, 8, 7, 100);
  reader.OnDocumentCreated(u"page-option");
  EXPECT_EQ(sets("page-option-tab"), V{"2"});
  EXPECT_EQ(sets("SliderL3"), V{"9"});
  EXPECT_EQ(sets("SliderTrans3"), V{"100"});
}

TEST_F(ReaderOptionsTest, BuiltInImageComesFromTheProgramFolderWithItsOwnRightMargin) {
  window.Value("page-option", "InnerImageTab", "3");
  window.Value("page-option", "SliderTrans", "70");
  window.Value("page-option", "SliderL", "10");
  window.Value("page-option", "SliderR", "20");
  window.Value("page-option", "SliderU", "30");
  window.Value("page-option", "SliderB", "40");
  auto apply = Event("btnApplyImage1", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, apply.get());
  const std::string path = ProgramDir() + "pageres/page/3.png";
  EXPECT_EQ(Ini(u"PAGE", u"IMAGEPATH"), "pageres/page/3.png");  // kept relative to the program's folder
  EXPECT_EQ(Ini(u"PAGE", u"COLOR"), "false");
  EXPECT_EQ(Ini(u"PAGE", u"SHOWPAGE"), "true");
  EXPECT_EQ(Ini(u"PAGE", u"NIPPLE"), "");
  EXPECT_EQ(Ini(u"PAGE", u"L") + Ini(u"PAGE", u"R") + Ini(u"PAGE", u"U") + Ini(u"PAGE", u"B"), "10203040");
  EXPECT_EQ(Ini(u"PAGE", u"TRANS"), "70");
  const ZuGuiArgs* set = window.Only("contentView", "DefaultContet", "SetPageImage");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(WideToNarrow(set->GetChildWString("image_path"), 0), path);
  EXPECT_EQ(set->GetChildString("L") + set->GetChildString("R") + set->GetChildString("U") + set->GetChildString("B"),
            "10203040");
  EXPECT_EQ(set->GetChildString("TRANS"), "70");
  // Stored with SHOWPAGE "true", it is shown so (the box ticked) whatever the box said before.
  EXPECT_EQ(set->GetChildString("show_page"), "true");
  ExpectClosed("", "root");

  // No image chosen: nothing is applied and the popup stays.
  window.calls.clear();
  RemoveIni();
  window.Value("page-option", "InnerImageTab", "");
  reader.OnPageOptionEvent(nullptr, apply.get());
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());
  EXPECT_TRUE(window.Find("", "root", "popup_layer").empty());
}

TEST_F(ReaderOptionsTest, PickedPictureIsShownAndItsFolderRemembered) {
  window.answers["/root:OpenFile"] = [](ZuGuiArgs* a) { a->SetChildWString("resultw", u"/home/me/图片/湖.jpg"); };
  auto pick = Event("btnSelImage1", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, pick.get());
  const ZuGuiArgs* show = window.Only("page-option", "CustomImageDisplay", "Set");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(WideToNarrow(show->GetChildWString("Value"), 0), "/home/me/图片/湖.jpg");
  EXPECT_EQ(Ini(u"READ", u"IMAGE"), "/home/me/图片/");
  EXPECT_EQ(WideToNarrow(settings->last_image_folder, 0), "/home/me/图片/");
  EXPECT_EQ(WideToNarrow(reader.picked_page_picture, 0), "/home/me/图片/湖.jpg");
}

TEST_F(ReaderOptionsTest, OwnPictureIsSavedUnderFreshPathsAndAppliedWithItsAdjustment) {
  factory_test::StartStoreLinkOnce();
  reader.picked_page_picture = u"/home/me/湖.jpg";
  std::string saved_to;
  window.answers["contentView/DefaultContet:SaveiMage"] = [&](ZuGuiArgs* a) {
    saved_to = WideToNarrow(a->GetChildWString("path"), 0);
    a->SetChildWString("SaveString", u"4,5,100,200,10000,5000,240,230,220");
  };
  window.Value("page-option", "SliderTrans2", "85");
  window.Value("page-option", "SliderL2", "12");
  window.Value("page-option", "SliderU2", "8");
  window.Value("page-option", "SliderB2", "6");
  auto apply = Event("btnApplyImage2", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, apply.get());
  // The picture is saved where storeLink said, and that file becomes the page image.
  const ZuGuiArgs* save = window.Only("contentView", "DefaultContet", "SaveiMage");
  ASSERT_NE(save, nullptr);
  const std::string md5 = WideToNarrow(save->GetChildWString("Value"), 0);
  ASSERT_FALSE(saved_to.empty());
  EXPECT_NE(md5, saved_to);
  EXPECT_EQ(Ini(u"PAGE", u"IMAGEPATH"), saved_to);
  EXPECT_EQ(Ini(u"PAGE", u"NIPPLE"), "4,5,100,200,10000,5000,240,230,220");
  EXPECT_EQ(Ini(u"PAGE", u"COLOR"), "false");
  EXPECT_EQ(Ini(u"PAGE", u"L") + "," + Ini(u"PAGE", u"R") + "," + Ini(u"PAGE", u"U") + "," + Ini(u"PAGE", u"B"),
            "12,12,8,6");
  EXPECT_EQ(Ini(u"PAGE", u"TRANS"), "85");
  const ZuGuiArgs* set = window.Only("contentView", "DefaultContet", "SetPageImage");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(WideToNarrow(set->GetChildWString("image_path"), 0), saved_to);
  EXPECT_EQ(WideToNarrow(set->GetChildWString("save_string"), 0), "4,5,100,200,10000,5000,240,230,220");
  EXPECT_EQ(set->GetChildString("L") + "," + set->GetChildString("R"), "12,12");
  EXPECT_EQ(set->GetChildString("show_page") + set->GetChildString("restore_before"), "truetrue");
  ExpectClosed("", "root");

  // A picture the view cannot save: the error tip, nothing stored, the popup stays open.
  window.calls.clear();
  RemoveIni();
  window.answers["contentView/DefaultContet:SaveiMage"] = [](ZuGuiArgs* a) {
    a->SetChildWString("SaveString", u"0,0,0,0,10000,10000,255,255,255");
    a->SetChildString("Error", "NoPicture");
  };
  reader.picked_page_picture.clear();
  reader.OnPageOptionEvent(nullptr, apply.get());
  EXPECT_EQ(window.Only("page-option", "page_option_tip", "Set")->GetChildString("Value"), "2");
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());
  EXPECT_TRUE(window.Find("", "root", "popup_layer").empty());

  // A second click on 应用 after the panel went: the view saves nothing and says nothing, and the
  // settings must not name the file that was never written.
  window.calls.clear();
  window.answers["contentView/DefaultContet:SaveiMage"] = [](ZuGuiArgs*) {};
  reader.picked_page_picture = u"/home/me/湖.jpg";
  reader.OnPageOptionEvent(nullptr, apply.get());
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());
}

// The view writes the picture off the UI thread ("Saving"): 应用 asks for it with "async" and
// stores nothing, keeping the pop-up open, until the panel's "Saved" event for that file comes; an
// event for the file of an apply it replaced, or a write that failed, stores nothing.
TEST_F(ReaderOptionsTest, OwnPictureWrittenLaterIsAppliedWhenThePanelSaysItIsWritten) {
  factory_test::StartStoreLinkOnce();
  reader.picked_page_picture = u"/home/me/湖.jpg";
  std::vector<std::string> asked;
  window.answers["contentView/DefaultContet:SaveiMage"] = [&](ZuGuiArgs* a) {
    EXPECT_EQ(a->GetChildString("async"), "true");
    asked.push_back(WideToNarrow(a->GetChildWString("path"), 0));
    a->SetChildString("Saving", "true");
  };
  window.Value("page-option", "SliderTrans2", "90");
  window.Value("page-option", "SliderL2", "10");
  window.Value("page-option", "SliderU2", "8");
  window.Value("page-option", "SliderB2", "6");
  auto apply = Event("btnApplyImage2", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, apply.get());
  reader.OnPageOptionEvent(nullptr, apply.get());  // a second 应用 replaces the first
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());
  EXPECT_TRUE(window.Find("", "root", "popup_layer").empty());
  auto saved = [](const std::string& path, const char* error) {
    auto e = Event("CustomImageDisplay", "Saved");
    e->SetChildWString("path", NarrowToWide(path, 0));
    e->SetChildWString("SaveString", u"3,4,100,200,10000,5000,240,230,220");
    if (error) e->SetChildString("Error", error);
    return e;
  };
  // Another file than the last apply's (one it replaced): nothing.
  reader.OnPageOptionEvent(nullptr, saved(asked[1] + ".replaced.png", nullptr).get());
  EXPECT_FALSE(IniExists());
  // The last apply's file, written: stored and shown, the pop-up closed.
  reader.OnPageOptionEvent(nullptr, saved(asked[1], nullptr).get());
  EXPECT_EQ(Ini(u"PAGE", u"IMAGEPATH"), asked[1]);
  EXPECT_EQ(Ini(u"PAGE", u"NIPPLE"), "3,4,100,200,10000,5000,240,230,220");
  EXPECT_EQ(Ini(u"PAGE", u"L") + "," + Ini(u"PAGE", u"R") + "," + Ini(u"PAGE", u"TRANS"), "10,10,90");
  const ZuGuiArgs* set = window.Only("contentView", "DefaultContet", "SetPageImage");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(WideToNarrow(set->GetChildWString("image_path"), 0), asked[1]);
  ExpectClosed("", "root");
  // Said again (a late duplicate): nothing more.
  window.calls.clear();
  reader.OnPageOptionEvent(nullptr, saved(asked[1], nullptr).get());
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());

  // A write that failed: the error tip, nothing stored, the pop-up stays.
  window.calls.clear();
  asked.clear();
  RemoveIni();
  reader.OnPageOptionEvent(nullptr, apply.get());
  ASSERT_EQ(asked.size(), 1u);
  reader.OnPageOptionEvent(nullptr, saved(asked[0], "NotWritten").get());
  EXPECT_EQ(window.Only("page-option", "page_option_tip", "Set")->GetChildString("Value"), "2");
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());
  EXPECT_TRUE(window.Find("", "root", "popup_layer").empty());
}

// The pop-up closed (or changed) while the picture is written: the apply lands with what the click
// asked for, when the reading view says the picture is written, and no pop-up is closed for it; a
// built-in picture applied meanwhile replaces it, and its late answer stores nothing.
TEST_F(ReaderOptionsTest, OwnPictureLandsAsClickedWhenThePopupWentBeforeItWasWritten) {
  factory_test::StartStoreLinkOnce();
  reader.picked_page_picture = u"/home/me/湖.jpg";
  std::vector<std::string> asked;
  window.answers["contentView/DefaultContet:SaveiMage"] = [&](ZuGuiArgs* a) {
    asked.push_back(WideToNarrow(a->GetChildWString("path"), 0));
    a->SetChildString("Saving", "true");
    a->SetChildWString("SaveString", u"1,2,3000,3000,10000,10000,9,8,7");
  };
  window.Value("page-option", "SliderTrans2", "70");
  window.Value("page-option", "SliderL2", "14");
  window.Value("page-option", "SliderU2", "9");
  window.Value("page-option", "SliderB2", "4");
  auto apply = Event("btnApplyImage2", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, apply.get());
  ASSERT_EQ(asked.size(), 1u);
  // The sliders move (or the pop-up goes) before the picture is written.
  window.Value("page-option", "SliderTrans2", "20");
  window.Value("page-option", "SliderL2", "60");
  auto saved = Event("DefaultContet", "Saved");
  saved->SetChildWString("path", NarrowToWide(asked[0], 0));
  saved->SetChildWString("SaveString", u"1,2,3000,3000,10000,10000,9,8,7");
  reader.OnReaderViewEvent(nullptr, saved.get());
  EXPECT_EQ(Ini(u"PAGE", u"IMAGEPATH"), asked[0]);
  EXPECT_EQ(Ini(u"PAGE", u"NIPPLE"), "1,2,3000,3000,10000,10000,9,8,7");
  EXPECT_EQ(Ini(u"PAGE", u"L") + "," + Ini(u"PAGE", u"R") + "," + Ini(u"PAGE", u"U") + "," + Ini(u"PAGE", u"B") + "," +
                Ini(u"PAGE", u"TRANS"),
            "14,14,9,4,70");
  const ZuGuiArgs* set = window.Only("contentView", "DefaultContet", "SetPageImage");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(WideToNarrow(set->GetChildWString("image_path"), 0), asked[0]);
  EXPECT_TRUE(window.Find("", "root", "popup_layer").empty()) << "a pop-up closed for a picture whose pop-up went";

  // A built-in picture applied while another is written: that one's answer stores nothing.
  window.calls.clear();
  RemoveIni();
  reader.OnPageOptionEvent(nullptr, apply.get());
  ASSERT_EQ(asked.size(), 2u);
  window.Value("page-option", "InnerImageTab", "4");
  auto builtin = Event("btnApplyImage1", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, builtin.get());
  const std::string builtin_path = Ini(u"PAGE", u"IMAGEPATH");
  EXPECT_NE(builtin_path.find("pageres/page/4.png"), std::string::npos) << builtin_path;
  saved->SetChildWString("path", NarrowToWide(asked[1], 0));
  reader.OnReaderViewEvent(nullptr, saved.get());
  EXPECT_EQ(Ini(u"PAGE", u"IMAGEPATH"), builtin_path);
}

namespace {

// The boxes the program showed beside its window (as the desktop's dialog program would show them).
class ShownBoxes : public velm::MessageBoxProvider {
 public:
  ShownBoxes() { velm::SetMessageBoxProvider(this); }
  ~ShownBoxes() override { velm::SetMessageBoxProvider(nullptr); }
  int Show(const velm::MessageBoxRequest& request) override {
    texts.push_back(request.text);
    return IDOK;
  }
  std::vector<std::u16string> texts;
};

}  // namespace

// A picture of one's own that could not be written once its pop-up had gone (nobody sees the
// pop-up's tip then) is said to the person in a box beside the window, with the file and the
// reason; the earlier picture stays named. With the pop-up up, its tip says it, and no box.
TEST_F(ReaderOptionsTest, AnOwnPictureNotWrittenAfterItsPopupWentIsSaidToThePerson) {
  factory_test::StartStoreLinkOnce();
  reader.picked_page_picture = u"/home/me/湖.jpg";
  WriteIniPath(u"PAGE", u"IMAGEPATH", u"/home/me/earlier.png");
  std::vector<std::string> asked;
  window.answers["contentView/DefaultContet:SaveiMage"] = [&](ZuGuiArgs* a) {
    asked.push_back(WideToNarrow(a->GetChildWString("path"), 0));
    a->SetChildString("Saving", "true");
  };
  ShownBoxes boxes;
  auto apply = Event("btnApplyImage2", "BtnClicked");
  const struct {
    bool popup_open;
    const char* code;
    uint32_t error;
  } cases[] = {{false, "112", ERROR_DISK_FULL}, {false, "5", ERROR_ACCESS_DENIED}, {false, "", 0}, {true, "112", ERROR_DISK_FULL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.popup_open ? "pop-up up, " : "pop-up gone, ") + c.code);
    boxes.texts.clear();
    window.calls.clear();
    reader.OnPageOptionEvent(nullptr, apply.get());
    ASSERT_FALSE(asked.empty());
    auto failed = Event(c.popup_open ? "CustomImageDisplay" : "DefaultContet", "Saved");
    failed->SetChildWString("path", NarrowToWide(asked.back(), 0));
    failed->SetChildString("Error", "NotWritten");
    if (*c.code) failed->SetChildString("ErrorCode", c.code);
    if (c.popup_open) {
      reader.OnPageOptionEvent(nullptr, failed.get());
      EXPECT_TRUE(boxes.texts.empty());
      const ZuGuiArgs* tip = window.Only("page-option", "page_option_tip", "Set");
      EXPECT_EQ(tip ? tip->GetChildString("Value") : "", "2");
    } else {
      reader.OnReaderViewEvent(nullptr, failed.get());
      ASSERT_EQ(boxes.texts.size(), 1u) << "the failed write was not said";
      EXPECT_EQ(boxes.texts[0], PagePictureNotSavedText(NarrowToWide(asked.back(), 0), c.error));
      EXPECT_NE(boxes.texts[0].find(u"页面图片无法保存到 "), std::u16string::npos);
    }
    EXPECT_EQ(Ini(u"PAGE", u"IMAGEPATH"), "/home/me/earlier.png");
    EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());
  }
  EXPECT_NE(PagePictureNotSavedText(u"/x/a.png", ERROR_DISK_FULL).find(u"磁盘已满"), std::u16string::npos);
}

// The picture picked turns out broken once the panel has read it (cut short, or replaced by a cut
// copy after the dialog answered): the tip says it cannot be read, and an 应用 waiting for it is not
// made, whatever comes later for its file, nor one clicked after it was found. The panel's word
// about another file (the stored picture it reads when the pop-up opens) says nothing.
TEST_F(ReaderOptionsTest, APickedPictureFoundBrokenIsSaidAndItsApplyIsNotMade) {
  factory_test::StartStoreLinkOnce();
  reader.picked_page_picture = u"/home/me/湖.jpg";
  std::string asked;
  window.answers["contentView/DefaultContet:SaveiMage"] = [&](ZuGuiArgs* a) {
    asked = WideToNarrow(a->GetChildWString("path"), 0);
    a->SetChildString("Saving", "true");
  };
  auto apply = Event("btnApplyImage2", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, apply.get());
  ASSERT_FALSE(asked.empty());
  auto failed = [](const std::u16string& path) {
    auto e = Event("CustomImageDisplay", "LoadFailed");
    e->SetChildWString("path", path);
    return e;
  };
  window.calls.clear();
  reader.OnPageOptionEvent(nullptr, failed(u"/home/me/stored.png").get());
  EXPECT_TRUE(window.Find("page-option", "page_option_tip", "Set").empty());
  reader.OnPageOptionEvent(nullptr, failed(u"/home/me/湖.jpg").get());
  const ZuGuiArgs* tip = window.Only("page-option", "page_option_tip", "Set");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->GetChildString("Value"), "3");
  // Whatever is said later of the apply's file, nothing is stored and the pop-up stays.
  auto saved = Event("CustomImageDisplay", "Saved");
  saved->SetChildWString("path", NarrowToWide(asked, 0));
  saved->SetChildWString("SaveString", u"3,4,100,200,10000,5000,240,230,220");
  reader.OnPageOptionEvent(nullptr, saved.get());
  EXPECT_FALSE(IniExists());
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetPageImage").empty());
  EXPECT_TRUE(window.Find("", "root", "popup_layer").empty());

  // An 应用 coming after the panel found the pick broken (a loaded machine, or a slow hand) is
  // answered the same: said again, nothing written, the pop-up stays.
  asked.clear();
  window.calls.clear();
  reader.OnPageOptionEvent(nullptr, apply.get());
  EXPECT_TRUE(asked.empty());
  tip = window.Only("page-option", "page_option_tip", "Set");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->GetChildString("Value"), "3");
  EXPECT_TRUE(window.Find("", "root", "popup_layer").empty());
  // A picture picked since, or the pop-up opened afresh on the stored picture, is applied again.
  window.answers["/root:OpenFile"] = [](ZuGuiArgs* a) { a->SetChildWString("resultw", u"/home/me/山.png"); };
  auto pick = Event("btnSelImage1", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, pick.get());
  reader.OnPageOptionEvent(nullptr, apply.get());
  EXPECT_FALSE(asked.empty());
  reader.OnPageOptionEvent(nullptr, failed(u"/home/me/山.png").get());
  asked.clear();
  reader.OnDocumentCreated(u"page-option");
  reader.OnPageOptionEvent(nullptr, apply.get());
  EXPECT_FALSE(asked.empty());
}

TEST_F(ReaderOptionsTest, TintTakesThePaletteAndClosesOverThePageOptions) {
  window.Color("image-color-revise", "ColorDisplay", 250, 240, 230);
  auto revise = Event("ReviseColor", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, revise.get());
  EXPECT_EQ(Rgb(window.Only("frameCostomImage", "CustomImageDisplay", "SetColor"), ""), "250,240,230");
  ExpectClosed("root", "page-option");
  EXPECT_FALSE(IniExists());
}

TEST_F(ReaderOptionsTest, PageColourHasAlphaFirstAndTheLeftMarginOnTheRight) {
  window.Color("frameCostomColor", "ColorDisplay", 246, 239, 223);
  window.Value("page-option", "SliderTrans3", "90");
  window.Value("page-option", "SliderL3", "25");
  window.Value("page-option", "SliderU3", "15");
  window.Value("page-option", "SliderB3", "5");
  auto apply = Event("btnApplyColor", "BtnClicked");
  reader.OnPageOptionEvent(nullptr, apply.get());
  EXPECT_EQ(Ini(u"PAGE", u"PAGECOLOR"), "255,246,239,223");
  EXPECT_EQ(Ini(u"PAGE", u"COLOR"), "true");
  EXPECT_EQ(Ini(u"PAGE", u"SHOWPAGE"), "true");
  EXPECT_EQ(Ini(u"PAGE", u"L") + "," + Ini(u"PAGE", u"R") + "," + Ini(u"PAGE", u"U") + "," + Ini(u"PAGE", u"B"),
            "25,25,15,5");
  EXPECT_EQ(Ini(u"PAGE", u"TRANS"), "90");
  const ZuGuiArgs* set = window.Only("contentView", "DefaultContet", "SetPageColor");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetChildString("R") + "," + set->GetChildString("G") + "," + set->GetChildString("B"), "246,239,223");
  EXPECT_EQ(set->GetChildString("Lvalue") + set->GetChildString("Rvalue") + set->GetChildString("Uvalue") +
                set->GetChildString("Bvalue"),
            "2525155");
  EXPECT_EQ(set->GetChildString("restore_before"), "true");
  EXPECT_EQ(set->GetChildString("show_page"), "true");
  ExpectClosed("", "root");
}

// ---- Selection colours ----

TEST_F(ReaderOptionsTest, SelectionPopupFillsFromTheSettings) {
  settings->selection_color = PackColor(255, 12, 134, 241);
  settings->selected_text_color = PackColor(255, 250, 251, 252);
  settings->selected_text_trans = u"35";
  reader.FillTextOptionPage();
  EXPECT_EQ(Rgb(window.Only("text-option", "ColorSel", "SetBkColor"), ""), "12,134,241");
  EXPECT_EQ(Rgb(window.Only("text-option", "ColorSelText", "SetBkColor"), ""), "250,251,252");
  EXPECT_EQ(window.Only("text-option", "SliderTransSelectText", "Set")->GetChildString("Value"), "35");
}

TEST_F(ReaderOptionsTest, DefaultsChangeOnlyTheSwatchesUntilApplied) {
  auto defaults = Event("btnDefaultColor", "BtnClicked");
  reader.OnTextOptionEvent(nullptr, defaults.get());
  EXPECT_EQ(Rgb(window.Only("text-option", "ColorSel", "SetBkColor"), ""), "12,134,241");
  EXPECT_EQ(Rgb(window.Only("text-option", "ColorSelText", "SetBkColor"), ""), "255,255,255");
  EXPECT_TRUE(window.Find("contentView", "DefaultContet", "SetTextArg").empty());
  EXPECT_FALSE(IniExists());

  // A revise popup hands its colour to the swatch and closes over the selection popup.
  window.calls.clear();
  window.Color("color-revise-text", "ColorDisplay", 1, 2, 3);
  auto revise = Event("ReviseColorText", "BtnClicked");
  reader.OnTextOptionEvent(nullptr, revise.get());
  EXPECT_EQ(Rgb(window.Only("text-option", "ColorSelText", "SetBkColor"), ""), "1,2,3");
  ExpectClosed("", "text-option");

  // Applying saves both colours and the strength, and sends them to the view.
  window.calls.clear();
  settings->cursor_color = PackColor(255, 9, 8, 7);
  window.Color("text-option", "ColorSel", 40, 50, 60);
  window.Color("text-option", "ColorSelText", 1, 2, 3);
  window.Value("text-option", "SliderTransSelectText", "35");
  auto apply = Event("btnApplyColorTextOption", "BtnClicked");
  reader.OnTextOptionEvent(nullptr, apply.get());
  EXPECT_EQ(Ini(u"TEXT", u"CLRSEL"), "255,40,50,60");
  EXPECT_EQ(Ini(u"TEXT", u"CLRSELTEXT"), "255,1,2,3");
  EXPECT_EQ(Ini(u"TEXT", u"SELTEXTTRANS"), "35");
  EXPECT_EQ(settings->selection_color, PackColor(255, 40, 50, 60));
  const ZuGuiArgs* arg = window.Only("contentView", "DefaultContet", "SetTextArg");
  ASSERT_NE(arg, nullptr);
  EXPECT_EQ(Rgb(arg, "Sel"), "40,50,60");
  EXPECT_EQ(Rgb(arg, "SelText"), "1,2,3");
  EXPECT_EQ(Rgb(arg, "Cursor"), "9,8,7");
  EXPECT_EQ(WideToNarrow(arg->GetChildWString("TRANS"), 0), "35");
  ExpectClosed("", "root");
  // Opened again, the popup shows the strength now in use.
  window.calls.clear();
  reader.FillTextOptionPage();
  EXPECT_EQ(window.Only("text-option", "SliderTransSelectText", "Set")->GetChildString("Value"), "35");
}

// ---- Main option page ----

TEST_F(ReaderOptionsTest, MainOptionsFillFromTheFileAndSaveAllFour) {
  // No [USER] section: the boxes get empty values (left as laid out), the programme says no.
  reader.FillMainOptionPage();
  for (const char* box : {"checkAUTOLOGIN", "checkVIEWBIG", "checkCLOSEQUERY"})
    EXPECT_EQ(window.Only("tavo-main-option", box, "Set")->GetChildString("Value"), "") << box;
  EXPECT_EQ(window.Only("tavo-main-option", "ClientUE", "Set")->GetChildString("Value"), "ClientUENO");
  EXPECT_TRUE(window.Find("tavo-main-option", "btnSaveMainOption", "Enable").empty());

  WriteIniString(u"DAZEVOZO", u"JOIN", u"true");
  WriteIniString(u"USER", u"CLOSEQUERY", u"false");
  window.calls.clear();
  reader.FillMainOptionPage();
  EXPECT_EQ(window.Only("tavo-main-option", "ClientUE", "Set")->GetChildString("Value"), "ClientUEYES");
  EXPECT_EQ(window.Only("tavo-main-option", "checkCLOSEQUERY", "Set")->GetChildString("Value"), "false");

  // The first change enables saving.
  window.calls.clear();
  auto change = Event("ClientUE", "RadioSelect");
  reader.OnMainOptionEvent(nullptr, change.get());
  EXPECT_EQ(window.Only("tavo-main-option", "btnSaveMainOption", "Enable")->GetChildString("Value"), "true");

  // Saving while signed out: the four keys and the card flag, no card commands.
  window.calls.clear();
  window.Value("tavo-main-option", "checkAUTOLOGIN", "true");
  window.Value("tavo-main-option", "ClientUE", "ClientUENO");
  window.Value("tavo-main-option", "checkCLOSEQUERY", "true");
  window.Value("tavo-main-option", "checkVIEWBIG", "true");
  auto save = Event("btnSaveMainOption", "BtnClicked");
  reader.OnMainOptionEvent(nullptr, save.get());
  EXPECT_EQ(Ini(u"USER", u"AUTOLOGIN"), "true");
  EXPECT_EQ(Ini(u"DAZEVOZO", u"JOIN"), "false");
  EXPECT_EQ(Ini(u"USER", u"CLOSEQUERY"), "true");
  EXPECT_EQ(Ini(u"USER", u"VIEWBIG"), "true");
  EXPECT_TRUE(reader.big_user_card);
  EXPECT_TRUE(window.Find("btnTavoUser", "checkBIGAVATAR", "Set").empty());
  ExpectClosed("", "root");

  // Without a window handle nothing is read: everything is saved as "false", the page closes nowhere.
  reader.window = nullptr;
  reader.OnMainOptionEvent(nullptr, save.get());
  EXPECT_EQ(Ini(u"USER", u"AUTOLOGIN"), "false");
  EXPECT_FALSE(reader.big_user_card);
}

}  // namespace
