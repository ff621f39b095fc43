// Tests of the Reg* functions on a throw-away device: exact value bytes, short buffers,
// names without regard to case, enumeration, deletion, and the file a person can read
// and edit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Registry/PlatformRegistry.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

// Runs the Reg* functions and the Platform helpers against a temporary device that starts with an
// empty registry and one key, which the fixture creates and holds open. Many tests go behind the
// functions and read or write the registry file itself, then expect the next call on the same open
// handle to show the new content. Values are compared byte for byte, terminators included, so
// sizes matter as much as text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binary mode keeps line ends and UTF-16 bytes as given. The stream is closed on return, so the
// next registry call meets the finished file.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Each test gets its own device and its own open key, so none depends on what another one stored.
class RegistryApi : public ::testing::Test {
protected:
  void SetUp() override {
    // One call creates all four levels of the path. The assertion keeps a test body from running
    // with a null m_key.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Halbrek\\Orvane\\Config", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &m_key, &m_disposition));
  }
  // Runs before the members are destroyed, so the key is closed while the device still exists.
  void TearDown() override { RegCloseKey(m_key); }

  // Asks twice, as callers usually do: first for the size, then for the bytes, and checks that
  // both calls agree on the size.
  std::vector<BYTE> Query(HKEY key, const char16_t* name, DWORD* type = nullptr) {
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name, nullptr, type, nullptr, &size));
    // The 8 spare bytes show that a larger buffer still reports the true size, and they keep
    // data() from being null for an empty value, which would turn the second call into another
    // size query.
    std::vector<BYTE> data(size + 8, 0xCC);
    DWORD given = static_cast<DWORD>(data.size());
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name, nullptr, type, data.data(), &given));
    EXPECT_EQ(size, given);
    data.resize(given);
    return data;
  }

  // Constructed before SetUp runs, so the fixture's key already lands on this device. Starting
  // empty is what makes that key a new one.
  Platform::Testing::CTestDevice m_device{Platform::Testing::DeviceContents::Empty};
  HKEY m_key = nullptr;
  // Kept so that a test can check that SetUp created the key and did not find it.
  DWORD m_disposition = 0;
};

// Stores text cut at various lengths to show that REG_SZ data is neither terminated nor rounded to
// whole characters.
TEST_F(RegistryApi, TextValuesKeepTheirExactBytesAndSize) {
  EXPECT_EQ(REG_CREATED_NEW_KEY, m_disposition);
  const std::u16string text = u"IEMobile \u00E9";
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  // The text has 10 characters, so this is 22 bytes; the rows below then store 22, 20, 19, 1 and 0
  // bytes.
  const DWORD withTerminator = static_cast<DWORD>((text.size() + 1) * 2);
  const struct {
    const char16_t* name;
    DWORD size;
  } cases[] = {
      {u"WithTerminator", withTerminator},
      {u"WithoutTerminator", withTerminator - 2},
      {u"OddSize", withTerminator - 3},
      {u"OneByte", 1},
      {u"Empty", 0},
  };
  // All rows are written before any is read, so a value that disturbed its neighbours would show
  // up.
  for (const auto& row : cases) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, row.name, 0, REG_SZ, bytes, row.size)) << Platform::ToUtf8(row.name);
  }
  // Read back through a second handle, which sees the file as another process would.
  HKEY other = nullptr;
  // The path is spelled in another case than in SetUp and must still find the same key.
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\halbrek\\ORVANE\\config", 0, KEY_READ, &other));
  for (const auto& row : cases) {
    DWORD type = 0;
    const std::vector<BYTE> data = Query(other, row.name, &type);
    EXPECT_EQ(REG_SZ, type);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + row.size), data) << Platform::ToUtf8(row.name);
  }
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(other));
}

// Covers each combination of buffer and size pointer that a caller can pass.
TEST_F(RegistryApi, ShortBufferGetsMoreDataWithTheSizeNeeded) {
  // 19 characters and a terminator, so 40 bytes against the 8-byte buffer below.
  const char16_t value[] = u"\\Application\\Stored";
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(m_key, u"Default", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value));
  BYTE buffer[8];
  std::memset(buffer, 0xCC, sizeof buffer);
  DWORD size = sizeof buffer;
  DWORD type = 0;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(m_key, u"Default", nullptr, &type, buffer, &size));
  EXPECT_EQ(sizeof value, size);
  // The type is filled in although the data did not fit.
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(0xCC, buffer[0]) << "a short buffer is left untouched";

  size = sizeof value;  // exactly the size fits
  std::vector<BYTE> exact(sizeof value);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(m_key, u"Default", nullptr, nullptr, exact.data(), &size));
  EXPECT_EQ(0, std::memcmp(exact.data(), value, sizeof value));

  // With neither buffer nor size, the call just tells whether the value exists.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(m_key, u"Default", nullptr, nullptr, nullptr, nullptr));
  // A buffer without a size is refused, since its length would be unknown.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(m_key, u"Default", nullptr, nullptr, buffer, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(m_key, u"Missing", nullptr, nullptr, nullptr, &size));
}

TEST_F(RegistryApi, NumbersAndNamesWithoutRegardToCase) {
  const DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(m_key, u"DontRunOVCtlApp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  const DWORD two = 2;
  // Setting the value under another spelling must replace the first one, not add a second.
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(m_key, u"DONTRUNOVCTLAPP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4));
  DWORD type = 0;
  // The number 2 as its four bytes, lowest first.
  EXPECT_EQ((std::vector<BYTE>{2, 0, 0, 0}), Query(m_key, u"dontrunovctlapp", &type));
  EXPECT_EQ(REG_DWORD, type);

  // One value, spelled as it was created.
  WCHAR name[64];
  DWORD nameLength = 64;
  // Type, data and size are all optional when only the name is wanted.
  EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(m_key, 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(u"DontRunOVCtlApp", std::u16string(name, nameLength));
  // The call before has lowered this to 15, the length of the name, so the buffer size is set
  // again.
  nameLength = 64;
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(m_key, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr));

  HKEY again = nullptr;
  DWORD disposition = 0;
  // A path in another case opens the existing key instead of creating a twin beside it.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\HALBREK\\orvane\\CONFIG", 0, nullptr, 0, 0,
                                           nullptr, &again, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  RegCloseKey(again);
  // The searched text runs on from the key's header to the value, so it also shows that the value
  // stands directly below its key, with the first spelling and the second number.
  EXPECT_NE(std::string::npos, ReadText(Platform::RegistryFilePath())
                                   .find("[HKEY_LOCAL_MACHINE\\Software\\Halbrek\\Orvane\\Config]\n"
                                         "\"DontRunOVCtlApp\"=dword:00000002\n"));
}

TEST_F(RegistryApi, EnumerationAndKeyInformation) {
  // "Plugins\Input" creates two keys, but Input lies one level deeper and must not turn up when
  // m_key is enumerated.
  for (const char16_t* sub : {u"Profiles", u"Plugins\\Input", u"Log"}) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(m_key, sub, 0, nullptr, 0, 0, nullptr, &key, nullptr));
    RegCloseKey(key);
  }
  const char16_t text[] = u"SERIAL;MSR";
  RegSetValueExW(m_key, u"Exclude", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);

  std::vector<std::u16string> names;
  WCHAR name[16];
  for (DWORD i = 0;; ++i) {
    // Set on every turn, because each successful call replaces it with the length of the name it
    // found.
    DWORD length = 16;
    const LONG result = RegEnumKeyExW(m_key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    // The end of the list is the one result that ends the loop quietly; any other error fails the
    // test.
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, result);
    names.emplace_back(name, length);
  }
  // Keys come back in the order they were created, not sorted.
  EXPECT_EQ((std::vector<std::u16string>{u"Profiles", u"Plugins", u"Log"}), names);
  DWORD length = 8;  // "Profiles" needs 9 with its terminator
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(m_key, 0, name, &length, nullptr, nullptr, nullptr, nullptr));

  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                            &maxValueName, &maxValue, nullptr, nullptr));
  EXPECT_EQ(3u, subKeys);
  // The longest names are "Profiles" with 8 characters and, for the values, "Exclude" with 7,
  // neither counting a terminator.
  EXPECT_EQ(8u, maxSubKey);
  EXPECT_EQ(1u, values);
  EXPECT_EQ(7u, maxValueName);
  // Data is counted in bytes: 10 characters and a terminator make 22.
  EXPECT_EQ(sizeof text, maxValue);

  WCHAR valueName[16];
  DWORD valueNameLength = 16;
  BYTE data[4];
  DWORD dataSize = sizeof data;
  DWORD type = 0;
  // The name fits but 22 bytes of data do not fit into 4, so the type and the needed size are
  // still reported.
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(m_key, 0, valueName, &valueNameLength, nullptr, &type, data, &dataSize));
  EXPECT_EQ(sizeof text, dataSize);
  EXPECT_EQ(REG_SZ, type);
}

TEST_F(RegistryApi, DeletingValuesAndWholeKeys) {
  HKEY item = nullptr;
  HKEY page = nullptr;
  // Creating the deeper key also creates Orvane on the way, which is why the next line can open
  // it.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(m_key, u"Orvane\\PageStatus", 0, nullptr, 0, 0, nullptr, &page, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(m_key, u"Orvane", 0, 0, &item));
  const DWORD zero = 0;
  RegSetValueExW(item, u"Updated", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
  // "Stopped" with its terminator is 8 characters, so 16 bytes.
  RegSetValueExW(page, u"Status", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Stopped"), 16);

  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(item, u"UPDATED"));
  // The second attempt differs only in case, so it fails because the value is gone and not because
  // of its spelling.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(item, u"Updated"));

  // A key goes with everything below it; handles to it then report the deletion.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(m_key, u"orvane"));
  HKEY gone = nullptr;
  // The same missing key gives two different errors: looked up below m_key, which still exists, it
  // is not found, while page, whose own key is gone, reports the deletion.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(m_key, u"Orvane\\PageStatus", 0, 0, &gone));
  // A failed open leaves a null handle and not an old value.
  EXPECT_EQ(nullptr, gone);
  EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(page, u"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(m_key, u"Orvane"));
  // An empty path would mean m_key itself, which a handle cannot delete.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(m_key, u""));
  RegCloseKey(item);
  RegCloseKey(page);
}

// Each call is wrong in one way, so the error code shows which check refused it.
TEST_F(RegistryApi, BadArgumentsGetClearErrors) {
  const DWORD one = 1;
  const BYTE* data = reinterpret_cast<const BYTE*>(&one);
  HKEY key = nullptr;
  // The path is a\\b once the compiler has read the escapes: the doubled separator leaves an empty
  // part in the middle.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(m_key, u"a\\\\b", 0, nullptr, 0, 0, nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(m_key, u"line\nbreak", 0, nullptr, 0, 0, nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(m_key, u"tab\there", 0, REG_DWORD, data, 4));
  // Null data is refused because the size is not 0.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(m_key, u"x", 0, REG_DWORD, nullptr, 4));
  // No handle has this number, so the lookup in the handle table fails before the registry is
  // read.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExW(reinterpret_cast<HKEY>(0x1234), u"x", 0, REG_DWORD, data, 4));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"Missing", 0, 0, &key));
  // A null path opens a second handle to the same key, so closing it leaves m_key usable.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(m_key, nullptr, 0, 0, &key));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  // The first close removed the entry, so the same handle is now unknown.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
  // Predefined roots can be closed any number of times without effect.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryApi, TheFileIsPrivateTextThatHandEditsChange) {
  const std::string path = Platform::RegistryFilePath();
  EXPECT_EQ(m_device.Root() + "/.device/registry.reg", path);
  const DWORD level = 3;
  // With a mask of 0, the mode asked for at creation is the mode the file gets, so a too generous
  // one cannot hide.
  const mode_t previous = umask(0);  // the file is private whatever the umask
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, u"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4));
  // The mask belongs to the whole process, so it is put back at once.
  umask(previous);
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // Masking with 0777 drops the file type bits that st_mode also holds.
  EXPECT_EQ(0600u, st.st_mode & 0777u);

  // A person changes the value and adds one, rewriting the file in place.
  std::string text = ReadText(path);
  const std::string line = "\"LogLevel\"=dword:00000003\n";
  const size_t at = text.find(line);
  ASSERT_NE(std::string::npos, at) << text;
  // In the file the text reads "\\Storage", with the backslash doubled as registry text requires,
  // so the value itself is \Storage.
  text.replace(at, line.size(), "\"LogLevel\"=dword:00000004\n\"LogPath\"=\"\\\\Storage\"\n");
  WriteText(path, text);
  // m_key was opened before the edit. It still works, because its path is looked up in the file as
  // it is now.
  EXPECT_EQ((std::vector<BYTE>{4, 0, 0, 0}), Query(m_key, u"LogLevel"));
  const char16_t storage[] = u"\\Storage";
  EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<const BYTE*>(storage),
                              reinterpret_cast<const BYTE*>(storage) + sizeof storage),
            Query(m_key, u"LogPath"));

  // A slip of the pen loses nothing: the line is left out, and the first rewrite keeps
  // the text as it was beside the file.
  const std::string slipped = ReadText(path) + "\"Broken\"=dword:xyz\n";
  WriteText(path, slipped);
  // Reading goes on with the good lines and leaves the file as it is.
  EXPECT_EQ((std::vector<BYTE>{4, 0, 0, 0}), Query(m_key, u"LogLevel"));
  const DWORD size = 200000;
  // The first change after the slip rewrites the file, and this is when the copy is made.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, u"LogSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4));
  EXPECT_EQ(slipped, ReadText(path + ".bak"));
  // The rewritten file holds what was understood, so the broken line survives in the copy alone.
  EXPECT_EQ(std::string::npos, ReadText(path).find("Broken"));
}

// Text as an editor saves it in UTF-16: with or without a byte order mark.
std::string Utf16File(const std::u16string& text, bool bigEndian, bool mark) {
  std::string bytes;
  // Works on code units, so a character beyond U+FFFF goes out as its two surrogates, each in the
  // chosen byte order.
  for (char16_t c : (mark ? u"\uFEFF" : u"") + text) {
    const char low = static_cast<char>(c & 0xFF);
    const char high = static_cast<char>(c >> 8);
    // For the euro sign, U+20AC, this gives AC 20 in little endian and 20 AC in big endian. The
    // mark, going through the same line, becomes FF FE or FE FF.
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// The bytes a REG_SZ read from a quoted string should have: the characters and a two-byte
// terminator, so "" gives two zero bytes and not none.
std::vector<BYTE> TextBytes(std::u16string_view text) {
  const auto* begin = reinterpret_cast<const BYTE*>(text.data());
  std::vector<BYTE> bytes(begin, begin + text.size() * sizeof(char16_t));
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Each value is checked twice, first from the UTF-16 file and then from the UTF-8 file that a
// change leaves behind, so both the reader and the writer have to keep every type and byte.
TEST_F(RegistryApi, FilesSavedAsUtf16AreReadAndRewrittenAsUtf8) {
  // The accented letters, the euro sign and the emoji take two, three and four bytes in UTF-8, so
  // each longer form is tried.
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\Software\\Halbrek\\Orvane\\Config]\r\n"
      u"@=\"default\"\r\n"
      u"\"Name\"=\"Gr\u00fc\u00dfe \u20ac \U0001F600\"\r\n"
      u"\"Level\"=dword:0000002a\r\n"
      u"\"Raw\"=hex:01,02,ff\r\n"
      u"\"Path\"=hex(2):25,00,54,00,00,00\r\n"
      u"\"List\"=hex(7):41,00,00,00,42,00,00,00,00,00\r\n"
      u"\"Other\"=hex(5):01,02,03,04\r\n"
      u"\"Nothing\"=hex(0):\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Test]\r\n"
      u"\"Empty\"=\"\"\r\n";
  const struct {
    const char* name;
    bool bigEndian;
    bool mark;
  } encodings[] = {
      {"little endian", false, true}, {"big endian", true, true}, {"little endian, no mark", false, false}};
  // Every round writes the file afresh, so the value added in the round before is gone again.
  for (const auto& encoding : encodings) {
    const std::string path = Platform::RegistryFilePath();
    WriteText(path, Utf16File(text, encoding.bigEndian, encoding.mark));
    const DWORD added = 7;
    for (int pass = 0; pass < 2; ++pass) {  // as read, then after the file was rewritten
      DWORD type = 0;
      // The line starting with @ is the key's default value, which is read by the empty name.
      EXPECT_EQ(TextBytes(u"default"), Query(m_key, u"", &type)) << encoding.name;
      EXPECT_EQ(TextBytes(u"Gr\u00fc\u00dfe \u20ac \U0001F600"), Query(m_key, u"Name", &type)) << encoding.name;
      EXPECT_EQ(REG_SZ, type);
      // The digits are hexadecimal: 2a is 42, stored lowest byte first.
      EXPECT_EQ((std::vector<BYTE>{42, 0, 0, 0}), Query(m_key, u"Level", &type)) << encoding.name;
      EXPECT_EQ(REG_DWORD, type);
      EXPECT_EQ((std::vector<BYTE>{1, 2, 0xff}), Query(m_key, u"Raw", &type)) << encoding.name;
      EXPECT_EQ(REG_BINARY, type);
      // hex(2) gives type 2 with its raw bytes: 25 00 54 00 is "%T", followed by the terminator.
      EXPECT_EQ(TextBytes(u"%T"), Query(m_key, u"Path", &type)) << encoding.name;
      EXPECT_EQ(REG_EXPAND_SZ, type);
      // A list of "A" and "B": each entry ends with a zero character and one more ends the list.
      EXPECT_EQ((std::vector<BYTE>{0x41, 0, 0, 0, 0x42, 0, 0, 0, 0, 0}), Query(m_key, u"List", &type)) << encoding.name;
      EXPECT_EQ(REG_MULTI_SZ, type);
      // The bytes keep the order in which the file lists them; the big-endian type does not swap
      // them.
      EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4}), Query(m_key, u"Other", &type)) << encoding.name;
      EXPECT_EQ(REG_DWORD_BIG_ENDIAN, type);
      // A value may have a type and no data, which differs from the empty text checked below with
      // its two bytes.
      EXPECT_EQ(std::vector<BYTE>{}, Query(m_key, u"Nothing", &type)) << encoding.name;
      EXPECT_EQ(REG_NONE, type);
      HKEY test = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, 0, &test)) << encoding.name;
      EXPECT_EQ(TextBytes(u""), Query(test, u"Empty", &type)) << encoding.name;
      RegCloseKey(test);
      if (pass == 0) {
        // Any change makes the store write the whole file, and this one turns it into UTF-8 with
        // plain line feeds.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(m_key, u"Added", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&added), 4));
        const std::string rewritten = ReadText(path);
        EXPECT_EQ(0u, rewritten.find("Windows Registry Editor Version 5.00\n")) << encoding.name;
        // The literal is split before the "e" because a hex escape takes in every hex digit that
        // follows, so \x9Fe would be read as one number.
        EXPECT_NE(std::string::npos, rewritten.find("\"Name\"=\"Gr\xC3\xBC\xC3\x9F"
                                                    "e \xE2\x82\xAC \xF0\x9F\x98\x80\"\n"))
            << rewritten;
        EXPECT_FALSE(std::filesystem::exists(path + ".bak")) << encoding.name;  // nothing was left out
        // Read back from the file, not from the copy in memory.
        WriteText(path, rewritten + "\n");
      }
    }
    // The second pass read the file that held this value, so it came through the rewrite as well.
    EXPECT_EQ((std::vector<BYTE>{7, 0, 0, 0}), Query(m_key, u"Added")) << encoding.name;
  }
}

TEST_F(RegistryApi, AFileThatIsNotRegistryTextIsReportedAndKept) {
  const std::string path = Platform::RegistryFilePath();
  // The length is given because the text starts with a zero byte, at which a plain conversion
  // would stop. The 16 bytes include the literal's own final zero.
  const std::string garbage("\x00\x00\xFE\xFF\x00\x00\x00W\x00\x00\x00i\n\x01\x02", 16);
  WriteText(path, garbage);
  // The message goes to standard error: catch it in a file for the while.
  const std::string caught = m_device.Root() + "/stderr.txt";
  // Flushed before the switch, so that earlier output does not end up in the file.
  std::fflush(stderr);
  // A second descriptor for the real standard error, needed to put it back afterwards.
  const int saved = dup(2);
  const int file = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  close(file);
  HKEY config = nullptr;
  // From here on the name open means this result and hides the function used above.
  const LONG open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Halbrek\\Orvane\\Config", 0, 0, &config);
  const DWORD level = 3;
  const LONG set =
      RegSetValueExW(HKEY_LOCAL_MACHINE, u"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4);
  // Flushed again before switching back, so that the message is in the file when it is read.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Reading treats the file as holding no keys, while changing is refused with an error of its
  // own, because a rewrite would destroy the content.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open);
  EXPECT_EQ(ERROR_REGISTRY_CORRUPT, set);
  EXPECT_EQ(garbage, ReadText(path));  // whatever it holds is not replaced
  const std::string message = ReadText(caught);
  EXPECT_NE(std::string::npos, message.find(path + ": no line could be read")) << message;
  // Two calls met the unreadable file, yet there is one line of message.
  EXPECT_EQ(1u, std::count(message.begin(), message.end(), '\n')) << message;  // said once

  // Mended, it is used again.
  WriteText(path, "[HKEY_LOCAL_MACHINE\\Software\\Halbrek\\Orvane\\Config]\n\"LogLevel\"=dword:00000002\n");
  // The handle from SetUp serves again, since its path exists once more in the new file.
  EXPECT_EQ((std::vector<BYTE>{2, 0, 0, 0}), Query(m_key, u"LogLevel"));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, u"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4));
}

TEST_F(RegistryApi, MergeFilesChangeAllOrNothing) {
  const std::string merge = m_device.Root() + "/merge.reg";
  WriteText(merge,
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Halbrek\\Orvane\\Config\\Plugins]\n"
            "\"DefaultInput\"=\"SERIAL\"\n"
            "[-HKEY_LOCAL_MACHINE\\Software\\Halbrek\\Orvane\\Config\\Old]\n");
  HKEY old = nullptr;
  // Creates the key that the merge file's line with the minus sign is to delete.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(m_key, u"Old", 0, nullptr, 0, 0, nullptr, &old, nullptr));
  RegCloseKey(old);
  // The list of bad lines is optional and left out here.
  ASSERT_EQ(ERROR_SUCCESS, Platform::MergeRegistryFile(merge));
  HKEY plugins = nullptr;
  // Plugins did not exist before; naming it in the merge file created it.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(m_key, u"Plugins", 0, 0, &plugins));
  const char16_t serial[] = u"SERIAL";
  EXPECT_EQ(
      std::vector<BYTE>(reinterpret_cast<const BYTE*>(serial), reinterpret_cast<const BYTE*>(serial) + sizeof serial),
      Query(plugins, u"DefaultInput"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(m_key, u"Old", 0, 0, &old));

  WriteText(merge,
            "[HKEY_LOCAL_MACHINE\\Software\\Halbrek\\Orvane\\Config\\Plugins]\n"
            "\"DefaultInput\"=\"MSR\"\n"
            "\"DefaultOutput\"=dword:\n");
  std::vector<size_t> bad;
  // The second line is valid on its own, but the third has no digits after dword:, so the whole
  // file is refused.
  EXPECT_EQ(ERROR_INVALID_DATA, Platform::MergeRegistryFile(merge, &bad));
  // Lines are counted from 1.
  EXPECT_EQ(std::vector<size_t>{3}, bad);
  // Still the value from the first merge: the valid "MSR" line was not applied.
  EXPECT_EQ(
      std::vector<BYTE>(reinterpret_cast<const BYTE*>(serial), reinterpret_cast<const BYTE*>(serial) + sizeof serial),
      Query(plugins, u"DefaultInput"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Platform::MergeRegistryFile(m_device.Root() + "/none.reg"));
  RegCloseKey(plugins);
}

TEST_F(RegistryApi, DeviceSettingsFallBackWhenAbsentOrOfAnotherType) {
  // The Platform key itself does not exist yet, and that too leads to the fallback and not to an
  // error.
  EXPECT_EQ(u"fallback", Platform::ReadDeviceSettingText(u"DeviceInfo", u"OemInfo", u"fallback"));
  EXPECT_EQ(7u, Platform::ReadDeviceSettingNumber(u"Display", u"Width", 7));
  HKEY info = nullptr;
  // The helpers look below this Platform key, so their DeviceInfo is the key created here.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform\\DeviceInfo", 0, nullptr, 0, 0, nullptr, &info, nullptr));
  const char16_t oem[] = u"MODEL Platform";
  RegSetValueExW(info, u"OemInfo", 0, REG_SZ, reinterpret_cast<const BYTE*>(oem), sizeof oem);
  const DWORD number = 5;
  RegSetValueExW(info, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  // The value is found in another case, and the text comes back without the terminator that was
  // stored with it.
  EXPECT_EQ(u"MODEL Platform", Platform::ReadDeviceSettingText(u"DeviceInfo", u"oeminfo", u"fallback"));
  EXPECT_EQ(5u, Platform::ReadDeviceSettingNumber(u"DeviceInfo", u"Number", 7));
  // The value exists but is text, so the number reader gives its fallback; the next line tries the
  // same the other way round.
  EXPECT_EQ(7u, Platform::ReadDeviceSettingNumber(u"DeviceInfo", u"OemInfo", 7));
  EXPECT_EQ(u"fallback", Platform::ReadDeviceSettingText(u"DeviceInfo", u"Number", u"fallback"));
  RegCloseKey(info);
}

TEST_F(RegistryApi, TheDeviceImageRegistryIsReadWhole) {
  std::vector<size_t> bad;
  // A single line that the parser cannot read would make this fail and change nothing, so success
  // means the whole image was understood.
  ASSERT_EQ(ERROR_SUCCESS, Platform::MergeRegistryFile(ORVANE_DEVICE_REGISTRY_IMAGE, &bad));
  EXPECT_TRUE(bad.empty());
  // The fallback is empty, so the expected text can only have come from the image.
  EXPECT_EQ(u"VD100 Virtual Device", Platform::ReadDeviceSettingText(u"DeviceInfo", u"OemInfo", u""))
      << "the image says what the code assumes without it";
  HKEY folders = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Explorer\\Shell Folders", 0, 0, &folders));
  const char16_t windows[] = u"\\Windows";
  // The expected bytes include the terminator, as a quoted string in registry text is stored with
  // one.
  EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<const BYTE*>(windows),
                              reinterpret_cast<const BYTE*>(windows) + sizeof windows),
            Query(folders, u"Windows"));
  RegCloseKey(folders);
}

}  // namespace
