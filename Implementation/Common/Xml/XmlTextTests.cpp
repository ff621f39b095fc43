// Tests of the XML text form: compact text and tags with their lengths and buffer size
// tests, escaping, the parse result rule, text pieces, files (exact bytes, indentation,
// growing read pieces, whole-or-nothing saves), deep trees, long values and refused
// document types. File tests run on a throw-away device root.
#include <expat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Files/PlatformFiles.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"
#include "Xml.h"
#include "XmlParser.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers

std::string Compact(CXmlNode& node) {
  // The length with argument 1 counts the terminator, so "<a/>" gives 5 bytes. Filling with '#'
  // lets the check of the last byte prove that the writer ended exactly there; the terminator is
  // then popped, leaving a string of 4.
  std::string text(node.GetStringLength(1), '#');
  EXPECT_EQ(node.ToString(text.data(), static_cast<int32_t>(text.size())), 1);
  EXPECT_EQ(text.back(), '\0');
  text.pop_back();
  return text;
}

// Returns the new child, so calls can be nested to build deeper levels. Without a value the child
// is written with no text, as in "<c/>".
CXmlElement* Add(CXmlElement* parent, const char* name, const char* value = nullptr) {
  return parent->AddChild(name, value);
}

// The tree of the file examples: cfg v='1' with a (value x) and b (holding an empty c).
void BuildCfg(CXmlElement* root) {
  root->m_name.Set("cfg");
  root->SetAttribute("v", "1", true);
  Add(root, "a", "x");
  Add(Add(root, "b"), "c");
}

std::string Repeat(const std::string& piece, size_t count) {
  std::string text;
  // One allocation up front, as callers build texts of several megabytes from short pieces.
  text.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

// A throw-away device root for the whole program, with a Config folder.
class DeviceEnvironment : public ::testing::Environment {
public:
  // gtest calls this before the first test. The root path is copied to a static because the free
  // helpers have no access to the environment object, and Config is made here because saving does
  // not create a missing folder.
  void SetUp() override {
    m_device.emplace(Platform::Testing::DeviceContents::Empty);
    s_root = m_device->Root();
    std::filesystem::create_directories(s_root + "/Config");
  }
  void TearDown() override { m_device.reset(); }

  static std::string s_root;

private:
  // Optional, so that the device is made in SetUp and not already while the program's globals are
  // being constructed.
  std::optional<Platform::Testing::CTestDevice> m_device;
};

std::string DeviceEnvironment::s_root;

// Registers the environment during static initialization. gtest owns the object from then on, so
// it must not be deleted here; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const g_device = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

// Tests name files by device path for the library, while the standard streams and stat need the
// host's path for the same file.
std::string HostPath(const std::u16string& devicePath) { return Platform::DevicePathToHost(devicePath.c_str()); }

// Reads in binary so that line ends compare byte for byte. A file that cannot be opened gives an
// empty string, so absence has to be tested with HostExists.
std::string ReadHost(const std::u16string& devicePath) {
  std::ifstream in(HostPath(devicePath), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Truncates, because several tests write one path again and again and a shorter text must leave
// nothing of a longer one. The stream closes on return, so the bytes are in the file before the
// library opens it.
void WriteHost(const std::u16string& devicePath, const std::string& bytes) {
  std::ofstream out(HostPath(devicePath), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool HostExists(const std::u16string& devicePath) {
  struct stat st {};
  return stat(HostPath(devicePath).c_str(), &st) == 0;
}

// Files left in the Config folder besides the named ones (temporary files of a save).
size_t ConfigEntries() {
  // Direct entries are counted without telling them apart, so the number has meaning only as a
  // difference between before and after a save.
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(DeviceEnvironment::s_root + "/Config")) {
    ++count;
  }
  return count;
}

// Ends in a line feed even when no indentation is asked for. Being a char array, it has to be
// wrapped in std::string before a literal can be added to it.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// ---------------------------------------------------------------------------
// Compact form, escaping, lengths and buffer sizes

struct CompactCase {
  const char* what;
  // A plain function pointer: the table's lambdas convert to it only because they capture nothing.
  // It receives the root of a fresh document.
  void (*build)(CXmlElement* root);
  const char* text;
};

// Each row pairs a tree with its exact text. The lengths and buffer sizes are derived from that
// text in the test, so a new row needs no numbers.
const CompactCase kCompactCases[] = {
    {"empty element", [](CXmlElement* r) { r->m_name.Set("a"); }, "<a/>"},
    {"value",
     [](CXmlElement* r) {
       r->m_name.Set("a");
       r->m_value.Set("x");
     },
     "<a>x</a>"},
    {"value then empty child",
     [](CXmlElement* r) {
       r->m_name.Set("a");
       r->m_value.Set("x");
       // The value is written before the children, whatever they are: the x stands ahead of b.
       Add(r, "b");
     },
     "<a>x<b/></a>"},
    {"attributes in order, empty value",
     [](CXmlElement* r) {
       r->m_name.Set("p");
       r->SetAttribute("name", "P0", true);
       r->SetAttribute("e", "", true);
     },
     "<p name='P0' e=''/>"},
    {"attribute escaping",
     [](CXmlElement* r) {
       r->m_name.Set("a");
       // Attribute values are written between apostrophes, so an apostrophe inside must become a
       // reference or it would end the value early.
       r->SetAttribute("n", "O'Neil & Co", true);
     },
     "<a n='O&apos;Neil &amp; Co'/>"},
    {"value escaping",
     [](CXmlElement* r) {
       r->m_name.Set("a");
       r->m_value.Set("a<b");
     },
     "<a>a&lt;b</a>"},
    {"entity text escaped again",
     [](CXmlElement* r) {
       r->m_name.Set("a");
       // The value is the five characters as they stand, not a reference. Its ampersand is escaped
       // like another, giving "&amp;amp;", which parses back to the same five characters.
       r->m_value.Set("&amp;");
     },
     "<a>&amp;amp;</a>"},
    {"all five specials",
     [](CXmlElement* r) {
       r->m_name.Set("a");
       // All five are escaped in values and in attributes alike. Here 5 characters grow to 5 + 4 +
       // 4 + 6 + 6 = 25 bytes, which the length methods have to count as well.
       r->m_value.Set("&<>\"'");
       r->SetAttribute("k", "\"'><&", true);
     },
     "<a k='&quot;&apos;&gt;&lt;&amp;'>&amp;&lt;&gt;&quot;&apos;</a>"},
    {"nested tree",
     [](CXmlElement* r) {
       r->m_name.Set("OVConfig");
       CXmlElement* profiles = Add(r, "Profiles");
       // Add returns the new Profile, so the attribute goes onto the child and not onto the list
       // element.
       Add(profiles, "Profile")->SetAttribute("name", "Profile0", true);
       Add(profiles, "Profile", "t")->SetAttribute("name", "Profile1", true);
       Add(r, "Log", "2");
     },
     "<OVConfig><Profiles><Profile name='Profile0'/><Profile name='Profile1'>t</Profile></Profiles>"
     "<Log>2</Log></OVConfig>"},
    {"empty name", [](CXmlElement*) {}, "</>"},
};

TEST(XmlCompactForm, WritesTextLengthsAndChecksSizes) {
  for (const CompactCase& row : kCompactCases) {
    SCOPED_TRACE(row.what);
    CXmlDocument doc;
    row.build(doc.Element());
    const std::string expected = row.text;
    const auto length = static_cast<uint32_t>(expected.size());
    EXPECT_EQ(doc.GetStringLength(0), length);
    EXPECT_EQ(doc.GetStringLength(1), length + 1);

    // One byte short fails and leaves the buffer untouched; the exact size works.
    std::string buffer(length + 8, '#');
    // The size given is the text without its terminator. For "<a/>" that is 4 where 5 are needed,
    // so the call must refuse before it writes its first byte.
    EXPECT_EQ(doc.ToString(buffer.data(), static_cast<int32_t>(length)), 0);
    EXPECT_EQ(buffer, std::string(length + 8, '#'));
    EXPECT_EQ(doc.ToString(buffer.data(), 0), 0);
    // Only -1 turns the size test off; another negative size is refused like one that is too
    // small.
    EXPECT_EQ(doc.ToString(buffer.data(), -2), 0);
    EXPECT_EQ(doc.ToString(buffer.data(), static_cast<int32_t>(length + 1)), 1);
    EXPECT_EQ(std::string(buffer.c_str()), expected);
    // Index length holds the terminator, so the byte after it must still be the filler.
    EXPECT_EQ(buffer[length + 1], '#');

    // With size -1 the caller answers for the room. The buffer has exactly the needed bytes, so a
    // memory checker would notice one byte too many.
    std::string unchecked(length + 1, '#');
    EXPECT_EQ(doc.ToString(unchecked.data(), -1), 1);
    EXPECT_EQ(std::string(unchecked.c_str()), expected);
  }
}

TEST(XmlCompactForm, SizeTestOfTheSmallestElement) {
  CXmlDocument doc;
  doc.Element()->m_name.Set("a");
  char buffer[8] = "#######";
  // Four characters and the terminator: 4 is the largest size that fails and 5 the smallest that
  // works.
  EXPECT_EQ(doc.GetStringLength(1), 5u);
  EXPECT_EQ(doc.ToString(buffer, 4), 0);
  EXPECT_STREQ(buffer, "#######");
  EXPECT_EQ(doc.ToString(buffer, 5), 1);
  EXPECT_STREQ(buffer, "<a/>");
}

TEST(XmlCompactForm, SubtreeOfAChildIsWrittenAlone) {
  CXmlDocument doc;
  BuildCfg(doc.Element());
  // Index 1 is b, since a comes first. Neither the parent's tag nor the sibling may appear, and
  // Compact checks that the length is that of the subtree too.
  CXmlNode b(doc.Element()->GetChildAt(1));
  EXPECT_EQ(Compact(b), "<b><c/></b>");
}

struct TagCase {
  const char* what;
  void (*build)(CXmlElement* root);
  const char* start;
  // Empty when the element has neither value nor child, because its start tag then closes itself
  // with "/>".
  const char* end;
};

// The rows cover the choice between the two tag forms: nothing inside gives "/>" and no end tag,
// while a value alone or a child alone is enough for ">" and a separate end tag.
const TagCase kTagCases[] = {
    {"empty",
     [](CXmlElement* r) {
       r->m_name.Set("a");
       r->SetAttribute("k", "1", true);
     },
     "<a k='1'/>", ""},
    {"value",
     [](CXmlElement* r) {
       r->m_name.Set("a");
       r->SetAttribute("k", "<&>", true);
       r->m_value.Set("x");
     },
     "<a k='&lt;&amp;&gt;'>", "</a>"},
    {"child only",
     [](CXmlElement* r) {
       r->m_name.Set("Profile");
       Add(r, "c");
     },
     "<Profile>", "</Profile>"},
};

TEST(XmlTags, StartAndEndTagsWithLengthsAndSizes) {
  for (const TagCase& row : kTagCases) {
    SCOPED_TRACE(row.what);
    CXmlDocument doc;
    row.build(doc.Element());
    const std::string start = row.start;
    const std::string end = row.end;
    const auto startLength = static_cast<uint32_t>(start.size());
    const auto endLength = static_cast<uint32_t>(end.size());
    EXPECT_EQ(doc.GetStartTagLength(0), startLength);
    EXPECT_EQ(doc.GetStartTagLength(1), startLength + 1);
    EXPECT_EQ(doc.GetEndTagLength(0), endLength);
    // The terminator counts also for the empty end tag, so a buffer sized by this
    // length always has room for what GetEndTag writes.
    EXPECT_EQ(doc.GetEndTagLength(1), endLength + 1);

    std::string buffer(64, '#');
    EXPECT_EQ(doc.GetStartTag(buffer.data(), static_cast<int32_t>(startLength)), 0);
    // For the element without content this passes size 0. It is refused although there is no text
    // to write, because the terminator needs a byte.
    EXPECT_EQ(doc.GetEndTag(buffer.data(), static_cast<int32_t>(endLength)), 0);
    EXPECT_EQ(buffer, std::string(64, '#'));

    EXPECT_EQ(doc.GetStartTag(buffer.data(), static_cast<int32_t>(startLength + 1)), 1);
    EXPECT_EQ(std::string(buffer.c_str()), start);
    // Filled again, so that an empty end tag can only compare equal if GetEndTag really wrote its
    // terminator; otherwise the '#' characters would show.
    buffer.assign(64, '#');
    EXPECT_EQ(doc.GetEndTag(buffer.data(), static_cast<int32_t>(endLength + 1)), 1);
    EXPECT_EQ(std::string(buffer.c_str()), end);
    buffer.assign(64, '#');
    EXPECT_EQ(doc.GetStartTag(buffer.data(), -1), 1);
    EXPECT_EQ(std::string(buffer.c_str()), start);
    EXPECT_EQ(doc.GetEndTag(buffer.data(), -1), 1);
    EXPECT_EQ(std::string(buffer.c_str()), end);
  }
}

// ---------------------------------------------------------------------------
// Parsing: the result rule

struct ParseCase {
  const char* what;
  std::string text;
  int32_t result;
  const char* tree;  // the target's compact form afterwards
};

// What BuildOld builds. A row that expects this tree says that the parse never reached a first
// element, so the target kept its name, attribute and child.
constexpr const char* kUnchanged = "<old keep='1'><c/></old>";

// The result tells whether the opened elements were closed, not whether the text was well formed.
// "<r/>junk" gives 1 because r was closed before the error, "<r><x>text" gives 0 with two elements
// open, and a text without an element gives 1 with nothing opened. Text around children is joined:
// in "\n\t<c/>\n" the root's value becomes "\n\t\n" and is written before c. A start tag with an
// error inside builds no element, as the surrogate row shows.
const ParseCase kParseCases[] = {
    {"empty text", "", 1, kUnchanged},
    {"declaration only", "<?xml version=\"1.0\"?>", 1, kUnchanged},
    {"comment only", "<!-- nothing -->", 1, kUnchanged},
    {"junk before any element", "hello <r/>", 1, kUnchanged},
    {"well-formed", "<r a='1'><x>1</x><X>2</X></r>", 1, "<r a='1'><x>1</x><X>2</X></r>"},
    {"case-duplicate attributes, first wins", "<r a='1' A='2'/>", 1, "<r a='1'/>"},
    {"truncated", "<r><x>text", 0, "<r><x>text</x></r>"},
    {"mismatched", "<r><x></r>", 0, "<r><x/></r>"},
    {"junk after the root", "<r/>junk", 1, "<r/>"},
    {"second root", "<r><a/></r><s/>", 1, "<r><a/></r>"},
    {"white space between children kept", "<r>\n\t<c/>\n</r>", 1, "<r>\n\t\n<c/></r>"},
    {"white space values", "<r a=' x  y '> </r>", 1, "<r a=' x  y '> </r>"},
    {"attribute line ends become spaces", "<r a='1\n\t2'/>", 1, "<r a='1  2'/>"},
    {"line ends normalised", "<r>a\r\nb\rc</r>", 1, "<r>a\nb\nc</r>"},
    {"declaration, comments and instructions leave no trace",
     "<?xml version='1.0' encoding='UTF-8'?><!--a--><?pi x?><r><!--b-->t<?p?>u</r><!--c-->", 1, "<r>tu</r>"},
    {"predefined entities and character references", "<r a='&lt;&#65;&#x42;'>&amp;&gt;&quot;&apos;&#x1F600;</r>", 1,
     "<r a='&lt;AB'>&amp;&gt;&quot;&apos;\xF0\x9F\x98\x80</r>"},
    {"CDATA", "<r><![CDATA[<x> & ]]></r>", 1, "<r>&lt;x&gt; &amp; </r>"},
    {"non-BMP text", "<r a='\xF0\x90\x8D\x88'>\xF0\x9F\x98\x80</r>", 1, "<r a='\xF0\x90\x8D\x88'>\xF0\x9F\x98\x80</r>"},
    {"undefined entity", "<r>&e;</r>", 0, "<r/>"},
    {"DOCTYPE refused", "<!DOCTYPE r><r>x</r>", 1, kUnchanged},
    {"DOCTYPE with internal entities refused", "<!DOCTYPE r [<!ENTITY e 'boom'><!ENTITY f '&e;&e;&e;'>]><r>&f;</r>", 1,
     kUnchanged},
    {"DOCTYPE with external entity refused", "<!DOCTYPE r SYSTEM 'file:///etc/passwd'><r/>", 1, kUnchanged},
    {"invalid UTF-8 before any element", "\xC3\x28<r/>", 1, kUnchanged},
    {"invalid UTF-8 byte in text", "<r>\xFF</r>", 0, "<r/>"},
    {"overlong UTF-8 in a child", "<r><x>\xC0\xAF</x></r>", 0, "<r><x/></r>"},
    {"UTF-8 surrogate in an attribute", "<r><x a='\xED\xA0\x80'/></r>", 0, "<r/>"},
};

void BuildOld(CXmlElement* root) {
  root->m_name.Set("old");
  root->m_value.Set("");
  // An attribute and a child are present so that a parse which wrongly drops either of them shows
  // in the compact form.
  root->SetAttribute("keep", "1", true);
  Add(root, "c");
}

TEST(XmlParse, ResultRuleTable) {
  for (const ParseCase& row : kParseCases) {
    SCOPED_TRACE(row.what);
    // A new document for each row, so that a tree left by one row cannot make the next one pass.
    CXmlDocument doc;
    BuildOld(doc.Element());
    doc.Element()->m_userData = 7;
    EXPECT_EQ(doc.Parse(row.text.c_str()), row.result);
    EXPECT_EQ(Compact(doc), row.tree);
    EXPECT_EQ(doc.Element()->m_userData, 7u);  // user data stays with the reused element
  }
}

TEST(XmlParse, NullTextIsTheEmptyText) {
  CXmlDocument doc;
  BuildOld(doc.Element());
  // No element is opened by an empty text, so the answer is 1 and the old content stays, for both
  // character widths.
  EXPECT_EQ(doc.Parse(nullptr), 1);
  EXPECT_EQ(doc.ParseW(nullptr), 1);
  EXPECT_EQ(Compact(doc), kUnchanged);
}

TEST(XmlParse, IntoAChildBuildsTheTreeButAnswersZero) {
  CXmlDocument doc;
  ASSERT_EQ(doc.Parse("<root><slot/><next/></root>"), 1);
  CXmlElement* slot = doc.Element()->GetChildAt(0);
  slot->m_userData = 3;
  CXmlNode node(slot);
  // The text is complete, yet the answer is 0 because the target has a parent. For such a target 0
  // does not tell a failed parse from a good one; the tree has to be looked at.
  EXPECT_EQ(node.Parse("<t a='1'><u>v</u></t>"), 0);
  EXPECT_EQ(Compact(doc), "<root><t a='1'><u>v</u></t><next/></root>");
  // The same element object is still at index 0: it was renamed from slot to t in place, and its
  // sibling did not move.
  EXPECT_EQ(doc.Element()->GetChildAt(0), slot);
  EXPECT_EQ(slot->m_userData, 3u);
}

TEST(XmlParse, FragmentsAreOneText) {
  CXmlDocument doc;
  // The cuts fall inside an attribute value and inside a word, which must leave no trace. The
  // empty piece in the middle does not end the text; only the null pointer does.
  const char* pieces[] = {"<r a='", "1'><x>te", "", "xt</x>", "</r>", nullptr};
  EXPECT_EQ(doc.ParseFragments(pieces), 1);
  EXPECT_EQ(Compact(doc), "<r a='1'><x>text</x></r>");

  // The end of the list ends the text, so two elements are still open and the result is 0. What
  // was read so far replaces the earlier tree.
  const char* cut[] = {"<r><x>", "y", nullptr};
  EXPECT_EQ(doc.ParseFragments(cut), 0);
  EXPECT_EQ(Compact(doc), "<r><x>y</x></r>");

  // A list without pieces is the empty text: result 1, and the tree of the previous parse stays.
  const char* none[] = {nullptr};
  EXPECT_EQ(doc.ParseFragments(none), 1);
  EXPECT_EQ(Compact(doc), "<r><x>y</x></r>");
}

TEST(XmlParse, Utf16TextOutsideTheBmpRoundTrips) {
  CXmlDocument doc;
  // Both characters beyond U+FFFF are surrogate pairs in UTF-16 and must each become one four-byte
  // UTF-8 sequence, not two sequences of three bytes.
  EXPECT_EQ(doc.ParseW(u"<r a='\U0001F600'>\U00010348\u00E9&amp;</r>"), 1);
  EXPECT_EQ(doc.Element()->GetAttribute("a", ""), std::string("\xF0\x9F\x98\x80"));
  EXPECT_EQ(std::string(doc.Element()->m_value.Get()), "\xF0\x90\x8D\x88\xC3\xA9&");
  const std::string text = Compact(doc);
  CXmlDocument again;
  // Parsing the written text again must give the same text, which shows that escaping and decoding
  // undo each other.
  EXPECT_EQ(again.Parse(text.c_str()), 1);
  EXPECT_EQ(Compact(again), text);
}

TEST(XmlParse, LongTextOfManyPiecesIsStoredWhole) {
  // Expat hands text over in pieces (at line ends, references and buffer ends).
  const std::string line = "line &amp; more\n";
  // The root's text is interrupted by a child with text of its own. What follows the child has to
  // be added to the root's value: 100000 lines of 12 bytes and then "tail", with "x" kept apart.
  const std::string text = "<r>" + Repeat(line, 100000) + "<c>x</c>tail</r>";
  CXmlDocument doc;
  ASSERT_EQ(doc.Parse(text.c_str()), 1);
  const std::string value = doc.Element()->m_value.Get();
  EXPECT_EQ(value, Repeat("line & more\n", 100000) + "tail");
  EXPECT_EQ(std::string(doc.Element()->GetChildAt(0)->m_value.Get()), "x");
}

// Parsers are kept for the next parse on the same thread: nothing of one parse (stop,
// error, entities, encoding) reaches the next, and two parses may run side by side.
TEST(XmlParse, EachParseStartsAfresh) {
  // The order of the steps matters. The first one declares e and is stopped; the second must find
  // e undefined. The third leaves elements open. The fourth switches to ISO-8859-1, and if that
  // setting stayed, the two bytes C3 A9 of the fifth would be read as two characters instead of
  // one.
  struct Step {
    const char* text;
    int32_t result;
    const char* tree;
  } const steps[] = {
      {"<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>", 1, "<z/>"},
      {"<r>&e;</r>", 0, "<r/>"},
      {"<a><b>", 0, "<a><b/></a>"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>", 1, "<r>\xC3\xA9</r>"},
      {"<r>\xC3\xA9</r>", 1, "<r>\xC3\xA9</r>"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    CXmlDocument doc;
    // A name that is in none of the texts, so "<z/>" proves that nothing was built.
    doc.SetName("z");
    EXPECT_EQ(doc.Parse(step.text), step.result);
    EXPECT_EQ(Compact(doc), step.tree);
  }
  CXmlElement first;
  CXmlElement second;
  CXmlParser outer(&first);
  // The outer parse stops in the middle with two elements open and still needs its Expat parser,
  // so the inner parse has to work on a different one. The lengths are the exact byte counts of
  // the literals, without terminators.
  EXPECT_TRUE(outer.Feed("<a x='1'><b>", 12, false));
  CXmlParser inner(&second);
  EXPECT_TRUE(inner.Feed("<c/>", 4, true));
  EXPECT_EQ(inner.Finish(), 1);
  // Continues after the inner parse has finished and must find its own open elements, b and then
  // a, unchanged.
  EXPECT_TRUE(outer.Feed("</b></a>", 8, true));
  EXPECT_EQ(outer.Finish(), 1);
  EXPECT_EQ(first.GetChildCount(), 1);
  EXPECT_STREQ(second.m_name.Get(), "c");
}

// Parsed elements keep their name and attributes in one block of memory; every edit
// works on them as on built elements (the sanitizer build checks the memory).
TEST(XmlParse, ParsedElementsEditLikeBuiltOnes) {
  // Long enough to be told apart from the one-character texts, which the edits below treat as a
  // different way of storing.
  const std::string longName(40, 'n');
  const std::string longValue(50, 'v');
  const std::string text = "<r><" + longName + " a='1' l='" + longValue + "' b='" + longValue + "' c='3' d='4' e='5'>" +
                           "<k x='" + longValue + "'/></" + longName + "></r>";
  CXmlDocument doc;
  ASSERT_EQ(doc.Parse(text.c_str()), 1);
  CXmlNode* e = doc.CreateHandle();
  // Points the handle e at the document's first child, the element with the six attributes.
  ASSERT_EQ(doc.GetChild(e, 0), 1);
  EXPECT_EQ(std::string(e->GetName()), longName);
  // The attribute was parsed as "l"; finding it by "L" shows that names are looked up without
  // regard to case.
  EXPECT_EQ(std::string(e->GetAttribute("L", "")), longValue);
  EXPECT_EQ(e->RemoveAttribute("a"), 1);
  EXPECT_EQ(e->SetAttribute("l", "short", 1), 1);                       // lent text to inline
  EXPECT_EQ(e->SetAttribute("b", std::string(50, 'w').c_str(), 1), 1);  // same length, in place
  EXPECT_EQ(e->SetAttribute("c", longValue.c_str(), 1), 1);             // inline to heap
  EXPECT_EQ(e->SetAttribute("f", "6", 0), 1);                           // the sixth, beyond the block
  // One character longer than the parsed name, so the new name does not fit in the place of the
  // old one.
  EXPECT_STREQ(e->SetName(std::string(41, 'm').c_str()), std::string(41, 'm').c_str());
  EXPECT_EQ(Compact(*e), "<" + std::string(41, 'm') + " l='short' b='" + std::string(50, 'w') + "' c='" + longValue +
                             "' d='4' e='5' f='6'><k x='" + longValue + "'/></" + std::string(41, 'm') + ">");
  CXmlDocument copy;
  // One attribute was removed and one added, so the copy has six again. It is made while long,
  // short, parsed and added values stand side by side.
  EXPECT_EQ(copy.CopyContent(e), 1);
  EXPECT_EQ(copy.GetAttributeCount(), 6);
  // Adds a copy of the element to itself. The copy must hold the content from before the call and
  // not include itself, so the child count goes from 1 to 2.
  EXPECT_EQ(e->AddCopy(nullptr, e), 1);
  EXPECT_EQ(e->GetChildCount(), 2);
  EXPECT_EQ(e->RemoveAttribute("d"), 1);
  e->RemoveAllAttributes();
  EXPECT_EQ(e->GetAttributeCount(), 0);
  CXmlNode* parent = doc.CreateHandle();
  EXPECT_EQ(e->Detach(parent), 1);
  // The element has left the tree, and from here on the document no longer destroys it.
  EXPECT_EQ(doc.GetChildCount(), 0);
  doc.ReleaseHandle(parent);
  CXmlNode* detached = e->CreateHandle();
  detached->SetElement(e->Element());
  // Releasing a handle leaves its element alone, so the second handle can still lead to the
  // detached element for the delete below.
  doc.ReleaseHandle(e);
  delete detached->Element();  // a detached element is destroyed on its own
  doc.ReleaseHandle(detached);
}

// ---------------------------------------------------------------------------
// Deep trees and long values

TEST(XmlLimits, HundredThousandLevelsWriteMeasureAndParse) {
  // Work that called itself once per level would risk running out of stack at this depth. That
  // concerns measuring, writing and parsing, and also the destruction of the documents when the
  // test ends.
  constexpr size_t kDepth = 100000;
  const std::string text = Repeat("<d>", kDepth) + "x" + Repeat("</d>", kDepth);
  CXmlDocument doc;
  ASSERT_EQ(doc.Parse(text.c_str()), 1);
  EXPECT_EQ(doc.GetStringLength(0), text.size());
  EXPECT_EQ(Compact(doc), text);

  // Saved without indentation on purpose: with one tab per level, the start tags alone would add
  // about 5 billion tabs.
  ASSERT_EQ(doc.SaveFile(u"\\Config\\deep.xml", 1, 0), 1);
  EXPECT_EQ(ReadHost(u"\\Config\\deep.xml"), kDeclaration + text);
  CXmlDocument loaded;
  EXPECT_EQ(loaded.LoadFile(u"\\Config\\deep.xml"), 1);
  EXPECT_EQ(Compact(loaded), text);

  // Cut off in the middle: the open elements stay in the tree.
  CXmlDocument cut;
  // Keeps the 300000 bytes of start tags and the "x". Since the open elements stay and are written
  // with end tags, the length is that of the full text again, although the result is 0.
  EXPECT_EQ(cut.Parse(text.substr(0, kDepth * 3 + 1).c_str()), 0);
  EXPECT_EQ(cut.GetStringLength(0), text.size());
}

TEST(XmlLimits, TenMegabyteAttributeAndValue) {
  // The piece has 67 bytes, five of them special, so the text is 10,720,000 bytes long.
  std::string big = Repeat("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ<&>'\"", 160000);
  CXmlDocument doc;
  doc.Element()->m_name.Set("r");
  doc.Element()->SetAttribute("big", big.c_str(), true);
  doc.Element()->m_value.Set(big.c_str());
  const std::string text = Compact(doc);
  // Escaping makes 87 bytes out of each 67, in the attribute and in the value, so the written text
  // must be longer than two plain copies.
  EXPECT_GT(text.size(), 2 * big.size());

  CXmlDocument again;
  ASSERT_EQ(again.Parse(text.c_str()), 1);
  EXPECT_EQ(std::string(again.Element()->GetAttribute("big", "")), big);
  EXPECT_EQ(std::string(again.Element()->m_value.Get()), big);
}

// ---------------------------------------------------------------------------
// Files

TEST(XmlFiles, SaveWithDeclarationWithoutIndentExactBytes) {
  CXmlDocument doc;
  BuildCfg(doc.Element());
  ASSERT_EQ(doc.SaveFile(u"\\Config\\plain.xml", 1, 0), 1);
  EXPECT_EQ(ReadHost(u"\\Config\\plain.xml"), std::string(kDeclaration) + "<cfg v='1'><a>x</a><b><c/></b></cfg>");
  // Saving again to the same path without the declaration also shows that nothing of the first
  // save remains.
  ASSERT_EQ(doc.SaveFile(u"\\Config\\plain.xml", 0, 0), 1);
  EXPECT_EQ(ReadHost(u"\\Config\\plain.xml"), "<cfg v='1'><a>x</a><b><c/></b></cfg>");
}

TEST(XmlFiles, SaveIndentedExactBytes) {
  CXmlDocument doc;
  BuildCfg(doc.Element());
  // With indentation each child starts on a new line with one tab per level. The end tag gets its
  // own line only after children, so "<a>x</a>" stays together and no white space enters its
  // value. There is no line end after the root.
  ASSERT_EQ(doc.SaveFile(u"\\Config\\indent.xml", 1, 1), 1);
  EXPECT_EQ(ReadHost(u"\\Config\\indent.xml"),
            std::string(kDeclaration) + "<cfg v='1'>\n\t<a>x</a>\n\t<b>\n\t\t<c/>\n\t</b>\n</cfg>");

  // A subtree is indented by its depth in the whole tree.
  CXmlNode b(doc.Element()->GetChildAt(1));
  // b is at depth 1, so its text begins with a line feed and a tab even though it comes first in
  // this file.
  ASSERT_EQ(b.SaveFile(u"\\Config\\indent.xml", 0, 1), 1);
  EXPECT_EQ(ReadHost(u"\\Config\\indent.xml"), "\n\t<b>\n\t\t<c/>\n\t</b>");
}

TEST(XmlFiles, WriteToFileOnAnOpenHandle) {
  CXmlDocument doc;
  BuildCfg(doc.Element());
  HANDLE file =
      CreateFileW(u"\\Config\\handle.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CXmlNode c(doc.Element()->GetChildAt(1)->GetChildAt(0));
  // As the expected bytes show, the flags after the handle ask for the declaration, the line feed
  // with tabs, and the start tag alone. Each call continues where the one before it ended.
  EXPECT_EQ(doc.WriteToFile(file, 1, 0, 1), 1);  // start tag only
  EXPECT_EQ(c.WriteToFile(file, 0, 1, 1), 1);    // an empty element's start tag still ends in ">"
  EXPECT_EQ(c.WriteToFile(file, 0, 0, 0), 1);
  CloseHandle(file);
  EXPECT_EQ(ReadHost(u"\\Config\\handle.xml"), std::string(kDeclaration) + "<cfg v='1'>\n\t\t<c><c/>");
}

TEST(XmlFiles, SaveReplacesALongerFileWhole) {
  WriteHost(u"\\Config\\replace.xml", std::string(5000, 'z'));
  CXmlDocument doc;
  doc.Element()->m_name.Set("n");
  // The new text is 4 bytes long; writing over the old file without cutting it would leave 4996 of
  // the old bytes behind.
  ASSERT_EQ(doc.SaveFile(u"\\Config\\replace.xml", 0, 0), 1);
  EXPECT_EQ(ReadHost(u"\\Config\\replace.xml"), "<n/>");
}

TEST(XmlFiles, SaveIntoAMissingFolderFails) {
  CXmlDocument doc;
  doc.Element()->m_name.Set("n");
  EXPECT_EQ(doc.SaveFile(u"\\NoSuchFolder\\x.xml", 1, 0), 0);
  // The failed save must not have made the folder on its way.
  EXPECT_FALSE(HostExists(u"\\NoSuchFolder"));
}

TEST(XmlFiles, AFailingWriteLeavesTheOldFileWhole) {
  const std::string old = std::string(kDeclaration) + "<old/>";
  WriteHost(u"\\Config\\limited.xml", old);
  // Counted before the save, so that a leftover temporary file shows as one entry more.
  const size_t entries = ConfigEntries();

  CXmlDocument doc;
  doc.Element()->m_name.Set("big");
  doc.Element()->m_value.Set(std::string(200000, 'v').c_str());
  // The size limit holds for a whole process, so it is set in a child, which inherits the finished
  // document. In the test process it would break later tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Files may not grow beyond 4 KB in the child; the failing write gives EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      4096, 4096
    };
    // Set after the signal is ignored, since the signal's default action would end the child
    // before SaveFile could answer.
    setrlimit(RLIMIT_FSIZE, &limit);
    // Leaves without running exit handlers or the rest of the test, which belong to the parent.
    // Adding 10 keeps the two answers, 10 and 11, apart from usual exit codes such as 0 and 1.
    _exit(10 + doc.SaveFile(u"\\Config\\limited.xml", 1, 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 10);  // SaveFile answered 0
  EXPECT_EQ(ReadHost(u"\\Config\\limited.xml"), old);
  EXPECT_EQ(ConfigEntries(), entries);  // no temporary file left behind
}

TEST(XmlFiles, LoadRoundTripOutsideTheBmp) {
  CXmlDocument doc;
  ASSERT_EQ(doc.ParseW(u"<r a='\U0001F600 &amp; \u20AC'><t>\U00010348</t></r>"), 1);
  ASSERT_EQ(doc.SaveFile(u"\\Config\\utf.xml", 1, 1), 1);
  CXmlDocument loaded;
  EXPECT_EQ(loaded.LoadFile(u"\\Config\\utf.xml"), 1);
  // The indentation white space becomes the root's value; everything else is the same.
  EXPECT_EQ(std::string(loaded.Element()->m_value.Get()), "\n\t\n");
  // Removes the one difference that indentation made: line feed and tab before t and line feed
  // after it. The value of t itself gained nothing, because an element with only a value stays on
  // one line.
  loaded.Element()->m_value.Set("");
  EXPECT_EQ(Compact(loaded), Compact(doc));
  EXPECT_EQ(std::string(loaded.Element()->GetAttribute("a", "")), "\xF0\x9F\x98\x80 & \xE2\x82\xAC");
}

TEST(XmlFiles, LoadAroundThePieceSize) {
  // The sizes lie at and next to 65536 and three times that. A file that ends exactly with a read
  // needs one more read to find the end, and one that is a byte longer leaves a piece of a single
  // byte.
  for (size_t size :
       {size_t{7}, size_t{1024}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{196608}, size_t{196609}}) {
    SCOPED_TRACE(size);
    // The tags take 7 bytes, so the smallest size gives an empty value.
    const std::string text = "<r>" + std::string(size - 7, 'x') + "</r>";
    ASSERT_EQ(text.size(), size);
    WriteHost(u"\\Config\\piece.xml", text);
    CXmlDocument doc;
    EXPECT_EQ(doc.LoadFile(u"\\Config\\piece.xml"), 1);
    EXPECT_EQ(doc.Element()->m_value.Length(), size - 7);
  }
}

// An attribute of several MB loads from a file in about the time it parses from memory;
// fed in small pieces, Expat would rescan the unfinished attribute on every piece.
TEST(XmlFiles, LoadingAMultiMegabyteAttributeTakesAboutTheParseTime) {
  const std::string big(4u << 20, 'a');
  const std::string text = "<r big='" + big + "'><c/></r>";
  WriteHost(u"\\Config\\big.xml", text);
  // Uses the steady clock, which does not jump when the system time is set.
  const auto seconds = [](auto&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  CXmlDocument parsed;
  // Timed first as the measure of this machine's speed, so the limit below grows on slow ones. The
  // fixed 2 seconds keep it usable when the parse takes almost no time.
  const double parse = seconds([&] { EXPECT_EQ(parsed.Parse(text.c_str()), 1); });
  CXmlDocument loaded;
  const double load = seconds([&] { EXPECT_EQ(loaded.LoadFile(u"\\Config\\big.xml"), 1); });
  EXPECT_EQ(loaded.GetAttributeLength("big"), big.size());
  EXPECT_EQ(loaded.GetChildCount(), 1);
  // Generous for a loaded machine; the rescanning load took over 15 s.
  EXPECT_LT(load, 10 * parse + 2.0) << "parse from memory " << parse << " s";
}

TEST(XmlFiles, LoadTakesTheEncodingFromTheByteOrderMark) {
  // The length is given because the text holds zero bytes: 2 for the mark and 8 characters of 2
  // bytes each make 18. There is no declaration, so only the mark can tell that this is
  // little-endian UTF-16.
  const std::string utf16 = std::string("\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18);
  WriteHost(u"\\Config\\utf16.xml", utf16);
  CXmlDocument doc;
  EXPECT_EQ(doc.LoadFile(u"\\Config\\utf16.xml"), 1);
  EXPECT_EQ(Compact(doc), "<r>\xC3\xA9</r>");
}

TEST(XmlFiles, LoadFailuresKeepTheTarget) {
  WriteHost(u"\\Config\\cut.xml", "<r><x>1</x><y>");
  WriteHost(u"\\Config\\doctype.xml", "<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>");
  // The target is kept only while no element was reached. The file with a document type also
  // answers 1, like an empty text, whereas the cut file has already replaced the target and
  // answers 0 with r and y open.
  struct Row {
    const char16_t* path;
    int32_t result;
    const char* tree;
  } rows[] = {
      {u"\\Config\\missing.xml", 0, kUnchanged},
      {u"\\NoSuchFolder\\missing.xml", 0, kUnchanged},
      {u"\\Config\\doctype.xml", 1, kUnchanged},
      {u"\\Config\\cut.xml", 0, "<r><x>1</x><y/></r>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Platform::ToUtf8(row.path));
    CXmlDocument doc;
    BuildOld(doc.Element());
    EXPECT_EQ(doc.LoadFile(row.path), row.result);
    EXPECT_EQ(Compact(doc), row.tree);
  }
}

// What a fresh Expat parser reports for the same bytes in one final piece.
XmlParseFailure RawExpatFailure(const std::string& text) {
  // Stays empty for text without an error, so code and line are 0 in that case.
  XmlParseFailure raw;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_ERROR) {
    // Code and position are read before the parser is freed. The text may be kept as a pointer,
    // since Expat's error strings are constants that do not belong to a parser.
    raw.code = XML_GetErrorCode(parser);
    raw.line = XML_GetCurrentLineNumber(parser);
    raw.column = XML_GetCurrentColumnNumber(parser);
    raw.text = XML_ErrorString(XML_GetErrorCode(parser));
  }
  XML_ParserFree(parser);
  return raw;
}

struct FailureCase {
  const char* what;
  std::string text;
  int32_t result;  // unchanged by the failure record
  int32_t code;    // Expat's code, 0 for none
  // Counted from 1; 0 goes with no error.
  uint64_t line;
};

// Result and failure are separate answers. A repeated attribute breaks the start tag before r is
// built, so the result is 1 although an error is recorded, and empty input likewise gives 1 with
// an error. The repetition has to be exact: "a" beside "A" is no error to Expat.
const FailureCase kFailureCases[] = {
    {"well-formed", "<r>\n<a/>\n</r>", 1, XML_ERROR_NONE, 0},
    {"unclosed tag at line 3", "<r>\n<a>\n<b></a>\n</r>", 0, XML_ERROR_TAG_MISMATCH, 3},
    {"cut off at line 3", "<r>\n<a>\n<b>", 0, XML_ERROR_NO_ELEMENTS, 3},
    {"attribute without quotes", "<r>\n<a v=1/></r>", 0, XML_ERROR_INVALID_TOKEN, 2},
    {"attribute twice", "<r a='1' a='2'/>", 1, XML_ERROR_DUPLICATE_ATTRIBUTE, 1},
    {"text after the root", "<r/>\n\njunk", 1, XML_ERROR_JUNK_AFTER_DOC_ELEMENT, 3},
    {"empty input", "", 1, XML_ERROR_NO_ELEMENTS, 1},
};

TEST(XmlParseFailures, ExpatCodeAndPositionBesideAnUnchangedResult) {
  for (const FailureCase& row : kFailureCases) {
    SCOPED_TRACE(row.what);
    const XmlParseFailure raw = RawExpatFailure(row.text);
    // Checks the table against Expat itself first; if these fail, the row is wrong and comparing
    // the library would mean nothing.
    ASSERT_EQ(raw.code, row.code);
    ASSERT_EQ(raw.line, row.line);
    CXmlDocument doc;
    doc.Element()->m_name.Set("old");
    EXPECT_EQ(doc.Parse(row.text.c_str()), row.result);
    const XmlParseFailure& failure = doc.LastParseFailure();
    EXPECT_EQ(failure.Failed(), row.code != XML_ERROR_NONE);
    EXPECT_EQ(failure.code, raw.code);
    EXPECT_EQ(failure.line, raw.line);
    EXPECT_EQ(failure.column, raw.column);
    EXPECT_STREQ(failure.text, raw.code != XML_ERROR_NONE ? raw.text : "");
    // The lookup must give the document's own record, the same address, and not a copy.
    EXPECT_EQ(XmlLastParseFailure(&doc), &failure);

    // The same bytes from a file and in pieces report the same place.
    WriteHost(u"\\Config\\bad.xml", row.text);
    CXmlDocument fromFile;
    EXPECT_EQ(fromFile.LoadFile(u"\\Config\\bad.xml"), row.result);
    EXPECT_EQ(fromFile.LastParseFailure().code, raw.code);
    EXPECT_EQ(fromFile.LastParseFailure().line, raw.line);
    const std::string half = row.text.substr(0, row.text.size() / 2);
    const std::string rest = row.text.substr(row.text.size() / 2);
    const char* pieces[] = {half.c_str(), rest.c_str(), nullptr};
    CXmlDocument fromPieces;
    EXPECT_EQ(fromPieces.ParseFragments(pieces), row.result);
    EXPECT_EQ(fromPieces.LastParseFailure().code, raw.code);
    EXPECT_EQ(fromPieces.LastParseFailure().line, raw.line);
  }
}

TEST(XmlParseFailures, ReasonsOfTheLibraryAndTheirLogText) {
  CXmlDocument doc;
  EXPECT_EQ(doc.LoadFile(u"\\Config\\missing.xml"), 0);
  EXPECT_TRUE(doc.LastParseFailure().Failed());
  EXPECT_EQ(doc.LastParseFailure().line, 0u);
  EXPECT_STREQ(doc.LastParseFailure().text, "the file could not be opened");

  // Refusing the document type leaves the result at 1; only the record tells this apart from a
  // text that parsed well.
  EXPECT_EQ(doc.Parse("<!DOCTYPE r><r/>"), 1);
  EXPECT_STREQ(doc.LastParseFailure().text, "document type declarations are refused");

  EXPECT_EQ(doc.Parse("<r>\n<a>\n<b></a>\n</r>"), 0);
  WCHAR line[128];
  XmlDescribeParseFailure(doc.LastParseFailure(), line, 128);
  const std::string expected = std::string(XML_ErrorString(XML_ERROR_TAG_MISMATCH)) + " (code " +
                               std::to_string(XML_ERROR_TAG_MISMATCH) + ") at line 3, column " +
                               std::to_string(doc.LastParseFailure().column);
  EXPECT_EQ(Platform::ToUtf8(line), expected);
  // Room for five characters and the terminator: a description that is too long is cut off and
  // still terminated.
  WCHAR small[6];
  XmlDescribeParseFailure(doc.LastParseFailure(), small, 6);
  EXPECT_EQ(Platform::ToUtf8(small), expected.substr(0, 5));

  // A later parse that runs to the end clears the record; plain handles keep none.
  EXPECT_EQ(doc.Parse("<r/>"), 1);
  EXPECT_FALSE(doc.LastParseFailure().Failed());
  CXmlNode* handle = doc.CreateHandle();
  EXPECT_EQ(XmlLastParseFailure(handle), nullptr);
  EXPECT_EQ(handle->Parse("<r/>"), 0);  // no element
  doc.ReleaseHandle(handle);
  EXPECT_EQ(XmlLastParseFailure(nullptr), nullptr);
}

TEST(XmlFiles, ReformatRewritesIndentedAndLeavesBadFilesAlone) {
  WriteHost(u"\\Config\\re.xml", "<cfg v='1'><a>x</a><b><c/></b></cfg>");
  CXmlNode none;  // the handle's element is not used
  // The source has neither declaration nor indentation and gains both, while its content stays the
  // same.
  EXPECT_EQ(none.ReformatFile(u"\\Config\\re.xml", 1), 1);
  EXPECT_EQ(ReadHost(u"\\Config\\re.xml"),
            std::string(kDeclaration) + "<cfg v='1'>\n\t<a>x</a>\n\t<b>\n\t\t<c/>\n\t</b>\n</cfg>");

  // Parsing the last three answers 1 because no element was opened, so the result alone is not
  // enough here: without an element there is nothing to write, and a rewrite would destroy the
  // file.
  const std::string bad[] = {"<cfg><a>", "", "<?xml version='1.0'?>", "<!DOCTYPE cfg><cfg/>"};
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    WriteHost(u"\\Config\\re.xml", text);
    EXPECT_EQ(none.ReformatFile(u"\\Config\\re.xml", 1), 0);
    EXPECT_EQ(ReadHost(u"\\Config\\re.xml"), text);
  }
  // A missing file is a failure and must not be created by the attempt.
  EXPECT_EQ(none.ReformatFile(u"\\Config\\absent.xml", 1), 0);
  EXPECT_FALSE(HostExists(u"\\Config\\absent.xml"));
}

}  // namespace
