/*
 * Shows the icon that belongs to a file name or an extension. The attribute, the "Set" command and
 * a bound value each store a handle from the shared cache in icon_, which Render draws on top of
 * the base painting.
 */
#include "gui/controls/zu_icon.h"

#include <cstring>

#include "gui/controls/file_icon_cache.h"
#include "gui/core/widget_painter.h"
#include "gui/core/zu_widget_factory.h"

ZuIconWidget::ZuIconWidget(ZuWidget* parent) : ZuWidget(parent) {}

void ZuIconWidget::SetAttribute(const char* name, const char* value) {
  ZuWidget::SetAttribute(name, value);
  if (!name || !value || std::strcmp(name, "ico") != 0) return;
  // The handle stays the cache's and is not destroyed by the widget. Without a cache the present
  // icon remains.
  if (FileIconCache* cache = GetFileIconCache()) icon_ = cache->GetIconForExtension(NarrowToWide(value, 0));
}

void ZuIconWidget::SetFile(const std::u16string& file_name) {
  // An empty name keeps the present icon instead of clearing it.
  if (file_name.empty()) return;
  FileIconCache* cache = GetFileIconCache();
  if (!cache) return;
  icon_ = cache->GetIconForFile(file_name);
  Invalidate();
}

void ZuIconWidget::ExecCommand(const std::u16string& name, ZuGuiArgs* args) {
  ZuWidget::ExecCommand(name, args);
  if (name == u"Set" && args) SetFile(NarrowToWide(args->GetChildString("Value"), 0));
}

// The base class is not called, so the value is read just once, at the time of this call.
void ZuIconWidget::BindDocument(const std::string&, ZuGuiArgs* args) {
  if (args) SetFile(NarrowToWide(args->GetString(), 0));
}

void ZuIconWidget::Render(HDC hdc) {
  ZuWidget::Render(hdc);
  if (!icon_) return;
  WidgetPainter painter(this);
  painter.DrawIcon(hdc, icon_, GetBounds());
}

namespace {
[[maybe_unused]] const bool kRegistered =
    RegisterWidgetTag("Icon", [](ZuWidget* parent) -> ZuWidget* { return new ZuIconWidget(parent); });
}  // namespace
