// The message table behind TxSendMessage, and the text retrieval it shares with the windowed host.
#pragma once
#include "richtext/engine/text_edit.h"

class IUndoBuilder;

// One message on its way through the table (engine/message_dispatch.cpp).
class CMessageDispatch {
 public:
  explicit CMessageDispatch(CTxtEdit* ped) : _ped(ped) {}
  HRESULT Dispatch(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres);
  // Dispatches a message without the call context and undo builder of TxSendMessage.
  static HRESULT Send(CTxtEdit* ped, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres);

  IUndoBuilder* _publdr = nullptr;  // the message's undo builder

 private:
  BOOL NeedActive(HRESULT* phr);
  void SetSel(LONG cpStart, LONG cpEnd);
  HRESULT Undo(BOOL fRedo, LRESULT* plres);
  HRESULT SetUndoLimit(LONG n, LRESULT* plres);
  HRESULT SetTextMode(DWORD mode, LRESULT* plres);
  HRESULT Clipboard(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres);
  LRESULT Find(UINT msg, DWORD flags, LPARAM lparam, BOOL* pfBadArgs);
  HRESULT SetCharFormat(DWORD flags, LPARAM lparam, LRESULT* plres);
  HRESULT SetParaFormat(LPARAM lparam, LRESULT* plres);
  HRESULT Stream(UINT msg, DWORD flags, LPARAM lparam, LRESULT* plres);
  HRESULT FormatRange(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plres);

  CTxtEdit* _ped;
};

// EM_GETTEXTEX: the text without the final mark into the buffer; characters (code page 1200) or
// bytes written without the terminator.
LRESULT GetTextEx(CTxtEdit* ped, const GETTEXTEX* pgt, WCHAR* pbuf);
// EM_GETTEXTLENGTHEX.
LRESULT GetTextLengthEx(CTxtEdit* ped, const GETTEXTLENGTHEX* pgtl);
// The character a WM_IME_CHAR carries.
WCHAR ImeCharUnit(WPARAM wparam);
