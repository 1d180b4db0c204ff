// ZuIpAddressWidget ("IpAddr"): an IPv4 address field of four one-octet edit boxes on one input
// background with three dots between them. A full octet or a typed "." goes on to the next octet,
// Backspace or Left at the start goes back, Right at the end goes on; the value reads and writes as
// one dotted string; every change can be mirrored into a second address field ("attach_ip_id").
#pragma once
#include <string>

#include "base/weak_ptr.h"
#include "gui/text/zu_rich_edit_wrapper.h"
#include "gui/text/zu_text_interfaces.h"

struct SkinImage;

class ZuIpAddressWidget : public ZuWidget, public ZuEidtTextListener {
 public:
  // Deferred focus moves, run after the message that asked for them.
  enum PendingMove { kNoMove = 0, kOverflowMove = 1, kDotMove = 2, kCaretEndMove = 3 };

  explicit ZuIpAddressWidget(ZuWidget* parent);
  ~ZuIpAddressWidget() override;

  virtual void ScheduleCaretEndMove(ZuWidget* sender);

  // The four octets joined with "."; an empty octet reads "0".
  std::u16string GetValue();
  // Parts 1-4 of the text split at "." go to the octets ("0" shows as an empty octet); then every
  // octet gives up the focus.
  void SetValue(const std::u16string& text);
  void FocusFirstOctet();
  void KillAllFocus();
  ZuRichEditWrapper* GetOctet(int i) const { return i >= 0 && i < 4 ? octets_[i] : nullptr; }
  ZuIpAddressWidget* GetAttached() const;
  const std::u16string& GetAttachId() const { return attach_id_; }
  int GetPendingMove() const { return pending_move_; }

  // ---- Widget ----
  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  void SetPos(const ZuRect& rect) override;
  int ForwardMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, ZuHandledFlag* handled) override;
  void Render(HDC hdc) override;
  void SetTabFocus() override { FocusFirstOctet(); }
  void ResolveReferences(ZuWidget* root) override;

  // ---- ZuEidtTextListener (told by the octets) ----
  bool OnChar(const std::u16string&) override { return true; }
  bool OnKeyDown(int vk, ZuWidget* edit) override;
  void OnTextChanged(ZuWidget* edit, const std::u16string& text) override;
  void OnTextOverflow(ZuWidget* edit, const std::u16string& kept, const std::u16string& overflow) override;
  void OnDotTyped(ZuWidget* edit) override;
  void OnBackspaceKey(ZuWidget* edit, int start, int end) override;
  void OnLeftKey(ZuWidget* edit, int start, int end) override;
  void OnRightKey(ZuWidget* edit, int start, int end) override;

 private:
  int OctetIndex(ZuWidget* widget) const;
  void MoveBack(ZuWidget* edit, int start, int end);
  void RunPendingMove();
  void MoveToTabTarget();
  // The inner edit of octet i, or null.
  ZuRichEdit* Field(int i) const;
  void FieldsLoseFocus(int from, int except);

  int sel_start_ = 0;
  int sel_end_ = 0;
  ZuRichEditWrapper* octets_[4] = {nullptr, nullptr, nullptr, nullptr};  // children
  base::WeakPtr<ZuWidget> pending_sender_;
  int pending_move_ = kNoMove;
  std::u16string pending_text_;
  base::WeakPtr<ZuWidget> attached_;
  std::u16string attach_id_;
  int find_depth_ = -1;
  SkinImage* background_ = nullptr;
};
