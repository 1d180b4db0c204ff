/*
 * Makes four small edit boxes act as one address field. The boxes report keys, overflow and text
 * changes to this object as their listener. A forward move is only noted by those callbacks, as a
 * move kind and a weak pointer to the box that asked, and ForwardMessage carries it out once the
 * base class has dispatched the message. Backward moves happen at once, and Tab goes through a
 * task on the UI loop. A changed address is copied whole into an attached second field, which is
 * looked up when its id is set, when pending references are resolved, or at layout.
 */
#include "gui/text/zu_ip_address_widget.h"

#include <cstdlib>

#include "base/message_loop.h"
#include "common/zu_string_util.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"
#include "gui/draw/skin_image.h"
#include "gui/text/zu_text_util.h"

namespace {

[[maybe_unused]] const bool kRegIpAddr =
    RegisterWidgetTag("IpAddr", [](ZuWidget* p) -> ZuWidget* { return new ZuIpAddressWidget(p); });

}  // namespace

ZuIpAddressWidget::ZuIpAddressWidget(ZuWidget* parent) : ZuWidget(parent) {
  for (int i = 0; i < 4; ++i) {
    auto* octet = new ZuRichEditWrapper(this, GetHwnd(), i < 3 ? 0x2081u : 0x81u, true);
    octet->SetMaxLength(3);
    octet->DisableDefaultBackground();
    octet->DisableInset();
    octet->SetNumberOnly();
    octet->SetNumberMax(255);
    octet->SetEditListener(this);
    octets_[i] = octet;
  }
  background_ = GetSkinImage(u"pop_win/input.png");
}

ZuIpAddressWidget::~ZuIpAddressWidget() = default;

ZuRichEdit* ZuIpAddressWidget::Field(int i) const {
  ZuRichEditWrapper* octet = GetOctet(i);
  return octet ? octet->GetRichEdit() : nullptr;
}

// A null widget never matches, not even an empty slot; -1 also stands for a widget that is not one
// of the octets.
int ZuIpAddressWidget::OctetIndex(ZuWidget* widget) const {
  for (int i = 0; i < 4; ++i)
    if (widget && octets_[i] == widget) return i;
  return -1;
}

// The cast holds because attached_ is only set from pointers that passed a dynamic_cast to this
// type.
ZuIpAddressWidget* ZuIpAddressWidget::GetAttached() const {
  return static_cast<ZuIpAddressWidget*>(attached_.get());
}

// ---- Value ----

std::u16string ZuIpAddressWidget::GetValue() {
  std::u16string value;
  for (int i = 0; i < 4; ++i) {
    if (i) value += u".";
    const std::u16string text = octets_[i] ? octets_[i]->GetText() : std::u16string();
    value += text.empty() ? u"0" : text;
  }
  return value;
}

void ZuIpAddressWidget::SetValue(const std::u16string& text) {
  std::vector<std::u16string> parts;
  SplitWString(text, u".", &parts);
  for (size_t i = 0; i < parts.size() && i < 4; ++i)
    if (octets_[i]) octets_[i]->SetText(parts[i] == u"0" ? std::u16string() : parts[i]);
  KillAllFocus();
}

void ZuIpAddressWidget::FocusFirstOctet() {
  if (ZuRichEdit* field = Field(0)) field->SelectAll();
}

void ZuIpAddressWidget::KillAllFocus() {
  for (int i = 0; i < 4; ++i)
    if (ZuRichEdit* field = Field(i)) field->KillFocus();
}

// Fields before `from` are left alone, and -1 for `except` spares none.
void ZuIpAddressWidget::FieldsLoseFocus(int from, int except) {
  for (int i = from; i < 4; ++i)
    if (i != except)
      if (ZuRichEdit* field = Field(i)) field->KillFocus();
}

void ZuIpAddressWidget::ScheduleCaretEndMove(ZuWidget* sender) {
  pending_move_ = kCaretEndMove;
  pending_sender_ = sender ? sender->GetWeakPtr() : base::WeakPtr<ZuWidget>();
}

// ---- Attributes and commands ----

void ZuIpAddressWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value) return;
  const std::string n = name;
  if (n == "attach_ip_id") {
    attach_id_ = NarrowToWide(value, 0);
    ZuWidget* root = GetRoot();
    // The whole root is searched here only while the depth is still -1, so find_depth has to be
    // set before attach_ip_id to leave the lookup to SetPos, which then searches the ancestors. An
    // element of another type is neither attached nor waited for.
    if (find_depth_ == -1 && root) {
      ZuWidget* found = root->FindElement(attach_id_);
      if (auto* ip = dynamic_cast<ZuIpAddressWidget*>(found))
        attached_ = ip->GetWeakPtr();
      else if (!found)
        root->SetPendingResolver(this);  // the pop-up layer is still being built
    }
  } else if (n == "find_depth") {
    find_depth_ = std::atoi(value);
  }
}

void ZuIpAddressWidget::ResolveReferences(ZuWidget* root) {
  if (!root) return;
  if (auto* ip = dynamic_cast<ZuIpAddressWidget*>(root->FindElement(attach_id_))) attached_ = ip->GetWeakPtr();
}

void ZuIpAddressWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  if (!args) return;
  if (name == u"Get") {
    bool has_empty = false;
    // GetValue turns empty octets into "0", so the caller can tell them apart only by this flag; a
    // box that really holds "0" does not count as empty.
    for (ZuRichEditWrapper* octet : octets_) has_empty |= !octet || octet->GetText().empty();
    args->SetChildString("Value", WideToNarrow(GetValue(), 0));
    args->SetChildString("has_empty", has_empty ? "true" : "false");
  } else if (name == u"Set") {
    const std::u16string value = NarrowToWide(args->GetChildString("Value"), 0);
    if (!value.empty()) {
      SetValue(value);
      return;
    }
    // SetValue leaves octets without a part unchanged, so an empty value is handled here by
    // clearing each box.
    for (int i = 0; i < 4; ++i)
      if (ZuRichEdit* field = Field(i)) field->SetText(std::u16string());
    KillAllFocus();
  }
}

// ---- Layout and painting ----

void ZuIpAddressWidget::SetPos(const ZuRect& rect) {
  ZuWidget::SetPos(rect);
  // A width of 160 gives octets 31 wide that start at 5, 46, 87 and 128; the gaps of 10 leave room
  // for the dots, which Render puts at 40, 80 and 120.
  const int W = (GetWidth() - 34) / 4;
  const int y = IsFontYahei() && IsNotServer2003Or2008() ? 3 : 6;
  for (int i = 0; i < 4; ++i)
    if (octets_[i]) octets_[i]->SetPos(ZuRect().SetXYWH(5 + i * (W + 10), y, W, GetHeight() - 6));
  // Layout looks again for an attachment that is missing or whose target has been destroyed. A
  // failed search clears the id, so later layouts do not repeat it.
  if (!attach_id_.empty() && !attached_.get()) {
    ZuWidget* found = nullptr;
    if (find_depth_ == -1) {
      if (ZuWidget* root = GetRoot()) found = root->FindElement(attach_id_);
    } else {
      found = FindElementInAncestor(attach_id_, find_depth_);
    }
    if (auto* ip = dynamic_cast<ZuIpAddressWidget*>(found))
      attached_ = ip->GetWeakPtr();
    else
      attach_id_.clear();
  }
}

void ZuIpAddressWidget::Render(HDC hdc) {
  const ZuRect b = GetBounds();
  WidgetPainter painter(this);
  if (background_ && background_->width > 0 && background_->height > 0) {
    // Only the left half of the image is drawn. When it is at least as tall as the field it is cut
    // into two ends of 7 pixels and a middle that takes up the remaining width: from an image 200
    // wide, the ends are columns 0 to 6 and 93 to 99, the middle the 86 between.
    const int half = background_->width / 2, h = background_->height;
    if (h < b.Height()) {
      painter.DrawNinePatch(hdc, background_->bitmap, b, ZuRect().SetXYWH(0, 0, half, h), 3, 255);
    } else {
      painter.DrawBitmap(hdc, background_, ZuRect().SetXYWH(b.left, b.top, 7, b.Height()),
                         ZuRect().SetXYWH(0, 0, 7, h), 255);
      painter.DrawBitmap(hdc, background_, ZuRect().SetXYWH(b.left + 7, b.top, b.Width() - 14, b.Height()),
                         ZuRect().SetXYWH(7, 0, half - 14, h), 255);
      painter.DrawBitmap(hdc, background_, ZuRect().SetXYWH(b.right - 7, b.top, 7, b.Height()),
                         ZuRect().SetXYWH(half - 7, 0, 7, h), 255);
    }
  }
  for (int i = 1; i <= 3; ++i)
    painter.SetPixel(hdc, ZuPoint(b.left + i * (GetWidth() / 4), b.top + b.Height() - 11), 0xFF301C00u);
}

// ---- Focus moves ----

int ZuIpAddressWidget::ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) {
  const int r = ZuWidget::ForwardMessage(hwnd, msg, wp, lp, handled);
  // The move waits until the dispatch above has returned. The sender is dropped afterwards in any
  // case, so a request runs at most once, and one made while RunPendingMove is working is
  // discarded.
  if (pending_sender_.get()) RunPendingMove();
  pending_sender_.reset();
  return r;
}

void ZuIpAddressWidget::RunPendingMove() {
  const int k = OctetIndex(pending_sender_.get());
  const int move = pending_move_;
  pending_move_ = kNoMove;
  // The fourth octet has no next one.
  if (k < 0 || k > 2) return;
  switch (move) {
    case kOverflowMove:
      FieldsLoseFocus(k, k + 1);
      if (ZuRichEdit* next = Field(k + 1)) {
        // The overflow goes only into an empty octet. Existing text is selected instead, so that
        // further typing replaces it, and pending_text_ stays unused.
        if (octets_[k + 1]->GetText().empty()) {
          next->SetText(pending_text_);
          next->MoveCaretToEnd();
        } else {
          next->SelectAll();
        }
      }
      break;
    case kDotMove:
      if (ZuRichEdit* field = Field(k)) field->KillFocus();
      if (ZuRichEdit* next = Field(k + 1)) next->SelectAll();
      break;
    case kCaretEndMove: {
      const int length = static_cast<int>(octets_[k]->GetText().size());
      // The offsets were saved when the Right key was reported. With "192" in the box only 3 and 3
      // move on; a caret at 2 or a selection stays, while an empty octet moves on at 0 and 0.
      if (sel_start_ == length && sel_end_ == length) {
        FieldsLoseFocus(k, k + 1);
        if (ZuRichEdit* next = Field(k + 1)) next->MoveCaretToStart();
      }
      break;
    }
    default:
      break;
  }
}

void ZuIpAddressWidget::MoveToTabTarget() {
  const std::u16string tab_id = GetTabId();
  ZuWidget* root = GetRoot();
  ZuWidget* target = !tab_id.empty() && root ? root->FindElement(tab_id) : nullptr;
  // The focus is given up only once the target proves to be one of the two supported kinds;
  // otherwise it stays where it is.
  if (auto* box = dynamic_cast<ZuRichEditWrapper*>(target)) {
    KillAllFocus();
    if (box->GetRichEdit()) box->GetRichEdit()->SelectAll();
  } else if (auto* ip = dynamic_cast<ZuIpAddressWidget*>(target)) {
    KillAllFocus();
    ip->FocusFirstOctet();
  }
}

// ---- What the octets report ----

bool ZuIpAddressWidget::OnKeyDown(int vk, ZuWidget*) {
  if (vk == VK_TAB && !GetTabId().empty()) {
    if (base::MessageLoop* loop = GetUiLoopHolder()->GetUiLoop()) {
      // The task runs after this key handler has returned, when the widget may be gone, so it
      // holds a weak pointer.
      base::WeakPtr<ZuWidget> self = GetWeakPtr();
      loop->PostTask(FROM_HERE, [self] {
        if (auto* widget = static_cast<ZuIpAddressWidget*>(self.get())) widget->MoveToTabTarget();
      });
    }
  }
  return true;
}

void ZuIpAddressWidget::OnTextChanged(ZuWidget*, const std::u16string&) {
  if (ZuIpAddressWidget* mirror = GetAttached()) mirror->SetValue(GetValue());
}

void ZuIpAddressWidget::OnTextOverflow(ZuWidget* edit, const std::u16string&, const std::u16string& overflow) {
  pending_move_ = kOverflowMove;
  pending_sender_ = edit ? edit->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  pending_text_ = overflow;
  KillAllFocus();
}

void ZuIpAddressWidget::OnDotTyped(ZuWidget* edit) {
  pending_move_ = kDotMove;
  pending_sender_ = edit ? edit->GetWeakPtr() : base::WeakPtr<ZuWidget>();
  KillAllFocus();
}

void ZuIpAddressWidget::MoveBack(ZuWidget* edit, int start, int end) {
  const int k = OctetIndex(edit);
  // The first octet has no previous one, and a selection is left to the edit box. In "25" only a
  // caret at 0 moves back; an empty octet does so at any reported offset.
  if (k < 1 || start != end) return;
  if (!octets_[k]->GetText().empty() && start != 0) return;
  FieldsLoseFocus(k, -1);
  if (ZuRichEdit* previous = Field(k - 1)) previous->MoveCaretToEnd();
}

void ZuIpAddressWidget::OnBackspaceKey(ZuWidget* edit, int start, int end) { MoveBack(edit, start, end); }

void ZuIpAddressWidget::OnLeftKey(ZuWidget* edit, int start, int end) { MoveBack(edit, start, end); }

void ZuIpAddressWidget::OnRightKey(ZuWidget* edit, int start, int end) {
  if (!dynamic_cast<ZuRichEditWrapper*>(edit)) return;
  // RunPendingMove compares these offsets with the text length, so they are saved along with the
  // request.
  sel_start_ = start;
  sel_end_ = end;
  ScheduleCaretEndMove(edit);
}
