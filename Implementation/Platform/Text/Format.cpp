// The device's wide printf: parses conversions and writes them to a CFormatOutput.
// %s is a UTF-16 string and %S an 8-bit (UTF-8) one, as in the device's wide
// functions; "l" is 32 bits wide as on the device, "ll" and "I64" 64 bits, "I", "z",
// "t" and "j" pointer-sized. Floating point goes through the host's printf in the C
// locale; everything else is formatted here. %n writes nothing.
#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "Text/FormatOutput.h"
#include "Text/PlatformText.h"

namespace Platform {
namespace {

// Walks the format once, gathers each conversion's flags, width, precision and size in a
// FieldFormat, then fetches the argument and passes it to a converter. The converters split their
// result into prefix and body, and PutField pads both to the width. The entry points differ in the
// output they attach: a growing string, or a buffer with one unit held back for the terminator.
// Arguments must be fetched in format order and at the right width, because va_arg can check
// neither.
enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kPointer, kWide };

// Starts afresh for each conversion. hasPrecision stands apart from precision because "%.0d" and
// "%d" differ: for the value 0 the first prints nothing, the second prints 0.
struct FieldFormat {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  Size size = Size::kDefault;
};

// Pads a converted field (prefix such as a sign or "0x", then the body) to the width.
void PutField(CFormatOutput& out, const FieldFormat& field, std::u16string_view prefix, std::u16string_view body,
              bool zeroPadAllowed) {
  // The prefix counts towards the width, and zeros go between it and the body: -42 under "%05d"
  // has length 3, so two zeros make -0042. A field longer than its width is printed whole, and the
  // left flag wins over the zero flag.
  const size_t length = prefix.size() + body.size();
  const size_t pad = field.width > length ? field.width - length : 0;
  if (field.left) {
    out.Put(prefix);
    out.Put(body);
    out.Repeat(u' ', pad);
  } else if (field.zero && zeroPadAllowed) {
    out.Put(prefix);
    out.Repeat(u'0', pad);
    out.Put(body);
  } else {
    out.Repeat(u' ', pad);
    out.Put(prefix);
    out.Put(body);
  }
}

// Widens byte by byte, which is right for ASCII only; 8-bit strings from callers go through
// ToUtf16 instead.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void PutInteger(CFormatOutput& out, const FieldFormat& field, char conversion, unsigned long long magnitude,
                bool negative) {
  const bool isSigned = conversion == 'd' || conversion == 'i';
  unsigned base = 10;
  const char* digits = "0123456789abcdef";
  if (conversion == 'x' || conversion == 'p') base = 16;
  if (conversion == 'X') {
    base = 16;
    digits = "0123456789ABCDEF";
  }
  if (conversion == 'o') base = 8;

  std::u16string body;
  // Digits come out lowest first, so each goes in front of the earlier ones. For 0 the loop never
  // runs, and the body stays empty until the minimum below fills it.
  for (unsigned long long v = magnitude; v != 0; v /= base)
    body.insert(body.begin(), static_cast<char16_t>(digits[v % base]));
  const size_t minimum = field.hasPrecision ? field.precision : 1;
  if (body.size() < minimum) body.insert(0, minimum - body.size(), u'0');
  // The # flag asks for a leading zero in octal, added only if the precision has not already given
  // one: 15 prints as 017 under both "%#o" and "%#.3o".
  if (conversion == 'o' && field.alternate && (body.empty() || body[0] != u'0')) body.insert(body.begin(), u'0');

  std::u16string prefix;
  if (isSigned) {
    if (negative) {
      prefix = u"-";
    } else if (field.plus) {
      prefix = u"+";
    } else if (field.space) {
      prefix = u" ";
    }
  }
  // Zero takes no 0x. Assigning over the prefix loses no sign, since the base 16 conversions are
  // never signed.
  if (field.alternate && magnitude != 0 && base == 16 && conversion != 'p') prefix = conversion == 'X' ? u"0X" : u"0x";
  // A given precision turns the zero flag off: 7 under "%05.3d" becomes two spaces and 007.
  PutField(out, field, prefix, body, !field.hasPrecision);
}

// Leaves sign and digits to snprintf but keeps the width away from it, so that PutField pads
// floats as it does integers. Under "%08.2f", -2.5 comes back as -2.50, is split into - and 2.50,
// and gets three zeros in between: -0002.50.
void PutFloat(CFormatOutput& out, const FieldFormat& field, char conversion, double value) {
  // The C locale, so the decimal point is always '.' whatever the program set.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  std::string format = "%";
  if (field.plus) format += '+';
  if (field.space) format += ' ';
  if (field.alternate) format += '#';
  if (field.hasPrecision) format += "." + std::to_string(field.precision > INT_MAX ? INT_MAX : field.precision);
  format += conversion;

  // uselocale switches the calling thread only, and the previous locale must be put back once the
  // text is made. If the C locale could not be created, the thread's own stays in use.
  const locale_t previous =
      cLocale != static_cast<locale_t>(nullptr) ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
  char small[64];
  std::string text;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // snprintf returns the full length even when the text does not fit, which gives the size for a
  // second run. 1e100 under "%f" needs 108 characters and takes that way.
  const int length = std::snprintf(small, sizeof(small), format.c_str(), value);
  if (length >= 0 && static_cast<size_t>(length) < sizeof(small)) {
    text.assign(small, static_cast<size_t>(length));
  } else if (length > 0) {
    // The extra character is room for snprintf's terminator and is dropped again afterwards.
    text.resize(static_cast<size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    text.resize(static_cast<size_t>(length));
  }
#pragma GCC diagnostic pop
  if (previous != static_cast<locale_t>(nullptr)) uselocale(previous);

  size_t signLength = (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) ? 1 : 0;
  // With 0x in the prefix, zero padding lands after it. For inf the split falls inside the word,
  // but the halves still print side by side because zero padding is off for it.
  if ((conversion == 'a' || conversion == 'A') && text.size() >= signLength + 2) signLength += 2;  // "0x"
  // Infinity and NaN are padded with spaces even under the zero flag: "%05.0f" gives two spaces
  // and inf.
  const bool finite = std::isfinite(value);
  PutField(out, field, Widen(std::string_view(text).substr(0, signLength)),
           Widen(std::string_view(text).substr(signLength)), finite);
}

// The precision is an upper limit in UTF-16 units, the width a lower one. The zero flag has no
// effect on text.
void PutText(CFormatOutput& out, const FieldFormat& field, std::u16string_view text) {
  if (field.hasPrecision && text.size() > field.precision) text = text.substr(0, field.precision);
  PutField(out, field, u"", text, false);
}

void PutWideString(CFormatOutput& out, const FieldFormat& field, const char16_t* text) {
  if (text == nullptr) {
    PutText(out, field, u"(null)");
    return;
  }
  size_t length = 0;  // never read past the precision: the text need not be terminated there
  while ((!field.hasPrecision || length < field.precision) && text[length] != 0) ++length;
  PutText(out, field, std::u16string_view(text, length));
}

// Here the precision limits the bytes read, before they are converted; "%.2S" never touches a
// third byte.
void PutNarrowString(CFormatOutput& out, const FieldFormat& field, const char* text) {
  if (text == nullptr) {
    PutText(out, field, u"(null)");
    return;
  }
  size_t length = 0;
  while ((!field.hasPrecision || length < field.precision) && text[length] != 0) ++length;
  PutText(out, field, ToUtf16(std::string_view(text, length)));
}

// Reads a width or precision: digits (saturating) or '*' from the arguments.
size_t ReadNumber(const char16_t*& f) {
  // Only digits are read here; FormatInto deals with '*' itself. No digits give 0, so "%.f" means
  // a precision of zero.
  size_t value = 0;
  while (*f >= u'0' && *f <= u'9') {
    // The check comes before the multiplication, so the value cannot wrap round; once at SIZE_MAX
    // it stays there for all further digits.
    value = value > (SIZE_MAX - 9) / 10 ? SIZE_MAX : value * 10 + static_cast<size_t>(*f - u'0');
    ++f;
  }
  return value > INT_MAX ? INT_MAX : value;
}

// Moves f past the size prefix to the conversion letter, or leaves it in place if there is no
// prefix.
Size ReadSize(const char16_t*& f) {
  switch (*f) {
    case u'h':
      ++f;
      if (*f == u'h') {
        ++f;
        return Size::kChar;
      }
      return Size::kShort;
    case u'l':
      ++f;
      if (*f == u'l') {
        ++f;
        return Size::kLongLong;
      }
      return Size::kLong;
    case u'w': ++f; return Size::kWide;
    case u'L': ++f; return Size::kDefault;  // long double is double on the device
    case u'q': ++f; return Size::kLongLong;
    case u'z':
    case u't':
    case u'j': ++f; return Size::kPointer;
    case u'I':
      // The && stops at a mismatch, so f[2] is not read when f[1] is already the terminator.
      if (f[1] == u'6' && f[2] == u'4') {
        f += 3;
        return Size::kLongLong;
      }
      if (f[1] == u'3' && f[2] == u'2') {
        f += 3;
        return Size::kDefault;
      }
      ++f;
      return Size::kPointer;
    default: return Size::kDefault;
  }
}

// Small types arrive promoted to int and are cut back here: 65527 under "%hd" becomes -9. The l
// prefix falls to the default and reads 32 bits, so a 64-bit value needs ll or I64.
void ReadSigned(va_list* args, Size size, unsigned long long& magnitude, bool& negative) {
  long long value = 0;
  switch (size) {
    case Size::kChar: value = static_cast<signed char>(va_arg(*args, int)); break;
    case Size::kShort: value = static_cast<short>(va_arg(*args, int)); break;
    case Size::kLongLong: value = va_arg(*args, long long); break;
    case Size::kPointer: value = va_arg(*args, intptr_t); break;
    default: value = va_arg(*args, int32_t); break;
  }
  negative = value < 0;
  // Subtracting in unsigned arithmetic also works for the lowest long long, whose positive
  // counterpart does not fit the signed type.
  magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
}

unsigned long long ReadUnsigned(va_list* args, Size size) {
  switch (size) {
    case Size::kChar: return static_cast<unsigned char>(va_arg(*args, unsigned int));
    case Size::kShort: return static_cast<unsigned short>(va_arg(*args, unsigned int));
    case Size::kLongLong: return va_arg(*args, unsigned long long);
    case Size::kPointer: return va_arg(*args, uintptr_t);
    default: return va_arg(*args, uint32_t);
  }
}

// A byte from 0x80 up is only a piece of a UTF-8 sequence and means nothing alone, so it becomes
// U+FFFD.
char16_t NarrowChar(int value) {
  const auto byte = static_cast<unsigned char>(value);
  return byte < 0x80 ? static_cast<char16_t>(byte) : static_cast<char16_t>(0xFFFD);
}

}  // namespace

void FormatInto(CFormatOutput& out, LPCWSTR format, va_list argsIn) {
  if (format == nullptr) return;
  va_list args;
  // Works on a copy, so the caller's list is not advanced, and &args below has the type the read
  // functions expect even where va_list is an array.
  va_copy(args, argsIn);
  const char16_t* f = format;
  while (*f != 0) {
    if (*f != u'%') {
      const char16_t* start = f;
      while (*f != 0 && *f != u'%') ++f;
      out.Put(std::u16string_view(start, static_cast<size_t>(f - start)));
      continue;
    }
    ++f;
    FieldFormat field;
    // Flags may come in any order and repeat. A leading 0 is taken here, so "%05d" is the zero
    // flag with width 5.
    for (;; ++f) {
      if (*f == u'-')
        field.left = true;
      else if (*f == u'+')
        field.plus = true;
      else if (*f == u' ')
        field.space = true;
      else if (*f == u'#')
        field.alternate = true;
      else if (*f == u'0')
        field.zero = true;
      else
        break;
    }
    if (*f == u'*') {
      ++f;
      const int width = va_arg(args, int);
      if (width < 0) field.left = true;
      // Negated as long long, because the lowest int has no positive int counterpart.
      field.width = width < 0 ? static_cast<size_t>(-static_cast<long long>(width)) : static_cast<size_t>(width);
    } else {
      field.width = ReadNumber(f);
    }
    if (*f == u'.') {
      ++f;
      field.hasPrecision = true;
      if (*f == u'*') {
        ++f;
        const int precision = va_arg(args, int);
        // A negative precision from '*' counts as none given.
        field.hasPrecision = precision >= 0;
        field.precision = precision < 0 ? 0 : static_cast<size_t>(precision);
      } else {
        field.precision = ReadNumber(f);
      }
    }
    field.size = ReadSize(f);
    const char16_t conversion = *f;
    // The format ended inside a conversion: "50%" prints 50 and stops.
    if (conversion == 0) break;
    ++f;
    switch (conversion) {
      case u'd':
      case u'i': {
        unsigned long long magnitude = 0;
        bool negative = false;
        ReadSigned(&args, field.size, magnitude, negative);
        PutInteger(out, field, 'd', magnitude, negative);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': PutInteger(out, field, static_cast<char>(conversion), ReadUnsigned(&args, field.size), false); break;
      case u'p': {
        FieldFormat pointer = field;
        // A precision of two digits per byte forces the leading zeros: with 8-byte pointers, 0xFF
        // prints as 14 zeros and FF.
        pointer.hasPrecision = true;
        pointer.precision = sizeof(void*) * 2;
        PutInteger(out, pointer, 'X', reinterpret_cast<uintptr_t>(va_arg(args, void*)), false);
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': PutFloat(out, field, static_cast<char>(conversion), va_arg(args, double)); break;
      case u'c':
      case u'C': {
        const int value = va_arg(args, int);
        const bool narrow = field.size == Size::kShort ||
                            (conversion == u'C' && field.size != Size::kLong && field.size != Size::kWide);
        const char16_t unit = narrow ? NarrowChar(value) : static_cast<char16_t>(value);
        FieldFormat character = field;
        // Otherwise "%.0c" would cut the character away.
        character.hasPrecision = false;
        PutText(out, character, std::u16string_view(&unit, 1));
        break;
      }
      case u's':
      case u'S': {
        const bool narrow = field.size == Size::kShort ||
                            (conversion == u'S' && field.size != Size::kLong && field.size != Size::kWide);
        if (narrow) {
          PutNarrowString(out, field, va_arg(args, const char*));
        } else {
          PutWideString(out, field, va_arg(args, const char16_t*));
        }
        break;
      }
      // The argument is still fetched, so that later conversions read their own.
      case u'n':
        (void)va_arg(args, void*);  // counts are never written back
        break;
      case u'%': out.Put(u'%'); break;
      default:
        // No argument is fetched here, as its type is unknown.
        out.Put(conversion);  // an unknown conversion stands for itself
        break;
    }
  }
  va_end(args);
}

std::u16string VFormatW(LPCWSTR format, va_list args) {
  std::u16string text;
  CFormatOutput out(&text);
  FormatInto(out, format, args);
  return text;
}

std::u16string FormatW(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = VFormatW(format, args);
  va_end(args);
  return text;
}

}  // namespace Platform

extern "C" {

HRESULT StringCchVPrintfW(LPWSTR dest, size_t cch, LPCWSTR format, va_list args) {
  // These cases return without touching dest; a null format, checked next, leaves an empty string.
  if (dest == nullptr || cch == 0 || cch > 2147483647u) return STRSAFE_E_INVALID_PARAMETER;
  if (format == nullptr) {
    dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  // Holding back one unit keeps dest[out.Written()] inside the buffer even when the text was cut.
  Platform::CFormatOutput out(dest, cch - 1);
  Platform::FormatInto(out, format, args);
  dest[out.Written()] = 0;
  return out.Truncated() ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

HRESULT StringCchPrintfW(LPWSTR dest, size_t cch, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const HRESULT result = StringCchVPrintfW(dest, cch, format, args);
  va_end(args);
  return result;
}

// Formats into a string first and then copies it whole. dest must have room for the text and its
// terminator, as no size is known here.
int wsprintfW(LPWSTR dest, LPCWSTR format, ...) {
  if (dest == nullptr) return 0;
  va_list args;
  va_start(args, format);
  std::u16string text = Platform::VFormatW(format, args);
  va_end(args);
  text.copy(dest, text.size());
  dest[text.size()] = 0;
  return text.size() > INT_MAX ? INT_MAX : static_cast<int>(text.size());
}

}  // extern "C"
