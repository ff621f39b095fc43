// Tests of element values and attributes: copies into caller buffers at their size
// limits, integer, number and truth-value forms (in any process locale), Base64 values,
// UTF-16 values and the set/add/remove rules of attributes.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Xml.h"

namespace {

// The tests call the value and attribute methods on the document itself, which stands for its root
// element; each test starts with a new one.
class XmlValues : public ::testing::Test {
protected:
  CXmlDocument m_doc;
};

TEST_F(XmlValues, GetValueACopiesOnlyWhenTheTerminatorFits) {
  m_doc.SetValue("0123456789");
  char buffer[16];
  // The fill character makes any write by a refused call visible.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(m_doc.GetValueA(buffer, 10), 0);
  EXPECT_EQ(buffer[0], '#');
  // Ten characters and the terminator need 11 bytes. A smaller buffer is refused as a whole
  // instead of receiving cut text.
  EXPECT_EQ(m_doc.GetValueA(buffer, 11), 1);
  EXPECT_STREQ(buffer, "0123456789");
}

TEST_F(XmlValues, GetValueWAsksForTwiceTheUtf8Length) {
  m_doc.SetValue("0123456789");
  WCHAR buffer[16];
  buffer[0] = u'#';
  // Sizes are in bytes, not characters: (10 + 1) * 2 = 22 is accepted and 21 refused.
  EXPECT_EQ(m_doc.GetValueW(buffer, 21), 0);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(m_doc.GetValueW(buffer, 22), 1);
  EXPECT_EQ(std::u16string(buffer), u"0123456789");
}

// Nine characters need (9 + 1) * 2 = 20 bytes. A default is used when the attribute is absent, not
// when the buffer is too small for an existing one. Failures store an empty text, except with a
// size of 1, which cannot hold a two-byte terminator and leaves the buffer alone.
TEST_F(XmlValues, GetAttributeWSizes) {
  m_doc.SetAttribute("present", "123456789", 1);
  struct Case {
    const char* name;
    uint32_t size;
    const WCHAR* fallback;
    int32_t result;
    std::u16string text;
  } const cases[] = {
      {"present", 20, nullptr, 1, u"123456789"},
      {"present", 19, u"d", 0, u""},
      {"absent", 20, nullptr, 0, u""},
      {"absent", 4, u"d", 1, u"d"},
      {"absent", 3, u"d", 0, u""},
      {"absent", 1, u"d", 0, u"#"},
  };
  for (const Case& c : cases) {
    WCHAR buffer[16] = {u'#', 0};
    EXPECT_EQ(m_doc.GetAttributeW(c.name, buffer, c.size, c.fallback), c.result) << c.name << " " << c.size;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.name << " " << c.size;
  }
}

// Unlike the wide variant, an absent attribute without default leaves the buffer untouched, and a
// default that does not fit is cut and still counts as success: size 4 gives "def" and the
// terminator, size 0 writes nothing.
TEST_F(XmlValues, GetAttributeASizesAndBoundedDefault) {
  m_doc.SetAttribute("present", "12345", 1);
  struct Case {
    const char* name;
    uint32_t size;
    const char* fallback;
    int32_t result;
    const char* text;
  } const cases[] = {
      {"present", 6, nullptr, 1, "12345"},
      {"present", 5, "d", 0, ""},
      {"absent", 8, nullptr, 0, "#######"},
      {"absent", 8, "default", 1, "default"},
      // The default is cut at the buffer, never written past it.
      {"absent", 4, "default", 1, "def"},
      {"absent", 0, "default", 1, "#######"},
  };
  for (const Case& c : cases) {
    char buffer[8] = "#######";
    EXPECT_EQ(m_doc.GetAttributeA(c.name, buffer, c.size, c.fallback), c.result) << c.name << " " << c.size;
    EXPECT_STREQ(buffer, c.text) << c.name << " " << c.size;
  }
}

TEST_F(XmlValues, AttributeReadsAndDefaults) {
  m_doc.SetAttribute("empty", "", 1);
  const char* fallback = "fallback";
  // An attribute that exists with an empty value is not absent: it reads as empty text and as the
  // number 0, never as the default.
  EXPECT_STREQ(m_doc.GetAttribute("EMPTY", fallback), "");
  // Compares pointers: the default is handed back itself, not as a copy.
  EXPECT_EQ(m_doc.GetAttribute("absent", fallback), fallback);
  EXPECT_EQ(m_doc.GetAttributeInt("empty", 9), 0);
  EXPECT_EQ(m_doc.GetAttributeInt("absent", 9), 9);
  EXPECT_EQ(m_doc.GetAttributeDouble("absent", 2.5), 2.5);
  EXPECT_EQ(m_doc.GetAttributeLength("absent"), 0U);
  EXPECT_EQ(m_doc.GetAttributeLength(nullptr), 0U);
  EXPECT_NE(m_doc.FindAttribute("Empty"), nullptr);
  EXPECT_EQ(m_doc.FindAttribute("absent"), nullptr);
  EXPECT_STREQ(m_doc.GetAttributeName(0), "empty");
  EXPECT_STREQ(m_doc.GetAttributeValue(0), "");
  EXPECT_EQ(m_doc.GetAttributeName(1), nullptr);
  // A negative index is out of range here; it does not count from the end as it does for children.
  EXPECT_EQ(m_doc.GetAttributeValue(-1), nullptr);
}

// Just "1" and "true" in any case mean true. Nothing is trimmed and no other number counts, so "
// 1", "01" and "2" are false.
TEST_F(XmlValues, TruthValues) {
  struct Case {
    const char* text;
    int32_t value;
  } const cases[] = {{"1", 1}, {"true", 1}, {"TRUE", 1}, {"tRuE", 1}, {"yes", 0},  {"on", 0},
                     {"2", 0}, {"01", 0},   {" 1", 0},   {"", 0},     {"true ", 0}};
  for (const Case& c : cases) {
    m_doc.SetAttribute("b", c.text, 1);
    // The default 7 differs from both truth values, so a text that wrongly fell back to it would
    // show. An unknown text is false, not absent.
    EXPECT_EQ(m_doc.GetAttributeBool("b", 7), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(m_doc.GetAttributeBool("absent", 7), 7);
  m_doc.SetAttributeBool("b", 5, 1);
  EXPECT_STREQ(m_doc.GetAttribute("b", nullptr), "1");
}

TEST_F(XmlValues, SetAttributeOverwriteRule) {
  EXPECT_EQ(m_doc.SetAttribute("Name", "old", 0), 1);
  // Names match without regard to case, and without the overwrite flag an existing attribute keeps
  // its value and the call returns 0.
  EXPECT_EQ(m_doc.SetAttribute("name", "new", 0), 0);
  EXPECT_STREQ(m_doc.GetAttribute("NAME", nullptr), "old");
  EXPECT_EQ(m_doc.SetAttribute("nAmE", "new", 1), 1);
  EXPECT_EQ(m_doc.GetAttributeCount(), 1);
  EXPECT_STREQ(m_doc.GetAttribute("name", nullptr), "new");
  // Overwriting replaces the value but keeps the name as first written.
  EXPECT_STREQ(m_doc.GetAttributeName(0), "Name");
  EXPECT_EQ(m_doc.IsAttribute("name", "NEW"), 1);
  // An absent attribute is not equal to the empty text.
  EXPECT_EQ(m_doc.IsAttribute("other", ""), 0);
  EXPECT_EQ(m_doc.SetAttributeW("w", u"\u00e9", 1), 1);
  EXPECT_STREQ(m_doc.GetAttribute("w", nullptr), "\xc3\xa9");
  EXPECT_EQ(m_doc.RemoveAttribute("NAME"), 1);
  EXPECT_EQ(m_doc.RemoveAttribute("name"), 0);
  m_doc.RemoveAllAttributes();
  EXPECT_EQ(m_doc.GetAttributeCount(), 0);
}

TEST_F(XmlValues, NumberForms) {
  struct Case {
    double value;
    const char* text;
  } const cases[] = {{2.5, "2.5"},        {3.0, "3"},
                     {0.125, "0.125"},    {1.0000001, "1"},
                     {0.0, "0"},          {100.0, "100"},
                     {-0.25, "-0.25"},    {1e20, "100000000000000000000"},
                     {0.0000004, "0"},    {0.0000006, "0.000001"},
                     {-1234.5, "-1234.5"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(m_doc.SetValueDouble(c.value), c.text) << c.value;
    m_doc.SetAttributeDouble("d", c.value, 1);
    EXPECT_STREQ(m_doc.GetAttribute("d", nullptr), c.text) << c.value;
  }
  // The same as printing with six decimals in the C locale and trimming.
  for (double value : {1.0 / 3.0, -2.0 / 3.0, 123456.789, 1e15 + 0.5, 0.1 + 0.2, 9.9999995}) {
    char printed[64];
    std::snprintf(printed, sizeof printed, "%lf", value);
    std::string expected = printed;
    // The printed text has a point, so the trimming stops there at the latest and cannot reach the
    // digits before it: "0.300000" becomes "0.3".
    expected.erase(expected.find_last_not_of('0') + 1);
    if (expected.back() == '.') {
      expected.pop_back();
    }
    EXPECT_EQ(m_doc.SetValueDouble(value), expected) << value;
  }
  // The largest double has 309 digits before the point; the minus sign makes 310.
  EXPECT_EQ(std::strlen(m_doc.SetValueDouble(-1.7976931348623157e308)), 310U);
  EXPECT_STREQ(m_doc.SetValueInt(INT32_MIN), "-2147483648");
  EXPECT_STREQ(m_doc.SetValueInt(42), "42");
}

// Reading skips leading white space, takes at most one sign and stops at the first character that
// does not fit, so "1.9" gives 1 and "+-1" gives 0. Integers out of range end at the nearest
// limit.
TEST_F(XmlValues, ReadingNumbers) {
  struct IntCase {
    const char* text;
    int32_t value;
  } const ints[] = {{"42", 42},
                    {"  -7x", -7},
                    {"+3", 3},
                    {"abc", 0},
                    {"", 0},
                    {"\t\n12", 12},
                    {"2147483647", INT32_MAX},
                    {"-2147483648", INT32_MIN},
                    {"2147483648", INT32_MAX},
                    {"99999999999999999999", INT32_MAX},
                    {"-99999999999", INT32_MIN},
                    {"1.9", 1},
                    {"+-1", 0},
                    {"--2", 0},
                    {"-+3", 0}};
  for (const IntCase& c : ints) {
    m_doc.SetValue(c.text);
    EXPECT_EQ(m_doc.GetValueInt(), c.value) << '"' << c.text << '"';
  }
  struct DoubleCase {
    const char* text;
    double value;
  } const doubles[] = {{" 1.5", 1.5},       {"1e3", 1000.0},     {"-2.5E-1", -0.25}, {"+.5", 0.5}, {"12abc", 12.0},
                       {"abc", 0.0},        {"0x10", 16.0},      {"-0x1p1", -2.0},   {"1e", 1.0},  {"", 0.0},
                       {"1e999", HUGE_VAL}, {"-INF", -HUGE_VAL}, {"1e-999", 0.0},    {"+-1", 0.0}, {"--2", 0.0},
                       {"-+3", 0.0},        {"--inf", 0.0}};
  // The table also covers hexadecimal forms, where "-0x1p1" is -(1 * 2), an exponent without
  // digits, which is ignored, and values too large or too small for a double.
  for (const DoubleCase& c : doubles) {
    m_doc.SetValue(c.text);
    EXPECT_EQ(m_doc.GetValueDouble(), c.value) << '"' << c.text << '"';
  }
  m_doc.SetValue("nan");
  // NaN is not equal to itself, so it cannot be a row of the table.
  EXPECT_TRUE(std::isnan(m_doc.GetValueDouble()));
}

// Switches LC_NUMERIC to a locale with a decimal comma: an installed one, or one built
// with localedef in a temporary folder. Returns false when neither is possible.
bool UseDecimalCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    // A null result means the locale is not installed and leaves the current one in place.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      return true;
    }
  }
  const char* tmp = std::getenv("ORVANE_TEST_TMP");
  const std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/xml-locale";
  const std::string source = folder + "/comma.src";
  if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) {
    return false;
  }
  if (FILE* file = std::fopen(source.c_str(), "w")) {
    std::fputs(
        "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
        "END LC_NUMERIC\n",
        file);
    std::fclose(file);
  }
  // localedef warns about the categories the source leaves out; the result is still usable.
  const int built =
      std::system(("localedef -c -i '" + source + "' -f UTF-8 '" + folder + "/comma' >/dev/null 2>&1").c_str());
  // The exit status is dropped on purpose, since warnings can affect it; whether the locale loads
  // at the end decides.
  static_cast<void>(built);
  // The C library looks for compiled locales in this folder, so it has to be set before the
  // setlocale call. It stays set for the rest of the process.
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "comma") != nullptr;
}

TEST_F(XmlValues, NumbersIgnoreTheProcessLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!UseDecimalCommaLocale()) {
    GTEST_SKIP() << "no locale with a decimal comma available";
  }
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 2.5);
  EXPECT_STREQ(printed, "2,5");  // the locale really is in effect
  EXPECT_STREQ(m_doc.SetValueDouble(2.5), "2.5");
  m_doc.SetValue("1.25");
  // A locale-dependent read would stop at the point and return 1.
  EXPECT_EQ(m_doc.GetValueDouble(), 1.25);
  m_doc.SetValue("1e999");
  EXPECT_EQ(m_doc.GetValueDouble(), HUGE_VAL);
  m_doc.SetAttributeDouble("d", -0.5, 1);
  EXPECT_EQ(m_doc.GetAttributeDouble("d", 0.0), -0.5);
  // Restores the locale for tests that run later in the same process. The checks above are
  // EXPECTs, which do not leave the function, so a failure still gets here.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(XmlValues, AddingNumbers) {
  m_doc.SetValue("abc");
  // Text that is not a number counts as 0, so the sum is 5 and replaces the text.
  EXPECT_EQ(m_doc.AddValueInt(5), 5);
  EXPECT_STREQ(m_doc.GetValue(), "5");
  EXPECT_EQ(m_doc.AddValueInt(-8), -3);
  m_doc.SetValueInt(INT32_MAX);
  EXPECT_EQ(m_doc.AddValueInt(1), INT32_MAX);  // clamped, not wrapped
  m_doc.SetValue("1.5");
  EXPECT_EQ(m_doc.AddValueDouble(1.0), 2.5);
  EXPECT_STREQ(m_doc.GetValue(), "2.5");

  // An absent attribute counts as 0 and is created; the next call finds it despite the different
  // case and adds 3 to 4.
  EXPECT_EQ(m_doc.AddAttributeInt("count", 4), 4);
  EXPECT_EQ(m_doc.AddAttributeInt("COUNT", 3), 7);
  EXPECT_STREQ(m_doc.GetAttribute("count", nullptr), "7");
  EXPECT_EQ(m_doc.AddAttributeDouble("d", 0.5), 0.5);
  EXPECT_EQ(m_doc.AddAttributeDouble("d", 0.25), 0.75);
  EXPECT_STREQ(m_doc.GetAttribute("d", nullptr), "0.75");
  m_doc.SetAttributeInt("n", -12, 1);
  EXPECT_EQ(m_doc.GetAttributeInt("n", 0), -12);
  EXPECT_EQ(m_doc.SetAttributeInt("n", 1, 0), 0);
}

TEST_F(XmlValues, BinaryValues) {
  const unsigned char bytes[] = {0x00, 0xFF, 0x10, 0x80, 0x7F};
  // Five bytes give eight characters: four for the first three bytes, then three and one '=' for
  // the other two.
  EXPECT_STREQ(m_doc.SetValueBinary(bytes, sizeof bytes), "AP8QgH8=");
  EXPECT_EQ(m_doc.GetValueBinaryLength(), 5U);
  unsigned char out[8] = {};
  uint32_t size = 4;
  // The size is the buffer's capacity on entry and the needed length on return. Four bytes are too
  // few, so nothing is written and size becomes 5, which the second call passes on as it is.
  EXPECT_EQ(m_doc.GetValueBinary(out, &size), 0);
  EXPECT_EQ(size, 5U);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(m_doc.GetValueBinary(out, &size), 1);
  EXPECT_EQ(std::memcmp(out, bytes, sizeof bytes), 0);

  EXPECT_STREQ(m_doc.SetValueBinary(bytes, 0), "");
  size = 0;
  EXPECT_EQ(m_doc.GetValueBinary(out, &size), 1);
  EXPECT_EQ(size, 0U);

  // A value that does not decode counts as no bytes and leaves the buffer alone.
  const char* bad[] = {"YWJjYW*j", "YWJjY"};
  for (const char* text : bad) {
    m_doc.SetValue(text);
    std::memset(out, 0xAA, sizeof out);
    // Even a one-byte buffer succeeds, since an undecodable value needs no room.
    size = 1;
    EXPECT_EQ(m_doc.GetValueBinary(out, &size), 1) << text;
    EXPECT_EQ(size, 0U) << text;
    size = 8;
    EXPECT_EQ(m_doc.GetValueBinary(out, &size), 1) << text;
    EXPECT_EQ(size, 0U) << text;
    // Both texts begin with a complete valid group, so this fails if bytes are written before the
    // whole text is checked.
    EXPECT_EQ(out[0], 0xAA) << text;
  }
}

TEST_F(XmlValues, Utf16Values) {
  EXPECT_STREQ(m_doc.SetValueW(u"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(m_doc.IsValueW(u"\u00e9\U0001F600"), 1);
  WCHAR buffer[8];
  // The room is judged by the UTF-8 length: 2 + 4 bytes ask for (6 + 1) * 2 = 14 of the 16
  // available, although three UTF-16 units and the terminator take 8.
  EXPECT_EQ(m_doc.GetValueW(buffer, sizeof buffer), 1);
  EXPECT_EQ(std::u16string(buffer), u"\u00e9\U0001F600");
  EXPECT_STREQ(m_doc.SetValueW(nullptr), "");
  m_doc.SetValue("MiXeD");
  EXPECT_EQ(m_doc.IsValue("mixed"), 1);
  EXPECT_EQ(m_doc.IsValueW(u"MIXED"), 1);
  // The whole text has to match; a common beginning is not enough.
  EXPECT_EQ(m_doc.IsValue("mixe"), 0);
  EXPECT_STREQ(m_doc.SetName("Name"), "Name");
  EXPECT_EQ(m_doc.IsName("NAME"), 1);
  EXPECT_EQ(m_doc.GetNameLength(), 4U);
}

}  // namespace
