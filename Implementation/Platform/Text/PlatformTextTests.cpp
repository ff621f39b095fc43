// Tests of the UTF-16 string functions, the formatting engine and the UTF conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Text/PlatformText.h"

namespace {

using Platform::FormatW;
using Platform::ToUtf16;
using Platform::ToUtf8;

// Checks formatting, bounded copies, string helpers and UTF conversion through their results,
// largely with tables of input and expected output. A FormatCase holds text already formatted, so
// the whole format table is built before its first comparison. Those comparisons pass through
// ToUtf8 and so depend on it as well. Table rows are checked with EXPECT, so one mismatch does not
// hide the rows after it.
struct FormatCase {
  const char* expected;  // UTF-8 for readable failure messages
  std::u16string actual;
};

TEST(PlatformTextFormat, ConversionsFlagsAndSizes) {
  const char16_t wide[] = u"w\u00E9";
  // Has no terminator, so "%.2S" passes only by stopping at its precision.
  const char narrowNotTerminated[3] = {'a', 'b', 'c'};
  // Argument types must match the sizes the engine reads: 32-bit values for l, 64-bit ones for ll
  // and I64. For "%hd", 65527 is 65536 - 9 and so prints as -9.
  const FormatCase cases[] = {
      {"[w\u00E9]", FormatW(u"[%s]", wide)},
      {"[w\u00E9]", FormatW(u"[%ls]", wide)},
      {"[n\u00E9 \U0001F600]", FormatW(u"[%S]", "n\xC3\xA9 \xF0\x9F\x98\x80")},
      {"[n]", FormatW(u"[%hs]", "n")},
      {"[  ab|ab  ]", FormatW(u"[%4s|%-4s]", u"ab", u"ab")},
      {"[ab]", FormatW(u"[%.2S]", narrowNotTerminated)},
      {"[(null)]", FormatW(u"[%s]", static_cast<const char16_t*>(nullptr))},
      {"[x|y|\u00E9]", FormatW(u"[%c|%C|%c]", u'x', 'y', u'\u00E9')},
      {"[-42|42  |  42|0042|+7| 7]", FormatW(u"[%d|%-4d|%4i|%04d|%+d|% d]", -42, 42, 42, 42, 7, 7)},
      {"[4294967295|-1|-1|ffffffff]", FormatW(u"[%lu|%ld|%d|%lx]", 0xFFFFFFFFu, int32_t{-1}, -1, 0xFFFFFFFFu)},
      {"[ff|FF|0xff|0XFF|17|017|0]", FormatW(u"[%x|%X|%#x|%#X|%o|%#o|%#x]", 255u, 255u, 255u, 255u, 15u, 15u, 0u)},
      {"[-12345678901|12345678901|-9]", FormatW(u"[%I64d|%lld|%hd]", -12345678901LL, 12345678901LL, 65527)},
      {"[18446744073709551615]", FormatW(u"[%I64u]", ~0ULL)},
      {"[003|   ]", FormatW(u"[%.3d|%3.0d]", 3, 0)},
      {"[ 3.14|3.14159|-0002.50|2.5e+00|1e+06|0.0001]",
       FormatW(u"[%5.2f|%.5f|%08.2f|%.1e|%g|%g]", 3.14159, 3.14159, -2.5, 2.5, 1e6, 1e-4)},
      {"[  inf|+1.0]", FormatW(u"[%05.0f|%+.1f]", 1.0 / 0.0, 1.0)},
      {"[   7|7   |ab]", FormatW(u"[%*d|%*d|%.*s]", 4, 7, -4, 7, 2, u"abcd")},
      {"[100%|%]", FormatW(u"[100%%|%%]")},
      {"[00000000000000FF]", FormatW(u"[%p]", reinterpret_cast<void*>(0xFF))},
      {"[y]", FormatW(u"[%y]")},
  };
  for (const FormatCase& row : cases) EXPECT_EQ(row.expected, ToUtf8(row.actual));
}

TEST(PlatformTextFormat, BoundedOutputTruncatesSafely) {
  WCHAR buffer[8];
  // The filler makes any write beyond the given size visible.
  for (WCHAR& c : buffer) c = u'#';
  // The full text needs 11 units; with 6 available, five and the terminator fit, so the cut falls
  // right after hello.
  EXPECT_EQ(STRSAFE_E_INSUFFICIENT_BUFFER, StringCchPrintfW(buffer, 6, u"%s %d", u"hello", 12345));
  EXPECT_EQ(u"hello", std::u16string(buffer));
  EXPECT_EQ(u'#', buffer[6]);  // nothing written past cch

  EXPECT_EQ(S_OK, StringCchPrintfW(buffer, 6, u"%05d", 42));  // exact fit
  EXPECT_EQ(u"00042", std::u16string(buffer));
  // The cut falls inside the padding: a, one space and the terminator fill the three units.
  EXPECT_EQ(STRSAFE_E_INSUFFICIENT_BUFFER, StringCchPrintfW(buffer, 3, u"%-10s|", u"a"));
  EXPECT_EQ(u"a ", std::u16string(buffer));
  // With size 0 there is no room even for a terminator.
  EXPECT_EQ(STRSAFE_E_INVALID_PARAMETER, StringCchPrintfW(buffer, 0, u"x"));

  EXPECT_EQ(STRSAFE_E_INSUFFICIENT_BUFFER, StringCchCopyW(buffer, 4, u"abcdef"));
  EXPECT_EQ(u"abc", std::u16string(buffer));
  EXPECT_EQ(S_OK, StringCchCopyW(buffer, 4, u"ab"));
  // Builds on the ab left by the copy above: one more unit fits beside the terminator, so only c
  // is added.
  EXPECT_EQ(STRSAFE_E_INSUFFICIENT_BUFFER, StringCchCatW(buffer, 4, u"cd"));
  EXPECT_EQ(u"abc", std::u16string(buffer));

  WCHAR large[64];
  // The count leaves out the terminator: three units for id- and six for the padded number.
  EXPECT_EQ(9, wsprintfW(large, u"%s-%06X", u"id", 0xBEEFu));
  EXPECT_EQ(u"id-00BEEF", std::u16string(large));
}

TEST(PlatformTextStrings, LengthCopyCompare) {
  EXPECT_EQ(0, lstrlenW(nullptr));
  EXPECT_EQ(3, lstrlenW(u"abc"));
  WCHAR buffer[8];
  lstrcpynW(buffer, u"abcdef", 4);
  EXPECT_EQ(u"abc", std::u16string(buffer));
  lstrcatW(lstrcpyW(buffer, u"ab"), u"cd");
  EXPECT_EQ(u"abcd", std::u16string(buffer));
  EXPECT_EQ(0, lstrcmpiW(u"Config.XML", u"config.xml"));
  // Capital A (0x41) sorts before small a (0x61) by code unit, so the result is negative.
  EXPECT_GT(0, lstrcmpW(u"Abc", u"abc"));
  EXPECT_LT(0, lstrcmpiW(u"abd", u"ABC"));
  // Seven units end just before the digits that differ.
  EXPECT_EQ(0, StrCmpNIW(u"PROFILE1", u"profile2", 7));
  EXPECT_NE(0, StrCmpNW(u"PROFILE1", u"profile1", 7));
  // Needs folding beyond ASCII: 0xC9 + 0x20 is 0xE9.
  EXPECT_EQ(0, Platform::CompareNoCase(u"\u00C9T\u00C9", u"\u00E9t\u00E9"));
}

// Reading stops at the first unit that is no digit, and text without digits gives 0. The values
// one past the limit and far past it must both clamp.
TEST(PlatformTextStrings, WtolClampsToThirtyTwoBits) {
  const struct {
    const char16_t* text;
    LONG expected;
  } cases[] = {
      {u"  42", 42},
      {u"-17x", -17},
      {u"+5", 5},
      {u"2147483647", INT32_MAX},
      {u"2147483648", INT32_MAX},
      {u"99999999999999999999", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"-99999999999", INT32_MIN},
      {u"abc", 0},
      {u"", 0},
  };
  for (const auto& row : cases) EXPECT_EQ(row.expected, wtolW(row.text)) << ToUtf8(row.text);
}

// U+1F600 is two units in UTF-16, so the way back must rebuild the surrogate pair.
TEST(PlatformTextUtf, RoundTripIncludingNonBmp) {
  const std::u16string text = u"A\u00E9\u20AC\U0001F600z";
  const std::string utf8 = ToUtf8(text);
  EXPECT_EQ("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", utf8);  // one 4-byte sequence for U+1F600
  EXPECT_EQ(text, ToUtf16(utf8));
}

// The number of replacements matters as much as their presence: the overlong pair gives one for
// each byte, while the encoded surrogate and the value above the range give one for the whole
// sequence.
TEST(PlatformTextUtf, InvalidInputBecomesReplacementAndAdvances) {
  const struct {
    std::string utf8;
    std::u16string expected;
  } cases[] = {
      {"\xC3", u"\uFFFD"},    // cut at the end
      {"\xC3(", u"\uFFFD("},  // bad continuation: '(' is kept
      {"\xE2\x82"
       "A",
       u"\uFFFD"
       "A"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong
      {"\xED\xA0\x80", u"\uFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // above U+10FFFF
      {"\x80x", u"\uFFFDx"},            // stray continuation
  };
  for (const auto& row : cases) EXPECT_EQ(row.expected, ToUtf16(row.utf8));
  // The literals are split because a is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(
      "\xEF\xBF\xBD"
      "a\xEF\xBF\xBD",
      ToUtf8(u"\xD800"
             "a\xDC00"));  // unpaired surrogates
}

}  // namespace
