// Date and time texts of the device's locale (English, United States): GetDateFormatW
// and GetTimeFormatW with picture strings.
//
// Pictures: d dd ddd dddd (day, day name), M MM MMM MMMM (month, month name), y yy yyyy
// (year), h hh H HH (12- and 24-hour clock), m mm, s ss, t tt ("A"/"AM", "P"/"PM");
// text in single quotes is copied ('' is one quote), other characters stand as they are.
// Without a picture the locale's own: dates "M/d/yyyy", times "h:mm:ss tt".
#pragma once

#include "Base/PlatformTypes.h"
#include "Time/PlatformTime.h"

using LCID = DWORD;
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u

extern "C" {
// time null: the current local time. Returns the characters written with the
// terminator; size 0 returns the size needed and writes nothing. 0 with
// ERROR_INSUFFICIENT_BUFFER when the text does not fit (the buffer is left
// terminated), ERROR_INVALID_PARAMETER for a null buffer with a size or flags other
// than 0.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size);
}
