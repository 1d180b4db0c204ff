// Programs a test or benchmark starts beside itself (a virtual X server, a window manager, the
// shipped program) and the private copy of the shipped folder they run from. No test framework:
// benchmarks use it too.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velm_test {

// Starts `argv` in a process group of its own that ends when this process ends. `env` entries are set
// in the child (an empty value unsets the name); its output is appended to `output` (/dev/null when
// empty); descriptors other than 0-2 and `keep_fd` are closed.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                 const std::filesystem::path& cwd = {}, const std::filesystem::path& output = {},
                 int keep_fd = -1);

// Asks the child's group to end, then kills it after a second; reaps the child.
void StopChild(pid_t pid);

// An Xvfb on a display number it picks itself (-displayfd), with `screen` as "WxHxD" and `extra`
// arguments after the usual ones. Answers ":N", or "" (nothing left running) when it did not start
// within 10 s; `*pid` is the server's process.
std::string StartXvfb(const std::string& screen, const std::vector<std::string>& extra, pid_t* pid);

// The X display the environment names, or else an Xvfb of the process's own (`screen` as "WxHxD"),
// started on the first call, named in DISPLAY and stopped when the process ends. "" when there is
// neither (no DISPLAY and no Xvfb that starts).
std::string EnsureDisplay(const std::string& screen = "640x480x24");

// A display name (":N", N from `highest` down to `lowest`) that no X server answers to: no socket
// and no lock of a server for it. The numbers are far above those servers started with -displayfd
// alone take (the first free one), so none of those comes to answer there meanwhile.
std::string DisplayWithoutServer(int highest = 159, int lowest = 140);

// A D-Bus session bus of its own, as every desktop session has. Answers its address, or "" (nothing
// left running) when dbus-daemon is missing or did not start within 10 s; `*pid` is the daemon's
// process.
std::string StartSessionBus(pid_t* pid);

// Copies the shipped folder `from` to `to` as the program needs it beside itself: links stay links,
// files are hard links where the file system allows, the settings folder (object_config) is a real
// copy the program may write. Benchmark programs laid beside it (bench_*) are left out.
void CopyShippedFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace velm_test
