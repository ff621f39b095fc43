// Tests of the UTF-8, UTF-16 and Base64 conversions: the encoding table, a decoder that
// rejects broken sequences yet always moves on, characters beyond the 16-bit range in
// both directions, and Base64 at its edge lengths and with bad text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "XmlConvert.h"

namespace {

std::string Encode(uint32_t codePoint) {
  char out[8] = {};
  const uint32_t count = Utf8EncodeChar(codePoint, out);
  EXPECT_EQ(Utf8EncodeChar(codePoint, nullptr), count);
  return std::string(out, count);
}

std::u16string ToUtf16(const char* text) {
  std::u16string out(Utf8ToUtf16Size(text) / 2, u'#');
  EXPECT_EQ(Utf8ToUtf16(out.data(), text) + 1, out.size()) << text;
  EXPECT_EQ(out.back(), 0);
  out.pop_back();
  return out;
}

std::string ToUtf8(const std::u16string& text) {
  std::string out(Utf16ToUtf8Size(text.c_str()), '#');
  Utf16ToUtf8(out.data(), text.c_str());
  EXPECT_EQ(out.back(), '\0');
  EXPECT_EQ(std::strlen(out.c_str()) + 1, out.size());
  out.pop_back();
  return out;
}

TEST(XmlUtf8, EncodeTable) {
  struct Case {
    uint32_t codePoint;
    const char* bytes;
  } const cases[] = {{0x41, "A"},
                     {0xE9, "\xC3\xA9"},
                     {0x7FF, "\xDF\xBF"},
                     {0x20AC, "\xE2\x82\xAC"},
                     {0x1F600, "\xF0\x9F\x98\x80"},
                     {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
                     {0x200000, "\xF8\x88\x80\x80\x80"},
                     {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
                     {0x80000000, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(c.codePoint), c.bytes) << std::hex << c.codePoint;
  }
}

TEST(XmlUtf8, DecodeTable) {
  struct Case {
    const char* bytes;
    uint32_t consumed;
    uint32_t codePoint;
  } const cases[] = {
      {"", 0, 0},
      {"A", 1, 0x41},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0x7FFFFFFF},
      {"\x80"
       "A",
       1, 0xFFFD},  // stray continuation byte
      {"\xFE"
       "A",
       1, 0xFFFD},
      {"\xFF", 1, 0xFFFD},
      {"\xC3"
       "A",
       1, 0xFFFD},              // the 'A' is not eaten
      {"\xE2\x82", 2, 0xFFFD},  // cut by the NUL, which stays
      {"\xE2\x82"
       "A",
       2, 0xFFFD},
      {"\xC0\x80", 2, 0xFFFD},          // overlong NUL
      {"\xE0\x80\xAF", 3, 0xFFFD},      // overlong '/'
      {"\xF8\x88\x80\x80", 4, 0xFFFD},  // five-byte lead cut short
  };
  for (const Case& c : cases) {
    uint32_t codePoint = 12345;
    EXPECT_EQ(Utf8DecodeChar(c.bytes, &codePoint), c.consumed) << c.bytes;
    EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
  }
}

TEST(XmlUtf8, DecodingAnyBytesMovesOnAndStopsAtTheNul) {
  // Every pair of bytes followed by the NUL, and every lead byte followed by each byte.
  for (unsigned a = 1; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const char text[] = {static_cast<char>(a), static_cast<char>(b), '\0', 'X'};
      size_t at = 0;
      int steps = 0;
      while (text[at] != '\0') {
        const uint32_t used = Utf8DecodeChar(text + at, nullptr);
        ASSERT_GE(used, 1U) << a << " " << b;
        at += used;
        ASSERT_LE(at, 2U) << a << " " << b;
        ++steps;
      }
      // And the UTF-16 form always converts back to valid UTF-8 of the same units.
      const std::u16string wide = ToUtf16(text);
      ASSERT_EQ(ToUtf16(ToUtf8(wide).c_str()), wide) << a << " " << b;
      ASSERT_LE(steps, 2);
    }
  }
}

TEST(XmlUtf8, SizesOfBothForms) {
  EXPECT_EQ(Utf16ToUtf8Size(u"\u00e9\u20ac"), 6U);
  EXPECT_EQ(Utf8ToUtf16Size("\xC3\xA9\xE2\x82\xAC"), 6U);
  EXPECT_EQ(Utf8ToUtf16Size(""), 2U);
  EXPECT_EQ(Utf16ToUtf8Size(u""), 1U);
  EXPECT_EQ(Utf8ToUtf16(nullptr, "abc"), 3U);
}

TEST(XmlUtf8, BeyondTheBasicPlane) {
  // UTF-8 to UTF-16: a surrogate pair; beyond U+10FFFF and encoded surrogates: U+FFFD.
  EXPECT_EQ(ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Utf8ToUtf16Size("\xF0\x9F\x98\x80"), 6U);
  EXPECT_EQ(ToUtf16("\xF4\x90\x80\x80"
                    "a"),
            u"\uFFFDa");
  EXPECT_EQ(ToUtf16("\xF8\x88\x80\x80\x80"), u"\uFFFD");
  EXPECT_EQ(ToUtf16("\xED\xA0\x80"), u"\uFFFD");

  // UTF-16 to UTF-8: a pair is one four-byte sequence; a lone half is U+FFFD.
  struct Case {
    std::u16string text;
    const char* bytes;
  } const cases[] = {
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::u16string{0xD83D}, "\xEF\xBF\xBD"},
      {std::u16string{0xDE00, u'a'},
       "\xEF\xBF\xBD"
       "a"},
      {std::u16string{0xD83D, u'a', 0xDE00},
       "\xEF\xBF\xBD"
       "a\xEF\xBF\xBD"},
      {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(c.text), c.bytes);
    EXPECT_EQ(Utf16ToUtf8Size(c.text.c_str()), std::strlen(c.bytes) + 1);
  }
  const std::u16string mixed = u"a\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(ToUtf16(ToUtf8(mixed).c_str()), mixed);
}

TEST(XmlBase64, Encode) {
  struct Case {
    const char* data;
    const char* text;
  } const cases[] = {{"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
                     {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {"\xFF\xFE\xFD", "//79"}};
  for (const Case& c : cases) {
    const auto count = static_cast<uint32_t>(std::strlen(c.data));
    std::string out(Base64EncodedSize(count), '#');
    EXPECT_EQ(Base64Encode(c.data, count, out.data()), 1);
    EXPECT_EQ(out.size(), std::strlen(c.text) + 1) << c.data;
    EXPECT_STREQ(out.c_str(), c.text);
    EXPECT_STREQ(Base64EncodeTo(out.data(), c.data, count), c.text);
  }
  EXPECT_EQ(Base64EncodedSize(0), 1U);
  EXPECT_EQ(Base64EncodedSize(1), 5U);
  EXPECT_EQ(Base64EncodedSize(3), 5U);
  EXPECT_EQ(Base64EncodedSize(4), 9U);
}

TEST(XmlBase64, Decode) {
  struct Case {
    const char* text;
    uint32_t size;     // Base64DecodedSize
    const char* data;  // null: decoding fails with 0 bytes
  } const cases[] = {
      {"YWJj", 3, "abc"},           {"YW Jj", 3, "abc"},      {"YW\r\n\tJj", 3, "abc"},
      {"YWJj=", 3, "abc"},          {"YWJ", 2, "ab"},         {"YQ==", 1, "a"},
      {"YQ==ignored*", 1, "a"},     {"Y", 0, nullptr},        {"YWJjY", 0, nullptr},
      {"YW*j", 0, nullptr},         {"YWJjYW*j", 3, nullptr}, {"", 0, nullptr},
      {"YW\xC3\xA9Jj", 0, nullptr},  // bytes above ASCII are not Base64
      {"//79", 3, "\xFF\xFE\xFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64DecodedSize(c.text), c.size) << c.text;
    char out[8];
    std::memset(out, '#', sizeof out);
    const uint32_t written = Base64Decode(c.text, out);
    if (c.data == nullptr) {
      EXPECT_EQ(written, 0U) << c.text;
      EXPECT_EQ(out[0], '#') << c.text;  // a failed decode writes nothing
    } else {
      EXPECT_EQ(std::string(out, written), c.data) << c.text;
    }
    uint32_t count = 99;
    EXPECT_EQ(Base64DecodeTo(out, c.text, &count), out);
    EXPECT_EQ(count, written);
  }
}

TEST(XmlBase64, AllByteValuesRoundTrip) {
  unsigned char data[256];
  for (unsigned i = 0; i < 256; ++i) {
    data[i] = static_cast<unsigned char>(i);
  }
  for (uint32_t count = 0; count <= 256; count += 1 + count / 3) {
    std::string text(Base64EncodedSize(count), '\0');
    Base64Encode(data, count, text.data());
    ASSERT_EQ(Base64DecodedSize(text.c_str()), count);
    unsigned char back[256];
    ASSERT_EQ(Base64Decode(text.c_str(), back), count);
    ASSERT_EQ(std::memcmp(back, data, count), 0);
  }
}

}  // namespace
