// Standard output and error that nobody reads (a launcher or log relay that stopped reading, a
// terminal held with Ctrl+S): a program with windows goes on without them.
#pragma once
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

// A pipe or terminal on standard output or error is opened again for this process alone, without
// waiting, in its place: a write there that would wait fails at once and its text is dropped. Every
// writer of the process (stdio, the log, SDL, the system's libraries) and the programs it starts
// write through these; the caller's own open file keeps its mode. A file, /dev/null or a socket is
// left as it is, and so is a pipe whose reader has gone (a write fails at once there). For a program
// whose windows must never wait on its diagnostic output: call it first thing, before any thread.
void KeepStandardOutputsFromWaiting();

}  // namespace base

VELM_PLATFORM_API_END
