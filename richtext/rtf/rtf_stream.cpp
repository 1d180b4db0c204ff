/*
 * Runs an RTF read or write over a text range and, for a read with an undo builder, surrounds it
 * with the records that reverse it. The read path goes from the format snapshot through the
 * deletion of the old text and the parse to the trimming of a final break, and ends with one
 * record for what remains. These steps depend on their order, because each measures positions in
 * the text as the one before left it.
 */
#include "richtext/rtf/rtf_stream.h"

#include "richtext/engine/text_edit.h"
#include "richtext/engine/text_streams.h"
#include "richtext/ole/object_rtf.h"
#include "richtext/store/text_range.h"
#include "richtext/store/undo.h"

LONG RtfStreamInRange(CTxtEdit* ped, CTxtRange* prg, IUndoBuilder* publdr, DWORD dwFlags, EDITSTREAM* pes,
                      IRtfReaderLinks* plinks) {
  if (!ped || !prg || !pes || !ped->IsRich()) return 0;
  LONG cpMin, cpMost;
  prg->GetRange(cpMin, cpMost);
  LONG cpActive = prg->GetCp(), cchSel = prg->GetCch();
  if (publdr) {
    // The reader formats the paragraph it starts in from that paragraph's start.
    CPlainTxtPosition tp(ped, cpMin);
    // Taken before the deletion below, while the paragraph bounds and format runs still describe
    // the old text. At position 0 or right after a paragraph mark the insertion point is not
    // inside a paragraph, so no snapshot is made.
    CFormatRunArray* prgPF = ped->GetStory()->GetPFRuns();
    if (cpMin > 0 && !IsEOP(tp.GetPrevChar()) && prgPF && prgPF->Count()) {
      CTxtRange rgPara(ped, cpMin, 0);
      LONG cpParaMin, cpParaMost;
      rgPara.ParagraphBounds(&cpParaMin, &cpParaMost);
      CFormatRunPtr rp(prgPF);
      rp.BindToPosition(cpParaMin, ped->GetTextLength());
      if (IAntiEvent* pae =
              NewReplaceFormattingAE(ped, cpParaMin, rp, cpParaMost - cpParaMin, GetParaFormatCache(), 1))
        publdr->AddAntiEvent(pae);
    }
  }
  if (cpMost > cpMin) prg->ReplaceRange(0, nullptr, publdr, TRUE);
  // Read after the deletion, so it marks where the new text begins; the trimming and the undo
  // record both use it as their lower bound.
  LONG cpStart = prg->GetCp();
  CRtfReader reader(prg, pes, dwFlags, plinks);
  LONG cch = reader.ReadRtf();
  if ((dwFlags & kRtfDeleteFinalBreak) && !reader.GetError() && !pes->dwError) {
    CPlainTxtPosition tp(ped, prg->GetCp());
    if (tp.GetCp() > cpStart && tp.IsAfterParagraphMark()) {
      LONG cchBreak = -tp.BackUpOverParagraphMark();
      // The whole break must lie in the text just read, so a mark that stood before the insertion
      // point survives.
      if (cchBreak > 0 && prg->GetCp() - cchBreak >= cpStart) {
        prg->Set(prg->GetCp(), cchBreak);
        // No builder is passed, because the record made below spans only the text left after this
        // deletion.
        prg->ReplaceRange(0, nullptr, nullptr, FALSE);
      }
    }
  }
  CCallContext* pcc = ped->GetCallMgr();
  // Without a call context the text is taken as changed.
  if (publdr && (!pcc || pcc->IsChanged()) && prg->GetCp() > cpStart) {
    if (IAntiEvent* pae = NewReplaceRangeAE(ped, cpStart, prg->GetCp(), 0, nullptr, nullptr, nullptr))
      publdr->AddAntiEvent(pae);
    RecordSelection(publdr, ped, cpActive, cchSel, prg->GetCp(), 0, 0);
  }
  // Counted by the reader before the trimming, so it can exceed the characters that remain.
  return cch;
}

LONG RtfStreamOutRange(CTxtRange* prg, DWORD dwFlags, EDITSTREAM* pes, IRtfObjectSource* pobjects) {
  if (!prg || !pes) return 0;
  CRtfWriter writer(prg, pes, dwFlags, pobjects);
  return writer.WriteRtf();
}

// The engine's SF_RTF branch: the object manager supplies the host's callback for pictures and
// the objects the writer saves.
LONG RtfStreamIn(CTxtEdit* ped, CTxtRange* prg, IUndoBuilder* publdr, LONG flags, EDITSTREAM* pes) {
  CObjectRtfLinks links(ped);
  return RtfStreamInRange(ped, prg, publdr, static_cast<DWORD>(flags), pes, &links);
}

LONG RtfStreamOut(CTxtEdit* ped, CTxtRange* prg, LONG flags, EDITSTREAM* pes) {
  if (!ped) return RtfStreamOutRange(prg, static_cast<DWORD>(flags), pes);
  CObjectRtfLinks links(ped);
  return RtfStreamOutRange(prg, static_cast<DWORD>(flags), pes, &links);
}
