// UTF-16 text of the device: the string functions and printf-style formatting that
// the system's code calls, plus conversions to and from the host's UTF-8.
//
// Formatting follows the device's wide printf: %s and %ls take a UTF-16 string,
// %S and %hs take an 8-bit (UTF-8) string, %c a UTF-16 unit, %C an 8-bit character;
// %d %i %u %x %X %o %p %f %e %g %% with flags (- + 0 space #), width and precision
// (also as *) and the size prefixes h, hh, l, ll, I64, I32, I, z, t, j. As on the
// device, "l" is 32 bits wide (LONG, DWORD); "ll" and "I64" take 64-bit values and I,
// z, t, j pointer-sized ones. %p prints all hex digits of the pointer in upper case,
// %n writes nothing, an unknown conversion prints its letter, and a null string
// prints "(null)". Numbers are formatted in the C locale.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "Base/PlatformTypes.h"

extern "C" {
int lstrlenW(LPCWSTR text);                             // 0 for null
LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src);              // unbounded, as on the device
LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int count);  // at most count-1 units, always ends in 0
LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src);
int lstrcmpW(LPCWSTR a, LPCWSTR b);   // by code unit; -1, 0 or 1
int lstrcmpiW(LPCWSTR a, LPCWSTR b);  // ignores the case of ASCII letters
int StrCmpNW(LPCWSTR a, LPCWSTR b, int count);
int StrCmpNIW(LPCWSTR a, LPCWSTR b, int count);
WCHAR CharUpperW1(WCHAR c);  // ASCII letters only
WCHAR CharLowerW1(WCHAR c);

// Bounded copies and formatting: the destination holds cch units including the
// terminator. On truncation the text is cut at cch-1 units and the result is
// STRSAFE_E_INSUFFICIENT_BUFFER; otherwise S_OK.
HRESULT StringCchCopyW(LPWSTR dest, size_t cch, LPCWSTR src);
HRESULT StringCchCatW(LPWSTR dest, size_t cch, LPCWSTR src);
HRESULT StringCchPrintfW(LPWSTR dest, size_t cch, LPCWSTR format, ...);
HRESULT StringCchVPrintfW(LPWSTR dest, size_t cch, LPCWSTR format, va_list args);

// Unbounded device formatting (wsprintf); callers size the buffer. Returns the units
// written. New code uses StringCchPrintfW or Platform::FormatW.
int wsprintfW(LPWSTR dest, LPCWSTR format, ...);

// Integer reading of the device's C library: leading white space, optional sign,
// digits; results outside the 32-bit range are clamped.
LONG wtolW(LPCWSTR text);
}

#ifndef S_OK
#define S_OK (static_cast<HRESULT>(0))
#endif
#ifndef S_FALSE
#define S_FALSE (static_cast<HRESULT>(1))
#endif
#define STRSAFE_E_INSUFFICIENT_BUFFER (static_cast<HRESULT>(0x8007007AL))
#define STRSAFE_E_INVALID_PARAMETER (static_cast<HRESULT>(0x80070057L))

namespace Platform {

// Formats into a std::u16string (no size limit).
std::u16string FormatW(LPCWSTR format, ...);
std::u16string VFormatW(LPCWSTR format, va_list args);

// UTF-16 <-> UTF-8 for host interfaces (file names, environment, console). Surrogate
// pairs become one 4-byte sequence; unpaired surrogates and invalid UTF-8 become U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// Case folding used wherever the device matches names without regard to case (file
// and folder names): ASCII, Latin-1, Greek and Cyrillic letters fold to lower case.
char16_t FoldCase(char16_t c);
// <0, 0 or >0, comparing unit by unit after FoldCase.
int CompareNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace Platform
