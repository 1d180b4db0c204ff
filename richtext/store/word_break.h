// Word breaking: character classes, line-break classes and the default word-break procedure.
#pragma once
#include "richtext/public/rich_records.h"

BOOL BuildWordBreakTables();  // once, at library start-up; 0 when memory failed
void FreeWordBreakTables();

INT ClassifyForWordBreak(WCHAR ch);
void ClassifyBufferForWordBreak(const WCHAR* pch, LONG cch, INT* pcls);
BYTE LineBreakClass(WCHAR ch, WORD ctype3);
void LineBreakClasses(const WCHAR* pch, LONG cch, WORD* pctype3, BYTE* pclasses);
BOOL CanBreakBetween(BYTE clsBefore, BYTE clsAfter);

int DefaultWordBreakProc(const WCHAR* pch, int ich, int cb, int code);
