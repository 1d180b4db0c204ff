// The selection's reactions to the keyboard and the text language: the automatic keyboard switch
// when the typing format's character set changes, and the automatic typing font when the input
// language changes. Two process-wide tables remember the language of each character set and the
// character format of each language.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "richtext/base/system_calls.h"
#include "richtext/engine/library.h"
#include "richtext/format/font_cache.h"
#include "richtext/input/selection.h"

namespace {

// Read and written under the library's lock, as the font cache and the format caches are: every
// engine of the process shares them.
WORD g_langOfCharset[256] = {};
LONG g_formatOfLang[256];
BOOL g_fTablesInit = FALSE;

void InitTables() {
  if (g_fTablesInit) return;
  std::fill(std::begin(g_formatOfLang), std::end(g_formatOfLang), -1);
  g_fTablesInit = TRUE;
}

}  // namespace

// Library unload: the formats the table holds go back to the format cache, which goes next; a
// later load starts with empty tables rather than indexes into a cache that is gone.
void ReleaseCharsetFormats() {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  if (!g_fTablesInit) return;
  CCharFormatArray* pc = GetCharFormatCache();
  for (LONG& slot : g_formatOfLang) {
    if (pc && slot >= 0) pc->ReleaseFormat(slot);
    slot = -1;
  }
  std::fill(std::begin(g_langOfCharset), std::end(g_langOfCharset), WORD{0});
  g_fTablesInit = FALSE;
}

WORD GetKeyboardForCharset(BYTE bCharSet) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  return g_langOfCharset[bCharSet];
}

void SetKeyboardForCharset(BYTE bCharSet, WORD lang) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  g_langOfCharset[bCharSet] = lang;
}

LONG GetFormatForCharset(LANGID lang) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  InitTables();
  const LONG iFormat = g_formatOfLang[lang & 0xFF];
  CCharFormatArray* pc = GetCharFormatCache();
  if (pc && iFormat >= 0) pc->AddRefFormat(iFormat);
  return iFormat;
}

void SetFormatForCharset(LANGID lang, LONG iFormat) {
  std::lock_guard<std::recursive_mutex> lock(QuorGlobalLock());
  InitTables();
  CCharFormatArray* pc = GetCharFormatCache();
  LONG& slot = g_formatOfLang[lang & 0xFF];
  if (pc && iFormat >= 0) pc->AddRefFormat(iFormat);
  if (pc && slot >= 0) pc->ReleaseFormat(slot);
  slot = iFormat;
}

namespace {

BOOL CharsetOfCodePage(UINT cp, BYTE* pcs) {
  CHARSETINFO csi = {};
  if (!cp || !TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(cp)), &csi, TCI_SRCCODEPAGE))
    return FALSE;
  *pcs = static_cast<BYTE>(csi.ciCharset);
  return TRUE;
}

BOOL ReadSignature(LANGID lang, LOCALESIGNATURE* psig) {
  std::memset(psig, 0, sizeof(*psig));
  return GetLocaleInfoA(lang, LOCALE_FONTSIGNATURE, reinterpret_cast<LPSTR>(psig), sizeof(*psig)) > 0;
}

// For a language without a face of its own: the face, character set and pitch of the font the
// font cache gives the new format on the display, when that font has outline metrics.
void ReadOutlineFace(CTxtEdit* ped, CCharFormat* pcf) {
  CDisplay* pdp = ped->GetDisplay();
  if (!pdp) return;
  LONG dypInch = 0;
  MeasureDCOwner owner;
  HDC hdc = pdp->GetMeasuringDC(&dypInch, &owner);
  if (!hdc) return;
  if (FontCacheEntry* pfce = GetFontCache().GetFont(pcf, hdc, 1, 1, dypInch)) {
    HGDIOBJ hfontOld = SelectObject(hdc, pfce->hfont);
    const UINT cb = hfontOld ? GetOutlineTextMetricsA(hdc, 0, nullptr) : 0;
    if (cb >= sizeof(OUTLINETEXTMETRICA)) {
      std::vector<BYTE> buf(cb);
      auto* potm = reinterpret_cast<OUTLINETEXTMETRICA*>(buf.data());
      if (GetOutlineTextMetricsA(hdc, cb, potm) == cb) {
        const uintptr_t off = reinterpret_cast<uintptr_t>(potm->otmpFaceName);
        // The face name is an offset into the block, narrow text of the system code page.
        if (off >= sizeof(OUTLINETEXTMETRICA) && off < cb) {
          const char* name = reinterpret_cast<const char*>(buf.data() + off);
          const int len = static_cast<int>(strnlen(name, cb - off));
          WCHAR wide[LF_FACESIZE] = {};
          const int n = MultiByteToWideChar(CP_ACP, 0, name, len, wide, LF_FACESIZE - 1);
          if (n > 0) {
            std::memset(pcf->szFaceName, 0, sizeof(pcf->szFaceName));
            std::memcpy(pcf->szFaceName, wide, static_cast<size_t>(n) * sizeof(WCHAR));
          }
        }
        pcf->bCharSet = potm->otmTextMetrics.tmCharSet;
        pcf->bPitchAndFamily = potm->otmTextMetrics.tmPitchAndFamily;
      }
    }
    if (hfontOld) SelectObject(hdc, hfontOld);
    GetFontCache().ReleaseFont(pfce);
  }
  pdp->ReleaseMeasuringDC(hdc, owner);
}

}  // namespace

void CTxtSelection::CheckKeyboardLayout(BOOL fFormatChanged) {
  CTxtEdit* ped = GetPed();
  if (!ped->IsRich() || !(ped->_state & TES_FOCUS) || !(ped->_state & TES_AUTOKEYBOARD) || !QuorLib().fHaveKeyboard)
    return;
  const CCharFormat* pcf = ped->GetCharFormat(GetInsertionFormat());
  if (!pcf) return;
  BYTE cs = pcf->bCharSet;
  HKL hklCur = GetKeyboardLayout(0);
  LANGID langCur = LOWORD(reinterpret_cast<uintptr_t>(hklCur));
  LANGID langRemembered = GetKeyboardForCharset(cs);
  if (langRemembered == langCur) return;
  HKL list[257];
  list[0] = hklCur;
  int n = 1 + std::max(0, GetKeyboardLayoutList(256, list + 1));
  HKL hklFound = nullptr;
  BOOL fBySet = FALSE;
  if (langRemembered) {
    for (int i = 0; i < n && !hklFound; i++)
      if (LOWORD(reinterpret_cast<uintptr_t>(list[i])) == langRemembered) hklFound = list[i];
    if (!hklFound) SetKeyboardForCharset(cs, 0);
  }
  if (!hklFound) {
    for (int i = 0; i < n; i++) {
      LANGID lang = LOWORD(reinterpret_cast<uintptr_t>(list[i]));
      BYTE csLayout;
      if (CharsetOfCodePage(CodePageFromLangID(lang), &csLayout) && csLayout == cs) {
        hklFound = list[i];
        SetKeyboardForCharset(cs, lang);
        fBySet = TRUE;
        break;
      }
    }
  }
  if (hklFound && (fBySet || fFormatChanged))
    SetFormatForCharset(LOWORD(reinterpret_cast<uintptr_t>(hklFound)), GetInsertionFormat());
  if (hklFound && hklFound != hklCur) ActivateKeyboardLayout(hklFound, 0);
}

void CTxtSelection::OnInputLanguageChange(LANGID lang) {
  CTxtEdit* ped = GetPed();
  if (!ped->IsRich() || !(ped->_state & TES_AUTOFONT) || !QuorLib().fHaveKeyboard) return;
  LANGID langKeyboard = LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)));
  LOCALESIGNATURE sigL;
  ReadSignature(lang, &sigL);
  CCharFormatArray* pcache = GetCharFormatCache();
  LONG iInsertion = GetInsertionFormat();
  const CCharFormat* pcfIns = ped->GetCharFormat(iInsertion);
  if (!pcfIns || !pcache) return;

  if (GetAsyncKeyState(VK_CONTROL) < 0) {
    // The typing format stays; the language only joins the set when their scripts overlap.
    LANGID langOfSet = GetKeyboardForCharset(pcfIns->bCharSet);
    LOCALESIGNATURE sigSet;
    if (langOfSet && ReadSignature(langOfSet, &sigSet)) {
      BOOL fShared = FALSE;
      for (int i = 0; i < 4; i++) fShared |= (sigL.lsUsb[i] & sigSet.lsUsb[i]) != 0;
      if (fShared) {
        SetFormatForCharset(langOfSet, -1);
        SetKeyboardForCharset(pcfIns->bCharSet, lang);
        SetFormatForCharset(lang, iInsertion);
      }
    }
    return;
  }

  UINT cp = CodePageFromLangID(lang);
  BYTE cs;
  if (!CharsetOfCodePage(cp, &cs)) return;
  LONG iChosen = -2;
  if (pcfIns->bCharSet == cs) iChosen = iInsertion;
  CFormatRunArray* prg = ped->GetStory()->GetCFRuns();
  if (iChosen == -2 && prg && prg->Count()) {
    CFormatRunPtr rp(prg);
    rp.BindToPosition(GetCp(), ped->GetTextLength());
    LONG iRun = rp.RunIndex();
    for (LONG i = iRun; i >= 0 && iChosen == -2; i--) {
      LONG iF = static_cast<CFormatRunItem*>(rp.RunAt(i))->_iFormat;
      const CCharFormat* p = ped->GetCharFormat(iF);
      if (p && p->bCharSet == cs) iChosen = iF;
    }
    for (LONG i = iRun + 1; i < prg->Count() && i <= iRun + 256 && iChosen == -2; i++) {
      LONG iF = static_cast<CFormatRunItem*>(rp.RunAt(i))->_iFormat;
      const CCharFormat* p = ped->GetCharFormat(iF);
      if (p && p->bCharSet == cs) iChosen = iF;
    }
  }
  // The remembered format is held while it is used: another engine may replace it meanwhile.
  LONG iHeld = -1;
  if (iChosen == -2) {
    iHeld = GetFormatForCharset(lang);
    if (iHeld >= 0) iChosen = iHeld;
  }
  if (iChosen == -2) {
    CCharFormat cf = *pcfIns;
    cf.cbSize = sizeof(CHARFORMAT2W);
    const char16_t* face = nullptr;
    BYTE pitch = cf.bPitchAndFamily;
    switch (cp) {
      case 932: face = u"ＭＳ 明朝"; pitch = 0x11; break;
      case 936: face = u"宋体"; pitch = 0x36; break;
      case 949: face = u"굴림체"; pitch = 0x31; break;
      case 950: face = u"新細明體"; pitch = 0x36; break;
      default: break;
    }
    if (face) {
      std::memset(cf.szFaceName, 0, sizeof(cf.szFaceName));
      for (int i = 0; face[i] && i < LF_FACESIZE - 1; i++) cf.szFaceName[i] = face[i];
    }
    cf.bCharSet = cs;
    cf.bPitchAndFamily = pitch;
    if (!face) ReadOutlineFace(ped, &cf);
    LONG iNew;
    if (pcache->CacheFormat(&cf, &iNew) != S_OK) return;
    iChosen = iNew;
    SetFormatForCharset(langKeyboard, iInsertion);
    SetKeyboardForCharset(cs, lang);
    SetFormatForCharset(lang, iChosen);
    if (iChosen != iInsertion) SetInsertionFormat(iChosen);
    pcache->ReleaseFormat(iNew);
  } else {
    SetFormatForCharset(langKeyboard, iInsertion);
    const CCharFormat* pChosen = ped->GetCharFormat(iChosen);
    if (pChosen) SetKeyboardForCharset(pChosen->bCharSet, lang);
    SetFormatForCharset(lang, iChosen);
    if (iChosen != iInsertion) SetInsertionFormat(iChosen);
  }
  if (iHeld >= 0) pcache->ReleaseFormat(iHeld);
  if (CCallContext* pcc = ped->GetCallMgr()) pcc->MarkSelChanged();
}
