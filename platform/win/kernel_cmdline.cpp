// The program's command line as one Windows-quoted string, and the splitter that takes it apart
// again, so that splitting GetCommandLineW gives back exactly the program's arguments.
#include "win/kernel.h"

#include "base/file_name_conversions.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Quotes one argument so that the splitter reads it back unchanged.
std::u16string Quote(const std::u16string& arg) {
  bool plain = !arg.empty();
  for (char16_t c : arg)
    if (IsSpace(c) || c == u'"' || c == u'\n' || c == u'\v') plain = false;
  if (plain) return arg;
  std::u16string out = u"\"";
  size_t slashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    if (c == u'"') out.append(slashes * 2 + 1, u'\\');
    else out.append(slashes, u'\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

std::u16string BuildCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::u16string line;
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments are the system's bytes (often file names): each one is carried whole.
    std::u16string a = base::FileNameToWide(args[i]);
    if (i) line.push_back(u' ');
    if (i == 0) {
      // The program name is read up to the next quote, without escapes.
      for (char16_t& c : a)
        if (c == u'"') c = u'\'';
      bool spaced = a.empty();
      for (char16_t c : a) spaced = spaced || IsSpace(c);
      line += spaced ? u"\"" + a + u"\"" : a;
    } else {
      line += Quote(a);
    }
  }
  return line;
}

}  // namespace

extern "C" {

LPWSTR GetCommandLineW() {
  static std::u16string* line = new std::u16string(BuildCommandLine());  // lives for the process
  return line->data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR cmd, int* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  if (!cmd || !*cmd) {
    WCHAR path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    args.emplace_back(path, n);
  } else {
    const WCHAR* p = cmd;
    // The program name: up to the next quote when quoted, else up to white space.
    std::u16string first;
    if (*p == u'"') {
      for (++p; *p && *p != u'"'; ++p) first.push_back(*p);
      if (*p == u'"') ++p;
    } else {
      for (; *p && !IsSpace(*p); ++p) first.push_back(*p);
    }
    args.push_back(first);
    for (;;) {
      while (IsSpace(*p)) ++p;
      if (!*p) break;
      std::u16string arg;
      bool quoted = false;
      while (*p && (quoted || !IsSpace(*p))) {
        if (*p == u'\\') {
          size_t slashes = 0;
          while (*p == u'\\') {
            ++slashes;
            ++p;
          }
          if (*p == u'"') {
            arg.append(slashes / 2, u'\\');
            if (slashes % 2) {
              arg.push_back(u'"');
              ++p;
            }
          } else {
            arg.append(slashes, u'\\');
          }
        } else if (*p == u'"') {
          if (quoted && p[1] == u'"') {  // "" inside quotes is one quote
            arg.push_back(u'"');
            p += 2;
          } else {
            quoted = !quoted;
            ++p;
          }
        } else {
          arg.push_back(*p++);
        }
      }
      args.push_back(arg);
    }
  }
  // One block: the pointer array, then the strings; LocalFree releases it.
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : args) bytes += (a.size() + 1) * sizeof(WCHAR);
  auto* block = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
  if (!block) return nullptr;
  auto* text = reinterpret_cast<WCHAR*>(block + args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) {
    block[i] = text;
    std::memcpy(text, args[i].data(), args[i].size() * sizeof(WCHAR));
    text[args[i].size()] = 0;
    text += args[i].size() + 1;
  }
  block[args.size()] = nullptr;
  *count = static_cast<int>(args.size());
  return block;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags, bytes); }
HLOCAL LocalFree(HLOCAL h) { return GlobalFree(h); }

}  // extern "C"
