// Where the engine gets its views. The multi-line, single-line and printer views of the display
// layer are made here; until they exist no view is made (the engine then fails to initialise), and
// tests install a small view of their own.
#pragma once
#include "richtext/display/display.h"

enum class ViewKind { kMultiLine, kSingleLine, kPrinter };

typedef CDisplay* (*PFNCREATEVIEW)(CTxtEdit* ped, ViewKind kind);

// A new view of the kind for the engine, or null.
CDisplay* CreateView(CTxtEdit* ped, ViewKind kind);
// Replaces the factory (null restores the built-in one); answers the previous one.
PFNCREATEVIEW SetViewFactory(PFNCREATEVIEW pfn);
