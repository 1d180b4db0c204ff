// The reading-history view.
#include "reader_window.h"

void ReaderWindow::StartHistoryQuery() {}                               // lands with the history view
void ReaderWindow::OnHistoryViewEvent(ZuObject*, ZuGuiArgs*) {}         // lands with the history view
void ReaderWindow::QueryHistoryPage(const std::string&, bool) {}        // lands with the history view
void ReaderWindow::OnQueryLogReply(dataObj*, ZuGuiArgs*) {}             // lands with the history view
void ReaderWindow::ShowQueryLogPage(ZuGuiArgs*) {}                      // lands with the history view
