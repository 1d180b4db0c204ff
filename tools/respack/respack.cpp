// Builds the resource package: every entry of a manifest ("entry<TAB>source file" per line) goes
// into each output zip, sorted by name, with one fixed timestamp, so the same sources always give
// the same bytes. Optionally mirrors the entries into a folder (the skin folder of dist/).
//
//   respack --manifest FILE --out ZIP [--out ZIP...] [--mirror DIR]
#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Names become zip entries and also paths under the mirror folder, so each must be relative and
// stay below its root. Every part between slashes is checked: "a/../b", "a//b" and "/a" are all
// refused.
bool SafeEntryName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  size_t start = 0;
  // The comparison is <= so that the empty part after a trailing slash is seen too: for "dir/" the
  // second round starts at 4, equal to the size, and finds "".
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool ReadFile(const std::string& path, std::vector<char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The archive is built under a temporary name and renamed at the end, so a failed run leaves an
// earlier package at this path as it was. Entries follow the map's order, which is sorted by name.
bool WriteZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  std::string temp = path + ".tmp";
  zipFile zip = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    std::cerr << "respack: cannot create " << temp << "\n";
    return false;
  }
  bool ok = true;
  for (const auto& [name, source] : entries) {
    std::vector<char> data;
    if (!ReadFile(source, &data)) {
      std::cerr << "respack: cannot read " << source << "\n";
      ok = false;
      break;
    }
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2020;  // one fixed time for every entry
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    // The upper 16 bits of this field carry Unix permissions. A constant keeps the source file's
    // own mode out of the archive's bytes.
    info.external_fa = 0644u << 16;
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                              data.size() >= 0xffffffffu) != ZIP_OK ||
        (!data.empty() && zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK) ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      std::cerr << "respack: cannot add " << name << "\n";
      ok = false;
      break;
    }
  }
  // Closing runs on failure as well, since it frees the handle; on success it writes the central
  // directory, so it must come before the rename.
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  std::error_code ec;
  if (ok) fs::rename(temp, path, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// The folder is wiped first, so files dropped from the manifest do not linger; anything else kept
// in it is lost too.
bool Mirror(const std::string& dir, const std::map<std::string, std::string>& entries) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  for (const auto& [name, source] : entries) {
    fs::path target = fs::path(dir) / name;
    fs::create_directories(target.parent_path(), ec);
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) {
      std::cerr << "respack: cannot copy " << source << " to " << target << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifest, mirror;
  std::vector<std::string> outputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Each option needs a value, so this test comes before the names are compared: a last argument
    // standing alone is reported as lacking one, even if it is unknown.
    if (i + 1 >= argc) {
      std::cerr << "respack: " << arg << " needs a value\n";
      return 2;
    }
    if (arg == "--manifest") manifest = argv[++i];
    else if (arg == "--out") outputs.push_back(argv[++i]);
    else if (arg == "--mirror") mirror = argv[++i];
    else {
      std::cerr << "respack: unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (manifest.empty() || outputs.empty()) {
    std::cerr << "usage: respack --manifest FILE --out ZIP [--out ZIP...] [--mirror DIR]\n";
    return 2;
  }
  std::ifstream in(manifest);
  if (!in) {
    std::cerr << "respack: cannot read " << manifest << "\n";
    return 1;
  }
  std::map<std::string, std::string> entries;  // sorted: the archive's order never depends on the build
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    // A line without a tab gives an empty name, which the check below refuses; the tab + 1 further
    // down therefore works on a real position. Later tabs belong to the source path.
    std::string name = tab == std::string::npos ? std::string() : line.substr(0, tab);
    if (!SafeEntryName(name)) {
      std::cerr << "respack: bad entry line: " << line << "\n";
      return 1;
    }
    // emplace leaves an existing key alone and says so, which turns a duplicate into an error
    // instead of letting one source silently win.
    if (!entries.emplace(name, line.substr(tab + 1)).second) {
      std::cerr << "respack: entry given twice: " << name << "\n";
      return 1;
    }
  }
  for (const std::string& out : outputs)
    if (!WriteZip(out, entries)) return 1;
  if (!mirror.empty() && !Mirror(mirror, entries)) return 1;
  return 0;
}
