// The UTF-16 string functions of the device: length, copy, concatenation, comparison
// with and without case, bounded copies and integer reading.
#include <climits>

#include "Text/PlatformText.h"

namespace {

// Every comparison goes through one loop, Compare, and the four public comparison functions differ
// just in the limit and case flag they pass. The copies come in two kinds: lstrcpyW and lstrcatW
// rely on the caller for room, while the counted ones keep the last unit for the terminator. Case
// mapping covers the ASCII letters alone, so other letters compare by their code units. No state
// is kept between calls.
constexpr size_t kStrsafeMaxCch = 2147483647;

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c; }
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c; }

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Compares at most count units (count < 0: no limit); null sorts before any text.
int Compare(LPCWSTR a, LPCWSTR b, long long count, bool ignoreCase) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  // With count 3, "abcX" and "abcY" compare equal, because the loop ends before index 3 is read.
  for (long long i = 0; count < 0 || i < count; ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    if (ignoreCase) {
      x = AsciiLower(x);
      y = AsciiLower(y);
    }
    if (x != y) return Sign(static_cast<int>(x) - static_cast<int>(y));
    // x equals y here, so both texts end together; going on would read past both terminators.
    if (x == 0) break;
  }
  return 0;
}

}  // namespace

extern "C" {

int lstrlenW(LPCWSTR text) {
  if (text == nullptr) return 0;
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src) {
  if (dest == nullptr || src == nullptr) return nullptr;
  size_t i = 0;
  do {
    dest[i] = src[i];
  } while (src[i++] != 0);
  return dest;
}

LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int count) {
  if (dest == nullptr || count <= 0) return dest;
  int i = 0;
  if (src != nullptr) {
    // count includes the terminator: for count 4 and "hello" the loop stops at i = 3, leaving
    // "hel" and room for the zero.
    for (; i < count - 1 && src[i] != 0; ++i) dest[i] = src[i];
  }
  dest[i] = 0;
  return dest;
}

LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src) {
  if (dest == nullptr || src == nullptr) return nullptr;
  lstrcpyW(dest + lstrlenW(dest), src);
  return dest;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, -1, false); }
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, -1, true); }
int StrCmpNW(LPCWSTR a, LPCWSTR b, int count) { return count <= 0 ? 0 : Compare(a, b, count, false); }
int StrCmpNIW(LPCWSTR a, LPCWSTR b, int count) { return count <= 0 ? 0 : Compare(a, b, count, true); }

WCHAR CharUpperW1(WCHAR c) { return AsciiUpper(c); }
WCHAR CharLowerW1(WCHAR c) { return AsciiLower(c); }

HRESULT StringCchCopyW(LPWSTR dest, size_t cch, LPCWSTR src) {
  if (dest == nullptr || cch == 0 || cch > kStrsafeMaxCch) return STRSAFE_E_INVALID_PARAMETER;
  size_t i = 0;
  if (src != nullptr) {
    for (; i < cch - 1 && src[i] != 0; ++i) dest[i] = src[i];
  }
  dest[i] = 0;
  // src[i] is the first unit not copied. With cch 4, "abc" stops on its terminator and succeeds;
  // "abcd" stops on the 'd' and reports truncation, with "abc" already stored.
  return (src != nullptr && src[i] != 0) ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

HRESULT StringCchCatW(LPWSTR dest, size_t cch, LPCWSTR src) {
  if (dest == nullptr || cch == 0 || cch > kStrsafeMaxCch) return STRSAFE_E_INVALID_PARAMETER;
  size_t length = 0;
  while (length < cch && dest[length] != 0) ++length;
  if (length == cch) return STRSAFE_E_INVALID_PARAMETER;  // destination not terminated within cch
  // The old terminator is overwritten. At least one unit remains at this point, so the copy always
  // has room to terminate.
  return StringCchCopyW(dest + length, cch - length, src);
}

LONG wtolW(LPCWSTR text) {
  if (text == nullptr) return 0;
  size_t i = 0;
  while (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')) ++i;
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') negative = text[i++] == u'-';
  long long value = 0;
  // The limit is 2147483648, one above INT32_MAX, so "-2147483648" stays exact after the sign is
  // applied. Capping after each digit keeps the next multiplication by ten within long long
  // however many digits follow.
  constexpr long long kLimit = static_cast<long long>(INT32_MAX) + 1;
  for (; text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > kLimit) value = kLimit;  // saturate; clamped below
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(value);
}

}  // extern "C"
