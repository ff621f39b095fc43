// Card data in the log: data from the magnetic stripe reader (packet Source 2) is
// written to the log only masked, each character but the last four as "*", so a
// card number never stands in the log in the clear. The data log writes a packet's
// characters through PacketLogCharacters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "DataPacket.h"

// Characters at the end of card data that the log shows as they are.
inline constexpr size_t kCardDataClearTail = 4;

// True for a packet whose data is card data.
bool IsCardData(const DataPacket& packet);

// The text with every unit but the last four replaced by '*'; four or fewer stay.
std::u16string MaskCardData(std::u16string_view text);

// The packet's characters as the log may show them: one UTF-16 unit per character
// (a byte of encoding 0 widened as it stands), masked when the packet is card data.
// DataLength 0 or no data gives "".
std::u16string PacketLogCharacters(const DataPacket& packet);
