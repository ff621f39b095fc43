// Masking card data for the log.
#include "LogCardData.h"

bool IsCardData(const DataPacket& packet) { return packet.Source == SourceMSR; }

std::u16string MaskCardData(std::u16string_view text) {
  std::u16string masked(text);
  // Besides leaving short text alone, this test keeps the unsigned subtraction below from wrapping
  // round to a huge count.
  if (masked.size() > kCardDataClearTail) {
    const size_t hidden = masked.size() - kCardDataClearTail;
    masked.replace(0, hidden, hidden, u'*');
  }
  return masked;
}

std::u16string PacketLogCharacters(const DataPacket& packet) {
  std::u16string characters;
  if (packet.Data == nullptr || packet.DataLength == 0) return characters;
  characters.reserve(packet.DataLength);
  if (packet.PacketEncoding == EncodingBytes) {
    const auto* bytes = static_cast<const unsigned char*>(packet.Data);
    // Reading through unsigned char keeps a byte such as 0xE9 as U+00E9; a signed char would be
    // sign-extended to 0xFFE9.
    for (uint32_t i = 0; i < packet.DataLength; ++i) characters.push_back(static_cast<char16_t>(bytes[i]));
  } else {
    // Here DataLength counts UTF-16 units, not bytes.
    characters.assign(static_cast<const char16_t*>(packet.Data), packet.DataLength);
  }
  return IsCardData(packet) ? MaskCardData(characters) : characters;
}
