// Writes the decoding tables of code page 936 (GBK read as GB18030) as C++ source, from ICU's
// converters, at build time: made at run time they cost every process that reads a GBK book some
// milliseconds before its first page.
//
//   make_gbk_tables OUT.inc
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "win/gb18030_forms.h"

namespace {

using velm::gb18030::FourByteForm;
using velm::gb18030::kFourByteBmpForms;

// What ICU could not decode is marked with U+0000, which no form decodes to.
void MarkZero(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
              UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  const UChar zero = 0;
  ucnv_cbToUWriteUChars(args, &zero, 1, 0, err);
}

// table[i] = the BMP character the i-th form of `bytes` (each `width` bytes) stands for, else 0.
bool DecodeForms(const char* icu_name, const std::string& bytes, size_t width, std::vector<uint16_t>* table) {
  table->assign(bytes.size() / width, 0);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(icu_name, &err);
  if (U_FAILURE(err) || !cnv) return false;
  ucnv_setToUCallBack(cnv, MarkZero, nullptr, nullptr, nullptr, &err);
  std::vector<UChar> units(bytes.size() + 8);
  std::vector<int32_t> offsets(units.size());
  UChar* target = units.data();
  const char* source = bytes.data();
  ucnv_toUnicode(cnv, &target, units.data() + units.size(), &source, bytes.data() + bytes.size(), offsets.data(),
                 true, &err);
  ucnv_close(cnv);
  if (U_FAILURE(err)) return false;
  const size_t n = static_cast<size_t>(target - units.data());
  for (size_t k = 0; k < n; ++k) {
    const UChar u = units[k];
    if (offsets[k] < 0 || static_cast<size_t>(offsets[k]) % width != 0 || u == 0 || (u >= 0xD800 && u <= 0xDFFF))
      continue;
    // A form that gave more than one unit (a supplementary character) is no BMP entry.
    if ((k + 1 < n && offsets[k + 1] == offsets[k]) || (k > 0 && offsets[k - 1] == offsets[k])) continue;
    (*table)[static_cast<size_t>(offsets[k]) / width] = u;
  }
  return true;
}

void WriteArray(FILE* f, const char* declaration, const std::vector<uint16_t>& v) {
  std::fprintf(f, "%s = {", declaration);
  for (size_t i = 0; i < v.size(); ++i) std::fprintf(f, "%s0x%x,", i % 16 ? "" : "\n", v[i]);
  std::fprintf(f, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_gbk_tables OUT.inc\n");
    return 2;
  }
  std::string pairs;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) pairs += {static_cast<char>(lead), static_cast<char>(trail)};
  std::string fours(kFourByteBmpForms * 4, '\0');
  for (uint32_t i = 0; i < kFourByteBmpForms; ++i) FourByteForm(i, &fours[i * 4]);
  std::vector<uint16_t> pair, four, singles;
  if (!DecodeForms("gb18030", pairs, 2, &pair) || !DecodeForms("windows-936-2000", std::string("\x80\xFF", 2), 1, &singles) ||
      !DecodeForms("gb18030", fours, 4, &four)) {
    std::fprintf(stderr, "make_gbk_tables: ICU has no GB18030 or windows-936 converter\n");
    return 1;
  }
  // The trail byte 0x7F makes no pair, whatever ICU made of the two bytes.
  for (size_t lead = 0; lead < 126; ++lead) pair[lead * 191 + (0x7F - 0x40)] = 0;
  const std::string out = argv[1], part = out + ".part";
  FILE* f = std::fopen(part.c_str(), "w");
  if (!f) {
    std::perror(part.c_str());
    return 1;
  }
  std::fprintf(f, "// Made by make_gbk_tables from ICU's gb18030 and windows-936-2000 converters; 0: no character.\n");
  std::fprintf(f, "constexpr char16_t kGbkSingle80 = 0x%x, kGbkSingleFF = 0x%x;\n", singles[0], singles[1]);
  WriteArray(f, "constexpr char16_t kGbkPairs[126 * 191]", pair);
  WriteArray(f, "constexpr char16_t kGbkFours[39420]", four);
  const bool ok = std::fclose(f) == 0;
  if (!ok || std::rename(part.c_str(), out.c_str()) != 0) {
    std::perror(out.c_str());
    return 1;
  }
  return 0;
}
