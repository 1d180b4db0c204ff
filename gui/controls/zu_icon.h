// ZuIconWidget ("Icon"): the shell's small icon for a file type ("ico" = an extension) or a file name
// ("Set", a bound document value), taken from the process's file-icon cache and drawn over the bounds.
#pragma once
#include <string>

#include "gui/core/zu_widget.h"

class ZuIconWidget : public ZuWidget {
 public:
  explicit ZuIconWidget(ZuWidget* parent);

  void SetAttribute(const char* name, const char* value) override;
  void ExecCommand(const std::u16string& name, ZuGuiArgs* args) override;
  // The document value names a file; the icon itself does not become bound.
  void BindDocument(const std::string& key, ZuGuiArgs* args) override;
  void Render(HDC hdc) override;

  // The icon of the extension after the last dot; nothing for an empty name.
  void SetFile(const std::u16string& file_name);
  HICON icon() const { return icon_; }

 private:
  HICON icon_ = nullptr;  // the cache's
};
