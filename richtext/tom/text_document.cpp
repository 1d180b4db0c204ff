// ITextDocument on the engine: the document's file (open, save, new), its saved state and default
// tab stop, undo and redo by count, ranges by position or point, and the selection.
#include "richtext/tom/text_document.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "richtext/display/display.h"
#include "richtext/input/selection.h"
#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"
#include "win/kernel.h"
#include "win/user_display.h"

namespace {

// The three flag groups do not overlap, which lets Save replace each one separately.
constexpr WORD kFormatMask = 0x000F;
constexpr WORD kCreateMask = 0x00F0;
constexpr WORD kShareMask = 0x0F00;

// Written once under g_typeInfoOnce and then only read, so every caller gets the result of the
// first attempt.
HRESULT g_hrTypeInfo = S_OK;
std::once_flag g_typeInfoOnce;

// The system default (0) and UTF-16 (1200) are accepted without asking Windows; negative values
// are refused before the cast to UINT could make them large.
BOOL IsAcceptedCodePage(LONG cp) { return cp == 0 || cp == 1200 || (cp > 0 && IsValidCodePage(static_cast<UINT>(cp))); }

// A VT_BSTR variant with a non-empty string.
const WCHAR* NameOf(const VARIANT* pvar) {
  if (!pvar || pvar->vt != VT_BSTR || !pvar->bstrVal || !SysStringLen(pvar->bstrVal)) return nullptr;
  return pvar->bstrVal;
}

// Starts from full sharing and removes what is denied; both deny flags together give 0, exclusive
// use.
DWORD ShareModeOf(WORD flags) {
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (flags & tomShareDenyRead) share = FILE_SHARE_WRITE;
  if (flags & tomShareDenyWrite) share &= ~FILE_SHARE_WRITE;
  return share;
}

// Call straight after the failing function, before another API call can replace the thread's last
// error.
HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

// Reading a file: the bytes already looked at come first, then the file.
struct FileReadCookie {
  HANDLE h;
  const BYTE* pbPre;
  LONG cbPre;
};

// Stream callback: a nonzero return aborts the stream, and zero bytes with a zero return end it.
DWORD CALLBACK FileReadStream(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb) {
  auto* pc = reinterpret_cast<FileReadCookie*>(dwCookie);
  *pcb = 0;
  if (pc->cbPre > 0) {
    // Only the saved bytes are delivered in this call, even when the buffer has more room; a short
    // count does not end the stream, and the next call goes on from the file.
    LONG n = pc->cbPre < cb ? pc->cbPre : cb;
    std::memcpy(pbBuff, pc->pbPre, static_cast<size_t>(n));
    pc->pbPre += n;
    pc->cbPre -= n;
    *pcb = n;
    return 0;
  }
  DWORD got = 0;
  if (!ReadFile(pc->h, pbBuff, static_cast<DWORD>(cb), &got, nullptr)) return static_cast<DWORD>(LastErrorResult());
  *pcb = static_cast<LONG>(got);
  return 0;  // nothing read ends the file
}

DWORD CALLBACK FileWriteStream(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb) {
  DWORD put = 0;
  *pcb = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(dwCookie), pbBuff, static_cast<DWORD>(cb), &put, nullptr))
    return static_cast<DWORD>(LastErrorResult());
  *pcb = static_cast<LONG>(put);
  // A write that succeeds but takes no bytes would make no progress, so it is reported as a
  // failure.
  return (!put && cb) ? static_cast<DWORD>(E_FAIL) : 0;
}

// The stream's own error, or S_OK.
HRESULT StreamResult(const EDITSTREAM& es) {
  if (!es.dwError) return S_OK;
  HRESULT hr = static_cast<HRESULT>(es.dwError);
  return hr < 0 ? hr : E_FAIL;
}

// Shows the wait cursor for the life of a scope and restores the earlier one on exit. Copying is
// disabled because a second destructor would restore it twice.
class WaitCursor {
 public:
  WaitCursor() : _old(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(_old); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR _old;
};

}  // namespace

HRESULT LoadTomTypeInfo() {
  std::call_once(g_typeInfoOnce, [] {
    ITypeLib* plib = nullptr;
    HRESULT hr = LoadRegTypeLib(LIBID_tom, 1, 0, 0, &plib);
    if (FAILED(hr) || !plib) hr = LoadTypeLib(u"VelmQuor.dll", &plib);
    if (SUCCEEDED(hr) && plib) {
      // A library that loads stays loaded for the process; this platform cannot look interfaces
      // up in one, so their type information is missing.
      hr = E_FAIL;
    }
    g_hrTypeInfo = FAILED(hr) ? hr : E_FAIL;
  });
  return g_hrTypeInfo;
}

// Works in double and clamps before rounding, since lround has no defined result for values out of
// range. 36 points give 720; 12.375 points give 247.5, rounded to 248.
LONG PointsToTwips(float points) {
  double v = static_cast<double>(points) * 20.0;
  // Written as a negated comparison so that NaN, which fails every comparison, ends here as the
  // lowest value.
  if (!(v > -2147483648.0)) return static_cast<LONG>(-2147483647 - 1);
  if (!(v < 2147483647.0)) return 0x7FFFFFFF;
  return static_cast<LONG>(std::lround(v));
}

// The state itself is freed only if TES2_DESTROYING is already set when this runs.
void DestroyDocInfo(CTxtEdit* ped) {
  ped->CloseDocumentFile(TRUE);
}

// Creates the state on first use, and the engine keeps ownership. Callers test for null.
DocumentFileState* CTxtEdit::GetDocInfo() {
  if (!_pDocInfo) _pDocInfo = new DocumentFileState();
  return _pDocInfo;
}

// Forgets the file but keeps the code page and default tab, unless the engine is being destroyed,
// when the whole state is deleted and the pointer cleared.
void CTxtEdit::CloseDocumentFile(BOOL fSave) {
  DocumentFileState* pdi = _pDocInfo;
  if (!pdi) return;
  // Must precede the cleanup below, because Save needs the name and flags. It passes no name, so
  // Save cannot call back into this method.
  if (fSave && pdi->name) Save(nullptr, 0, 0);
  SysFreeString(pdi->name);
  pdi->name = nullptr;
  if (pdi->hFile) CloseHandle(pdi->hFile);
  pdi->hFile = nullptr;
  pdi->flags = 0;
  if (_state2 & TES2_DESTROYING) {
    delete pdi;
    _pDocInfo = nullptr;
  }
}

// Missing state and a negative stored value both give 0, meaning no default tab set.
LONG CTxtEdit::GetDefaultTab() const { return _pDocInfo && _pDocInfo->defaultTab > 0 ? _pDocInfo->defaultTab : 0; }

// ---- dispatch: there is no type library here, so these answer its load error

HRESULT CTxtEdit::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_INVALIDARG;
  *pctinfo = 1;
  return S_OK;
}

HRESULT CTxtEdit::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (iTInfo > 1) return DISP_E_BADINDEX;
  HRESULT hr = LoadTomTypeInfo();
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT CTxtEdit::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) {
  HRESULT hr = LoadTomTypeInfo();
  if (FAILED(hr)) return hr;
  // Names the document does not know are the selection's.
  CTxtSelection* psel = GetSelection();
  return psel ? psel->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId) : DISP_E_UNKNOWNNAME;
}

HRESULT CTxtEdit::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  HRESULT hr = LoadTomTypeInfo();
  if (FAILED(hr)) return hr;
  if (dispIdMember >= 0 && dispIdMember < 0x100) return E_FAIL;
  CTxtSelection* psel = GetSelection();
  if (dispIdMember >= 0 && dispIdMember < 0x500 && psel)
    return psel->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  return DISP_E_MEMBERNOTFOUND;
}

// ---- members

HRESULT CTxtEdit::GetName(BSTR* pName) {
  if (!pName) return E_INVALIDARG;
  *pName = nullptr;
  if (!_pDocInfo || !_pDocInfo->name) return S_FALSE;
  *pName = SysAllocStringLen(_pDocInfo->name, SysStringLen(_pDocInfo->name));
  return *pName ? S_OK : E_OUTOFMEMORY;
}

// The caller gets a counted reference and must release it; with no selection the result is S_FALSE
// and null.
HRESULT CTxtEdit::GetSelection(ITextSelection** ppSel) {
  if (!ppSel) return E_INVALIDARG;
  CCallContext cc(this);
  CTxtSelection* psel = GetSelection();
  *ppSel = psel;
  if (!psel) return S_FALSE;
  psel->AddRef();
  return S_OK;
}

HRESULT CTxtEdit::GetStoryCount(LONG* pCount) {
  if (!pCount) return E_INVALIDARG;
  *pCount = 1;
  return S_OK;
}

HRESULT CTxtEdit::GetStoryRanges(IUnknown** ppStories) {
  if (ppStories) *ppStories = nullptr;
  return E_NOTIMPL;
}

HRESULT CTxtEdit::GetSaved(LONG* pValue) {
  if (!pValue) return E_INVALIDARG;
  *pValue = (_state & TES_SAVED) ? tomTrue : tomFalse;
  return S_OK;
}

// Any nonzero value marks the text saved, after which a Save with unchanged name, flags and code
// page returns without writing.
HRESULT CTxtEdit::SetSaved(LONG Value) {
  if (Value) _state |= TES_SAVED; else _state &= ~TES_SAVED;
  return S_OK;
}

HRESULT CTxtEdit::GetDefaultTabStop(float* pValue) {
  if (!pValue) return E_INVALIDARG;
  // A stored 0 reads back as 36 points, the same as 720 twips × 0.05.
  LONG twips = _pDocInfo ? _pDocInfo->defaultTab : 0;
  *pValue = twips ? static_cast<float>(twips * 0.05) : 36.0f;
  return S_OK;
}

HRESULT CTxtEdit::SetDefaultTabStop(float Value) {
  // The negated test turns away NaN along with negative values.
  if (!(Value >= 0.0f)) return E_INVALIDARG;
  DocumentFileState* pdi = GetDocInfo();
  if (!pdi) return E_OUTOFMEMORY;
  CCallContext cc(this);
  pdi->defaultTab = PointsToTwips(Value);
  // The lines measure again with the new interval.
  if (_pdp) _pdp->RefreshView();
  return S_OK;
}

// A named document is saved first, so the close that follows is told not to save again.
HRESULT CTxtEdit::New() {
  CCallContext cc(this);
  if (_pDocInfo && _pDocInfo->name) Save(nullptr, 0, 0);
  CloseDocumentFile(FALSE);
  return TxSetText(u"");
}

// Replaces the document with a file's contents or, with tomPasteFile, streams the file into the
// selection and leaves the document's name and handle alone.
HRESULT CTxtEdit::Open(VARIANT* pVar, LONG Flags, LONG CodePage) {
  const WCHAR* name = NameOf(pVar);
  // Arguments are checked before New runs, so a bad call leaves the current document untouched.
  if (!name || !IsAcceptedCodePage(CodePage)) return E_INVALIDARG;
  if ((Flags & kFormatMask) > tomText) return E_NOTIMPL;
  CCallContext cc(this);
  BOOL fPaste = (Flags & tomPasteFile) != 0;
  if (!fPaste) New();
  DocumentFileState* pdi = GetDocInfo();
  if (!pdi) return E_OUTOFMEMORY;
  WORD flags = static_cast<WORD>(Flags & ~kCreateMask);
  pdi->codePage = static_cast<WORD>(CodePage);
  pdi->flags = flags;

  DWORD share = ShareModeOf(flags);
  // The creation nibble moved down by four is the Win32 disposition. Without one, OPEN_ALWAYS
  // creates a missing file instead of failing.
  DWORD disposition = (Flags & kCreateMask) ? static_cast<DWORD>((Flags & kCreateMask) >> 4) : OPEN_ALWAYS;
  DWORD access = GENERIC_READ | ((Flags & tomReadOnly) ? 0 : GENERIC_WRITE);
  HANDLE h = CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return LastErrorResult();

  // Five bytes are enough to recognise either the RTF signature or a UTF-16 byte order mark. The
  // read moves the file pointer, so these bytes are replayed through the cookie.
  BYTE head[5] = {};
  DWORD got = 0;
  if (!ReadFile(h, head, sizeof(head), &got, nullptr)) got = 0;
  LONG format = flags & kFormatMask;
  // An explicit tomText turns detection off, and the RTF source is then loaded as plain text. A
  // file shorter than five bytes is never taken for RTF.
  BOOL fRtf = format != tomText && got == 5 && std::memcmp(head, "{\\rtf", 5) == 0;
  BOOL fUnicode = !fRtf && got >= 2 && head[0] == 0xFF && head[1] == 0xFE;
  if (fUnicode) pdi->codePage = 1200;
  // The byte order mark is dropped: a UTF-16 file with five bytes read replays three of them,
  // while other files replay everything read.
  FileReadCookie cookie = {h, head + (fUnicode ? 2 : 0), static_cast<LONG>(got) - (fUnicode ? 2 : 0)};
  if (!fPaste) {
    pdi->name = SysAllocString(name);
    if (!pdi->name) {
      // The handle is not yet stored in the state, so nothing else would close it.
      CloseHandle(h);
      return E_OUTOFMEMORY;
    }
    // From here the document state owns the handle, and CloseDocumentFile can close it.
    pdi->hFile = h;
    // A later Save rewrites the same file in the format it was read in.
    pdi->flags = static_cast<WORD>((pdi->flags & ~(kCreateMask | kFormatMask)) | tomTruncateExisting |
                                   (fRtf ? tomRTF : tomText));
  }
  if (!fRtf && !fUnicode) _docCodePage = pdi->codePage;

  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&cookie), 0, FileReadStream};
  // The detected format decides how the stream is read, so a file requested as RTF but lacking the
  // signature is loaded as text.
  WPARAM sf = fRtf ? SF_RTF : SF_TEXT;
  if (fUnicode) sf |= SF_UNICODE;
  if (fPaste) sf |= SFF_SELECTION;
  {
    WaitCursor wait;
    // The message completes before returning, so the cookie and stream on this stack stay valid
    // for every callback.
    TxSendMessage(EM_STREAMIN, sf, reinterpret_cast<LPARAM>(&es), nullptr);
  }
  // With a deny flag the handle stays open to hold the lock. Otherwise it is closed now and the
  // stored copy cleared so that it cannot be closed twice; a pasted file is never kept open.
  if (share == (FILE_SHARE_READ | FILE_SHARE_WRITE) || fPaste) {
    CloseHandle(h);
    if (!fPaste) pdi->hFile = nullptr;
  }
  // Set after streaming, so this has the last word: a paste counts as a change, a fresh load does
  // not.
  if (fPaste) _state &= ~TES_SAVED; else _state |= TES_SAVED;
  return StreamResult(es);
}

// Arguments override the stored name, flags and code page, and the result becomes the new stored
// state. Nothing is written when the text is marked saved and none of these changed.
HRESULT CTxtEdit::Save(VARIANT* pVar, LONG Flags, LONG CodePage) {
  // The unsigned cast makes negative flags large, so one comparison rejects them too.
  if (!IsAcceptedCodePage(CodePage) || static_cast<DWORD>(Flags) > 0x1FFF) return E_INVALIDARG;
  if ((Flags & kFormatMask) > tomText) return E_NOTIMPL;
  DocumentFileState* pdi = GetDocInfo();
  if (!pdi) return E_OUTOFMEMORY;
  CCallContext cc(this);
  BOOL fChanged = FALSE;
  if (const WCHAR* name = NameOf(pVar)) {
    UINT cch = SysStringLen(pVar->bstrVal);
    // Lengths are compared first, so memcmp stays within both strings. The match is exact, and a
    // name differing only in case counts as new.
    if (!pdi->name || SysStringLen(pdi->name) != cch || std::memcmp(pdi->name, name, cch * sizeof(WCHAR)) != 0) {
      // The text now belongs to the new name, so the old file is closed without saving.
      CloseDocumentFile(FALSE);
      pdi->name = SysAllocStringLen(name, cch);
      if (!pdi->name) return E_OUTOFMEMORY;
      pdi->flags &= ~kCreateMask;
      fChanged = TRUE;
    }
  }
  WORD flags = pdi->flags;
  // A group left zero in Flags keeps its stored value. Stored tomTruncateExisting with tomText
  // (0x52) and a passed tomRTF give 0x51.
  for (WORD mask : {kFormatMask, kCreateMask, kShareMask})
    if (Flags & mask) flags = static_cast<WORD>((flags & ~mask) | (Flags & mask));
  WORD codePage = CodePage ? static_cast<WORD>(CodePage) : pdi->codePage;
  if (flags != pdi->flags || codePage != pdi->codePage) fChanged = TRUE;
  pdi->flags = flags;
  pdi->codePage = codePage;
  if (!pdi->name) return E_FAIL;
  if ((_state & TES_SAVED) && !fChanged) return S_OK;

  // A handle held with a deny flag would make reopening the same file fail with a sharing
  // violation, so it goes first.
  if (pdi->hFile) {
    CloseHandle(pdi->hFile);
    pdi->hFile = nullptr;
  }
  DWORD share = ShareModeOf(flags);
  // After Open the stored group is tomTruncateExisting, 0x50, which shifts to 5,
  // TRUNCATE_EXISTING, and empties the file before it is rewritten.
  DWORD disposition = (flags & kCreateMask) ? static_cast<DWORD>((flags & kCreateMask) >> 4) : CREATE_NEW;
  DWORD access = GENERIC_READ | ((flags & tomReadOnly) ? 0 : GENERIC_WRITE);
  HANDLE h = CreateFileW(pdi->name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return LastErrorResult();
  pdi->hFile = h;

  // The handle itself serves as the cookie, since writing needs no other state.
  EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(h), 0, FileWriteStream};
  WPARAM sf = SF_RTF;
  if ((flags & kFormatMask) != tomRTF) {
    sf = SF_TEXT;
    if (codePage == 1200) {
      sf |= SF_UNICODE;
      // Written ahead of the stream so that Open can recognise the file as UTF-16.
      static const BYTE bom[2] = {0xFF, 0xFE};
      DWORD put = 0;
      if (!WriteFile(h, bom, 2, &put, nullptr) || put != 2) es.dwError = static_cast<DWORD>(LastErrorResult());
    } else {
      _docCodePage = codePage;
    }
  }
  // After a failed byte order mark nothing more is written, and the stored error becomes the
  // result.
  if (!es.dwError) {
    WaitCursor wait;
    TxSendMessage(EM_STREAMOUT, sf, reinterpret_cast<LPARAM>(&es), nullptr);
  }
  if (!(flags & (tomShareDenyRead | tomShareDenyWrite))) {
    CloseHandle(h);
    pdi->hFile = nullptr;
  }
  _state |= TES_SAVED;
  return StreamResult(es);
}

HRESULT CTxtEdit::Freeze(LONG* pCount) {
  if (pCount) *pCount = 0;
  return E_NOTIMPL;
}
HRESULT CTxtEdit::Unfreeze(LONG* pCount) {
  if (pCount) *pCount = 0;
  return E_NOTIMPL;
}
HRESULT CTxtEdit::BeginEditCollection() { return E_NOTIMPL; }
HRESULT CTxtEdit::EndEditCollection() { return E_NOTIMPL; }

namespace {

// For undo, a count of zero or less sets the limit instead: negative means 100, zero means 0, and
// the limit in force is reported. Otherwise one message is sent per step. Without a manager the
// reported count stays 0, so a positive request gives S_FALSE.
HRESULT UndoRedo(CTxtEdit* ped, BOOL fRedo, LONG count, LONG* pDone) {
  CCallContext cc(ped);
  LONG done = 0;
  if (!fRedo && count <= 0) {
    ped->SetUndoLimit(count < 0 ? 100 : 0);
    count = count < 0 ? 100 : 0;
    done = (ped->_state & TES_UNDOENABLED) ? ped->_cUndoLimit : 0;
  } else if (fRedo ? ped->GetRedoMgr() : ped->GetUndoMgr()) {
    CDisplay* pdp = ped->GetDisplay();
    // The display is frozen around the whole loop, and both calls test the same pointer so that
    // they stay paired.
    if (pdp) pdp->Freeze();
    for (LONG i = 0; i < count; i++) ped->TxSendMessage(fRedo ? EM_REDO : EM_UNDO, 0, 0, nullptr);
    if (pdp) pdp->Unfreeze();
    done = count > 0 ? count : 0;
  }
  if (pDone) *pDone = done;
  return done == count ? S_OK : S_FALSE;
}

}  // namespace

HRESULT CTxtEdit::Undo(LONG Count, LONG* prop) { return UndoRedo(this, FALSE, Count, prop); }
HRESULT CTxtEdit::Redo(LONG Count, LONG* prop) { return UndoRedo(this, TRUE, Count, prop); }

HRESULT CTxtEdit::Range(LONG cp1, LONG cp2, ITextRange** ppRange) {
  if (!ppRange) return E_INVALIDARG;
  *ppRange = nullptr;
  CCallContext cc(this);
  auto* prg = new CTxtRange(this, 0, 0);
  if (!prg) return E_OUTOFMEMORY;
  LONG cch = GetTextLength();
  // Positions outside the text are pulled to its nearest end instead of being refused.
  cp1 = cp1 < 0 ? 0 : (cp1 > cch ? cch : cp1);
  cp2 = cp2 < 0 ? 0 : (cp2 > cch ? cch : cp2);
  // The length is signed from the active end: cp1 = 2 and cp2 = 5 give active end 2 and length -3,
  // so cp1 stays active in either order.
  prg->SetActiveAndLength(cp1, cp1 - cp2);
  *ppRange = prg;
  return S_OK;
}

HRESULT CTxtEdit::RangeFromPoint(LONG x, LONG y, ITextRange** ppRange) {
  if (!ppRange) return E_INVALIDARG;
  *ppRange = nullptr;
  CCallContext cc(this);
  auto* prg = new CTxtRange(this, 0, 0);
  if (!prg) return E_OUTOFMEMORY;
  HRESULT hr = prg->SetPoint(x, y, 0, tomFalse);
  if (FAILED(hr)) {
    // A failed hit test drops the new range here, and the caller's pointer stays null.
    prg->Release();
    return hr;
  }
  *ppRange = prg;
  return hr;
}
