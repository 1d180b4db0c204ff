// Modules: "Name.dll" is libName.so in the executable's folder and nowhere else. An HMODULE is the
// module's base address (dladdr's dli_fbase), the key of the embedded-resource registry.
#include "win/kernel.h"
#include "win/kernel_file_util.h"
#include "win/resources_registry.h"

#include "base/file_name_conversions.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Module {
  void* base;
  std::string path;
  bool is_program;
};

std::string ExecutablePath() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct RawModule {
  void* base;
  std::string name;
};

// Runs under the loader's list lock: only copies what it needs. The base is where the loader mapped
// the module's first loadable segment, which is what dladdr reports as dli_fbase (and what the
// resource registry keys on); asking dladdr itself would scan each module's symbol table, which for
// a large library costs milliseconds on every call.
int CollectModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* out = static_cast<std::vector<RawModule>*>(data);
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD) {
      const uintptr_t start = static_cast<uintptr_t>(info->dlpi_phdr[i].p_vaddr) & ~(page - 1);
      out->push_back(RawModule{reinterpret_cast<void*>(info->dlpi_addr + start), info->dlpi_name ? info->dlpi_name : ""});
      break;
    }
  return 0;
}

std::vector<Module> Modules() {
  std::vector<RawModule> raw;
  dl_iterate_phdr(CollectModule, &raw);
  std::vector<Module> mods;
  mods.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    bool program = i == 0;  // the loader lists the program first
    mods.push_back(Module{raw[i].base, program ? ExecutablePath() : raw[i].name, program});
  }
  return mods;
}

bool FindModule(HMODULE h, Module& m) {
  for (Module& x : Modules())
    if (h ? x.base == static_cast<void*>(h) : x.is_program) {
      m = x;
      return true;
    }
  return false;
}

std::string BaseName(const std::string& p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Collapses repeated '/' and drops a trailing one; false when a component is "." or "..".
bool NormalizeDir(const std::string& in, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    while (i < in.size() && in[i] == '/') ++i;
    size_t j = in.find('/', i);
    if (j == std::string::npos) j = in.size();
    std::string part = in.substr(i, j - i);
    if (part == "." || part == "..") return false;
    if (!part.empty()) {
      out.push_back('/');
      out += part;
    }
    i = j;
  }
  if (out.empty()) out.assign(1, '/');
  return true;
}

// The shared-object file name for a module name ("Name.dll" or "Name" -> "libName.so"); empty
// when the name is not one we map.
std::string SharedObjectName(const std::string& file) {
  if (file.empty() || file == "." || file == "..") return {};
  for (char c : file)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/') return {};
  std::string stem = file;
  std::string lower = LowerAscii(file);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) stem = file.substr(0, file.size() - 4);
  else if (file.find('.') != std::string::npos) return {};
  if (stem.empty()) return {};
  // Desktop-composition and per-monitor DPI libraries do not exist here.
  std::string ls = LowerAscii(stem);
  if (ls == "dwmapi" || ls == "shcore") return {};
  return "lib" + stem + ".so";
}

// Splits a module name into folder (may be empty) and file.
void SplitName(const std::string& name, std::string& dir, std::string& file) {
  size_t s = name.find_last_of('/');
  if (s == std::string::npos) {
    dir.clear();
    file = name;
  } else {
    dir = name.substr(0, s + 1);
    file = name.substr(s + 1);
  }
}

struct Loaded {
  std::mutex mu;
  std::map<void*, std::vector<void*>> handles;  // base -> dlopen handles, one per LoadLibrary
};

Loaded& LoadedModules() {
  static Loaded* l = new Loaded();
  return *l;
}

void* BaseOfHandle(void* handle) {
  struct link_map* lm = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
  for (const Module& m : Modules())
    if (!m.is_program && m.path == lm->l_name) return m.base;
  return nullptr;
}

// The folders modules load from: the executable's, and the folder of this platform library. They
// are the same folder when the program runs as shipped; test programs live elsewhere and still
// reach the libraries beside the platform.
std::vector<std::string> ModuleFolders() {
  std::vector<std::string> dirs;
  std::string d;
  if (NormalizeDir(velm::ExecutableDir(), d)) dirs.push_back(d);
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolders), &info) && info.dli_fname) {
    std::string lib = info.dli_fname;
    size_t s = lib.find_last_of('/');
    if (s != std::string::npos && NormalizeDir(lib.substr(0, s + 1), d) && d != dirs.front()) dirs.push_back(d);
  }
  return dirs;
}

bool IsModuleFolder(const std::string& normalized) {
  for (const std::string& d : ModuleFolders())
    if (d == normalized) return true;
  return false;
}

HMODULE Fail(DWORD err) {
  SetLastError(err);
  return nullptr;
}

}  // namespace

namespace velm {

std::string ExecutableDir() {
  std::string p = ExecutablePath();
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? std::string() : p.substr(0, s == 0 ? 1 : s);
}

}  // namespace velm

extern "C" {

HMODULE LoadLibraryW(LPCWSTR name) {
  std::string n;
  if (!velm::PathFromWide(name, n) || n.empty()) return Fail(ERROR_INVALID_PARAMETER);
  std::string dir, file;
  SplitName(n, dir, file);
  std::vector<std::string> folders = ModuleFolders();
  if (folders.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  if (!dir.empty()) {
    // Only an absolute path naming a module folder is accepted (and the module folders count as one).
    std::string want_dir;
    if (dir[0] != '/' || !NormalizeDir(dir, want_dir) || !IsModuleFolder(want_dir)) return Fail(ERROR_MOD_NOT_FOUND);
  }
  std::string so = SharedObjectName(file);
  if (so.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  std::string path;
  for (const std::string& f : folders) {
    std::string candidate = (f == "/" ? "" : f) + "/" + so;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Fail(ERROR_BAD_EXE_FORMAT);
  void* base = BaseOfHandle(handle);
  if (!base) {
    dlclose(handle);
    return Fail(ERROR_BAD_EXE_FORMAT);
  }
  Loaded& l = LoadedModules();
  std::lock_guard<std::mutex> lock(l.mu);
  l.handles[base].push_back(handle);
  return static_cast<HMODULE>(base);
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  return LoadLibraryW(base::FileNameToWide(name).c_str());
}

BOOL FreeLibrary(HMODULE h) {
  void* handle = nullptr;
  {
    Loaded& l = LoadedModules();
    std::lock_guard<std::mutex> lock(l.mu);
    auto it = l.handles.find(h);
    if (it != l.handles.end()) {
      handle = it->second.back();
      it->second.pop_back();
      if (it->second.empty()) l.handles.erase(it);
    }
  }
  if (handle) return dlclose(handle) == 0;
  Module m;
  if (h && FindModule(h, m)) return TRUE;  // loaded with the program: stays
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

FARPROC GetProcAddress(HMODULE h, LPCSTR proc) {
  if (!proc || IS_INTRESOURCE(proc)) {  // no ordinals here
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  Module m;
  if (!FindModule(h, m)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* handle = m.is_program ? dlopen(nullptr, RTLD_NOW) : dlopen(m.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* sym = dlsym(handle, proc);
  dlclose(handle);
  // dlsym also searches the module's dependencies; only the module's own exports count.
  Dl_info info{};
  if (!sym || !dladdr(sym, &info) || info.dli_fbase != m.base) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) {
    Module m;
    return FindModule(nullptr, m) ? static_cast<HMODULE>(m.base) : Fail(ERROR_MOD_NOT_FOUND);
  }
  std::string n;
  if (!velm::PathFromWide(name, n) || n.empty()) return Fail(ERROR_INVALID_PARAMETER);
  std::string dir, file;
  SplitName(n, dir, file);
  std::string lower = LowerAscii(file);
  std::string program_name = lower;
  if (program_name.size() > 4 && program_name.compare(program_name.size() - 4, 4, ".exe") == 0)
    program_name.resize(program_name.size() - 4);
  std::string so = LowerAscii(SharedObjectName(file));
  std::string want_dir;
  if (!dir.empty() && !NormalizeDir(dir, want_dir)) return Fail(ERROR_MOD_NOT_FOUND);
  for (const Module& m : Modules()) {
    std::string base = LowerAscii(BaseName(m.path));
    bool match = m.is_program ? base == program_name : (!so.empty() && base == so);
    if (!match) continue;
    if (!dir.empty()) {
      std::string mdir;
      std::string full = m.path.substr(0, m.path.size() - BaseName(m.path).size());
      if (!NormalizeDir(full, mdir)) continue;
      // The module folders count as one: the executable's folder names the platform's libraries too.
      if (mdir != want_dir && !(IsModuleFolder(mdir) && IsModuleFolder(want_dir))) continue;
    }
    return static_cast<HMODULE>(m.base);
  }
  return Fail(ERROR_MOD_NOT_FOUND);
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return GetModuleHandleW(nullptr);
  return GetModuleHandleW(base::FileNameToWide(name).c_str());
}

// A name that does not fit is cut to nSize - 1 characters plus the terminator; the answer is then
// nSize with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE h, LPWSTR buf, DWORD size) {
  Module m;
  if (!FindModule(h, m) || m.path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::u16string p = base::FileNameToWide(m.path);
  if (p.size() < size) {
    std::memmove(buf, p.data(), p.size() * sizeof(char16_t));
    buf[p.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(p.size());
  }
  std::memmove(buf, p.data(), (size - 1) * sizeof(char16_t));
  buf[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

DWORD GetModuleFileNameA(HMODULE h, LPSTR buf, DWORD size) {
  Module m;
  if (!FindModule(h, m) || m.path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (m.path.size() < size) {
    std::memcpy(buf, m.path.c_str(), m.path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(m.path.size());
  }
  std::memcpy(buf, m.path.data(), size - 1);
  buf[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // extern "C"

// ---- Resources --------------------------------------------------------------------------------------
namespace {

// MAKEINTRESOURCE values and "#123" are numbers; other names compare without case.
VelmResourceKey KeyOf(LPCWSTR v) {
  if (IS_INTRESOURCE(v)) return VelmResourceKey::FromInt(LOWORD(reinterpret_cast<ULONG_PTR>(v)));
  if (v[0] == u'#' && v[1]) {
    uint32_t n = 0;
    const WCHAR* p = v + 1;
    for (; *p >= u'0' && *p <= u'9' && n < 0x10000; ++p) n = n * 10 + static_cast<uint32_t>(*p - u'0');
    if (!*p && n < 0x10000) return VelmResourceKey::FromInt(n);
  }
  return VelmResourceKey::FromName(v);
}

const velm::ResourceEntry* Entry(HRSRC r) {
  auto* e = reinterpret_cast<const velm::ResourceEntry*>(r);
  return e && velm::ResourceRegistry::Get().Contains(e) ? e : nullptr;
}

}  // namespace

extern "C" {

HRSRC FindResourceW(HMODULE h, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* base = h;
  if (!base) {
    Module m;
    if (!FindModule(nullptr, m)) return nullptr;
    base = m.base;
  }
  auto& reg = velm::ResourceRegistry::Get();
  VelmResourceKey t = KeyOf(type);
  const velm::ResourceEntry* e = reg.Find(base, KeyOf(name), t);
  if (!e) {
    SetLastError(reg.HasType(base, t) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<velm::ResourceEntry*>(e));
}

HGLOBAL LoadResource(HMODULE, HRSRC r) {
  const velm::ResourceEntry* e = Entry(r);
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<unsigned char*>(e->data);
}

// Resource bytes stay where the module holds them; "locking" answers their address.
LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC r) {
  const velm::ResourceEntry* e = Entry(r);
  if (!e) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(e->size);
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"
