// The about and support pages.
#include "reader_window.h"

void ReaderWindow::FillAboutPage(const std::u16string&) {}       // lands with the about pages
void ReaderWindow::OnAboutPageEvent(ZuObject*, ZuGuiArgs*) {}    // lands with the about pages
