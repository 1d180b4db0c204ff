// Common dialogs: open and save file names, colour choice. They run through a dialog provider; the
// default provider runs zenity or kdialog when one is installed (an argument vector, never a shell)
// and reports cancel when neither is. Tests install a scripted provider.
#pragma once
#include "win/types.h"

#include <string>
#include <utility>
#include <vector>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ENABLEHOOK 0x00000020
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_ANYCOLOR 0x00000100

// CommDlgExtendedError
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_BUFFERTOOSMALL 0x3003
#define FNERR_INVALIDFILENAME 0x3002

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // description, pattern(s) separated by ';', ..., ending with an empty string
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPWSTR lpstrFile;    // in: initial file name; out: the chosen path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;

typedef struct tagCHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;  // 16 colours
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;

extern "C" {
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
BOOL ChooseColorW(LPCHOOSECOLORW cc);
DWORD CommDlgExtendedError();
}

namespace velm {

struct FileDialogRequest {
  bool save = false;
  HWND owner = nullptr;
  std::u16string title;  // empty: the provider's own
  // (description, patterns) pairs; patterns as given, e.g. u"*.txt;*.log".
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  size_t filter_index = 0;  // 0-based into filters
  std::u16string initial_dir;
  std::u16string initial_file;
  std::u16string default_ext;
  bool overwrite_prompt = false;
};

struct ColorDialogRequest {
  HWND owner = nullptr;
  COLORREF initial = 0;
  bool full_open = false;
};

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  // True with the chosen absolute path; false when cancelled.
  virtual bool ChooseFile(const FileDialogRequest& request, std::u16string* path) = 0;
  virtual bool ChooseColor(const ColorDialogRequest& request, COLORREF* color) = 0;
};

// The provider used from now on (not owned); nullptr restores the default one.
void SetDialogProvider(DialogProvider* provider);

// The argument vector the default provider runs for a request with the given program ("zenity" or
// "kdialog"); exposed so it can be checked without a desktop. A request whose owner is shown on the
// desktop makes the dialog that window's modal dialog (zenity's "--modal --attach=<X window>",
// kdialog's "--attach <X window>").
std::vector<std::string> FileDialogCommand(const std::string& program, const FileDialogRequest& request);
std::vector<std::string> ColorDialogCommand(const std::string& program, const ColorDialogRequest& request);

}  // namespace velm

VELM_PLATFORM_API_END
