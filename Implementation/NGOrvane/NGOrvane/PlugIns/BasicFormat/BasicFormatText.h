// BasicFormatText: builds the text the basic format step sends on for one packet:
// prefix, the packet's data (left out, unchanged, upper- or lower-cased, or written as
// hexadecimal digits), suffix, then TAB and CR when asked for.
//
//   std::u16string out;
//   if (BuildBasicFormatText(settings, *packet, out)) ...send out as a UTF-16 packet
#pragma once

#include <string>

#include "BasicFormatSettings.h"
#include "DataPacket.h"

// The upper and lower case of one UTF-16 unit: ASCII, Latin-1, Greek and Cyrillic
// letters; every other unit stays as it is.
char16_t BasicFormatUpper(char16_t c);
char16_t BasicFormatLower(char16_t c);

// Replaces out with the formatted text. False (out empty) when the text would not fit
// the packet's 32-bit DataLength. A packet without data counts as empty.
bool BuildBasicFormatText(const BasicFormatSettings& settings, const DataPacket& packet, std::u16string& out);
