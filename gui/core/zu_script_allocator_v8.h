// The array-buffer allocator of one window's script isolate, with a budget of its own (see
// zu_window_script.h). Apart from zu_window_script_v8.cpp because the engine is built without RTTI:
// a class derived from one of its classes is compiled without it too (gui/CMakeLists.txt).
#pragma once
#include <v8.h>

#include <cstddef>
#include <memory>

// Allocations past `budget` bytes in all fail (the script sees a RangeError); freed buffers give
// their bytes back.
std::unique_ptr<v8::ArrayBuffer::Allocator> NewBudgetAllocator(size_t budget);
