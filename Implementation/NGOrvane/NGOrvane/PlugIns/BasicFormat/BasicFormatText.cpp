// The text of one packet formatted by the basic format step.
#include "BasicFormatText.h"

#include <cstdint>

// Computes a packet's output text one UTF-16 unit at a time. The length is worked out first in 64
// bits, which rejects oversized results before any data is read and lets the string reserve its
// space once. Each unit is then fetched, case-mapped and written plain or as digits, between
// prefix and suffix.
char16_t BasicFormatUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0x80) return c;
  // 0xF7 is the division sign, which has no case. Example: 0xE9 becomes 0xC9.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Must come before the range below, which would turn 0x3C2 into the unassigned 0x3A2.
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  // These letters lie 0x50 apart, not 0x20: 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

char16_t BasicFormatLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  return c;
}

namespace {

constexpr char16_t kLowerDigits[] = u"0123456789abcdef";
constexpr char16_t kUpperDigits[] = u"0123456789ABCDEF";

// Unit i of the packet's data as UTF-16: a byte keeps its value (0 to 255).
char16_t DataUnit(const DataPacket& packet, uint32_t i) {
  // Reading as unsigned keeps 0xE9 at 233 instead of sign-extending it.
  if (packet.PacketEncoding == EncodingBytes) return static_cast<const uint8_t*>(packet.Data)[i];
  return static_cast<const char16_t*>(packet.Data)[i];
}

char16_t Cased(uint32_t sendData, char16_t c) {
  if (sendData == SendDataUpper) return BasicFormatUpper(c);
  if (sendData == SendDataLower) return BasicFormatLower(c);
  return c;
}

}  // namespace

bool BuildBasicFormatText(const BasicFormatSettings& settings, const DataPacket& packet, std::u16string& out) {
  out.clear();
  const bool withData = settings.SendData != SendDataNone && packet.DataLength != 0 && packet.Data != nullptr;
  // HexBytes wins if both hex fields are set, matching the branch order in the loop.
  const uint64_t perUnit = settings.HexBytes != 0 ? 2 : settings.HexUnits != 0 ? 4 : 1;
  const uint64_t length = uint64_t{settings.Prefix.size()} + (withData ? perUnit * packet.DataLength : 0) +
                          uint64_t{settings.Suffix.size()} + (settings.SendTab != 0 ? 1 : 0) +
                          (settings.SendEnter != 0 ? 1 : 0);
  // Four digits for each of 0x40000000 units make 0x100000000, one past the limit.
  if (length > UINT32_MAX) return false;
  out.reserve(static_cast<size_t>(length));

  out += settings.Prefix;
  if (withData) {
    for (uint32_t i = 0; i < packet.DataLength; ++i) {
      // Case changes before the digits are made, so an upper-cased 'a' is written as 0041, not
      // 0061.
      const char16_t c = Cased(settings.SendData, DataUnit(packet, i));
      if (settings.HexBytes != 0) {
        // Only the low byte is written: U+0100 gives 00.
        out.push_back(kLowerDigits[(c >> 4) & 0xF]);
        out.push_back(kLowerDigits[c & 0xF]);
      } else if (settings.HexUnits != 0) {
        out.push_back(kUpperDigits[(c >> 12) & 0xF]);
        out.push_back(kUpperDigits[(c >> 8) & 0xF]);
        out.push_back(kUpperDigits[(c >> 4) & 0xF]);
        out.push_back(kUpperDigits[c & 0xF]);
      } else {
        out.push_back(c);
      }
    }
  }
  out += settings.Suffix;
  if (settings.SendTab != 0) out.push_back(u'\t');
  if (settings.SendEnter != 0) out.push_back(u'\r');
  return true;
}
