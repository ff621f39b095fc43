// Conversions between UTF-8 (up to six bytes per code point), UTF-16 and Base64.
// The UTF-8 decoder checks every continuation byte and never stands still, so a walk
// over any byte string ends at its NUL; everything the encoders write decodes again.
#include "XmlConvert.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800U && unit <= 0xDBFFU; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00U && unit <= 0xDFFFU; }

// The code point of a UTF-8 sequence as one or two UTF-16 units; returns the count.
uint32_t ToUtf16Units(uint32_t codePoint, WCHAR* out) {
  if (codePoint >= 0x10000U && codePoint <= 0x10FFFFU) {
    const uint32_t v = codePoint - 0x10000U;
    if (out != nullptr) {
      out[0] = static_cast<WCHAR>(0xD800U + (v >> 10));
      out[1] = static_cast<WCHAR>(0xDC00U + (v & 0x3FFU));
    }
    return 2;
  }
  if (codePoint > 0x10FFFFU || IsHighSurrogate(codePoint) || IsLowSurrogate(codePoint)) {
    codePoint = kReplacement;  // no UTF-16 form, or a lone surrogate
  }
  if (out != nullptr) {
    out[0] = static_cast<WCHAR>(codePoint);
  }
  return 1;
}

// The code point at text[0] (a pair counts as one); stores the units consumed.
uint32_t ReadUtf16(const WCHAR* text, uint32_t* consumed) {
  const uint32_t unit = text[0];
  *consumed = 1;
  if (IsHighSurrogate(unit)) {
    const uint32_t low = text[1];
    if (IsLowSurrogate(low)) {
      *consumed = 2;
      return 0x10000U + ((unit - 0xD800U) << 10) + (low - 0xDC00U);
    }
    return kReplacement;
  }
  if (IsLowSurrogate(unit)) {
    return kReplacement;
  }
  return unit;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a Base64 character, -1 to skip it, -2 for an error.
int SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c < 0x21 || c == 0x7F) return -1;  // space and control characters are skipped
  return -2;                             // other graphic characters and bytes >= 0x80
}

struct Base64Walk {
  uint32_t bytes = 0;         // bytes of the full groups, plus those of a final partial group
  bool badCharacter = false;  // stopped at a graphic character outside the alphabet
  bool lonePending = false;   // the text ended with a single pending character
};

// One pass over Base64 text; writes the bytes when out is given.
Base64Walk WalkBase64(const char* text, unsigned char* out) {
  Base64Walk walk;
  uint32_t group = 0;
  int pending = 0;
  for (const char* p = text;; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == 0 || c == '=') {
      break;
    }
    const int sextet = SextetOf(c);
    if (sextet == -1) {
      continue;
    }
    if (sextet == -2) {
      walk.badCharacter = true;
      return walk;
    }
    group = (group << 6) | static_cast<uint32_t>(sextet);
    if (++pending == 4) {
      if (out != nullptr) {
        out[walk.bytes] = static_cast<unsigned char>(group >> 16);
        out[walk.bytes + 1] = static_cast<unsigned char>(group >> 8);
        out[walk.bytes + 2] = static_cast<unsigned char>(group);
      }
      walk.bytes += 3;
      group = 0;
      pending = 0;
    }
  }
  if (pending == 1) {
    walk.lonePending = true;
  } else if (pending == 2) {
    if (out != nullptr) {
      out[walk.bytes] = static_cast<unsigned char>(group >> 4);
    }
    walk.bytes += 1;
  } else if (pending == 3) {
    if (out != nullptr) {
      out[walk.bytes] = static_cast<unsigned char>(group >> 10);
      out[walk.bytes + 1] = static_cast<unsigned char>(group >> 2);
    }
    walk.bytes += 2;
  }
  return walk;
}

}  // namespace

uint32_t Utf8EncodeChar(uint32_t codePoint, char* out) {
  uint32_t count = 0;
  unsigned char lead = 0;
  if (codePoint < 0x80U) {
    if (out != nullptr) {
      out[0] = static_cast<char>(codePoint);
    }
    return 1;
  }
  if (codePoint < 0x800U) {
    count = 2;
    lead = 0xC0;
  } else if (codePoint < 0x10000U) {
    count = 3;
    lead = 0xE0;
  } else if (codePoint < 0x200000U) {
    count = 4;
    lead = 0xF0;
  } else if (codePoint < 0x4000000U) {
    count = 5;
    lead = 0xF8;
  } else if (codePoint <= 0x7FFFFFFFU) {
    count = 6;
    lead = 0xFC;
  } else {
    return 0;
  }
  if (out != nullptr) {
    for (uint32_t i = count - 1; i > 0; --i) {
      out[i] = static_cast<char>(0x80U | (codePoint & 0x3FU));
      codePoint >>= 6;
    }
    out[0] = static_cast<char>(lead | codePoint);
  }
  return count;
}

uint32_t Utf8DecodeChar(const char* text, uint32_t* codePoint) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const unsigned char lead = bytes[0];
  uint32_t value = 0;
  uint32_t length = 0;
  uint32_t minimum = 0;
  if (lead < 0x80U) {
    value = lead;
    length = lead == 0 ? 0 : 1;
  } else if (lead < 0xC0U || lead >= 0xFEU) {
    value = kReplacement;  // a stray continuation byte, or 0xFE / 0xFF
    length = 1;
  } else {
    // Lead bytes 0xC0 to 0xFD: the sequence length, the bits the lead carries and the
    // smallest code point that needs that many bytes (anything less is overlong).
    struct LeadForm {
      unsigned below;
      uint32_t length;
      uint32_t bits;
      uint32_t minimum;
    };
    static constexpr LeadForm kForms[] = {{0xE0U, 2, 0x1FU, 0x80U},
                                          {0xF0U, 3, 0x0FU, 0x800U},
                                          {0xF8U, 4, 0x07U, 0x10000U},
                                          {0xFCU, 5, 0x03U, 0x200000U},
                                          {0xFEU, 6, 0x01U, 0x4000000U}};
    for (const LeadForm& form : kForms) {
      if (lead < form.below) {
        length = form.length;
        value = lead & form.bits;
        minimum = form.minimum;
        break;
      }
    }
    for (uint32_t i = 1; i < length; ++i) {
      if (!IsContinuation(bytes[i])) {
        // Cut short (also by the NUL): the lead and the good continuations go.
        length = i;
        value = kReplacement;
        break;
      }
      value = (value << 6) | (bytes[i] & 0x3FU);
    }
    if (value != kReplacement && value < minimum) {
      value = kReplacement;  // overlong form, such as C0 80 for a hidden NUL
    }
  }
  if (codePoint != nullptr) {
    *codePoint = value;
  }
  return length;
}

uint32_t Utf8ToUtf16(WCHAR* out, const char* text) {
  uint32_t units = 0;
  for (;;) {
    uint32_t codePoint = 0;
    const uint32_t length = Utf8DecodeChar(text, &codePoint);
    if (length == 0) {
      break;
    }
    text += length;
    units += ToUtf16Units(codePoint, out != nullptr ? out + units : nullptr);
  }
  if (out != nullptr) {
    out[units] = 0;
  }
  return units;
}

WCHAR* Utf8ToUtf16Buffer(WCHAR* out, const char* text) {
  Utf8ToUtf16(out, text);
  return out;
}

uint32_t Utf8ToUtf16Size(const char* text) { return (Utf8ToUtf16(nullptr, text) + 1) * 2; }

uint32_t Utf16ToUtf8Size(const WCHAR* text) {
  uint32_t bytes = 1;
  while (*text != 0) {
    uint32_t consumed = 0;
    bytes += Utf8EncodeChar(ReadUtf16(text, &consumed), nullptr);
    text += consumed;
  }
  return bytes;
}

char* Utf16ToUtf8(char* out, const WCHAR* text) {
  if (out == nullptr) {
    return nullptr;
  }
  char* p = out;
  while (*text != 0) {
    uint32_t consumed = 0;
    p += Utf8EncodeChar(ReadUtf16(text, &consumed), p);
    text += consumed;
  }
  *p = '\0';
  return out;
}

uint32_t Base64EncodedSize(uint32_t count) { return (count / 3 + (count % 3 != 0 ? 1 : 0)) * 4 + 1; }

int32_t Base64Encode(const void* data, uint32_t count, char* out) {
  const auto* in = static_cast<const unsigned char*>(data);
  uint32_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *out++ = kAlphabet[(group >> 18) & 0x3FU];
    *out++ = kAlphabet[(group >> 12) & 0x3FU];
    *out++ = kAlphabet[(group >> 6) & 0x3FU];
    *out++ = kAlphabet[group & 0x3FU];
  }
  const uint32_t rest = count - i;
  if (rest != 0) {
    const uint32_t group = (uint32_t{in[i]} << 16) | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0U);
    *out++ = kAlphabet[(group >> 18) & 0x3FU];
    *out++ = kAlphabet[(group >> 12) & 0x3FU];
    *out++ = rest == 2 ? kAlphabet[(group >> 6) & 0x3FU] : '=';
    *out++ = '=';
  }
  *out = '\0';
  return 1;
}

char* Base64EncodeTo(char* out, const void* data, uint32_t count) {
  Base64Encode(data, count, out);
  return out;
}

uint32_t Base64DecodedSize(const char* text) {
  const Base64Walk walk = WalkBase64(text, nullptr);
  return walk.lonePending ? 0 : walk.bytes;
}

uint32_t Base64Decode(const char* text, void* out) {
  // Checked first, so that a text that fails leaves the buffer untouched.
  const Base64Walk check = WalkBase64(text, nullptr);
  if (check.badCharacter || check.lonePending || check.bytes == 0) {
    return 0;
  }
  return WalkBase64(text, static_cast<unsigned char*>(out)).bytes;
}

void* Base64DecodeTo(void* out, const char* text, uint32_t* count) {
  const uint32_t bytes = Base64Decode(text, out);
  if (count != nullptr) {
    *count = bytes;
  }
  return out;
}
