// What the RTF reader and writer reach through the object manager: the host's callback, event
// mask and notifications for the reader, and the engine's objects for the writer.
#pragma once
#include "richtext/rtf/rtf_links.h"

class CTxtEdit;
class COleObject;

class CObjectRtfLinks : public IRtfReaderLinks, public IRtfObjectSource {
 public:
  explicit CObjectRtfLinks(CTxtEdit* ped) : _ped(ped) {}
  ~CObjectRtfLinks();
  CObjectRtfLinks(const CObjectRtfLinks&) = delete;
  CObjectRtfLinks& operator=(const CObjectRtfLinks&) = delete;

  // ---- reader
  BOOL HasOleCallback() override;
  HRESULT GetNewStorage(IStorage** ppstg) override;
  HRESULT InsertStaticObject(CTxtRange* prg, IStorage* pstg, const CRtfPictureInfo& info,
                             RtfPresentation* ppres) override;
  DWORD GetEventMask() override;
  void NotifyObjectPositions(LONG cObjects, const LONG* pcpPositions) override;

  // ---- writer
  BOOL FindObjectAt(LONG cp) override;
  void SaveObject() override;
  HRESULT DescribeObject(CRtfPictureInfo* ppi, BOOL* pfStatic, BOOL* pfIcon) override;
  HRESULT ConvertObjectData(IRtfDataSink* psink, BOOL fIcon) override;
  void ReleaseObject() override;

 private:
  CTxtEdit* _ped;
  COleObject* _pobj = nullptr;
  WCHAR* _pszClass = nullptr;
};
