// Shell: opening web addresses, mail addresses, files and folders with the desktop's handler
// (xdg-open, given an argument vector, never a shell), showing a file in its folder, file-type
// icons, recursive folder deletion and path tests. (CommandLineToArgvW is in the kernel area.)
#pragma once
#include "win/types.h"
#include "win/dialog.h"
#include "win/process.h"
#include "win/user.h"  // first: its ShowWindow codes win over the fallback below

#include <string>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

// ShellExecuteW answers a value above 32 on success, else one of these.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// ShowWindow codes, where the window area does not give them yet.
#ifndef SW_HIDE
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#endif

// SHFileOperationW
#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004
#define FOF_MULTIDESTFILES 0x0001
#define FOF_SILENT 0x0004
#define FOF_RENAMEONCOLLISION 0x0008
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400
typedef WORD FILEOP_FLAGS;
typedef struct _SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // one or more paths, each terminated, the list ending with an empty one
  LPCWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
} SHFILEOPSTRUCTW, *LPSHFILEOPSTRUCTW;

// SHGetFileInfoW
#define SHGFI_ICON 0x000000100
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_TYPENAME 0x000000400
#define SHGFI_ATTRIBUTES 0x000000800
#define SHGFI_LARGEICON 0x000000000
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_OPENICON 0x000000002
#define SHGFI_USEFILEATTRIBUTES 0x000000010
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#endif
typedef struct _SHFILEINFOW {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[MAX_PATH];
  WCHAR szTypeName[80];
} SHFILEINFOW;

// Item id lists: here a list holds one absolute path.
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCUITEMID_CHILD;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;

extern "C" {
// Verb "open" (or none) only; the file is an http, https or mailto address, or the absolute path of an
// existing file or folder. Programs, scripts and desktop entries are not opened; parameters are refused.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                        LPCWSTR lpDirectory, INT nShowCmd);
PIDLIST_ABSOLUTE ILCreateFromPathW(PCWSTR pszPath);
void ILFree(PIDLIST_ABSOLUTE pidl);
// Opens the folder of the item (the file manager selects it where it can).
HRESULT SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE pidlFolder, UINT cidl, PCUITEMID_CHILD* apidl, DWORD dwFlags);
// FO_DELETE only: every listed path must be an existing folder (not a link) that is neither the
// root, nor the home folder nor one of its parents; it is deleted with everything inside (links are
// removed, never followed) through a handle of the folder opened once (velm::DeleteFolderTree).
// Answers 0, ERROR_FILE_NOT_FOUND (2) for a missing path, or another error (a name that stands for
// no file name is refused with ERROR_INVALID_PARAMETER).
int SHFileOperationW(LPSHFILEOPSTRUCTW lpFileOp);
// SHGFI_ICON gives a new generic icon (a page for files, a folder for folders; 16 pixels with
// SHGFI_SMALLICON, else 32) that the caller destroys; with SHGFI_USEFILEATTRIBUTES the path need not exist.
DWORD_PTR SHGetFileInfoW(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW* psfi, UINT cbFileInfo, UINT uFlags);
BOOL PathFileExistsW(LPCWSTR pszPath);
}

namespace velm {
// Deletes the folder open as `folder` (a descriptor opened with O_DIRECTORY) with everything in it,
// through handles only: what is inside is reached relative to the folder's handle, never by a path,
// no link is followed (a link is removed, never what it names), and the folder itself is removed
// as `name` from the folder open as `parent` only while that name still names it. So no rename or
// link made meanwhile, above or inside the folder, can turn the deletion onto another folder. The
// root, the home folder and the folders that hold it are refused. Answers 0 or a Win32 error; the
// descriptors stay the caller's.
int DeleteFolderTree(int parent, const std::string& name, int folder);
}  // namespace velm

VELM_PLATFORM_API_END
