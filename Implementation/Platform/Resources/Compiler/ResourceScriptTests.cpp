// Tests of the resource compiler: quoted texts and their escapes, the statements, the
// errors it reports, and the program's handling of a broken resource file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

#include "ImageFiles.h"
#include "ResourceEmitter.h"
#include "ResourceLexer.h"
#include "ResourceScript.h"
#include "TemplateReader.h"

namespace {

using namespace ResourceCompiler;

// Checks the resource compiler at three levels: the lexer and the image size readers called
// directly, whole scripts parsed from literals, and the built program run as a child process. Most
// tests walk a table of inputs with the expected result or a piece of the expected message, and
// print the input when a check fails. Script tests go through a fixture that keeps the errors of
// its latest parse. Tests that need files write them into a folder named after the process and
// remove it at their end.
std::u16string Quoted(const std::string& line) {
  std::vector<Token> tokens;
  std::string error;
  EXPECT_TRUE(TokenizeLine(line, tokens, error)) << line << ": " << error;
  if (tokens.size() != 1 || tokens[0].kind != Token::Kind::Text) {
    ADD_FAILURE() << line << " is not one text";
    return {};
  }
  return tokens[0].text;
}

TEST(ResourceCompilerTexts, EscapesAndUtf8GiveExactUnits) {
  // Raw string literals keep the backslashes, so the lexer and not C++ decodes the escapes. The
  // text with UTF-8 bytes is an ordinary literal, split before its "e" because a C++ \x escape
  // would take that letter as another hexadecimal digit.
  struct Case {
    const char* line;
    std::u16string expected;
  } const cases[] = {
      {R"("plain")", u"plain"},
      {R"("\\ \" \' \? \a\b\f\n\r\t\v")", u"\\ \" ' ? \a\b\f\n\r\t\v"},
      {R"("\101\60\0")", std::u16string(u"A0\0", 3)},
      {R"("\x41" "B")", u"AB"},
      {R"("\x41B")", u"\u041B"},  // at most four digits, all taken
      {R"("\x0041B")", u"AB"},    // the fifth digit is a character again
      {R"("\u00e9\u00C9")", u"\u00E9\u00C9"},
      {R"("\uD83D\uDE00")", u"\U0001F600"},
      {R"("\U0001F600|\U00010348")", u"\U0001F600|\U00010348"},
      {"\"Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x98\x80 \xE4\xB8\xAD\"",
       u"Gr\u00FC\u00DFe \U0001F600 \u4E2D"},
      {R"("a" "" "b"  # a comment "c")", u"ab"},
      {R"("# not a comment")", u"# not a comment"},
      {R"("")", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Quoted(c.line)) << c.line;
}

TEST(ResourceCompilerTexts, BadTextsAreRefused) {
  // The refused code points lie just past the last one, U+10FFFF, and in the surrogate range.
  // Among the byte sequences, C3 lacks its continuation byte, ED A0 80 would decode to U+D800, and
  // C0 AF is a two-byte form of '/'. The last case also has no closing quote, yet the invalid
  // UTF-8 is what must be reported.
  struct Case {
    const char* line;
    const char* error;
  } const cases[] = {
      {R"("open)", "not closed"},
      {R"("\q")", "unknown escape \\q"},
      {R"("\x")", "\\x needs"},
      {R"("\u12")", "\\u needs"},
      {R"("\U0001F60")", "\\U needs"},
      {R"("\U00110000")", "names no character"},
      {R"("\U0000D800")", "names no character"},
      {"\"\xC3(\"", "not valid UTF-8"},
      {"\"\xED\xA0\x80\"", "not valid UTF-8"},  // an encoded surrogate
      {"\"\xC0\xAF\"", "not valid UTF-8"},      // an overlong form
      {"\"\xE4\xB8\"", "not valid UTF-8"},      // cut short by the quote
      {"\"\xF0\x9F\x98", "not valid UTF-8"},    // cut short by the line's end
  };
  for (const Case& c : cases) {
    std::vector<Token> tokens;
    std::string error;
    EXPECT_FALSE(TokenizeLine(c.line, tokens, error)) << c.line;
    // Only a part of the message is compared, so its wording can change around that part.
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.line << ": " << error;
  }
}

class ResourceCompilerScript : public ::testing::Test {
protected:
  // Clears the errors first, so one test can parse many scripts and see only the errors of the
  // latest. File names in the script are relative to the test data folder.
  ResourceScript Parse(const std::string& text) {
    m_errors.clear();
    return ParseResourceScript(text, ORVANE_RESOURCE_TEST_DATA, m_errors);
  }
  std::vector<Diagnostic> m_errors;
};

TEST_F(ResourceCompilerScript, ReadsEveryStatement) {
  // The first line has a byte-order mark and, like the second, ends in CR LF, while the others end
  // in LF. String 105 comes before 0x1 so that the sorting shows, and statement words, keys and
  // modifiers vary in case.
  ResourceScript script = Parse(
      "\xEF\xBB\xBF# resources\r\n"
      "STRING 105 \"3.6.16\"\r\n"
      "string 0x1 \"Orvane\"  # the title\n"
      "\n"
      "icon 129 Program.ico\n"
      "Icon Ready \"Ready.ico\"\n"
      "icon 105 Ready.ico\n"
      "bitmap 123 Switch.bmp\n"
      "accelerator 2 ctrl+q 1\n"
      "accelerator 2 Esc 1\n"
      "accelerator ScanWindow Shift+Ctrl+Alt+F12 40000\n"
      "accelerator 2 0x70 7\n");
  // The streamed part is evaluated only when the assertion fails, so m_errors[0] exists whenever
  // it is read.
  ASSERT_TRUE(m_errors.empty()) << m_errors[0].line << ": " << m_errors[0].message;
  ASSERT_EQ(2u, script.strings.size());
  EXPECT_EQ(1, script.strings[0].id);  // sorted by id
  EXPECT_EQ(u"Orvane", script.strings[0].text);
  EXPECT_EQ(105, script.strings[1].id);
  ASSERT_EQ(3u, script.icons.size());
  EXPECT_EQ(129, script.icons[0].name.id);
  EXPECT_EQ(u"Program.ico", script.icons[0].fileName);
  EXPECT_EQ(16, script.icons[0].width);
  EXPECT_EQ(32, script.icons[1].height);
  EXPECT_EQ("Ready", script.icons[1].name.text);
  ASSERT_EQ(1u, script.bitmaps.size());
  EXPECT_EQ(u"Switch.bmp", script.bitmaps[0].fileName);
  EXPECT_EQ(64, script.bitmaps[0].width);
  EXPECT_EQ(32, script.bitmaps[0].height);
  EXPECT_EQ(24, script.bitmaps[0].bitsPerPixel);
  // Four images come from three files, as Ready.ico is used under two names.
  EXPECT_EQ(3u, script.files.size());  // each file once, for the build's dependencies
  // The ScanWindow line stands between entries of table 2, whose last entry must still join the
  // first two.
  ASSERT_EQ(2u, script.accelerators.size());
  const auto& table = script.accelerators[0].entries;
  ASSERT_EQ(3u, table.size());
  EXPECT_EQ(0x09, table[0].flags);  // FVIRTKEY | FCONTROL
  EXPECT_EQ('Q', table[0].key);
  EXPECT_EQ(0x1B, table[1].key);
  EXPECT_EQ(0x01, table[1].flags);
  EXPECT_EQ(0x70, table[2].key);
  // All three modifiers: 0x01 | 0x04 | 0x08 | 0x10 is 0x1D. The key F12 is 0x70 + 11 = 0x7B.
  EXPECT_EQ(0x1D, script.accelerators[1].entries[0].flags);
  EXPECT_EQ(0x7B, script.accelerators[1].entries[0].key);
  EXPECT_EQ(40000, script.accelerators[1].entries[0].command);
}

TEST_F(ResourceCompilerScript, ReportsEachErrorWithItsLine) {
  // "string 1 x" and "string 1" reuse the id of the valid first line, but their form is checked
  // before the id, so no second definition is reported. "Foo" and "F25" both start like function
  // keys and must still end as unknown keys: one has no number after the F, the other is above 24.
  struct Case {
    const char* line;
    const char* error;
  } const cases[] = {
      {"strings 1 \"x\"", "unknown statement"},
      {"\"x\"", "starts with a statement word"},
      {"string 70000 \"x\"", "0 to 65535"},
      {"string -1 \"x\"", "0 to 65535"},
      {"string 1x \"x\"", "0 to 65535"},
      {"string 1 x", "expected: string"},
      {"string 1", "expected: string"},
      {"string 9 \"\\q\"", "unknown escape"},
      {"icon 0 Program.ico", "1 to 65535"},
      {"icon a-b Program.ico", "letters, digits"},
      {"icon 7 Missing.ico", "no file"},
      {"icon 7", "expected: icon"},
      {"icon 7 Switch.bmp", "Switch.bmp is not an icon (.ico) file"},
      {"bitmap 7 Program.ico", "Program.ico is not a bitmap (.bmp) file"},
      {"bitmap 7 Switch.bmp extra", "expected: bitmap"},
      {"accelerator 2 Ctrl+Foo 1", "unknown key 'Foo'"},
      {"accelerator 2 Meta+Q 1", "unknown modifier 'Meta'"},
      {"accelerator 2 F25 1", "unknown key"},
      {"accelerator 2 0xFF 1", "unknown key"},
      {"accelerator 2 Ctrl+Q 65536", "a command is"},
      {"accelerator 2 Ctrl+Q", "expected: accelerator"},
  };
  for (const Case& c : cases) {
    // A valid line goes first, so the expected line number 2 shows that lines are counted and not
    // just reported as 1.
    Parse(std::string("string 1 \"ok\"\n") + c.line + "\n");
    // Exactly one error also proves that a bad line has no after-effects. It has to be an ASSERT,
    // because the next checks read m_errors[0].
    ASSERT_EQ(1u, m_errors.size()) << c.line;
    EXPECT_EQ(2u, m_errors[0].line) << c.line;
    EXPECT_NE(std::string::npos, m_errors[0].message.find(c.error)) << c.line << ": " << m_errors[0].message;
  }
}

TEST_F(ResourceCompilerScript, RefusesTwoDefinitionsOfOneResource) {
  Parse(
      "string 1 \"a\"\n"
      "string 0x01 \"b\"\n"
      "icon Ready Ready.ico\n"
      "icon READY Program.ico\n"
      "icon 5 Ready.ico\n"
      "bitmap 5 Switch.bmp\n"  // another kind: no clash
      "accelerator 2 Ctrl+Q 1\n"
      "accelerator 2 control+Q 2\n"
      "accelerator 2 Shift+Ctrl+Q 3\n");
  ASSERT_EQ(3u, m_errors.size());
  EXPECT_EQ(2u, m_errors[0].line);
  // The message gives the id's value, although the line has 0x01; a text name, below, is quoted as
  // the later line spells it.
  EXPECT_NE(std::string::npos, m_errors[0].message.find("string 1 is defined twice"));
  EXPECT_EQ(4u, m_errors[1].line);
  EXPECT_NE(std::string::npos, m_errors[1].message.find("icon READY is defined twice"));
  EXPECT_EQ(8u, m_errors[2].line);
  EXPECT_NE(std::string::npos, m_errors[2].message.find("twice"));
}

TEST_F(ResourceCompilerScript, MenusAndDialogsBecomeTemplates) {
  // Covers a popup within a popup and an item after a closed popup, which must land in the outer
  // menu again. The resources are listed in the order in which their blocks end.
  ResourceScript script = Parse(
      "menu 7\n"
      "  popup \"File\" grayed\n"
      "    item \"Open\" 100 checked grayed\n"
      "    popup \"Recent\"\n"
      "      item \"\u00E9\" 0x65\n"
      "    end\n"
      "  end\n"
      "  item \"Quit\" 40000\n"
      "end\n"
      "dialog Ask -4 0 100 50 \"Ask\" style 0x80000000 exstyle 0x8\n"
      "  control button 1 \"OK\" 1 2 3 4 style 0x1 exstyle 0x4\n"
      "end\n"
      "menu ask\n"  // a menu and a dialog may share a name
      "  item \"x\" 1\n"
      "end\n");
  ASSERT_TRUE(m_errors.empty()) << m_errors[0].line << ": " << m_errors[0].message;
  ASSERT_EQ(3u, script.data.size());
  EXPECT_EQ(4, script.data[0].type);
  EXPECT_EQ(7, script.data[0].name.id);
  const std::vector<uint8_t>& menu = script.data[0].bytes;
  ResourceCompilerTesting::TemplateReader reader(menu.data(), menu.size());
  // In the reader's notation brackets hold a level, "=" precedes an id, and /g and /c stand for
  // grayed and checked. The id 0x65 appears as 101.
  EXPECT_EQ("[File:[Open=100/g/c|Recent:[\xE9=101]]/g|Quit=40000]", reader.Menu());
  // Shows that nothing follows the last item in the template.
  EXPECT_TRUE(reader.AtEnd());

  EXPECT_EQ(5, script.data[1].type);
  EXPECT_EQ("Ask", script.data[1].name.text);
  // Numbers are little-endian, so x = -4 is 0xFFFC and is written FC FF. The header takes 10 + 8 +
  // 12 = 30 bytes, hence two bytes of padding before the control at 32. The control's style is
  // 0x50000001, as the given 0x1 replaces the button's usual style.
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x00, 0x80, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00,               // style, extended style, 1 control
      0xFC, 0xFF, 0x00, 0x00, 0x64, 0x00, 0x32, 0x00,                           // x -4, y 0, cx 100, cy 50
      0x00, 0x00, 0x00, 0x00, 'A',  0,    's',  0,    'k',  0,    0,    0,      // no menu, default class, "Ask"
      0x00, 0x00,                                                               // to the control's 4-byte boundary
      0x01, 0x00, 0x00, 0x50, 0x04, 0x00, 0x00, 0x00,                           // WS_CHILD | WS_VISIBLE | 1, extended 4
      0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x01, 0x00,               // 1 2 3 4, id 1
      0xFF, 0xFF, 0x80, 0x00, 'O',  0,    'K',  0,    0,    0,    0x00, 0x00};  // button, "OK", no creation data
  EXPECT_EQ(expected, script.data[1].bytes);
}

TEST_F(ResourceCompilerScript, ReportsBlockErrors) {
  // Blocks with a wrong first line still contain further lines and an end, and these must not
  // cause errors of their own. In the menus with a wrong inner line, the item "ok" keeps the menu
  // from also being reported as empty. An empty menu or popup and a missing end are expected at
  // the opening line, not where they are noticed.
  struct Case {
    const char* text;
    size_t line;
    const char* error;
  } const cases[] = {
      {"menu 1\nend\n", 1, "menu 1 has no items"},
      {"menu 1\n popup \"a\"\n end\nend\n", 2, "a popup has no items"},
      {"menu 1\n item \"a\" 1\n", 1, "menu 1 has no end"},
      {"menu 1\n item \"ok\" 9\n string 1 \"a\"\nend\n", 3, "in a menu"},
      {"menu 1\n item \"ok\" 9\n item \"a\" 70000\nend\n", 3, "0 to 65535"},
      {"menu 1\n item \"ok\" 9\n item \"a\" 1 bold\nend\n", 3, "unexpected 'bold'"},
      {"menu 1\n item \"ok\" 9\n popup a\nend\n", 3, "expected: popup"},
      {"menu 1 2\n item \"a\" 1\nend\n", 1, "expected: menu"},
      {"menu 0\n item \"a\" 1\nend\n", 1, "1 to 65535"},
      {"menu 1\n item \"a\" 1\nend\nmenu 1\n item \"b\" 2\nend\n", 4, "menu 1 is defined twice"},
      {"dialog 1 0 0 10 10\nend\n", 1, "expected: dialog"},
      {"dialog 1 0 0 10 40000 \"t\"\nend\n", 1, "-32768 to 32767"},
      {"dialog 1 0 0 10 10 \"t\" font 0 \"x\"\nend\n", 1, "expected: font"},
      {"dialog 1 0 0 10 10 \"t\" style\nend\n", 1, "style needs a number"},
      {"dialog 1 0 0 10 10 \"t\"\n control widget 1 \"a\" 0 0 1 1\nend\n", 2, "unknown control class"},
      {"dialog 1 0 0 10 10 \"t\"\n control button -2 \"a\" 0 0 1 1\nend\n", 2, "-1 or 0 to 65535"},
      {"dialog 1 0 0 10 10 \"t\"\n control button 1 \"a\" 0 0 1\nend\n", 2, "expected: control"},
      {"dialog 1 0 0 10 10 \"t\"\n control \"\" 1 \"a\" 0 0 1 1\nend\n", 2, "class name is not empty"},
      {"dialog 1 0 0 10 10 \"t\"\n item \"a\" 1\nend\n", 2, "in a dialog"},
      {"dialog 1 0 0 10 10 \"t\"\n", 1, "dialog 1 has no end"},
  };
  for (const Case& c : cases) {
    ResourceScript script = Parse(c.text);
    // One error for each script, so a case that sets off a second message fails here.
    ASSERT_EQ(1u, m_errors.size()) << c.text;
    EXPECT_EQ(c.line, m_errors[0].line) << c.text;
    EXPECT_NE(std::string::npos, m_errors[0].message.find(c.error)) << c.text << ": " << m_errors[0].message;
  }
}

// The process id keeps test processes that run at the same time apart. Within one process each
// call gives the same folder, so a test that removes it must be done with its files.
std::filesystem::path TestFolder() {
  const char* tmp = std::getenv("ORVANE_TEST_TMP");
  std::filesystem::path folder =
      std::filesystem::path(tmp != nullptr ? tmp : std::filesystem::temp_directory_path().string()) /
      ("rc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(ResourceCompilerImages, SizesFromBitmapAndIconHeaders) {
  const std::filesystem::path folder = TestFolder();
  auto write = [&folder](const char* name, std::vector<uint8_t> bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is returned and read.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return folder / name;
  };
  // Builds the 14-byte file header, zero after "BM", then the info header's size as four
  // little-endian bytes and the fields in info. Only the low byte of the size is written, so
  // infoSize must be below 256.
  auto bitmap = [](uint32_t infoSize, std::vector<uint8_t> info) {
    std::vector<uint8_t> bytes = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(infoSize),
                                  0,   0,   0};
    bytes.insert(bytes.end(), info.begin(), info.end());
    return bytes;
  };
  // The height bytes FE FF FF FF are -2, expected as 2 rows. In the core header the width bytes 2C
  // 01 are 0x012C = 300. The refused files have a zero width, end too early, lack the "BM" mark,
  // hold no icon at all, or carry type 2, a cursor, where an icon has 1.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool icon;
    bool valid;
    ImageSize size;
  } const cases[] = {
      // A top-down bitmap (negative height) of 3 x 2 at 8 bits.
      {"down.bmp", bitmap(40, {3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 8, 0, 0, 0}), false, true, {3, 2, 8}},
      // The old core header: 16-bit width and height.
      {"core.bmp", bitmap(12, {0x2C, 0x01, 0x10, 0, 1, 0, 4, 0}), false, true, {300, 16, 4}},
      {"zero.bmp", bitmap(40, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0}), false, false, {}},
      {"short.bmp", {'B', 'M', 0, 0}, false, false, {}},
      {"text.bmp", {'h', 'e', 'l', 'l', 'o'}, false, false, {}},
      // A 256 x 256 icon writes its size as 0.
      {"big.ico", {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0}, true, true, {256, 256, 32}},
      {"none.ico", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0}, true, false, {}},
      {"cursor.ico", {0, 0, 2, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0}, true, false, {}},
  };
  for (const Case& c : cases) {
    const std::filesystem::path file = write(c.name, c.bytes);
    ImageSize size;
    std::string error;
    const bool read = c.icon ? ReadIconSize(file, size, error) : ReadBitmapSize(file, size, error);
    EXPECT_EQ(c.valid, read) << c.name << ": " << error;
    if (!c.valid) {
      // The error must name the file. The size is not checked after a failure, so the loop moves
      // on.
      EXPECT_NE(std::string::npos, error.find(c.name)) << error;
      continue;
    }
    EXPECT_EQ(c.size.width, size.width) << c.name;
    EXPECT_EQ(c.size.height, size.height) << c.name;
    EXPECT_EQ(c.size.bitsPerPixel, size.bitsPerPixel) << c.name;
  }
  // The checks above are all EXPECTs, which do not leave the test, so the folder is removed after
  // a failed check too.
  std::filesystem::remove_all(folder);
}

TEST(ResourceCompilerProgram, BrokenFileFailsWithoutWritingTheSource) {
  const std::filesystem::path folder = TestFolder();
  const std::filesystem::path input = folder / "Broken.resources";
  const std::filesystem::path output = folder / "Broken.cpp";
  std::ofstream(input) << "string 1 \"fine\"\nstring 2 \"\\z\"\nicon 3 Nowhere.ico\n";

  const std::string log = (folder / "log.txt").string();
  // The single quotes keep the shell from splitting paths with spaces. Only the error output goes
  // to the log, which is read back below.
  const std::string command =
      std::string(ORVANE_RESOURCE_COMPILER) + " '" + input.string() + "' '" + output.string() + "' 2>'" + log + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code. WIFEXITED tells a normal exit with code
  // 1 from a child ended by a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_FALSE(std::filesystem::exists(output));
  std::ifstream in(log);
  std::string messages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, messages.find("Broken.resources:2: error: unknown escape \\z")) << messages;
  EXPECT_NE(std::string::npos, messages.find("Broken.resources:3: error: no file")) << messages;

  // The same input and output paths with only the valid line left, so the missing output above is
  // due to the errors and not to the paths.
  std::ofstream(input, std::ios::trunc) << "string 1 \"fine\"\n";
  EXPECT_EQ(0, std::system((std::string(ORVANE_RESOURCE_COMPILER) + " '" + input.string() + "' '" + output.string() +
                            "' --depfile '" + output.string() + ".d'")
                               .c_str()));
  EXPECT_TRUE(std::filesystem::exists(output));
  // After a success no temporary file may be left next to the output.
  EXPECT_FALSE(std::filesystem::exists(output.string() + ".tmp"));
  std::filesystem::remove_all(folder);
}

}  // namespace
