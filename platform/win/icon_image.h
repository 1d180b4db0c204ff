// Icons: an HICON is a premultiplied 32-bit image in a table of its own (never a GDI object), so
// DestroyIcon of a stale or made-up handle fails instead of touching freed memory. Other areas
// (shell file-type icons, loaded resources) make icons through these functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "win/gdi.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace velm::icon {

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // premultiplied BGRA words, top row first
};

// Makes an icon from premultiplied pixels; null for an empty or oversized image.
HICON CreateFromPixels(int width, int height, const uint32_t* premultiplied);
// Makes an icon from image file bytes (PNG, GIF, JPEG or BMP); null when they do not decode.
HICON CreateFromImageBytes(const uint8_t* data, size_t size);
// The image of a live icon, or null.
std::shared_ptr<const IconImage> Find(HICON icon);

}  // namespace velm::icon

VELM_PLATFORM_API_END
