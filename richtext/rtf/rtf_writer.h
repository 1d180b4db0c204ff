// The RTF writer: turns a range's text, character and paragraph formats and objects into an RTF
// byte stream, writing a keyword only where a property differs from what was last written.
#pragma once
#include "richtext/format/formats.h"
#include "richtext/rtf/rtf_links.h"
#include "richtext/rtf/rtf_tables.h"
#include "richtext/store/run_arrays.h"

class CTxtEdit;
class CTxtRange;

// Stream flag of writing: an information group follows the tables.
#define SFW_INFO 0x0008

enum RtfWriteError {
  ecwNoError = 0,
  ecwCantConvertName = 1,
  ecwNoMemory = 9,
  ecwStreamError = 11,
  ecwObjectData = 19,
  ecwBadFormat = 22,
};

class CRtfWriter : public IRtfDataSink {
 public:
  CRtfWriter(CTxtRange* prg, EDITSTREAM* pes, DWORD dwFlags, IRtfObjectSource* pobjects = nullptr);
  ~CRtfWriter();
  CRtfWriter(const CRtfWriter&) = delete;
  CRtfWriter& operator=(const CRtfWriter&) = delete;

  // Writes the range; the number of bytes delivered (with the final zero byte), 0 after an error.
  LONG WriteRtf();
  LONG GetError() const { return _ecError; }

  HRESULT Put(const BYTE* pb, LONG cb) override;  // object data as hexadecimal text

 private:
  // Output
  BOOL Deliver();
  BOOL PutRaw(const char* pb, LONG cb);
  BOOL PutString(const char* psz);
  BOOL PutByte(BYTE b);  // with the pending space
  BOOL PutHexEscape(BYTE b);
  BOOL PutKeyword(LONG iKeyword);
  BOOL PutKeyword(LONG iKeyword, LONG value);
  BOOL PutGroupKeyword(LONG iKeyword);
  BOOL PutStarGroupKeyword(LONG iKeyword);
  BOOL PutHexData(const BYTE* pb, LONG cb);
  BOOL PutName(const WCHAR* psz, UINT uCodePage, BOOL fByteWise);
  BOOL Failed() const { return _ecError != ecwNoError; }
  void SetError(LONG ec) {
    if (!_ecError) _ecError = ec;
  }

  // Tables
  LONG FontIndex(const CCharFormat* pcf, BOOL fAdd);
  BOOL AddColor(COLORREF cr);
  LONG ColorNumber(COLORREF cr) const;
  BOOL CollectFontsAndColors(LONG cpMin, LONG cpMost);
  BOOL WriteFontTable();
  BOOL WriteColorTable();

  // Body
  BOOL WriteParaFormat(const CParaFormat* ppf);
  BOOL WriteCharFormat(const CCharFormat* pcf);
  BOOL WriteBulletText();
  BOOL WriteText(LONG cp, LONG cch, const CCharFormat* pcf);
  BOOL WriteChunk(LONG cpChunk, const WCHAR* pch, LONG cch, const CCharFormat* pcf);
  BOOL WriteStretch(const WCHAR* pch, LONG cch, const CCharFormat* pcf);
  BOOL WriteObject(LONG cp);
  BOOL WritePicture(const CRtfPictureInfo& pi);
  WCHAR CharAt(LONG cp);

  CArray<CRtfFontEntry> _fonts;
  CArray<COLORREF> _colors;
  LONG _ecError = ecwNoError;
  CTxtEdit* _ped;
  CTxtRange* _prg;
  EDITSTREAM* _pes;
  DWORD _dwFlags;
  IRtfObjectSource* _pobjects;

  CCharFormat _cfLast = {};
  BOOL _fBullet = FALSE;
  BOOL _fBulletPending = FALSE;
  LONG _iBulletFont = 0;
  BOOL _fNeedDelimiter = FALSE;
  BOOL _fWriteObjects = TRUE;

  BYTE* _pbAlloc = nullptr;  // text buffer and output buffer in one block
  WCHAR* _pchText = nullptr;
  BYTE* _pbOut = nullptr;
  LONG _cbOut = 0;
  LONG _cbDelivered = 0;
  BYTE* _pbConvert = nullptr;
  LONG _cbConvert = 0;
  LONG _cpMost = 0;
  LONG _cchSkip = 0;  // a LF taken with the CR before it, in the next chunk
  LONG _cbHexLine = 0;
};

// Writes the range as RTF (see CRtfWriter); the stream-out operation's entry point.
LONG WriteRtf(CTxtRange* prg, EDITSTREAM* pes, DWORD dwFlags, IRtfObjectSource* pobjects = nullptr);
