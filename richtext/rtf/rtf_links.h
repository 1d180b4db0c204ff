// What the RTF reader and writer reach beyond the text core: the host's object callback, its
// event mask and notifications, and the object manager. The engine supplies these when it streams;
// without them objects and pictures are read to their end and left out, and the writer finds no
// objects.
#pragma once
#include "richtext/rtf/rtf_tables.h"
#include "win/com.h"

class CTxtRange;

// A picture read from RTF, checked and made ready to show: a bitmap (clipboard format 2) or
// device-independent bitmap memory (format 8), with its size in HIMETRIC.
struct RtfPresentation {
  CLIPFORMAT cf;
  HBITMAP hbm;
  HGLOBAL hglobal;
  SIZEL sizel;
};

class IRtfReaderLinks {
 public:
  // Pictures are read only for a host with an object callback.
  virtual BOOL HasOleCallback() = 0;
  // The callback's new storage for a picture's static object.
  virtual HRESULT GetNewStorage(IStorage** ppstg) = 0;
  // Makes the static object that shows a picture and inserts it at the range's insertion point.
  // Success takes the presentation's handles; on failure the reader frees them.
  virtual HRESULT InsertStaticObject(CTxtRange* prg, IStorage* pstg, const CRtfPictureInfo& info,
                                     RtfPresentation* ppres) = 0;
  virtual DWORD GetEventMask() = 0;
  // EN_OBJECTPOSITIONS with the positions "objattph" recorded.
  virtual void NotifyObjectPositions(LONG cObjects, const LONG* pcpPositions) = 0;

 protected:
  ~IRtfReaderLinks() = default;
};

// The writer's view of an object's data in the OLE 1 stream form: each piece handed over is
// written as hexadecimal text.
class IRtfDataSink {
 public:
  virtual HRESULT Put(const BYTE* pb, LONG cb) = 0;

 protected:
  ~IRtfDataSink() = default;
};

class IRtfObjectSource {
 public:
  // Finds the object at a position (an object character); the other operations act on it.
  virtual BOOL FindObjectAt(LONG cp) = 0;
  // Asks the object's site to save it.
  virtual void SaveObject() = 0;
  // Fills the record: class name, kind 3 and size for an embedded object, and the presentation's
  // mapping mode (wKindParam), extents, goal size and bits. *pfStatic for a static object;
  // *pfIcon when shown as an icon. A record left empty writes only an empty picture.
  virtual HRESULT DescribeObject(CRtfPictureInfo* ppi, BOOL* pfStatic, BOOL* pfIcon) = 0;
  // The object's data converted to the OLE 1 stream form (with the icon presentation for an
  // object shown as one), piece by piece.
  virtual HRESULT ConvertObjectData(IRtfDataSink* psink, BOOL fIcon) = 0;
  // Releases the object's interfaces and the presentation memory of the last description.
  virtual void ReleaseObject() = 0;

 protected:
  ~IRtfObjectSource() = default;
};
