// Streams: a range's contents to and from a caller's edit stream, as plain text in the document's
// code page or as RTF, the line-break normalisation, and edit streams over memory.
#pragma once
#include "richtext/engine/text_edit.h"

class CTxtRange;
class IUndoBuilder;

// Stream error a range gives when it takes fewer characters than offered (STG_E_MEDIUMFULL).
constexpr DWORD kStreamMediumFull = 0x80030070;

// Reads the stream into the range (replacing its text); answers the characters inserted. With
// fPaste the text respects the maximum length (EN_MAXTEXT when cut).
LONG StreamIn(IUndoBuilder* publdr, CTxtEdit* ped, CTxtRange* prg, LONG flags, EDITSTREAM* pes, BOOL fPaste);
// Writes the range to the stream; answers the bytes written.
LONG StreamOut(LONG flags, EDITSTREAM* pes, CTxtEdit* ped, CTxtRange* prg);

LONG ReadPlainText(CTxtRange* prg, IUndoBuilder* publdr, CTxtEdit* ped, EDITSTREAM* pes, BOOL fPaste);
LONG WritePlainText(CTxtEdit* ped, EDITSTREAM* pes, CTxtRange* prg, BOOL fTextize);

// LF -> CR; CR LF -> CR; CR CR LF -> one space; U+2029 -> CR; U+2028 -> VT. Answers the units written
// (never more than cch; source and destination may be the same buffer).
LONG NormalizeBreaks(const WCHAR* pchSrc, LONG cch, WCHAR* pchDst);

// The code pages whose chunks are cut after the last whole UTF-8 sequence.
BOOL IsUtf8StreamCodePage(UINT cp);

// ---- RTF ----
// RTF goes through the RTF reader and writer (rtf/), which define these two functions. Until they
// exist (rtf_stream_seam.cpp), nothing moves and the edit stream's error field says E_NOTIMPL.
// Reading: the whole of the RTF branch of StreamIn (formats recorded for undo, the range's text
// replaced, the trailing break of SFF_DELETEFINALBREAK); answers the characters read.
LONG RtfStreamIn(CTxtEdit* ped, CTxtRange* prg, IUndoBuilder* publdr, LONG flags, EDITSTREAM* pes);
// Writing: answers the bytes written.
LONG RtfStreamOut(CTxtEdit* ped, CTxtRange* prg, LONG flags, EDITSTREAM* pes);

// ---- Memory streams ----
// Reading from memory: each read copies min(asked, left) bytes and moves on.
struct MemoryReadCookie {
  const BYTE* pb;
  LONG cbLeft;
};
DWORD CALLBACK MemoryReadStream(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);

// Writing into movable global memory that grows as needed.
struct GlobalWriteCookie {
  HGLOBAL hglobal;
  LONG cbSize;
  LONG cbUsed;
};
DWORD CALLBACK GlobalWriteStream(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb);
