// account-server: runs the development account server, or adds a user to its store.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

#include "account_server.h"

namespace {

// A signal handler may do little beyond storing into a flag of this type, so it only sets 1; the
// actual stopping happens in main, after pause returns.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  fprintf(stderr,
          "usage:\n"
          "  account-server serve --db FILE --avatars DIR [--host ADDR] [--port N]\n"
          "                       [--key-file FILE] [--cert FILE --cert-key FILE]\n"
          "  account-server add-user --db FILE MAIL [--name NAME] [--city CITY] [--country COUNTRY]\n"
          "The key (32 hex digits) comes from --key-file or the variable ACCOUNT_SERVER_KEY.\n"
          "add-user reads the password from the first line of standard input.\n");
  return 2;
}

// The option wins over the variable: when --key-file names a file that cannot be read, the key
// comes back empty and the environment is not consulted. Only the first line counts, and trailing
// carriage returns and spaces are cut. Length and digits are not checked here.
std::string ReadKey(const std::map<std::string, std::string>& opt) {
  auto it = opt.find("--key-file");
  std::string key;
  if (it != opt.end()) {
    std::ifstream in(it->second);
    std::getline(in, key);
  } else if (const char* env = getenv("ACCOUNT_SERVER_KEY")) {
    key = env;
  }
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  std::map<std::string, std::string> opt;
  std::string positional;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return Usage();
      // An option takes the next argument as its value whatever that looks like, so "--db --port"
      // makes "--port" the store's path. A repeated option keeps its last value.
      opt[a] = argv[++i];
    } else {
      positional = a;
    }
  }
  accountserver::Options o;
  o.db_path = opt.count("--db") ? opt["--db"] : "";
  if (o.db_path.empty()) return Usage();

  if (cmd == "add-user") {
    if (positional.empty()) return Usage();
    std::string password;
    // The prompt goes to standard error and only for a terminal, so piped input stays quiet and
    // standard output carries just the result.
    if (isatty(0)) fprintf(stderr, "password: ");
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    accountserver::AccountServer server(o);
    accountserver::User u;
    u.username = opt["--name"];
    u.city = opt["--city"];
    u.country = opt["--country"];
    if (!server.AddUser(positional, password, u)) {
      fprintf(stderr, "account-server: cannot add the user\n");
      return 1;
    }
    printf("added %s\n", positional.c_str());
    return 0;
  }
  if (cmd != "serve") return Usage();

  o.key_hex = ReadKey(opt);
  o.avatar_dir = opt.count("--avatars") ? opt["--avatars"] : "avatars";
  if (opt.count("--host")) o.host = opt["--host"];
  if (opt.count("--port")) o.port = atoi(opt["--port"].c_str());
  o.cert_file = opt["--cert"];
  o.cert_key_file = opt["--cert-key"];
  o.log = [](const std::string& line) { fprintf(stderr, "account-server: %s\n", line.c_str()); };
  accountserver::AccountServer server(o);
  std::string error;
  if (!server.Start(&error)) {
    fprintf(stderr, "account-server: %s\n", error.c_str());
    return 1;
  }
  // The port is asked of the server, not of the options, because --port 0 leaves the choice open
  // until Start has bound.
  printf("listening on %s://%s:%d\n", o.cert_file.empty() ? "http" : "https", o.host.c_str(), server.port());
  // Standard output is fully buffered when it is a pipe; without the flush a parent process
  // waiting for this line would not see it.
  fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!g_stop) pause();
  server.Stop();
  return 0;
}
