// Card data reaches the log masked: every character but the last four as "*".
#include <gtest/gtest.h>

#include <string>

#include "LogCardData.h"

namespace {

TEST(LogCardData, EveryCharacterButTheLastFourIsMasked) {
  struct Case {
    const char16_t* text;
    const char16_t* masked;
  };
  // The cases sit on both sides of the clear tail: four characters stay, five lose the first. The
  // last text has 23 characters, so 19 are hidden.
  const Case cases[] = {
      {u"", u""},
      {u"123", u"123"},
      {u"1234", u"1234"},
      {u"12345", u"*2345"},
      {u";4111111111111111=2512?", u"*******************512?"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::u16string(c.masked), MaskCardData(c.text));
}

TEST(LogCardData, OnlyPacketsOfTheStripeReaderAreMaskedInEitherEncoding) {
  const char16_t wide[] = u"%B4111111111111111^X";
  const char bytes[] = "4111111111111111";
  DataPacket card;
  card.Source = SourceMSR;
  card.Data = wide;
  // Counts the units without the terminator: 16 are masked and "11^X" stays.
  card.DataLength = 20;
  EXPECT_EQ(u"****************11^X", PacketLogCharacters(card));
  card.PacketEncoding = EncodingBytes;
  card.Data = bytes;
  card.DataLength = 16;
  EXPECT_EQ(u"************1111", PacketLogCharacters(card));
  // Data is still set here, so the length alone must give the empty result.
  card.DataLength = 0;
  EXPECT_EQ(u"", PacketLogCharacters(card));

  DataPacket label;
  label.Source = SourceScanner;
  label.PacketEncoding = EncodingBytes;
  // The literal is split because a hex escape takes in every hex digit after it, so the "0" must
  // start a new piece.
  label.Data =
      "\xE9"
      "0123456789";
  label.DataLength = 11;
  EXPECT_EQ(u"\u00e90123456789", PacketLogCharacters(label)) << "bytes widened as they stand, not masked";
}

}  // namespace
