// The reader option bar, the view settings it applies, and the option popups.
#include "reader_settings.h"
#include "reader_window.h"

// The option bar and option popups land with their own change; until then they do nothing.
void ReaderWindow::OnReaderOptionBarEvent(ZuObject*, ZuGuiArgs*) {}  // lands with the option bar
void ReaderWindow::ApplyFontSettings() {}                            // lands with the option bar
void ReaderWindow::ApplyPageSettings() {}                            // lands with the option bar
void ReaderWindow::ApplyTextArgSettings() {}                         // lands with the option bar
void ReaderWindow::FillTextOptionPage() {}                           // lands with the selection colour options
void ReaderWindow::SaveTextOptionPage() {}                           // lands with the selection colour options
void ReaderWindow::OnMainOptionEvent(ZuObject*, ZuGuiArgs*) {}       // lands with the main option page
void ReaderWindow::FillMainOptionPage() {}                           // lands with the main option page
void ReaderWindow::OnTextColorOptionEvent(ZuObject*, ZuGuiArgs*) {}  // lands with the text colour options
void ReaderWindow::OnPageOptionEvent(ZuObject*, ZuGuiArgs*) {}       // lands with the page options
void ReaderWindow::OnTextOptionEvent(ZuObject*, ZuGuiArgs*) {}       // lands with the selection colour options
