#include "exports/elf_symbols.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace exports_test {

namespace {

// One read of the whole file (a character iterator over a large test program takes seconds).
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::string data(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(data.data(), size)) data.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return data;
}

// A record of type T at offset `at`, or false when it would run past the end.
template <class T>
bool At(const std::string& data, uint64_t at, T* out) {
  if (at > data.size() || data.size() - at < sizeof(T)) return false;
  std::memcpy(out, data.data() + at, sizeof(T));
  return true;
}

std::string StringAt(const std::string& data, const Elf64_Shdr& strtab, uint64_t index) {
  if (index >= strtab.sh_size || strtab.sh_offset > data.size()) return {};
  const uint64_t at = strtab.sh_offset + index;
  if (at >= data.size()) return {};
  const char* s = data.data() + at;
  const size_t room = std::min<uint64_t>(data.size() - at, strtab.sh_size - index);
  return std::string(s, strnlen(s, room));
}

}  // namespace

bool IsElf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[SELFMAG] = {};
  return in.read(magic, SELFMAG) && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
}

ElfSymbols ReadElf(const std::string& path, bool with_symbols) {
  ElfSymbols r;
  const std::string data = ReadAll(path);
  Elf64_Ehdr eh{};
  if (!At(data, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB) {
    r.error = path + ": not a 64-bit little-endian ELF file";
    return r;
  }
  for (uint16_t i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph{};
    if (At(data, eh.e_phoff + uint64_t{i} * eh.e_phentsize, &ph) && ph.p_type == PT_INTERP) r.is_program = true;
  }
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  for (uint16_t i = 0; i < eh.e_shnum; ++i)
    if (!At(data, eh.e_shoff + uint64_t{i} * eh.e_shentsize, &sections[i])) {
      r.error = path + ": section table cut short";
      return r;
    }
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strtab = sections[sh.sh_link];
    if (!with_symbols && (sh.sh_type == SHT_DYNSYM || sh.sh_type == SHT_SYMTAB)) continue;
    if (sh.sh_type == SHT_DYNSYM || sh.sh_type == SHT_SYMTAB) {
      const uint64_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
      for (uint64_t k = 1; k < count; ++k) {
        Elf64_Sym sym{};
        if (!At(data, sh.sh_offset + k * sh.sh_entsize, &sym)) break;
        if (sym.st_shndx == SHN_UNDEF) continue;
        const std::string name = StringAt(data, strtab, sym.st_name);
        if (name.empty()) continue;
        const int bind = ELF64_ST_BIND(sym.st_info);
        const int type = ELF64_ST_TYPE(sym.st_info);
        if (sh.sh_type == SHT_DYNSYM) {
          // A weak virtual table is one of vague linkage (its class has no key function): every module
          // that makes such an object carries the same table and the loader merges them, as with type
          // information. A class with a key function has its table where that function is.
          const bool vague_vtable = bind == STB_WEAK && name.compare(0, 4, "_ZTV") == 0;
          if (bind != STB_LOCAL && !vague_vtable) r.exported.insert(name);
        } else if (type == STT_FUNC || type == STT_OBJECT) {
          r.defined.insert(name);
        }
      }
    } else if (sh.sh_type == SHT_DYNAMIC) {
      const uint64_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
      for (uint64_t k = 0; k < count; ++k) {
        Elf64_Dyn dyn{};
        if (!At(data, sh.sh_offset + k * sh.sh_entsize, &dyn) || dyn.d_tag == DT_NULL) break;
        if (dyn.d_tag == DT_NEEDED) r.needed.push_back(StringAt(data, strtab, dyn.d_un.d_val));
      }
    }
  }
  r.ok = true;
  return r;
}

}  // namespace exports_test
