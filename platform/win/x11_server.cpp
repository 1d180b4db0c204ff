#include "win/x11_server.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

namespace win::display {
namespace {

using Clock = std::chrono::steady_clock;

// Where a display name says the server listens.
struct Address {
  bool local = false;  // the server's socket on this machine
  bool tcp_too = false;  // a local name without a protocol: Xlib tries TCP on this machine after it
  std::string host;
  int number = -1;
  int screen = 0;
};

bool Parse(const std::string& name, Address* a) {
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos) return false;
  std::string before = name.substr(0, colon);
  const std::string after = name.substr(colon + 1);
  size_t digits = 0;
  while (digits < after.size() && std::isdigit(static_cast<unsigned char>(after[digits]))) ++digits;
  if (digits == 0 || digits > 5) return false;
  if (digits < after.size()) {
    // Only a screen number may follow.
    if (after[digits] != '.' || digits + 1 == after.size()) return false;
    for (size_t i = digits + 1; i < after.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(after[i]))) return false;
    a->screen = static_cast<int>(std::min<long>(std::strtol(after.c_str() + digits + 1, nullptr, 10), 1 << 30));
  }
  a->number = std::atoi(after.substr(0, digits).c_str());
  std::string protocol;
  if (const size_t slash = before.find('/'); slash != std::string::npos) {
    protocol = before.substr(0, slash);
    before = before.substr(slash + 1);
  }
  if (!before.empty() && before.back() == ':') return false;  // DECnet
  if (before.size() >= 2 && before.front() == '[' && before.back() == ']') before = before.substr(1, before.size() - 2);
  if (protocol.empty()) {
    a->local = before.empty() || before == "unix";
    a->tcp_too = a->local;
    a->host = a->local ? "localhost" : before;
  } else if (protocol == "unix" || protocol == "local") {
    a->local = true;
  } else if (protocol == "tcp" || protocol == "inet" || protocol == "inet6") {
    a->host = before.empty() ? "localhost" : before;
  } else {
    return false;
  }
  return true;
}

// How long an answer is waited for: until the deadline or a stop, and, with an idle limit, while the
// server (once known) works.
struct Patience {
  Patience(Clock::time_point deadline, Clock::duration idle_limit, const std::atomic<bool>* stop)
      : deadline(deadline), idle_limit(idle_limit), stop(stop), work(Clock::now()) {}
  bool Over() {
    if (stop && stop->load()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return true;
    if (idle_limit <= Clock::duration::zero()) return false;
    if (server && now >= next_look) {
      work.Look(server, now);
      next_look = now + std::chrono::seconds(1);
    }
    return now - work.last_work() >= idle_limit;
  }
  int SliceMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 100));  // slices, so a stop is seen
  }
  const Clock::time_point deadline;
  const Clock::duration idle_limit;
  const std::atomic<bool>* const stop;
  pid_t server = 0;
  ServerWork work;
  Clock::time_point next_look;
};

// Waits for `events` on fd while there is patience; true when they came.
bool WaitFor(int fd, short events, Patience& patience) {
  for (;;) {
    if (patience.Over()) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, patience.SliceMs());
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

enum class Connected { kYes, kNothingThere, kNoAnswer };

// A non-blocking connection to the address; a local server whose queue of new connections is full
// (it takes none for the moment) is asked again while there is patience.
Connected ConnectTo(int fd, const sockaddr* sa, socklen_t len, Patience& patience) {
  for (;;) {
    if (connect(fd, sa, len) == 0) return Connected::kYes;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (patience.Over()) return Connected::kNoAnswer;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (errno != EINPROGRESS) return Connected::kNothingThere;
    if (!WaitFor(fd, POLLOUT, patience)) return Connected::kNoAnswer;
    int error = 0;
    socklen_t n = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) != 0 || error != 0) return Connected::kNothingThere;
    return Connected::kYes;
  }
}

// Reads exactly n bytes while there is patience; false on a timeout, an error or the end of the
// stream (`ended`: the server closed it).
bool ReadAll(int fd, uint8_t* out, size_t n, Patience& patience, bool* ended) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = recv(fd, out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    if (r == 0) {
      *ended = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      *ended = true;
      return false;
    }
    if (!WaitFor(fd, POLLIN, patience)) return false;
  }
  return true;
}

constexpr char kDroppedReason[] = "the server closed the connection";

// Whether the first 8 bytes of an answer to the connection setup (little-endian) are the X
// protocol's: a status of 0 (failed), 1 (success) or 2 (authenticate) and the length of what
// follows; failed and success carry the protocol's major version, 11, and failed the length of its
// reason, which the rest holds padded to four bytes; success has its 32 bytes of fixed fields.
bool LooksLikeX(const uint8_t head[8], size_t length) {
  const unsigned major = head[2] | (head[3] << 8);
  switch (head[0]) {
    case 0: return major == 11 && head[1] <= length && length < head[1] + 4u;
    case 1: return major == 11 && length >= 32;
    case 2: return true;
    default: return false;
  }
}

// What an answer that is not the X protocol's said, as far as it is text: its first line as far
// as it came at once (another protocol's greeting or error, "SSH-2.0-...", "HTTP/1.1 400 ..."), or
// its first bytes in hexadecimal.
std::string WhatWasSaid(int fd, const uint8_t head[8]) {
  uint8_t more[56];
  const ssize_t got = recv(fd, more, sizeof more, MSG_DONTWAIT);
  std::string bytes(reinterpret_cast<const char*>(head), 8);
  if (got > 0) bytes.append(reinterpret_cast<const char*>(more), static_cast<size_t>(got));
  std::string text;
  for (const char c : bytes) {
    if (c == '\r' || c == '\n') break;
    if (c < 0x20 || c > 0x7E) {
      text.clear();
      break;
    }
    text.push_back(c);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() >= 4) return "it answered \"" + text.substr(0, 48) + "\"";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex = "it answered the bytes";
  for (int i = 0; i < 8; ++i) {
    hex += ' ';
    hex += kHex[head[i] >> 4];
    hex += kHex[head[i] & 15];
  }
  return hex;
}

// The connection setup of the X protocol with no credentials, and the server's first answer.
XServerReply Converse(int fd, Patience& patience) {
  XServerReply reply;
  // Little-endian, protocol 11.0, no authorisation name or data.
  const uint8_t prefix[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  size_t sent = 0;
  while (sent < sizeof prefix) {
    const ssize_t w = send(fd, prefix + sent, sizeof prefix - sent, MSG_NOSIGNAL);
    if (w > 0) {
      sent += static_cast<size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      if (!WaitFor(fd, POLLOUT, patience)) {
        reply.kind = XServerReply::Kind::kNoAnswer;
        return reply;
      }
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      reply.kind = XServerReply::Kind::kDropped;
      reply.reason = kDroppedReason;
      return reply;
    }
  }
  uint8_t head[8] = {};
  bool ended = false;
  if (!ReadAll(fd, head, sizeof head, patience, &ended)) {
    reply.kind = ended ? XServerReply::Kind::kDropped : XServerReply::Kind::kNoAnswer;
    if (ended) reply.reason = kDroppedReason;
    return reply;
  }
  const size_t length = static_cast<size_t>(head[6] | (head[7] << 8)) * 4;
  if (!LooksLikeX(head, length)) {
    reply.kind = XServerReply::Kind::kNotX;
    reply.reason = WhatWasSaid(fd, head);
    return reply;
  }
  // The rest is read whole, as Xlib reads it before it looks at any of it: a server that stops
  // half way holds Xlib, and is no answer.
  std::vector<uint8_t> rest(length);
  if (!ReadAll(fd, rest.data(), rest.size(), patience, &ended)) {
    reply.kind = ended ? XServerReply::Kind::kDropped : XServerReply::Kind::kNoAnswer;
    if (ended) reply.reason = kDroppedReason;
    return reply;
  }
  if (head[0] == 1) {
    reply.kind = XServerReply::Kind::kAccepted;
    // The number of screens follows the release, the resource ids, the motion buffer's size, the
    // vendor's length and the longest request.
    reply.screens = rest[20];
    return reply;
  }
  reply.kind = XServerReply::Kind::kRefused;
  // Failed: the reason's length is in the header; Authenticate: the reason fills the rest.
  const size_t said = std::min<size_t>(head[0] == 0 ? head[1] : length, 1024);
  for (size_t i = 0; i < said; ++i)
    if (rest[i] >= 0x20 && rest[i] < 0x7F) reply.reason += static_cast<char>(rest[i]);
  while (!reply.reason.empty() && reply.reason.back() == ' ') reply.reason.pop_back();
  if (reply.reason.empty()) reply.reason = head[0] == 2 ? "the server asks for credentials" : "no reason given";
  return reply;
}

XServerReply Ask(const std::string& display, Patience& patience, bool keep, std::atomic<pid_t>* server) {
  XServerReply reply;
  Address a;
  // Only servers on this machine: a connection without credentials to another one (through ssh's
  // forwarding, say) is one its owner may be told of as a refused intruder.
  if (!Parse(display, &a) || !a.local) return reply;
  reply.kind = XServerReply::Kind::kNoServer;
  auto talk = [&](int fd) {
    ucred peer{};
    socklen_t n = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &n) == 0 && peer.pid > 0) {
      patience.server = peer.pid;
      if (server) *server = peer.pid;
    }
    reply = Converse(fd, patience);
    reply.screen = a.screen;
    if (keep && reply.kind == XServerReply::Kind::kAccepted) {
      reply.connection = std::make_shared<XConnection>(fd);
    } else {
      close(fd);
    }
  };
  // The abstract name first, then the file, as Xlib tries them.
  for (bool abstract : {true, false}) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    const int n = std::snprintf(sa.sun_path + (abstract ? 1 : 0), sizeof sa.sun_path - 1, "/tmp/.X11-unix/X%d", a.number);
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + n + (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return reply;
    switch (ConnectTo(fd, reinterpret_cast<sockaddr*>(&sa), len, patience)) {
      case Connected::kYes: talk(fd); return reply;
      case Connected::kNoAnswer: close(fd); reply.kind = XServerReply::Kind::kNoAnswer; return reply;
      case Connected::kNothingThere: close(fd); break;
    }
  }
  // A name without a protocol: Xlib tries TCP on this machine next.
  if (!a.tcp_too) return reply;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + a.number);
  if (getaddrinfo(a.host.c_str(), port.c_str(), &hints, &found) != 0) return reply;
  for (addrinfo* i = found; i; i = i->ai_next) {
    const int fd = socket(i->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    const Connected c = ConnectTo(fd, i->ai_addr, i->ai_addrlen, patience);
    if (c == Connected::kYes) {
      talk(fd);
      break;
    }
    close(fd);
    if (c == Connected::kNoAnswer) {
      reply.kind = XServerReply::Kind::kNoAnswer;
      break;
    }
  }
  freeaddrinfo(found);
  return reply;
}

// A process's own processor time and that of its children it waited for, and its parent.
struct ProcessTicks {
  pid_t parent = 0;
  long long ticks = -1;
};

// The start of a small file, as text ending in NUL; false when it cannot be opened.
bool ReadSmallFile(const char* path, char* text, size_t size) {
  FILE* f = std::fopen(path, "re");
  if (!f) return false;
  const size_t n = std::fread(text, 1, size - 1, f);
  std::fclose(f);
  text[n] = 0;
  return true;
}

ProcessTicks ReadProcessTicks(pid_t pid) {
  ProcessTicks t;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  char line[1024];
  if (!ReadSmallFile(path, line, sizeof line)) return t;
  // The name may hold anything; the fields after it are plain numbers.
  const char* rest = std::strrchr(line, ')');
  int parent = 0;
  unsigned long long user = 0, system = 0;
  long long children_user = 0, children_system = 0;
  if (!rest || std::sscanf(rest + 1, " %*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &parent, &user,
                           &system, &children_user, &children_system) != 5)
    return t;
  t.parent = static_cast<pid_t>(parent);
  t.ticks = static_cast<long long>(user + system) + children_user + children_system;
  return t;
}

}  // namespace

XConnection::~XConnection() { close(fd); }

XServerReply AskXServer(const std::string& display, const XServerAsk& ask) {
  Patience patience(ask.deadline, ask.idle_limit, nullptr);
  return Ask(display, patience, ask.keep, nullptr);
}

bool XServerProcessRuns(const std::string& display) {
  Address a;
  if (!Parse(display, &a) || !a.local) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/tmp/.X%d-lock", a.number);
  char text[32];
  if (!ReadSmallFile(path, text, sizeof text)) return false;
  const long pid = std::strtol(text, nullptr, 10);
  return pid > 0 && pid < (1L << 22) && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool ServerFull(const XServerReply& reply) {
  return reply.kind == XServerReply::Kind::kRefused && reply.reason.find("Maximum number of clients") != std::string::npos;
}

std::shared_ptr<XServerProbe> ProbeXServer(const std::string& display) {
  auto probe = std::make_shared<XServerProbe>();
  std::thread([probe, display] {
    auto pause = std::chrono::milliseconds(50);
    for (;;) {
      // No limit of its own: the watch decides how long a server may take, and stops the probe.
      Patience patience(Clock::now() + std::chrono::hours(24), Clock::duration::zero(), &probe->stop);
      const XServerReply reply = Ask(display, patience, false, &probe->server);
      if (reply.kind == XServerReply::Kind::kUnknownName) {
        // Another machine's server: Xlib connects, with the credentials it has.
        if (Display* d = XOpenDisplay(display.c_str())) XCloseDisplay(d);
      }
      if (reply.kind == XServerReply::Kind::kNotX) {
        probe->not_x_reason = reply.reason;
        probe->not_x = true;  // both seen by whoever sees `answered`
      }
      if (reply.kind != XServerReply::Kind::kDropped) break;
      for (auto end = Clock::now() + pause; !probe->stop && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (probe->stop) break;
      pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::milliseconds(1000));
    }
    probe->answered = true;
  }).detach();
  return probe;
}

void ServerWork::Look(pid_t server, Clock::time_point now) {
  const long long t = ProcessorTicksWithChildren(server);
  if (t >= 0 && ticks_ >= 0 && t != ticks_) last_work_ = now;
  if (t >= 0) ticks_ = t;
}

long long ProcessorTicksWithChildren(pid_t pid) {
  const ProcessTicks own = ReadProcessTicks(pid);
  if (own.ticks < 0) return -1;
  std::unordered_map<pid_t, std::vector<std::pair<pid_t, long long>>> children;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
      if (p <= 0 || p == pid) continue;
      const ProcessTicks t = ReadProcessTicks(p);
      if (t.ticks >= 0 && t.parent > 0) children[t.parent].emplace_back(p, t.ticks);
    }
    closedir(d);
  }
  long long total = own.ticks;
  std::vector<pid_t> next{pid};
  for (size_t i = 0; i < next.size() && i < 4096; ++i) {
    auto it = children.find(next[i]);
    if (it == children.end()) continue;
    for (const auto& [child, ticks] : it->second) {
      total += ticks;
      next.push_back(child);
    }
  }
  return total;
}

}  // namespace win::display
