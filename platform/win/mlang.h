// The code-page detector of the multi-language service (MLang), over ICU's charset detector.
#pragma once
#include "win/types.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

typedef struct tagDetectEncodingInfo {
  UINT nLangID;
  UINT nCodePage;
  INT nDocPercent;
  INT nConfidence;
} DetectEncodingInfo, *pDetectEncodingInfo;

#define MLDETECTCP_NONE 0
#define MLDETECTCP_7BIT 1
#define MLDETECTCP_8BIT 2
#define MLDETECTCP_DBCS 4
#define MLDETECTCP_HTML 8

extern "C" const CLSID CLSID_CMultiLanguage;
extern "C" const IID IID_IMultiLanguage2;

// The two operations the system calls; the rest of MLang does not exist here.
struct IMultiLanguage2 : public IUnknown {
  // Detects the code page of `pSrcStr` (*pcSrcSize bytes). On entry *pnScores is the number of
  // records at lpEncoding; on success it is the number filled (1). Detection is deterministic.
  virtual HRESULT STDMETHODCALLTYPE DetectInputCodepage(DWORD dwFlag, DWORD dwPrefWinCodePage, CHAR* pSrcStr,
                                                        INT* pcSrcSize, DetectEncodingInfo* lpEncoding,
                                                        INT* pnScores) = 0;
  // The Windows description of a code page ("Chinese Simplified (GB2312)", ...).
  virtual HRESULT STDMETHODCALLTYPE GetCodePageDescription(UINT uiCodePage, LCID lcid, LPWSTR lpWideCharStr,
                                                           int cchWideChar) = 0;
};
typedef IMultiLanguage2* LPMULTILANGUAGE2;

extern "C" {
// Creates the MLang object (reference count 1); what CoCreateInstance does for CLSID_CMultiLanguage.
HRESULT VelmCreateMultiLanguage(REFIID riid, void** ppv);
}

VELM_PLATFORM_API_END
