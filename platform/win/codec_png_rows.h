// The codecs' own reader of plain PNG rows (codec_png_read.cpp), inside the platform library.
#pragma once
#include <cstdio>

#include "win/codec_image.h"

namespace velm::codec {

enum class PngRowsResult { kDone, kFailed, kNotTaken };

// The rows of the PNG `f` is open on (at its first byte), as DecodeFileRows hands them over, when it
// is a plain one: 8-bit RGB or RGBA, not interlaced, with no transparent colour and no gamma that
// would change its pixels. Its data is inflated on a thread of its own while this one unfilters the
// rows and hands them on. kNotTaken (nothing handed over, `size` not called) for any other PNG, which
// libpng then reads; kFailed when the data is broken or cut short, `size` answered false, or `stop`
// was set (read before each row).
PngRowsResult ReadPlainPngRows(FILE* f, const RowSizeSink& size, const RowSink& rows, const std::atomic<bool>* stop);

}  // namespace velm::codec
