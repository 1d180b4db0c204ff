// What the X server a display name names on this machine answers to a connection of our own,
// without Xlib: whether one listens there, whether it answers, and in which words it refuses. The
// display's start uses it to tell a server that is full for the moment (or refused SDL for a reason
// it gives) from none at all, and to watch a server that is slow to answer without taking it for a
// dead one. Servers of other machines are not asked this way.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace win::display {

struct XServerReply {
  enum class Kind {
    kUnknownName,  // not a display name of this machine's we can connect to ourselves
    kNoServer,     // nothing listens there
    kNoAnswer,     // connected, and no answer came in time
    kAccepted,     // the server took the connection
    kRefused,      // the server refused it, saying why (`reason`)
  };
  Kind kind = Kind::kUnknownName;
  std::string reason;
};

// Connects to the server `display` names on this machine (":N", "unix:N", "unix/:N", with ".S"; a
// local name whose socket is missing is tried on TCP, as Xlib does), offers no credentials and
// reads the server's first answer, giving up at `deadline`. A server that wants credentials answers
// with a refusal too: only the reason tells the two apart.
XServerReply AskXServer(const std::string& display, std::chrono::steady_clock::time_point deadline);

// Whether a refusal is the server's having no room for another client, which passes as others leave.
bool ServerFull(const XServerReply& reply);

// A connection of our own to the server, opened on a thread of its own that waits for the server's
// first answer (until the probe is stopped; another machine's server through Xlib). `server` is the
// server's process where it is on this machine (a local socket), so that a slow server can be told
// from a stuck one by its work.
struct XServerProbe {
  std::atomic<bool> answered{false};  // it answered, refused, or there was nothing to connect to
  std::atomic<pid_t> server{0};
  std::atomic<bool> stop{false};
};
std::shared_ptr<XServerProbe> ProbeXServer(const std::string& display);

// The processor time (clock ticks) the process has used, or -1 when it cannot be read.
long long ProcessorTicks(pid_t pid);

}  // namespace win::display
