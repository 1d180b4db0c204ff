// The page picture read off the UI thread: a file decoded on the process's picture thread, shrunk to
// what a page can show, and handed back to the UI thread by posting (the caller's part).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class SharedPageBitmap;

namespace page_picture {

// A decoded picture is kept at most this large (64 MiB): a larger one is shrunk once, its sides in
// proportion, which still covers a page at the largest zoom. It is shrunk as its rows are read, so
// a PNG of the largest picture the codecs take (64 Mi pixels, 256 MiB decoded) is never held whole
// (an interlaced PNG or another format is decoded whole first).
constexpr int64_t kKeptPixels = 16ll * 1024 * 1024;

// On the caller's thread, cheaply: a file that may hold a picture (a regular file within the bound
// picture files are read within, whose first bytes are those of a picture). Nothing else is read.
bool MayBePicture(const std::u16string& path);

// The file's picture, premultiplied, shrunk to at most kKeptPixels; null when it holds none. Any
// thread; the result holds one reference.
SharedPageBitmap* Decode(const std::u16string& path);

// Runs the job on the picture thread, one for the process: pictures are decoded one at a time, so
// one full-size picture at most is held at once. False when that thread cannot be had.
bool RunOnPictureThread(std::function<void()> job);

// Test builds: a call the picture thread makes before each decode (a slow or held decode).
void SetDecodeHookForTesting(std::function<void()> hook);

}  // namespace page_picture
