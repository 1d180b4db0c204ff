// A stand-in program for the uninstaller's tests, copied under the names the uninstaller looks for.
//   fake --sleep [--ignore-term]   waits to be ended (and ends itself after 120 s, so nothing lingers)
//   fake <arguments...>            writes its own path and its arguments, one a line, to the file
//                                  named by $VELM_FAKE_RECORD, then exits
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--sleep") == 0) {
    if (argc > 2 && std::strcmp(argv[2], "--ignore-term") == 0) signal(SIGTERM, SIG_IGN);
    alarm(120);
    for (;;) pause();
  }
  const char* record = std::getenv("VELM_FAKE_RECORD");
  if (!record) return 2;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 3;
  std::string text(self, static_cast<size_t>(n));
  text += '\n';
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + '\n';
  // Written aside and renamed, so the test never reads half a record.
  std::string partial = std::string(record) + ".partial";
  FILE* f = std::fopen(partial.c_str(), "w");
  if (!f) return 4;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return std::rename(partial.c_str(), record) == 0 ? 0 : 5;
}
