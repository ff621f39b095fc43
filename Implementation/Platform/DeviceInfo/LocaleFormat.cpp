// GetDateFormatW and GetTimeFormatW for the device's one locale (English, United
// States): picture strings expanded field by field.
#include <string>

#include "DeviceInfo/PlatformLocale.h"

namespace {

constexpr const char16_t* kMonths[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                         u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr const char16_t* kDays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                      u"Thursday", u"Friday", u"Saturday"};

void AppendNumber(std::u16string& out, unsigned value, size_t minDigits) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  while (digits.size() < minDigits) digits.insert(digits.begin(), u'0');
  out += digits;
}

// One field of a picture: letter repeated count times.
void AppendField(std::u16string& out, char16_t letter, size_t count, const SYSTEMTIME& time, bool date) {
  const std::u16string name = date ? u"dMy" : u"hHmst";
  if (name.find(letter) == std::u16string::npos) {
    out.append(count, letter);
    return;
  }
  const size_t pad = count >= 2 ? 2 : 1;
  switch (letter) {
    case u'd':
      if (count >= 4)
        out += kDays[time.wDayOfWeek % 7];
      else if (count == 3)
        out += std::u16string(kDays[time.wDayOfWeek % 7]).substr(0, 3);
      else
        AppendNumber(out, time.wDay, pad);
      break;
    case u'M': {
      const unsigned month = time.wMonth >= 1 && time.wMonth <= 12 ? time.wMonth : 1;
      if (count >= 4)
        out += kMonths[month - 1];
      else if (count == 3)
        out += std::u16string(kMonths[month - 1]).substr(0, 3);
      else
        AppendNumber(out, month, pad);
      break;
    }
    case u'y':
      if (count >= 3)
        AppendNumber(out, time.wYear, 4);
      else
        AppendNumber(out, time.wYear % 100u, pad);
      break;
    case u'h': {
      const unsigned hour = time.wHour % 12u;
      AppendNumber(out, hour == 0 ? 12 : hour, pad);
      break;
    }
    case u'H': AppendNumber(out, time.wHour, pad); break;
    case u'm': AppendNumber(out, time.wMinute, pad); break;
    case u's': AppendNumber(out, time.wSecond, pad); break;
    case u't': out += time.wHour < 12 ? (count >= 2 ? u"AM" : u"A") : (count >= 2 ? u"PM" : u"P"); break;
    default: break;
  }
}

std::u16string Expand(const std::u16string& picture, const SYSTEMTIME& time, bool date) {
  std::u16string out;
  for (size_t at = 0; at < picture.size();) {
    const char16_t c = picture[at];
    if (c == u'\'' && at + 1 < picture.size() && picture[at + 1] == u'\'') {
      out += u'\'';
      at += 2;
      continue;
    }
    if (c == u'\'') {
      ++at;
      while (at < picture.size()) {
        if (picture[at] == u'\'') {
          if (at + 1 < picture.size() && picture[at + 1] == u'\'') {
            out += u'\'';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        out += picture[at++];
      }
      continue;
    }
    size_t count = 1;
    while (at + count < picture.size() && picture[at + count] == c) ++count;
    AppendField(out, c, count, time, date);
    at += count;
  }
  return out;
}

int Format(DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size, bool date) {
  if (flags != 0 || size < 0 || (buffer == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME now{};
  if (time == nullptr) {
    GetLocalTime(&now);
    time = &now;
  }
  const std::u16string picture = format != nullptr ? std::u16string(format) : (date ? u"M/d/yyyy" : u"h:mm:ss tt");
  const std::u16string text = Expand(picture, *time, date);
  const size_t needed = text.size() + 1;
  if (size == 0) return static_cast<int>(needed);
  if (needed > static_cast<size_t>(size)) {
    buffer[0] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<int>(needed);
}

}  // namespace

extern "C" int GetDateFormatW(LCID, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size) {
  return Format(flags, time, format, buffer, size, true);
}

extern "C" int GetTimeFormatW(LCID, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size) {
  return Format(flags, time, format, buffer, size, false);
}
