#include "richtext/engine/text_streams.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "richtext/display/object_seam.h"
#include "richtext/format/url_detect.h"
#include "richtext/input/selection.h"
#include "richtext/store/text_range.h"

namespace {

constexpr LONG kReadChunk = 4094;   // bytes read per call
constexpr LONG kWriteChunk = 2048;  // characters written per call

UINT ConversionCodePage(UINT cp) { return cp == 1208 ? CP_UTF8 : cp; }

// The bytes of a chunk that form whole UTF-8 sequences; an incomplete last sequence waits.
LONG Utf8WholeBytes(const BYTE* pb, LONG cb) {
  for (LONG i = 1; i <= 4 && i <= cb; i++) {
    BYTE b = pb[cb - i];
    if ((b & 0xC0) == 0x80) continue;
    LONG need = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    return need > i ? cb - i : cb;
  }
  return cb;
}

// The bytes of a chunk in a double-byte code page that do not end on a lead byte.
LONG DbcsWholeBytes(UINT cp, const BYTE* pb, LONG cb) {
  LONG leads = 0;
  while (leads < cb && IsDBCSLeadByteEx(cp, pb[cb - 1 - leads])) leads++;
  return (leads & 1) ? cb - 1 : cb;
}

}  // namespace

BOOL IsUtf8StreamCodePage(UINT cp) { return cp == CP_ACP || cp == CP_THREAD_ACP || cp == 1208 || cp == CP_UTF8; }

LONG NormalizeBreaks(const WCHAR* pchSrc, LONG cch, WCHAR* pchDst) {
  LONG o = 0;
  for (LONG i = 0; i < cch; i++) {
    WCHAR ch = pchSrc[i];
    if (ch == 13 && i + 2 < cch && pchSrc[i + 1] == 13 && pchSrc[i + 2] == 10) {
      pchDst[o++] = ' ';
      i += 2;
    } else if (ch == 13 && i + 1 < cch && pchSrc[i + 1] == 10) {
      pchDst[o++] = 13;
      i++;
    } else if (ch == 10 || ch == 0x2029) {
      pchDst[o++] = 13;
    } else if (ch == 0x2028) {
      pchDst[o++] = 11;
    } else {
      pchDst[o++] = ch;
    }
  }
  return o;
}

LONG ReadPlainText(CTxtRange* prg, IUndoBuilder* publdr, CTxtEdit* ped, EDITSTREAM* pes, BOOL fPaste) {
  if (prg->GetCch()) prg->ReplaceRange(0, nullptr, publdr, FALSE);
  UINT cp = ped->_docCodePage;
  BOOL fUtf8 = IsUtf8StreamCodePage(cp);
  BOOL fSingleLine = !ped->IsMultiLine();
  BOOL fNormalize = !fSingleLine && !ped->Is10Mode();
  BYTE bytes[kReadChunk + 8];
  WCHAR wide[kReadChunk + 8];
  // A legacy code page is decoded piece by piece by the platform: a form cut by a chunk's end
  // (a double-byte pair, a four-byte form of 936) waits inside the decoder for the next chunk.
  std::unique_ptr<velm::CodePageDecoder> decoder;
  if (!fUtf8 && cp != 1200) {
    decoder = std::make_unique<velm::CodePageDecoder>(ConversionCodePage(cp));
    if (!decoder->valid()) decoder.reset();
  }
  LONG cbKept = 0;     // bytes of an unfinished character, at the front of `bytes`
  LONG cchKeptCR = 0;  // trailing CRs held back, at the front of `wide`
  LONG cchTotal = 0;
  for (;;) {
    LONG cbRead = 0;
    DWORD err = pes->pfnCallback(pes->dwCookie, bytes + cbKept, kReadChunk, &cbRead);
    if (err) {
      pes->dwError = err;
      break;
    }
    cbRead = std::clamp<LONG>(cbRead, 0, kReadChunk);
    BOOL fEnd = cbRead == 0;
    if (fEnd && !cbKept && !cchKeptCR) break;
    LONG cb = cbKept + cbRead;
    LONG cbUse = cb;
    WCHAR* pw = wide + cchKeptCR;
    LONG cchConv = 0;
    if (cp == 1200) {
      cbUse = fEnd ? cb : cb & ~1;
      cchConv = cbUse / 2;
      std::memcpy(pw, bytes, static_cast<size_t>(cchConv) * 2);
    } else if (decoder) {
      // Never more units than bytes (with the few the decoder kept): the room always suffices.
      const char* src = reinterpret_cast<const char*>(bytes);
      char16_t* dst = pw;
      if (decoder->Decode(&src, src + cb, &dst, pw + kReadChunk + 6, fEnd) != velm::CodePageDecoder::kFailed)
        cchConv = static_cast<LONG>(dst - pw);
    } else {
      if (!fEnd) cbUse = fUtf8 ? Utf8WholeBytes(bytes, cb) : DbcsWholeBytes(cp, bytes, cb);
      if (cbUse > 0)
        cchConv = MultiByteToWideChar(ConversionCodePage(cp), 0, reinterpret_cast<const char*>(bytes), cbUse, pw,
                                      kReadChunk + 6);
    }
    cbKept = cb - cbUse;
    std::memmove(bytes, bytes + cbUse, static_cast<size_t>(cbKept));
    LONG cch = cchKeptCR + std::max<LONG>(cchConv, 0);
    cchKeptCR = 0;
    BOOL fStop = FALSE;
    LONG cchInsert = cch;
    if (fNormalize) {
      // One or two trailing CRs wait for the next chunk, so that a CR LF or CR CR LF split between
      // chunks is still read as one break.
      if (!fEnd)
        while (cchKeptCR < 2 && cch - cchKeptCR > 0 && wide[cch - 1 - cchKeptCR] == 13) cchKeptCR++;
      cchInsert = NormalizeBreaks(wide, cch - cchKeptCR, wide);
    } else if (fSingleLine) {
      LONG i = 0;
      while (i < cch && !IsASCIIEOP(wide[i])) i++;
      if (i < cch) fStop = TRUE;
      cchInsert = i;
    }
    if (fPaste) {
      LONG cchOther = ped->GetAdjustedLength() - std::abs(prg->GetCch());
      if (static_cast<DWORD>(cchOther + cchInsert) > static_cast<DWORD>(ped->_cchTextMost)) {
        cchInsert = std::max<LONG>(0, ped->_cchTextMost - cchOther);
        if (CCallContext* pcc = ped->GetCallMgr()) pcc->MarkMaxText();
        fStop = TRUE;
      }
    }
    if (cchInsert > 0) {
      LONG cchDone = prg->ReplaceRange(cchInsert, wide, publdr, FALSE);
      cchTotal += cchDone;
      if (cchDone < cchInsert) {
        pes->dwError = kStreamMediumFull;
        break;
      }
    }
    if (fStop || fEnd) break;
    for (LONG i = 0; i < cchKeptCR; i++) wide[i] = 13;
  }
  return cchTotal;
}

LONG WritePlainText(CTxtEdit* ped, EDITSTREAM* pes, CTxtRange* prg, BOOL fTextize) {
  LONG cpMin, cpMost;
  prg->GetRange(cpMin, cpMost);
  cpMost = std::min(cpMost, ped->GetAdjustedLength());
  UINT cp = ped->_docCodePage;
  WCHAR wide[kWriteChunk + 2];
  // Four bytes per unit at most: code page 936 writes what Windows' table lacks in GB18030's
  // four-byte forms (2,048 Chinese characters are 6,144 bytes of UTF-8).
  BYTE out[4 * kWriteChunk + 8];
  CPlainTxtPosition tp(ped, cpMin);
  LONG cbTotal = 0;
  while (tp.GetCp() < cpMost) {
    LONG cpBefore = tp.GetCp();
    LONG cch;
    if (fTextize && tp.GetChar() == 0xFFFC) {
      // An object writes its own text (ANSI bytes as it gives them); an object without text, or
      // a placeholder with no object behind it, is a space.
      LONG cpObject = tp.GetCp();
      tp.MoveBy(1);
      std::string objectText;
      if (QuorObjectText(ped, cpObject, &objectText) && !objectText.empty()) {
        LONG cbText = static_cast<LONG>(std::min<size_t>(objectText.size(), 0x7FFFFFFF));
        LONG cbWritten = 0;
        DWORD err = pes->pfnCallback(pes->dwCookie, reinterpret_cast<BYTE*>(objectText.data()), cbText, &cbWritten);
        if (err) {
          pes->dwError = err;
          break;
        }
        if (cbWritten != cbText) {
          pes->dwError = kStreamMediumFull;
          cbTotal += std::clamp<LONG>(cbWritten, 0, cbText);
          break;
        }
        cbTotal += cbText;
        continue;
      }
      wide[0] = ' ';
      cch = 1;
    } else {
      cch = tp.CopyPlainText(kWriteChunk, cpMost, fTextize, wide);
      // Never end a chunk between the halves of a surrogate pair.
      if (cch > 1 && wide[cch - 1] >= 0xD800 && wide[cch - 1] <= 0xDBFF && tp.GetCp() < cpMost) {
        tp.MoveBy(-1);
        cch--;
      }
    }
    if (!cch && tp.GetCp() == cpBefore) break;
    LONG cb;
    if (cp == 1200) {
      cb = cch * 2;
      std::memcpy(out, wide, static_cast<size_t>(cb));
    } else {
      cb = cch ? WideCharToMultiByte(ConversionCodePage(cp), 0, wide, cch, reinterpret_cast<char*>(out), sizeof(out),
                                     nullptr, nullptr)
               : 0;
    }
    if (cb <= 0) continue;
    LONG cbWritten = 0;
    DWORD err = pes->pfnCallback(pes->dwCookie, out, cb, &cbWritten);
    if (err) {
      pes->dwError = err;
      break;
    }
    if (cbWritten != cb) {
      pes->dwError = kStreamMediumFull;
      cbTotal += std::clamp<LONG>(cbWritten, 0, cb);
      break;
    }
    cbTotal += cb;
  }
  return cbTotal;
}

LONG StreamIn(IUndoBuilder* publdr, CTxtEdit* ped, CTxtRange* prg, LONG flags, EDITSTREAM* pes, BOOL fPaste) {
  if (!pes || !pes->pfnCallback || !prg) return 0;
  if (flags & SF_UNICODE) ped->_docCodePage = 1200;
  ped->_state |= TES_STREAMING;
  LONG cch = 0;
  if (flags & SF_RTF) {
    // A stream that replaces the whole text ends with the paragraph mark the text already has: the
    // stream's own final break goes, so that what was written reads back the same.
    if (!(flags & SFF_SELECTION)) flags |= static_cast<LONG>(SFF_DELETEFINALBREAK);
    if (ped->IsRich()) cch = RtfStreamIn(ped, prg, publdr, flags, pes);
  } else if (flags & SF_TEXT) {
    cch = ReadPlainText(prg, publdr, ped, pes, fPaste);
  }
  if (ped->_pdetecturl) ped->_pdetecturl->Scan(publdr);
  if (CTxtSelection* psel = ped->GetSelectionIfAny()) {
    if (!(flags & SFF_SELECTION)) psel->Set(0, 0);
    ped->_state |= TES_UPDATESEL;  // updated when the call ends
  }
  ped->_state &= ~TES_STREAMING;
  if (!fPaste && ped->_fOwnWindowHost && ped->_cchTextMost >= 0 && ped->GetAdjustedLength() > ped->_cchTextMost)
    ped->_cchTextMost = ped->GetAdjustedLength();
  return cch;
}

LONG StreamOut(LONG flags, EDITSTREAM* pes, CTxtEdit* ped, CTxtRange* prg) {
  if (!pes || !pes->pfnCallback || !prg) return 0;
  if (flags & SF_UNICODE) ped->_docCodePage = 1200;
  if (flags & SF_RTF) return RtfStreamOut(ped, prg, flags, pes);
  if (flags & (SF_TEXT | SF_TEXTIZED)) return WritePlainText(ped, pes, prg, (flags & SF_TEXTIZED) != 0);
  return 0;
}

// ---- memory streams

DWORD CALLBACK MemoryReadStream(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb) {
  auto* pc = reinterpret_cast<MemoryReadCookie*>(dwCookie);
  LONG n = std::clamp<LONG>(cb, 0, pc->cbLeft);
  if (n) std::memcpy(pbBuff, pc->pb, static_cast<size_t>(n));
  pc->pb += n;
  pc->cbLeft -= n;
  *pcb = n;
  return 0;
}

DWORD CALLBACK GlobalWriteStream(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb) {
  auto* pc = reinterpret_cast<GlobalWriteCookie*>(dwCookie);
  *pcb = 0;
  if (cb <= 0) return 0;
  if (pc->cbUsed + cb > pc->cbSize) {
    LONG cbNew = std::max(2 * pc->cbSize, pc->cbSize + 2 * cb);
    HGLOBAL h = pc->hglobal ? GlobalReAlloc(pc->hglobal, static_cast<SIZE_T>(cbNew), GMEM_MOVEABLE)
                            : GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(cbNew));
    if (!h) return static_cast<DWORD>(E_OUTOFMEMORY);
    pc->hglobal = h;
    pc->cbSize = cbNew;
  }
  BYTE* p = static_cast<BYTE*>(GlobalLock(pc->hglobal));
  if (!p) return static_cast<DWORD>(E_OUTOFMEMORY);
  std::memcpy(p + pc->cbUsed, pbBuff, static_cast<size_t>(cb));
  GlobalUnlock(pc->hglobal);
  pc->cbUsed += cb;
  *pcb = cb;
  return 0;
}
