// wsprintfW with Windows' rules: %s is wide, %S narrow (UTF-8), %c wide, %C narrow; flags '-', '0',
// '#'; width and precision; 'l', 'h' and "I64" sizes; no floating point; the output holds at most
// 1024 characters with the terminator.
#include "win/kernel.h"

#include <cstdint>
#include <string>

namespace {

// Formats text in two stages: Format parses each specification into a Spec and turns the argument
// into a body and an optional prefix, then EmitField applies precision and padding. The result is
// built in a string, cut to the limit, and only then copied to the caller's buffer. wsprintfW
// merely wraps its arguments for wvsprintfW.
constexpr size_t kMaxOut = 1024;

struct Spec {
  bool left = false, zero = false, alt = false;
  int width = 0;
  // -1 means no precision was given, which differs from an explicit 0.
  int precision = -1;
  enum { kDefault, kShort, kLong, k64 } size = kDefault;
};

// Peels off the lowest digit and puts it in front: 31 in base 16 gives "f", then "1f". The loop
// body runs once even for 0, which yields "0".
std::u16string Digits(uint64_t v, unsigned base, bool upper) {
  const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(d[v % base]));
    v /= base;
  } while (v);
  return s;
}

void Pad(std::u16string& out, size_t n, char16_t c) { out.append(n, c); }

void EmitField(std::u16string& out, const Spec& sp, const std::u16string& prefix, std::u16string body,
               bool numeric) {
  // Precision is a minimum digit count and excludes the prefix: "%5.3d" with 7 makes "007", then
  // two spaces go in front.
  if (numeric && sp.precision >= 0 && body.size() < static_cast<size_t>(sp.precision))
    body.insert(0, static_cast<size_t>(sp.precision) - body.size(), u'0');
  size_t len = prefix.size() + body.size();
  size_t w = sp.width > 0 ? static_cast<size_t>(sp.width) : 0;
  size_t pad = w > len ? w - len : 0;
  if (sp.left) {
    out += prefix;
    out += body;
    // Left alignment wins over the zero flag and always pads with spaces.
    Pad(out, pad, u' ');
  } else if (sp.zero) {
    // Zeros go between prefix and digits: "%#06x" with 255 gives "0x00ff".
    out += prefix;
    Pad(out, pad, u'0');
    out += body;
  } else {
    Pad(out, pad, u' ');
    out += prefix;
    out += body;
  }
}

std::u16string Format(const char16_t* f, va_list ap) {
  std::u16string out;
  while (*f && out.size() < kMaxOut) {
    if (*f != u'%') {
      out.push_back(*f++);
      continue;
    }
    ++f;
    Spec sp;
    // Leading zeros are taken as flags here, so "%08x" means zero padding and width 8.
    for (;; ++f) {
      if (*f == u'-') sp.left = true;
      else if (*f == u'0') sp.zero = true;
      else if (*f == u'#') sp.alt = true;
      else break;
    }
    while (*f >= u'0' && *f <= u'9') {
      // Digits stop counting once the value reaches 100000, which keeps the int from overflowing
      // while the rest are still skipped.
      if (sp.width < 100000) sp.width = sp.width * 10 + (*f - u'0');
      ++f;
    }
    if (*f == u'.') {
      ++f;
      sp.precision = 0;
      while (*f >= u'0' && *f <= u'9') {
        if (sp.precision < 100000) sp.precision = sp.precision * 10 + (*f - u'0');
        ++f;
      }
    }
    if (*f == u'l' || *f == u'w') {
      sp.size = Spec::kLong;
      ++f;
    } else if (*f == u'h') {
      sp.size = Spec::kShort;
      ++f;
    } else if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
      sp.size = Spec::k64;
      f += 3;
    }
    char16_t type = *f;
    // A format that ends inside a specification stops here and prints nothing for it.
    if (!type) break;
    ++f;
    switch (type) {
      case u'd':
      case u'i': {
        // Only "I64" reads 64 bits; 'l' reads an int, since a Windows long has 32 bits.
        int64_t v = sp.size == Spec::k64 ? va_arg(ap, int64_t) : va_arg(ap, int);
        // Keeps the low 16 bits with their sign: 65535 under "%hd" prints -1.
        if (sp.size == Spec::kShort) v = static_cast<int16_t>(v);
        // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit
        // the signed type.
        uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        std::u16string body = (sp.precision == 0 && v == 0) ? u"" : Digits(mag, 10, false);
        EmitField(out, sp, v < 0 ? u"-" : u"", body, true);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        uint64_t v = sp.size == Spec::k64 ? va_arg(ap, uint64_t) : va_arg(ap, unsigned int);
        if (sp.size == Spec::kShort) v = static_cast<uint16_t>(v);
        unsigned base = type == u'u' ? 10 : 16;
        std::u16string body = (sp.precision == 0 && v == 0) ? u"" : Digits(v, base, type == u'X');
        std::u16string prefix;
        if (sp.alt && type != u'u' && v != 0) prefix = type == u'X' ? u"0X" : u"0x";
        EmitField(out, sp, prefix, body, true);
        break;
      }
      case u'c':
      case u'C': {
        int v = va_arg(ap, int);
        // An explicit size beats the letter's case: "%hc" is narrow and "%lC" is wide.
        bool narrow = sp.size == Spec::kShort || (type == u'C' && sp.size != Spec::kLong);
        char16_t ch = narrow ? static_cast<char16_t>(static_cast<unsigned char>(v)) : static_cast<char16_t>(v);
        Spec cs = sp;
        cs.zero = false;
        // A zero character adds no text, only the padding of the width.
        EmitField(out, cs, u"", ch ? std::u16string(1, ch) : std::u16string(), false);
        break;
      }
      case u's':
      case u'S': {
        bool narrow = sp.size == Spec::kShort || (type == u'S' && sp.size != Spec::kLong);
        std::u16string body;
        if (narrow) {
          const char* s = va_arg(ap, const char*);
          body = s ? velm::Utf8ToUtf16(s) : u"(null)";
        } else {
          const char16_t* s = va_arg(ap, const char16_t*);
          if (!s) {
            body = u"(null)";
          } else {
            // Without a precision, reading stops at the output limit, as further characters could
            // not be printed.
            size_t lim = sp.precision >= 0 ? static_cast<size_t>(sp.precision) : kMaxOut;
            size_t n = 0;
            while (n < lim && s[n]) ++n;  // never reads past the precision
            body.assign(s, n);
          }
        }
        // Cuts converted narrow text and "(null)" as well, counted in UTF-16 units: a null under
        // "%.3s" gives "(nu".
        if (sp.precision >= 0 && body.size() > static_cast<size_t>(sp.precision)) body.resize(sp.precision);
        Spec ss = sp;
        ss.zero = false;
        EmitField(out, ss, u"", body, false);
        break;
      }
      default:
        out.push_back(type);  // "%%" and unknown types print the character
        break;
    }
  }
  // One wide field can overshoot the loop's limit, so the cut to 1023 units happens here and
  // leaves room for the terminator.
  if (out.size() > kMaxOut - 1) out.resize(kMaxOut - 1);
  return out;
}

}  // namespace

extern "C" {

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  if (!buffer || !format) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  va_list ap;
  // Formatting consumes a copy, so the caller's list is not advanced.
  va_copy(ap, args);
  std::u16string s = Format(format, ap);
  va_end(ap);
  // The buffer's size is unknown here; the caller must provide room for up to 1024 units. The
  // returned length leaves out the terminator.
  std::char_traits<char16_t>::copy(buffer, s.data(), s.size());
  buffer[s.size()] = 0;
  return static_cast<int>(s.size());
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = wvsprintfW(buffer, format, ap);
  va_end(ap);
  return n;
}

}  // extern "C"
