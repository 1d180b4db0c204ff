// Inside USER: the desktop clipboard on an X server. The process owns the CLIPBOARD selection itself,
// through an X connection and a window of its own served by a thread of its own, so other programs
// get their answers however busy (or blocked in a modal loop) the UI thread is, and data of any size
// goes out in pieces (INCR). Without an X display none of this starts: the clipboard stays in the
// process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace win::x11clip {

// Whether the desktop clipboard is an X server's: true once the service runs; starts it on first
// use when the process shows its windows on X (or has none yet and X is where it would), and again
// on a new connection after its own was lost.
bool Active();

// Takes the CLIPBOARD selection with this UTF-8 text and returns at once; the service answers other
// programs from then on. The number names this ownership (see LostGeneration).
uint64_t Own(std::shared_ptr<const std::string> utf8);
// Gives the selection up when this process holds it: nobody owns CLIPBOARD afterwards.
void Disown();
// Whether this process holds CLIPBOARD (or is taking it), as the X server sees it now.
bool Owned();
// The number of the last ownership another program took from us (0: none yet), as the X server
// sees it now.
uint64_t LostGeneration();

// Another program's CLIPBOARD text as UTF-8, with its line ends as the desktop writes them. Empty
// when nobody owns the selection, the owner offers no text, or it stopped answering.
std::optional<std::string> ReadText();
// Whether another program owns CLIPBOARD and offers text.
bool OtherOffersText();
// Whether the calling thread waits for another program's answer right now (its messages are
// handled meanwhile; a clipboard call made from one of them is not sent to the desktop).
bool ReadingHere();

// Line ends between the two worlds: the desktop's text ends lines with LF alone, ours with CR LF.
std::string ToDesktopLineEnds(std::string_view text);
std::string FromDesktopLineEnds(std::string_view text);

// Largest text taken from another program (UTF-8 bytes); a larger paste is refused.
constexpr size_t kMaxPasteBytes = size_t{512} << 20;

}  // namespace win::x11clip
