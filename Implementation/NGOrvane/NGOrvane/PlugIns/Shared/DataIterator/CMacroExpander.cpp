// CMacroExpander: one function per macro group; every text is read into a buffer of
// at most 260 characters.
#include "CMacroExpander.h"

#include <cstdio>

#include "DeviceInfo/PlatformLocale.h"
#include "IDataIteratorEngine.h"
#include "IpAddressText.h"
#include "LabelTypeTable.h"
#include "Modules/PlatformModules.h"
#include "Resources/PlatformResources.h"
#include "Windows/PlatformWindows.h"

namespace {

// Turns a macro's group and item characters into text. Expand picks the group's function, which
// checks the item, fills the caller's string and returns true, or returns false with the string
// untouched. The texts come from the packet, the cached device texts, the clock, the foreground
// window or the engine set for the process. A source that fails for a known item gives a
// substitute text and still counts as success.
constexpr int kTextSize = MAX_PATH;
constexpr UINT kEngineVersionString = 105;

std::u16string Ascii(const char* text) {
  std::u16string wide;
  for (; *text != '\0'; ++text) wide.push_back(static_cast<char16_t>(*text));
  return wide;
}

std::u16string Decimal(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return Ascii(text);
}

std::u16string Hexadecimal(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return Ascii(text);
}

// Changes only A to Z; other characters of a locale's text pass through as they are.
std::u16string LowerCase(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

std::u16string UpperCase(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

// The foreground application's program path; empty when it cannot be had.
std::u16string ForegroundProgramPath() {
  HWND window = GetForegroundWindow();
  if (window == nullptr) return {};
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == 0) return {};
  WCHAR path[kTextSize] = {};
  // The process id is passed in place of a module handle, so that the path is that of the
  // foreground process and not of the caller.
  const DWORD length =
      GetModuleFileNameW(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(processId)), path, kTextSize);
  if (length == 0) return {};
  // Ends the text even when the path filled the whole buffer.
  path[kTextSize - 1] = 0;
  return path;
}

}  // namespace

// A null LocalTime is replaced here, while a null Ticks is passed on and replaced by CDeviceTexts.
CMacroExpander::CMacroExpander(MacroClock clock)
    : m_localTime(clock.LocalTime != nullptr ? clock.LocalTime : &GetLocalTime), m_device(clock.Ticks) {}

bool CMacroExpander::Expand(char16_t group, char16_t item, const DataPacket& packet, std::u16string* text) {
  switch (group) {
    case u'0': return PacketItem(item, packet, text);
    case u'2': return NetworkItem(item, text);
    case u'4': return DeviceItem(item, text);
    case u'5': return DateItem(item, text);
    case u'6': return TimeItem(item, text);
    case u'7': return EngineItem(item, text);
    default: return false;
  }
}

bool CMacroExpander::PacketItem(char16_t item, const DataPacket& packet, std::u16string* text) {
  // Tested before the source because the queue length applies to packets of every source; without
  // an engine it reads 0.
  if (item == u'4') {
    IDataIteratorEngine* engine = GetDataIteratorEngine();
    *text = Decimal(engine != nullptr ? engine->GetQueueStepValue(packet.DataPath) : 0);
    return true;
  }
  // The label type is known only for scanned labels.
  if (packet.Source != SourceScanner) return false;
  switch (item) {
    case u'1': *text = LabelTypeName(packet.Codec); return true;
    case u'2': *text = Decimal(packet.Codec); return true;
    case u'3': *text = Hexadecimal(packet.Codec); return true;
    default: return false;
  }
}

bool CMacroExpander::NetworkItem(char16_t item, std::u16string* text) {
  // Checked first, so an unknown item causes no network look-up.
  if (item < u'0' || item > u'9') return false;
  const std::u16string& address = m_device.IpAddress();
  const unsigned number = static_cast<unsigned>(item - u'0');
  if (number == 0)
    *text = address;
  else if (number <= 4)
    *text = IpOctet(address, number);
  else if (number == 5)
    *text = PaddedIpAddress(address);
  else
    *text = PadOctet(IpOctet(address, number - 5));
  return true;
}

bool CMacroExpander::DeviceItem(char16_t item, std::u16string* text) {
  switch (item) {
    case u'0': *text = m_device.OemName(); return true;
    case u'1': *text = m_device.OemVersion(); return true;
    case u'2': *text = m_device.Serial(); return true;
    case u'3': *text = m_device.UnitId(); return true;
    case u'4': *text = m_device.Battery(); return true;
    default: return false;
  }
}

bool CMacroExpander::DateItem(char16_t item, std::u16string* text) {
  // The item digit is the index, so the order is fixed and the range test below must match the
  // number of pictures.
  static constexpr const char16_t* kPictures[] = {u"yyyy.MM.dd", u"yyyy", u"yy", u"MM", u"MMMM", u"dd", u"ddd"};
  if (item < u'0' || item > u'6') return false;
  SYSTEMTIME now{};
  // The clock is read anew for each macro, so two macros in one output can fall on either side of
  // a second or of midnight.
  m_localTime(&now);
  // Zeroed so that the text is empty if the formatting writes nothing.
  WCHAR buffer[kTextSize] = {};
  GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &now, kPictures[item - u'0'], buffer, kTextSize);
  *text = buffer;
  return true;
}

bool CMacroExpander::TimeItem(char16_t item, std::u16string* text) {
  // Item 1 is the locale's own format (no picture).
  static constexpr const char16_t* kPictures[] = {u"HH:mm:ss", nullptr, u"HH", u"h", u"mm", u"ss", u"tt", u"tt"};
  // Guards the index into the eight pictures, as in DateItem.
  if (item < u'0' || item > u'7') return false;
  SYSTEMTIME now{};
  m_localTime(&now);
  WCHAR buffer[kTextSize] = {};
  GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &now, kPictures[item - u'0'], buffer, kTextSize);
  *text = buffer;
  // Items 6 and 7 share the picture "tt" and differ only in the case applied here.
  if (item == u'6') *text = LowerCase(*text);
  if (item == u'7') *text = UpperCase(*text);
  return true;
}

bool CMacroExpander::EngineItem(char16_t item, std::u16string* text) {
  WCHAR buffer[kTextSize] = {};
  switch (item) {
    case u'0':
      // The null module name means the running program, so the string comes from that program's
      // resources; without it the text is empty.
      if (LoadStringW(GetModuleHandleW(nullptr), kEngineVersionString, buffer, kTextSize) <= 0) buffer[0] = 0;
      *text = buffer;
      return true;
    case u'1':
    case u'2': {
      std::u16string path = ForegroundProgramPath();
      if (path.empty()) {
        *text = u"UNKNOWN APPLICATION";
      } else if (item == u'2') {
        // "\Windows\OVTextApp.exe" gives "OVTextApp.exe". A path with no backslash, or with
        // nothing after the last one, is kept whole.
        const size_t slash = path.rfind(u'\\');
        *text = slash != std::u16string::npos && slash + 1 < path.size() ? path.substr(slash + 1) : path;
      } else {
        *text = path;
      }
      return true;
    }
    case u'3': {
      // A window with an empty title is treated like no window, since the title call then returns
      // 0.
      HWND window = GetForegroundWindow();
      *text = window != nullptr && GetWindowTextW(window, buffer, kTextSize) > 0 ? std::u16string(buffer)
                                                                                 : u"UNKNOWN WINDOW TITLE";
      return true;
    }
    case u'4': {
      IDataIteratorEngine* engine = GetDataIteratorEngine();
      if (engine == nullptr || !engine->GetProfileName(buffer, kTextSize)) {
        *text = u"CURRENT PROFILE UNKNOWN";
      } else {
        // Ends the text whatever the engine wrote, before it is read as a string.
        buffer[kTextSize - 1] = 0;
        *text = buffer;
      }
      return true;
    }
    default: return false;
  }
}
