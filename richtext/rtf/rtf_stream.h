// The RTF branch of the stream operations over a range: the reader with the undo records of a
// stream-in, and the writer. The engine's stream-in and stream-out call these for SF_RTF.
#pragma once
#include "richtext/rtf/rtf_reader.h"
#include "richtext/rtf/rtf_writer.h"

class IUndoBuilder;

// Reading flag: a paragraph break left at the insertion point is deleted.
constexpr DWORD kRtfDeleteFinalBreak = 0x80000000u;

// With a builder, the formats of a paragraph the insertion point is inside are recorded for undo;
// the range's text is deleted (recorded); the RTF is read at its place; the read text is recorded
// as one replacement, unless nothing changed. Answers the characters read.
LONG RtfStreamInRange(CTxtEdit* ped, CTxtRange* prg, IUndoBuilder* publdr, DWORD dwFlags, EDITSTREAM* pes,
                      IRtfReaderLinks* plinks = nullptr);
// Answers the bytes written (0 after an error).
LONG RtfStreamOutRange(CTxtRange* prg, DWORD dwFlags, EDITSTREAM* pes, IRtfObjectSource* pobjects = nullptr);
