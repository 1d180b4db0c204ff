// What the X server a display name names on this machine answers to a connection of our own,
// without Xlib: whether one listens there, whether it answers, and in which words it refuses. The
// display's start uses it to tell a server that is full or resetting for the moment (or refused SDL
// for a reason it gives) from none at all, and to watch a server that is slow to answer without
// taking it for a dead one. Servers of other machines are not asked this way.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace win::display {

// A connection of ours the server took; closed with the object. Held while SDL tries again, so
// that the server, having a client, does not reset under SDL's connection.
struct XConnection {
  explicit XConnection(int fd) : fd(fd) {}
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  int fd;
};

struct XServerReply {
  enum class Kind {
    kUnknownName,  // not a display name of this machine's we can connect to ourselves
    kNoServer,     // nothing listens there
    kNoAnswer,     // connected, and no answer came in time
    kDropped,      // connected, and the server closed it without a word (as it does as it resets)
    kAccepted,     // the server took the connection
    kRefused,      // the server refused it, saying why (`reason`)
    kNotX,         // connected, and what answered does not speak the X protocol (`reason` says what it said)
  };
  Kind kind = Kind::kUnknownName;
  std::string reason;
  int screen = 0;   // the screen the name asks for
  int screens = 0;  // how many the server has (kAccepted)
  std::shared_ptr<XConnection> connection;  // kAccepted, when asked to keep it
};

struct XServerAsk {
  std::chrono::steady_clock::time_point deadline;  // no answer by then: kNoAnswer
  // Above zero: no answer while the server did no work (ServerWork) for this long is kNoAnswer too.
  std::chrono::steady_clock::duration idle_limit{0};
  bool keep = false;  // keep an accepted connection open (`connection`)
};

// Connects to the server `display` names on this machine (":N", "unix:N", "unix/:N", with ".S"; a
// local name whose socket is missing is tried on TCP, as Xlib does), offers no credentials and
// reads the server's first answer whole (as Xlib does before it looks at it), waiting as `ask`
// says. A server that wants credentials answers with a refusal too: only the reason tells the two
// apart. An answer that is none of the X protocol's (another protocol's server on the port or
// socket, garbage) is kNotX as soon as its first bytes show it.
XServerReply AskXServer(const std::string& display, const XServerAsk& ask);

// Whether the process that holds the lock of the display's number on this machine (/tmp/.X<N>-lock,
// which an X server makes as it starts and removes as it ends) still runs: a server that does not
// listen for a moment is there, one that was killed is gone.
bool XServerProcessRuns(const std::string& display);

// Whether a refusal is the server's having no room for another client, which passes as others leave.
bool ServerFull(const XServerReply& reply);

// A connection of our own to the server, opened on a thread of its own that waits for the server's
// first answer (until the probe is stopped; another machine's server through Xlib). A connection the
// server drops as it resets is opened again: the program's own may be waiting for the reset's end.
// `server` is the server's process where it is on this machine (a local socket), so that a slow
// server can be told from a stuck one by its work.
struct XServerProbe {
  std::atomic<bool> answered{false};  // it answered, refused, or there was nothing to connect to
  std::atomic<pid_t> server{0};
  std::atomic<bool> stop{false};
  // Once answered: the answer was not the X protocol's, and what it said (XServerReply::reason).
  bool not_x = false;
  std::string not_x_reason;
};
std::shared_ptr<XServerProbe> ProbeXServer(const std::string& display);

// Whether a server on this machine is at work: its processor time, with that of the programs it
// started (a resetting server waits for its keyboard compiler), grew between two looks.
class ServerWork {
 public:
  explicit ServerWork(std::chrono::steady_clock::time_point since) : last_work_(since) {}
  void Look(pid_t server, std::chrono::steady_clock::time_point now);
  std::chrono::steady_clock::time_point last_work() const { return last_work_; }

 private:
  std::chrono::steady_clock::time_point last_work_;
  long long ticks_ = -1;
};

// The processor time (clock ticks) the process and every process it started that still runs or
// was waited for have used, or -1 when the process cannot be read.
long long ProcessorTicksWithChildren(pid_t pid);

}  // namespace win::display
