// The base vocabulary of widget commands: visibility, size and order, state, layers, colours, files and
// images, the widget's own argument store, the pointer cache and the document commands.
#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "gui/core/widget_painter.h"
#include "gui/core/zu_message_box.h"
#include "gui/core/zu_widget.h"
#include "gui/draw/skin_image.h"

namespace {

// A new command needs an enumerator, an entry in CmdTable and a case in ExecCommand.
enum Cmd {
  kSetVisible, kIsVisible, kChangeVisible, kSetWidth, kUpdate, kSetHeight, kEnable, kBindAllEvent, kFontYahei,
  kDisableExec, kAnimate, kHideContextLayer, kPopupLayer, kReLoadData, kLoadData, kLoadRemoteDoc, kUpdataDocData,
  kLoadDataFromVelm, kUpdateDataFromVelm, kClearListDataFromVelm, kClientSaveArgs, kWriteListArgs, kClearListArgs,
  kGetListArgs, kRemoveListArgs, kGetListArgsSize, kClientGetArgs, kClearClientArgs, kCommitData, kSaveValueTo,
  kCachePointer, kClearCachePointer, kCachePointerExec, kSaveFile, kOpenFile, kResize, kFileInFolder, kChooseColor,
  kGetColor, kSetBkColor, kLoadJsonData, kToFisrt, kToBefore, kSetPadding, kSetBounds, kConvertImage
};

// Names match exactly, including case and the odd spellings, since scripts refer to commands by
// these strings. The views point at literals, so the table owns no text.
const std::unordered_map<std::u16string_view, int>& CmdTable() {
  static const std::unordered_map<std::u16string_view, int> table = {
      {u"SetVisible", kSetVisible}, {u"IsVisible", kIsVisible}, {u"ChangeVisible", kChangeVisible},
      {u"SetWidth", kSetWidth}, {u"Update", kUpdate}, {u"SetHeight", kSetHeight}, {u"Enable", kEnable},
      {u"BindAllEvent", kBindAllEvent}, {u"FontYahei", kFontYahei}, {u"disable_exec", kDisableExec},
      {u"Animate", kAnimate}, {u"HideContextLayer", kHideContextLayer}, {u"popup_layer", kPopupLayer},
      {u"ReLoadData", kReLoadData}, {u"LoadData", kLoadData}, {u"LoadRemoteDoc", kLoadRemoteDoc},
      {u"UpdataDocData", kUpdataDocData}, {u"LoadDataFromVelm", kLoadDataFromVelm},
      {u"UpdateDataFromVelm", kUpdateDataFromVelm}, {u"ClearListDataFromVelm", kClearListDataFromVelm},
      {u"ClientSaveArgs", kClientSaveArgs}, {u"WriteListArgs", kWriteListArgs}, {u"ClearListArgs", kClearListArgs},
      {u"GetListArgs", kGetListArgs}, {u"RemoveListArgs", kRemoveListArgs}, {u"GetListArgsSize", kGetListArgsSize},
      {u"ClientGetArgs", kClientGetArgs}, {u"ClearClientArgs", kClearClientArgs}, {u"CommitData", kCommitData},
      {u"SaveValueTo", kSaveValueTo}, {u"CachePointer", kCachePointer}, {u"ClearCachePointer", kClearCachePointer},
      {u"CachePointerExec", kCachePointerExec}, {u"SaveFile", kSaveFile}, {u"OpenFile", kOpenFile},
      {u"Resize", kResize}, {u"FileInFolder", kFileInFolder}, {u"ChooseColor", kChooseColor},
      {u"GetColor", kGetColor}, {u"SetBkColor", kSetBkColor}, {u"LoadJsonData", kLoadJsonData},
      {u"toFisrt", kToFisrt}, {u"toBefore", kToBefore}, {u"SetPadding", kSetPadding}, {u"SetBounds", kSetBounds},
      {u"ConvertImage", kConvertImage},
  };
  return table;
}

// The colour dialog's custom colours, kept for the whole process.
COLORREF g_custom_colors[16] = {};

// The stem of a file path: everything before the last '.' of its file name; empty without one.
std::u16string StemOfFileName(const std::u16string& path) {
  size_t slash = path.find_last_of(u'/');
  size_t name_start = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of(u'.');
  // The dot must lie inside the file name, so "/a.b/c" gives an empty stem because its dot belongs
  // to the folder. "/pics/logo.png" gives "/pics/logo", and only the last ending goes:
  // "/pics/a.tar.gz" gives "/pics/a.tar".
  if (dot == std::u16string::npos || dot < name_start) return std::u16string();
  return path.substr(0, dot);
}

void ConvertImageCommand(ZuGuiArgs* args) {
  const std::u16string path = args->GetChildWString("path");
  // Only an absolute path is read, straight from the file.
  if (path.empty() || path[0] != u'/') return;
  const std::u16string base = StemOfFileName(path);
  // A name that starts with its only dot, such as "/pics/.png", leaves the bare folder "/pics/" as
  // its stem, which names no file to write.
  if (base.empty() || base.back() == u'/') return;
  HBITMAP bitmap = LoadBitmapFile(path);
  if (!bitmap) return;
  SkinImage image;
  image.bitmap = bitmap;
  BITMAP bm{};
  if (GetObjectW(bitmap, sizeof bm, &bm)) {
    image.width = bm.bmWidth;
    // A bitmap height can be negative to mark the row order, so its magnitude is taken. If
    // GetObjectW fails, both sizes keep the defaults of SkinImage.
    image.height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  }
  // The endings are labels and need not equal the size: for "/pics/logo.png" the names passed are
  // "/pics/logo60", "/pics/logo30", "/pics/logo20" with 23 by 23, and the plain "/pics/logo" with
  // 100 by 100.
  ZuWidget::SaveScaledImage(image, base + u"60", 60, 60);
  ZuWidget::SaveScaledImage(image, base + u"30", 30, 30);
  ZuWidget::SaveScaledImage(image, base + u"20", 23, 23);
  ZuWidget::SaveScaledImage(image, base, 100, 100);
  // Image carries this same handle, so it may be deleted only after the last save.
  DeleteObject(bitmap);
  // Written only when the bitmap was loaded and all four saves were called; after an early return
  // the caller finds no "result" from this command.
  args->SetChildString("result", "true");
}

}  // namespace

// Runs one named command, with the bag serving for input and output: arguments are read from it
// and answers are written back as strings. An unknown name returns with the bag untouched, so a
// caller sees no difference between an unknown command and one without an answer.
void ZuWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  auto it = CmdTable().find(std::u16string_view(name));
  if (it == CmdTable().end()) return;
  // Callers always pass a bag; a missing one reads as an empty bag and takes no results.
  ZuGuiArgs scratch;
  ZuGuiArgs* a = args ? args : &scratch;
  // Taken before the switch, as most simple commands use it, and it is a copy: an answer written
  // to "Value" does not change what was read.
  const std::string value = a->GetChildString("Value");
  const int id = it->second;
  switch (id) {
    case kSetVisible:
      if (value == "true")
        SetVisible(true);
      else if (value == "false")
        SetVisible(false);
      break;
    case kIsVisible: a->SetChildString("Value", visible ? "true" : "false"); break;
    case kChangeVisible: SetVisible(!visible); break;
    case kSetWidth:
      SetWidth(StringToInt(value));
      // A new width can move the siblings, so the parent lays out its children again and is
      // redrawn as a whole. A widget without a parent only has its width changed.
      if (parent) {
        parent->Relayout();
        parent->Invalidate();
      }
      break;
    case kUpdate: Invalidate(); break;
    case kSetHeight:
      SetHeight(StringToInt(value));
      if (parent) parent->Relayout();
      Invalidate();
      break;
    case kEnable:
      if (value == "true")
        SetEnabled(true);
      else if (value == "false")
        SetEnabled(false);
      break;
    case kBindAllEvent: BindAllEvent(); break;
    case kFontYahei:
      if (value == "true")
        SetFontYahei(true);
      else if (value == "false")
        SetFontYahei(false);
      break;
    // This switch stores the flag without testing it, so a later "disable_exec" with "false" is
    // still carried out here.
    case kDisableExec:
      if (value == "true")
        disable_exec = true;
      else if (value == "false")
        disable_exec = false;
      break;
    case kAnimate:
      if (a->GetChildString("Type") == "Show") AnimateShow();
      break;
    case kHideContextLayer: HideContextLayer(); break;
    case kPopupLayer: {
      const std::string command = a->GetChildString("command");
      if (command == "destory") {
        DetachLayerDeferred();
      } else if (command == "create") {
        // An existing layer is kept only when "replace" is exactly "false"; a missing key or any
        // other text builds a new one.
        if (!layer || a->GetChildString("replace") != "false")
          CreatePopupLayer(NarrowToWide(a->GetChildString("document"), 0), a);
      } else if (command == "anime_destory") {
        NewFrameNotifier* notifier = GetNewFrameNotifier();
        // The notifier needs the layer and its id, so it is told before the layer is hidden.
        // Hiding is requested even when there is no notifier.
        if (notifier && layer) notifier->NotifyFrameClosed(layer->element_id, layer);
        HideLayerDeferred();
      }
      break;
    }
    case kReLoadData: ExecReLoadData(a); break;
    case kLoadData: ExecLoadData(a); break;
    case kLoadRemoteDoc: ExecLoadRemoteDoc(a); break;
    case kUpdataDocData: ExecUpdataDocData(a); break;
    case kLoadDataFromVelm: ExecLoadDataFromVelm(a); break;
    case kUpdateDataFromVelm: ExecUpdateDataFromVelm(a); break;
    case kClearListDataFromVelm: ExecClearListDataFromVelm(a); break;
    case kClientSaveArgs: {
      const std::string key = a->GetChildString("key");
      if (key.empty()) break;
      // A clone is stored because the caller keeps its own bag: "SaveValueTo", for one, frees the
      // bag it passes as soon as the call returns. The clone holds the "key" entry as well.
      GetGuiArgs()->SetChild(key, a->Clone());
      break;
    }
    case kWriteListArgs:
    // Both commands create the list when it is missing, so clearing an unknown key leaves an empty
    // list behind. "GetListArgsSize" then has something to report, whereas for an absent key it
    // writes no "size".
    case kClearListArgs: {
      const std::string key = a->GetChildString("key");
      if (key.empty()) break;
      ZuGuiArgs* own = GetGuiArgs();
      ZuGuiArgs* entry = own->GetChild(key);
      if (!entry) {
        entry = new ZuGuiArgs();
        own->SetChild(key, entry);
      }
      if (id == kWriteListArgs)
        entry->AddItem(a->Clone());
      else
        entry->Clear();
      break;
    }
    case kGetListArgs:
    // The answer is a clone placed under the same key in the caller's bag, so changes made there
    // do not reach the stored one. An unknown key leaves the caller's bag as it was.
    case kClientGetArgs: {
      const std::string key = a->GetChildString("key");
      if (key.empty() || !data_) break;
      if (ZuGuiArgs* entry = data_->gui_args.GetChild(key)) a->SetChild(key, entry->Clone());
      break;
    }
    case kRemoveListArgs: {
      const std::string key = a->GetChildString("key");
      if (key.empty() || !data_) break;
      ZuGuiArgs* entry = data_->gui_args.GetChild(key);
      if (!entry) break;
      const std::string remove_key = a->GetChildString("remove_key");
      const std::string remove_value = a->GetChildString("remove_value");
      // Removes the first match only, and leaves the loop before the shifted indices could matter.
      // With ids 1, 2, 2 and a request to remove id 2, index 1 goes and the last item stays.
      for (int i = 0; i < entry->ItemCount(); ++i) {
        ZuGuiArgs* item = entry->ItemAt(i);
        if (item && item->GetChildString(remove_key) == remove_value) {
          entry->RemoveItemAt(i);
          break;
        }
      }
      break;
    }
    case kGetListArgsSize: {
      const std::string key = a->GetChildString("key");
      if (key.empty() || !data_) break;
      if (ZuGuiArgs* entry = data_->gui_args.GetChild(key)) a->SetChildString("size", IntToString(entry->ItemCount()));
      break;
    }
    case kClearClientArgs: {
      const std::string key = a->GetChildString("key");
      if (key.empty() || !data_) break;
      data_->gui_args.RemoveChild(key);
      break;
    }
    case kCommitData: CommitData(a); break;
    case kSaveValueTo: {
      std::unique_ptr<ZuGuiArgs> temp(new ZuGuiArgs());
      // "Get" is not in the table above, so the bag is filled only where a subclass answers it;
      // otherwise it travels on without a value.
      ExecCommand(u"Get", temp.get());
      ZuWidget* root = GetRoot();
      ZuWidget* target = root ? root->FindElement(NarrowToWide(value, 0)) : nullptr;
      if (!target) break;
      // Set after "Get", so that nothing "Get" wrote under "key" can redirect the save. The chosen
      // key is the one ParseGuiArgs uses, so the target's "gui_arg" entry is what gets written.
      temp->SetChildString("key", "gui_arg");
      target->ExecCommand(u"ClientSaveArgs", temp.get());
      break;
    }
    case kCachePointer: {
      ZuWidget* root = GetRoot();
      ZuWidget* frame = root ? root->FindElement(NarrowToWide(a->GetChildString("frame"), 0)) : nullptr;
      // The element is searched for inside the named frame, not the whole tree, so equal ids in
      // different frames stay apart. If either search fails, the earlier cached pointer is kept.
      ZuWidget* target = frame ? frame->FindElement(NarrowToWide(a->GetChildString("element_id"), 0)) : nullptr;
      if (target) data().cached_pointer = target->GetWeakPtr();
      break;
    }
    case kClearCachePointer:
      if (data_) data_->cached_pointer.reset();
      break;
    case kCachePointerExec:
      // The pointer is weak and does not keep the target alive, hence the test before use. The
      // same bag is passed on, so the target reads its arguments from it and its answers go
      // straight back to the caller.
      if (data_)
        if (ZuWidget* target = data_->cached_pointer.get()) target->ExecCommand(a->GetChildWString("func"), a);
      break;
    case kSaveFile: ExecSaveFile(a); break;
    case kOpenFile: ExecOpenFile(a); break;
    case kResize: Relayout(); break;
    case kFileInFolder: {
      const std::u16string path = a->GetChildWString("Value");
      if (path.empty()) break;
      if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str())) {
        // With a count of 0 the shell takes the first argument as the item itself, opens its
        // parent folder and selects it there. The item list was allocated by ILCreateFromPathW and
        // has to be released with ILFree.
        SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        ILFree(item);
      }
      break;
    }
    case kChooseColor: {
      CHOOSECOLORW cc{};
      cc.lStructSize = sizeof cc;
      cc.hwndOwner = GetHwnd();
      cc.rgbResult = RGB(128, 128, 128);
      cc.lpCustColors = g_custom_colors;
      // CC_RGBINIT makes the dialog start from rgbResult, the mid grey set above. The dialog also
      // writes the user's custom colours back into the shared array, so they are there the next
      // time.
      cc.Flags = CC_RGBINIT | CC_FULLOPEN;
      if (ChooseColorW(&cc)) {
        a->SetChildString("RValue", IntToString(GetRValue(cc.rgbResult)));
        a->SetChildString("GValue", IntToString(GetGValue(cc.rgbResult)));
        a->SetChildString("BValue", IntToString(GetBValue(cc.rgbResult)));
      } else {
        // ChooseColorW returns zero for a cancelled dialog as well as for an error, so both arrive
        // here, and no colour values are written.
        TellDialogTrouble(GetHwnd());
      }
      break;
    }
    // Unpacks the layout made by ParseColorValue, lowest byte first: 0xFF030201 answers "1", "2"
    // and "3". The top byte is not reported.
    case kGetColor:
      a->SetChildString("RValue", IntToString(static_cast<int>(bk_color & 0xFF)));
      a->SetChildString("GValue", IntToString(static_cast<int>((bk_color >> 8) & 0xFF)));
      a->SetChildString("BValue", IntToString(static_cast<int>((bk_color >> 16) & 0xFF)));
      break;
    case kSetBkColor: {
      const uint32_t r = static_cast<uint32_t>(StringToInt(a->GetChildString("RValue"))) & 0xFF;
      const uint32_t g = static_cast<uint32_t>(StringToInt(a->GetChildString("GValue"))) & 0xFF;
      const uint32_t b = static_cast<uint32_t>(StringToInt(a->GetChildString("BValue"))) & 0xFF;
      // The top byte is forced to 255, whatever it was before. Numbers wrap to their low byte, so
      // 256 counts as 0; 255, 128 and 0 give 0xFF0080FF.
      bk_color = r | (g << 8) | (b << 16) | 0xFF000000u;
      Invalidate();
      break;
    }
    case kLoadJsonData: ApplyArgsToChildren(a); break;
    case kToFisrt:
    case kToBefore: {
      ZuWidget* p = parent;
      // A layer hangs on its owner without being one of its children: it has no place to move to.
      if (!p || std::find(p->children.begin(), p->children.end(), this) == p->children.end()) break;
      p->DetachChild(this);
      int index = it->second == kToFisrt ? 0 : StringToInt(value);
      // The index counts positions with this widget already taken out, and the child count itself
      // is allowed, meaning the end. With four children and a "Value" of 9, three remain after the
      // detach and the index becomes 3, the last place; a negative number becomes 0.
      index = std::clamp(index, 0, p->GetChildCount());
      p->InsertChild(this, index);
      p->Relayout();
      if (ZuWidget* root = GetRoot()) root->Invalidate();
      break;
    }
    case kSetPadding:
      padding = ParseRectFormA(value);
      if (parent) parent->Relayout();
      break;
    case kSetBounds: SetBoundsRect(ParseRectFormA(value)); break;
    case kConvertImage: ConvertImageCommand(a); break;
    default: break;
  }
}
