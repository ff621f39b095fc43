// Number and truth-value text of the XML library, always in the C locale whatever the
// process locale: integers in decimal, numbers with six decimals and the trailing zeros
// and point removed, truth values "1" and "0".
#pragma once

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CXmlElement.h"

namespace xmlnumbers {

constexpr int kIntTextSize = 12;      // any int32 with its sign and NUL
constexpr int kDoubleTextSize = 330;  // any double with six decimals and its NUL

namespace detail {

inline bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// strtod in the C locale, for the rare texts from_chars cannot take whole (values beyond
// the range of double, which strtod turns into infinity or a denormal or zero).
inline double StrtodInC(const char* text) {
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c == static_cast<locale_t>(nullptr)) {
    return 0.0;
  }
  const double value = strtod_l(text, nullptr, c);
  freelocale(c);
  return value;
}

}  // namespace detail

// Leading white space, an optional sign, digits up to the first other character; 0 without
// digits; beyond the 32-bit range the result is clamped to it.
inline int32_t ReadInt(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  while (detail::IsCSpace(*text)) {
    ++text;
  }
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  int64_t magnitude = 0;
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > kLimit) {
      magnitude = kLimit;  // further digits keep it clamped
    }
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) {
    return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// Like atof in the C locale: white space, sign, decimal or hex digits, exponent, inf, nan.
inline double ReadDouble(const char* text) {
  if (text == nullptr) {
    return 0.0;
  }
  const char* p = text;
  while (detail::IsCSpace(*p)) {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (*p == '+' || *p == '-') {
    return 0.0;  // one sign only: from_chars would take a second '-' as the number's own
  }
  const char* end = p + std::strlen(p);
  double value = 0.0;
  std::from_chars_result result{};
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (detail::IsHexDigit(p[2]) || (p[2] == '.' && detail::IsHexDigit(p[3])))) {
    result = std::from_chars(p + 2, end, value, std::chars_format::hex);
  } else {
    result = std::from_chars(p, end, value, std::chars_format::general);
  }
  if (result.ec == std::errc::result_out_of_range) {
    return detail::StrtodInC(text);
  }
  if (result.ec != std::errc()) {
    return 0.0;  // no number at all, as atof gives
  }
  return negative ? -value : value;
}

// "1", or "true" in any case.
inline bool ReadBool(const char* text) {
  return text != nullptr && (std::strcmp(text, "1") == 0 || XmlEqualNoCase(text, "true"));
}

// Writes the decimal form and a NUL; returns the text.
inline const char* FormatInt(int32_t value, char (&text)[kIntTextSize]) {
  const auto result = std::to_chars(text, text + kIntTextSize - 1, value);
  *result.ptr = '\0';
  return text;
}

// Six decimals, then trailing zeros and a trailing point removed; returns the text.
inline const char* FormatDouble(double value, char (&text)[kDoubleTextSize]) {
  const auto result = std::to_chars(text, text + kDoubleTextSize - 1, value, std::chars_format::fixed, 6);
  char* end = result.ec == std::errc() ? result.ptr : text;
  *end = '\0';
  if (std::strchr(text, '.') != nullptr) {
    while (end > text && end[-1] == '0') {
      *--end = '\0';
    }
    if (end > text && end[-1] == '.') {
      *--end = '\0';
    }
  }
  return text;
}

// The sum clamped to the 32-bit range.
inline int32_t AddClamped(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  if (sum > INT32_MAX) {
    return INT32_MAX;
  }
  if (sum < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(sum);
}

}  // namespace xmlnumbers
