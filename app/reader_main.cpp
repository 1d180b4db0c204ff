// The program's start-up: settings, the framework, storeLink, the window, the message loop.
#include <unistd.h>

#include <cstdio>

#include "base/closed_outputs.h"
#include "base/file_name_conversions.h"
#include "win/file_name_display.h"
#include "gui/public/zu_gui_init.h"
#include "reader_settings.h"
#include "reader_window.h"
#include "store_link.h"
#include "win32.h"

namespace {

// Said on standard error and, when a display exists, in a message box; the process then ends
// with a non-zero code. The box stays on the desktop on its own, so the program ends at once rather
// than wait, without a window, for someone to read it (a box of the program's own when the desktop
// has no dialog program).
void ReportStartupError(const std::u16string& text) {
  std::fprintf(stderr, "TavoReader: %s\n", WideToNarrow(text).c_str());
  std::fflush(stderr);
  if (!velm::ShowMessageBoxDetached(text, u"TavoReader", MB_OK | MB_ICONERROR))
    MessageBoxW(nullptr, text.c_str(), u"TavoReader", MB_OK | MB_ICONERROR);
}

}  // namespace

std::u16string BookPathFromCommandLine(const WCHAR* command_line) {
  if (!command_line) return {};
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(command_line, &count);
  std::u16string book;
  if (argv && count > 1) book = argv[1];
  if (argv) LocalFree(argv);
  // Kept by the full path of the file the system opens for it (the recent books and the history
  // store it): a later start from another folder must name this same file. Left as given when the
  // current folder is unknown; a relative book is then refused, its path being incomplete.
  if (std::u16string absolute; !book.empty() && base::AbsoluteWideFileName(book, &absolute)) book = absolute;
  return book;
}

bool IsAcceptedBookPath(const std::u16string& path) {
  // Only the file name's own extension counts; a dot in a folder name is no extension.
  size_t slash = path.find_last_of(u'/');
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of(u'.');
  if (dot == std::u16string::npos) return true;
  std::u16string ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    char16_t c = ext[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != u"txt"[i]) return false;
  }
  return true;
}

int ReaderMain(void (*with_window)(ReaderWindow* window)) {
  // Nothing written on standard output or error waits for its reader (a launcher or log relay that
  // stopped reading): the text is dropped, the window goes on.
  base::KeepStandardOutputsFromWaiting();
  // A program with windows has no console: the two lines are for a caller that took the output
  // somewhere, never for the terminal it was started from.
  if (!::isatty(STDOUT_FILENO)) {
    std::printf("LangID_ja_JP = 0x%04hx\n", static_cast<unsigned short>(1041));
    std::printf("LangID_en_US = 0x%04hx\n", static_cast<unsigned short>(1033));
    std::fflush(stdout);
  }

  std::u16string book = BookPathFromCommandLine(GetCommandLineW());
  if (!book.empty() && !IsAcceptedBookPath(book)) {
    ReportStartupError(u"Not a text book (only .txt files open): " + velm::FileNameForDisplay(book));
    return 1;
  }
  std::u16string package = GetProgramDir() + u"reader.res";
  if (!PathFileExistsW(package.c_str())) {
    ReportStartupError(u"The resource package is missing: " + velm::FileNameForDisplay(package));
    return 1;
  }

  // The desktop connection is made beside the settings, the framework and the layouts.
  velm::PrepareDisplayInBackground();
  ReaderSettings::Instance()->Load();

  ZuGuiInitParams params;
  params.use_package = 1;
  params.load_private_font = 1;
  params.dpi_aware = 1;
  params.package_name = u"reader.res";
  ZuGuiInit(params);
  ReportSettingsThatCannotBeSaved();
  StoreLinkInit();

  // The window object lives until the process ends.
  static ReaderWindow* window = nullptr;
  window = new ReaderWindow();
  window->ends_program = true;
  if (!book.empty()) window->startup_book = book;
  // The book is read while the window is built.
  window->OpenStartupBookAhead();
  window->Create(nullptr, 0);
  if (!window->window) {
    // No window means nothing would ever end the loop. Either the desktop cannot show one (no
    // display, or one that cannot be opened: no box can be shown either, so standard error tells),
    // or the package could not give one (a damaged package, a broken layout).
    const std::u16string no_desktop = velm::DesktopProblem();
    if (!no_desktop.empty()) {
      std::fprintf(stderr, "TavoReader: %s; the reader ends.\n", WideToNarrow(no_desktop).c_str());
      std::fflush(stderr);
    } else {
      ReportStartupError(u"无法创建阅读器窗口，资源包" + velm::FileNameForDisplay(package) + u"已损坏");
    }
    window->SettleStartupBook();
    return 1;
  }
  if (with_window) with_window(window);
  ZuGuiRun();
  // The window is gone; the page picture an apply is still writing is finished (or dropped whole),
  // and what the person changed reaches module.ini (or is said lost) before the process ends.
  window->FinishOwnPictureWrite();
  FinishSettingsWrites();
  return 0;
}
