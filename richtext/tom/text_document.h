// The text object model's document on the engine: the document's file state and the type
// information the dispatch members would use.
#pragma once
#include "richtext/engine/text_edit.h"

// Owned by the engine, made zeroed on first need.
struct DocumentFileState : CQuorAlloc {
  BSTR name = nullptr;       // null: no file
  HANDLE hFile = nullptr;    // open only while a share-deny flag keeps the file locked
  WORD flags = 0;            // format nibble, creation nibble, share and access bits
  WORD codePage = 0;         // 0 the system's, 1200 UTF-16 little-endian
  LONG defaultTab = 0;       // twips; 0 = none
};

// Closes and frees the engine's file state at its destruction (an unsaved open file is saved first).
void DestroyDocInfo(CTxtEdit* ped);

// Loads the text object model's type information once per process; answers the stored result
// (a missing type library's error for good: there is none on this platform).
HRESULT LoadTomTypeInfo();

// Points to twips: × 20 to the nearest integer, halves away from zero.
LONG PointsToTwips(float points);
