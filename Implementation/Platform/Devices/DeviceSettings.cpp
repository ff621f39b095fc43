// Settings of the virtual device's feedback hardware with their defaults.
#include "Devices/DeviceSettings.h"

#include "Registry/PlatformRegistry.h"
#include "Text/PlatformText.h"

namespace Platform::Devices {
namespace {
constexpr const char16_t* kLedKey = u"Devices\\LED";
constexpr DWORD kDefaultLedCount = 2;
constexpr const char16_t* kDefaultLedColours = u"green,red";
}  // namespace

DWORD LedCount() { return ReadDeviceSettingNumber(kLedKey, u"Count", kDefaultLedCount); }

// Colours go by their place in the list, so with the default "green,red" LED 0 is green, LED 1 is
// red and LED 2 is "unknown". Since SplitSetting drops empty pieces, "green,,red" still gives red
// to LED 1.
std::string LedColour(UINT number) {
  const std::vector<std::u16string> colours =
      SplitSetting(ReadDeviceSettingText(kLedKey, u"Colours", kDefaultLedColours), u',');
  return number < colours.size() ? ToUtf8(colours[number]) : std::string("unknown");
}

std::vector<std::u16string> SplitSetting(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  // For "green,red" the pieces end at 5 and 9, and start then becomes 10, past the size.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace Platform::Devices
