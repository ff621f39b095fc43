// The logger on a throw-away device: the exact bytes of its lines, levels, rotation,
// the copies between LogPath and TempPath, folder settings that give no path, the
// settings from the registry and the configuration, and many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CLogger.h"
#include "CXmlNode.h"
#include "Files/PlatformFiles.h"
#include "LogFilePath.h"
#include "LogSettings.h"
#include "ModuleDescriptor.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"

namespace {

using Platform::Testing::TestDevice;

using RegistryNames::kLogKey;

// Runs CLogger and its settings and path helpers against the file system and registry of a test
// device, and checks the files they leave behind. A typical test puts values in the registry, runs
// a logger from Init to Deinit, and compares the working and kept logs, either byte for byte or as
// the texts that Texts extracts. SetUp brings registry and log files back to a blank state; tests
// with several cases call it again for each one. The byte helpers work on the host side of the
// device, independent of the logger's own reading and writing.
std::string HostPath(const std::u16string& devicePath) { return TestDevice().HostPath(devicePath); }

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string ReadBytes(const std::u16string& devicePath) {
  std::ifstream file(HostPath(devicePath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// are on disk before the logger looks at them.
void WriteBytes(const std::u16string& devicePath, const std::string& bytes) {
  std::ofstream(HostPath(devicePath), std::ios::binary) << bytes;
}

bool Exists(const std::u16string& devicePath) {
  return GetFileAttributesW(devicePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Puts the low byte first by arithmetic, without relying on the memory order the logger uses:
// U+00E9 becomes E9 00.
std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

using EngineTesting::FromUtf16Bytes;

const std::string kBom = "\xFF\xFE";

// The time as the log writes it: year/day/month.
std::u16string Stamp(const SYSTEMTIME& t) {
  // The day stands before the month, as in the logger: 3 February 2020 reads 2020/03/02.
  return Platform::FormatW(u"%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wDay, t.wMonth, t.wHour, t.wMinute, t.wSecond);
}

std::u16string Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return Stamp(now);
}

// The lines of a log file, without the mark, the stamps and the line ends.
std::vector<std::string> Texts(const std::u16string& devicePath) {
  const std::string bytes = ReadBytes(devicePath);
  std::vector<std::string> texts;
  // A log without the byte-order mark gives no lines at all, so the tests that compare texts check
  // the mark as well.
  if (bytes.compare(0, 2, kBom) != 0) return texts;
  const std::string text = Platform::ToUtf8(FromUtf16Bytes(bytes.substr(2)));
  // The second group is the text with its level prefix. Anything that lacks a full stamp or CR LF
  // is skipped, so a damaged line is missing from the result.
  static const std::regex line(R"((\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) ([^\r\n]*)\r\n)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    texts.push_back((*it)[2]);
  return texts;
}

// The assertion only leaves this helper; the calling test goes on and fails in its own checks.
void SetDword(const WCHAR* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLogKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

void SetText(const WCHAR* name, const std::u16string& value) {
  ASSERT_TRUE(EngineTesting::SetRegistryText(kLogKey, name, value));
}

using EngineTesting::Compact;

class CLoggerTest : public Platform::Testing::CDeviceTest {
protected:
  // Deleting the key brings the default settings back. The root files belong here too, because the
  // default LogPath is the root: a kept log left by one case would be brought into the next one by
  // Init.
  void SetUp() override {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kLogKey);
    for (const char16_t* path : {u"\\Temp\\OVLog.txt", u"\\Temp\\OVLog.bak", u"\\OVLog.txt", u"\\OVLog.bak"}) {
      // A read-only file cannot be deleted, and one of the tests makes the working log read-only.
      SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path);
    }
  }
};

TEST_F(CLoggerTest, LinesOfEveryLevelHaveTheExactBytesAndReachLogPath) {
  SetDword(RegistryNames::kLogLevelValue, 4);
  // The expected bytes contain one stamp for the whole run, so the run must fit into a single
  // second. Up to three runs that cross a second are thrown away and repeated; a fourth is
  // compared in any case. SetUp deletes the registry key, hence the level is set again inside the
  // loop.
  for (int attempt = 0;; ++attempt) {
    SetUp();
    SetDword(RegistryNames::kLogLevelValue, 4);
    const std::u16string before = Now();
    CLogger logger;
    logger.Init(0);
    EXPECT_EQ(0u, logger.Log(LogError, u"Config: one"));
    EXPECT_EQ(0u, logger.Log(LogWarning, u"Router: two"));
    EXPECT_EQ(0u, logger.Log(LogMessage, u"KLT: three"));
    EXPECT_EQ(0u, logger.Execute(LogData, u"ab\u00e9"));
    // A null text is written as an empty one: the line then holds just the prefix "Message: ".
    EXPECT_EQ(0u, logger.Log(LogMessage, nullptr));
    logger.Deinit();
    if (before != Now() && attempt < 3) continue;  // a second went by: the stamps may differ
    const std::u16string stamp = before + u" ";
    const std::u16string text = stamp + u"Logger: Started\r\n" + stamp + u"Error  : Config: one\r\n" + stamp +
                                u"Warning: Router: two\r\n" + stamp + u"Message: KLT: three\r\n" + stamp +
                                u"Data   : ab\u00e9\r\n" + stamp + u"Message: \r\n" + stamp + u"Logger: Stopped\r\n";
    const std::string expected = kBom + Utf16Bytes(text);
    EXPECT_EQ(expected, ReadBytes(u"\\Temp\\OVLog.txt"));
    EXPECT_EQ(expected, ReadBytes(u"\\OVLog.txt")) << "copied to the default LogPath at stop";
    break;
  }
}

TEST_F(CLoggerTest, OnlyLevelsOneToFourUpToLogLevelAreWritten) {
  struct Case {
    DWORD logLevel;  // from the registry, used as it stands
    uint32_t level;
    bool written;
  };
  // The registry's LogLevel is not held to 1 to 4. With 0 even level 1 is refused, and with 7
  // level 4 is written while level 5 is still refused, because Log has its own upper limit.
  const Case cases[] = {{2, 3, false}, {2, 2, true},  {1, 1, true}, {1, 2, false}, {4, 0, false},
                        {4, 5, false}, {0, 1, false}, {7, 4, true}, {7, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "LogLevel " << c.logLevel << ", level " << c.level);
    SetUp();
    SetDword(RegistryNames::kLogLevelValue, c.logLevel);
    CLogger logger;
    logger.Init(0);
    EXPECT_EQ(c.written ? 0u : 1u, logger.Log(c.level, u"the line"));
    logger.Deinit();
    const std::vector<std::string> texts = Texts(u"\\Temp\\OVLog.txt");
    // The answer of Log and the content of the file must agree. The start and stop lines are there
    // in either case, so the search is for the text itself.
    EXPECT_EQ(c.written, std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
                           return t.find("the line") != std::string::npos;
                         }) != texts.end());
  }
  SetUp();
  // The lock is made by the constructor, so lines before Init and after Deinit are refused with 1
  // instead of touching settings that do not exist.
  CLogger idle;
  EXPECT_EQ(1u, idle.Log(LogError, u"before Init"));
  idle.Init(0);
  idle.Deinit();
  EXPECT_EQ(1u, idle.Log(LogError, u"after Deinit"));
  EXPECT_EQ((std::vector<std::string>{"Logger: Started", "Logger: Stopped"}), Texts(u"\\Temp\\OVLog.txt"))
      << "a run that logged nothing still opens the file for its closing line";
}

TEST_F(CLoggerTest, RotationKeepsTheNewestLinesAndThePreviousFileInTheBakCopy) {
  SetDword(RegistryNames::kLogSizeValue, 300);
  CLogger logger;
  logger.Init(0);
  std::vector<std::string> written;
  while (!Exists(u"\\Temp\\OVLog.bak")) {
    written.push_back("line " + std::to_string(written.size()));
    ASSERT_EQ(0u, logger.Log(LogError, Platform::ToUtf16(written.back()).c_str()));
    // Ends the loop with a failure should the rotation never come.
    ASSERT_LT(written.size(), 100u);
  }
  const std::vector<std::string> backup = Texts(u"\\Temp\\OVLog.bak");
  const std::vector<std::string> current = Texts(u"\\Temp\\OVLog.txt");
  ASSERT_EQ(2u, current.size());
  EXPECT_EQ("Logger: Started", current[0]) << "the new file starts with the mark and the start line";
  EXPECT_EQ("Error  : " + written.back(), current[1]);
  ASSERT_EQ(written.size(), backup.size());  // "Logger: Started" and all but the newest line
  EXPECT_EQ("Error  : " + written[written.size() - 2], backup.back());
  EXPECT_GT(ReadBytes(u"\\Temp\\OVLog.bak").size(), 300u);
  EXPECT_EQ(0, ReadBytes(u"\\Temp\\OVLog.txt").compare(0, 2, kBom));
  // The new file holds 150 bytes here, so the closing line does not rotate again and the backup
  // copied out is the one read above.
  logger.Deinit();
  EXPECT_EQ(backup, Texts(u"\\OVLog.bak")) << "both files are copied to LogPath";
}

// Opening the file already leaves 76 bytes, more than the limit of 1, so "first" rotates at once
// and so does each later line. The start line written after a rotation is exempt; otherwise
// reopening would rotate without end. The last backup holds "second", since each rotation
// overwrites the one before.
TEST_F(CLoggerTest, ALogSizeBelowTheStartLineRotatesOncePerLine) {
  SetDword(RegistryNames::kLogSizeValue, 1);
  CLogger logger;
  logger.Init(0);
  for (const char16_t* text : {u"first", u"second", u"third"}) EXPECT_EQ(0u, logger.Log(LogError, text));
  EXPECT_EQ((std::vector<std::string>{"Logger: Started", "Error  : third"}), Texts(u"\\Temp\\OVLog.txt"));
  EXPECT_EQ((std::vector<std::string>{"Logger: Started", "Error  : second"}), Texts(u"\\Temp\\OVLog.bak"));
}

TEST_F(CLoggerTest, FolderSettingsBecomePathsWithTheirFoldersCreated) {
  struct Case {
    const char16_t* folder;
    const char16_t* path;  // null: no path
  };
  // This folder and the next are the same 117 letters; the leading backslash alone takes the
  // setting over the limit. The limit counts the setting and the file name together, not the
  // finished path, which has 128 characters in the longest case.
  const std::u16string tooLong = u"\\" + std::u16string(117, u'x');  // 118 + 9 = 127 characters
  const std::u16string longest(117, u'x');                           // 117 + 9 = 126
  const std::u16string longestPath = u"\\" + longest + u"\\OVLog.txt";
  const Case cases[] = {
      {u"  \\\\Logs\\  ", u"\\Logs\\OVLog.txt"},
      {u"Logs", u"\\Logs\\OVLog.txt"},
      {u"\\Logs\\\\", u"\\Logs\\OVLog.txt"},
      {u"\\", u"\\OVLog.txt"},
      {u"\\Keep\\Deep\\Logs", u"\\Keep\\Deep\\Logs\\OVLog.txt"},
      {u"", nullptr},
      {u"   ", nullptr},
      {tooLong.c_str(), nullptr},
      {longest.c_str(), longestPath.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::ToUtf8(c.folder));
    WCHAR path[MAX_PATH] = {};
    ASSERT_EQ(c.path != nullptr, BuildLogFilePath(c.folder, kLogFileName, path));
    if (c.path == nullptr) continue;
    EXPECT_EQ(std::u16string(c.path), std::u16string(path));
    // Everything before the last backslash. For "\OVLog.txt" that is empty: the root needs no
    // creating.
    const std::u16string folder(path, std::u16string(path).rfind(u'\\'));
    if (!folder.empty()) {
      EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str())) << "created";
    }
  }
  // A file stands where a folder would have to be made, so the path cannot be built. The two
  // wrappers then fall back differently: the working path to \Temp, the kept path to the root,
  // where it comes out with two backslashes.
  WriteBytes(u"\\Temp\\blocker", "a file, not a folder");
  WCHAR path[MAX_PATH] = {};
  EXPECT_FALSE(BuildLogFilePath(u"\\Temp\\blocker\\Logs", kLogFileName, path));
  TempPathFile(u"\\Temp\\blocker\\Logs", kLogFileName, path);
  EXPECT_EQ(std::u16string(u"\\Temp\\OVLog.txt"), std::u16string(path));
  LogPathFile(u"", kLogFileName, path);
  EXPECT_EQ(std::u16string(u"\\\\OVLog.txt"), std::u16string(path));
}

TEST_F(CLoggerTest, ATempPathThatGivesNoPathFallsBackAndAnUnopenableFileStaysSilentUntilTheSettingsChange) {
  WriteBytes(u"\\Temp\\blocker", "a file, not a folder");
  SetText(RegistryNames::kTempPathValue, u"\\Temp\\blocker\\Logs");
  // 130 characters are beyond what the path build accepts, so both folder settings fall back in
  // the same run. The kept copy must still equal the working log.
  SetText(RegistryNames::kLogPathValue, std::u16string(130, u'k'));  // too long: the kept copy goes to the root
  {
    CLogger logger;
    logger.Init(0);
    EXPECT_EQ(0u, logger.Log(LogError, u"into the fallback"));
    logger.Deinit();
  }
  EXPECT_EQ((std::vector<std::string>{"Logger: Started", "Error  : into the fallback", "Logger: Stopped"}),
            Texts(u"\\Temp\\OVLog.txt"));
  EXPECT_EQ(Texts(u"\\Temp\\OVLog.txt"), Texts(u"\\OVLog.txt"));

  // A working file that cannot be written: every line answers 1 until new settings.
  SetUp();
  // The file exists but cannot be opened for writing. The second refused line shows that the
  // failure is remembered and does not pass by itself.
  WriteBytes(u"\\Temp\\OVLog.txt", kBom);
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\OVLog.txt", FILE_ATTRIBUTE_READONLY));
  CLogger logger;
  logger.Init(0);
  EXPECT_EQ(1u, logger.Log(LogError, u"lost"));
  EXPECT_EQ(1u, logger.Log(LogError, u"lost again"));
  CXmlDocument config;
  ASSERT_EQ(1, config.Parse("<Log><TempPath>\\Temp\\Fresh</TempPath></Log>"));
  // New settings start without an open file, so the next line tries again, this time in
  // \Temp\Fresh, which is created on the way.
  EXPECT_EQ(0u, logger.SetConfig(&config));
  EXPECT_EQ(0u, logger.Log(LogError, u"written"));
  logger.Deinit();
  EXPECT_EQ((std::vector<std::string>{"Logger: Started", "Error  : written", "Logger: Stopped"}),
            Texts(u"\\Temp\\Fresh\\OVLog.txt"));
  SetFileAttributesW(u"\\Temp\\OVLog.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(CLoggerTest, TheKeptLogIsBroughtInAtStartAndCopiedOutAtStopAndOnChange) {
  SetText(RegistryNames::kLogPathValue, u"\\Keep\\Logs");  // missing: made by the path build
  CreateDirectoryW(u"\\Keep", nullptr);
  CreateDirectoryW(u"\\Keep\\Logs", nullptr);
  WriteBytes(u"\\Keep\\Logs\\OVLog.txt", kBom + Utf16Bytes(u"2020/01/02 03:04:05 kept line\r\n"));
  CLogger logger;
  logger.Init(0);
  // There is no start line yet: Init only copies the kept log in, and the file is opened by the
  // first line logged.
  EXPECT_EQ((std::vector<std::string>{"kept line"}), Texts(u"\\Temp\\OVLog.txt"));
  logger.Log(LogError, u"new line");

  // Unchanged values (paths in another case) leave the file alone.
  CXmlDocument same;
  // Level 1 and size 100000 are the values already in force, and the path differs only in case, so
  // SetConfig finds no change and neither writes nor copies anything.
  ASSERT_EQ(1, same.Parse("<Log><LogPath>\\KEEP\\logs</LogPath><LogLevel>1</LogLevel><LogSize>100000</LogSize></Log>"));
  EXPECT_EQ(0u, logger.SetConfig(&same));
  const std::string untouched = ReadBytes(u"\\Temp\\OVLog.txt");

  // A change: "Logger: Change Configuration" (at level 3), out with the old settings,
  // in with the new.
  CXmlDocument changed;
  ASSERT_EQ(1, changed.Parse("<Log><LogPath>\\Keep\\Logs</LogPath><TempPath>\\Temp\\Work</TempPath>"
                             "<LogLevel>3</LogLevel></Log>"));
  // The change line has level 3 while the LogLevel still in force is 1, so it is left out. That is
  // why both copies below equal the bytes read before the change.
  EXPECT_EQ(0u, logger.SetConfig(&changed));
  EXPECT_EQ(untouched, ReadBytes(u"\\Keep\\Logs\\OVLog.txt")) << "copied out before the change, and SetConfig "
                                                                 "with the same values wrote nothing";
  EXPECT_EQ(untouched, ReadBytes(u"\\Temp\\Work\\OVLog.txt")) << "copied in with the new settings";
  logger.Log(LogMessage, u"after the change");
  logger.Deinit();
  // The second "Logger: Started" comes from opening the file in the new working folder; the lines
  // before it travelled there by way of the kept copy.
  EXPECT_EQ((std::vector<std::string>{"kept line", "Logger: Started", "Error  : new line", "Logger: Started",
                                      "Message: after the change", "Logger: Stopped"}),
            Texts(u"\\Keep\\Logs\\OVLog.txt"));

  // LogPath and TempPath the same folder in another case: nothing is copied, the
  // working file goes on.
  SetText(RegistryNames::kLogPathValue, u"\\TEMP\\WORK");
  SetText(RegistryNames::kTempPathValue, u"\\Temp\\Work");
  CLogger again;
  again.Init(0);
  // Nothing is logged in between, so this run adds just a start and a stop line: six lines from
  // before and two new ones make the eight expected below.
  again.Deinit();
  const std::vector<std::string> lines = Texts(u"\\Temp\\Work\\OVLog.txt");
  ASSERT_EQ(8u, lines.size());
  EXPECT_EQ("Message: after the change", lines[4]);
  EXPECT_EQ("Logger: Stopped", lines.back());
}

// A start as the engine makes it (Init, then the configuration applied) with a kept
// copy in LogPath and a working log in TempPath: no line of either is lost, whichever
// is the longer one.
TEST_F(CLoggerTest, BringingTheKeptLogInLosesNoLineOfTheWorkingLog) {
  struct Case {
    const char* name;
    std::vector<std::u16string> kept;
    std::vector<std::u16string> working;  // empty: no working log
    std::vector<std::string> expected;    // the lines before this start's own
  };
  // The fourth case makes the two logs part in the middle of a line: "kept" and "keep going" share
  // "ke". The merge must go back to the end of the line "one" and append "keep going" whole,
  // without repeating "one". In the last case the logs share no whole line, so all of the working
  // log follows, except its byte-order mark.
  const Case cases[] = {
      {"a run that ended without a stop keeps its lines", {u"one"}, {u"one", u"two"}, {"one", "two"}},
      {"no working log: the kept copy comes in", {u"one"}, {}, {"one"}},
      {"a kept copy with more lines comes in", {u"one", u"two"}, {u"one"}, {"one", "two"}},
      {"lines of their own on both sides: the working ones follow the kept ones",
       {u"one", u"kept"},
       {u"one", u"keep going"},
       {"one", "kept", "keep going"}},
      {"a working log rotated since the copy follows the kept one",
       {u"one"},
       {u"Logger: Started", u"after"},
       {"one", "Logger: Started", "after"}},
  };
  // The stamp is the same on each line, so the logs being compared differ only where their texts
  // do.
  const auto file = [](const std::vector<std::u16string>& texts) {
    std::u16string text;
    for (const std::u16string& line : texts) text += u"2020/01/02 03:04:05 " + line + u"\r\n";
    return kBom + Utf16Bytes(text);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    WriteBytes(u"\\OVLog.txt", file(c.kept));
    if (!c.working.empty()) WriteBytes(u"\\Temp\\OVLog.txt", file(c.working));
    CLogger logger;
    logger.Init(0);
    CXmlDocument config;
    // Level 4 differs from the default 1, so SetConfig really goes through a change: the log just
    // merged by Init is copied out and in once more, and must come through without doubled lines.
    ASSERT_EQ(1, config.Parse("<Log><LogLevel>4</LogLevel></Log>"));
    EXPECT_EQ(0u, logger.SetConfig(&config));
    EXPECT_EQ(0u, logger.Log(LogError, u"this start"));
    logger.Deinit();
    std::vector<std::string> expected = c.expected;
    // Only one start line is expected, because the change happens before the file is first opened.
    // The change line itself falls to the old LogLevel 1.
    for (const char* line : {"Logger: Started", "Error  : this start", "Logger: Stopped"}) expected.push_back(line);
    EXPECT_EQ(expected, Texts(u"\\Temp\\OVLog.txt"));
    EXPECT_EQ(expected, Texts(u"\\OVLog.txt")) << "the kept copy after the stop";
  }
}

TEST_F(CLoggerTest, ConfigurationValuesAreHeldToTheirRanges) {
  struct Case {
    const char* xml;
    uint32_t logSize;
    int32_t logLevel;
    const char16_t* logPath;
  };
  const std::string longPath = std::string("\\") + std::string(129, 'p');  // 130 UTF-8 bytes: unreadable
  const std::string longXml = "<Log><LogPath>" + longPath + "</LogPath></Log>";
  // The two numbers are treated differently when out of range. LogSize moves to the nearer limit,
  // so 500 becomes 10000 and 2000000 becomes 1000000, whereas LogLevel becomes 1 for 7 as well as
  // for 0.
  const Case cases[] = {
      // Children that are absent leave the values as they were (LogLevel 2, LogPath \Before).
      {"<Log><LogSize>500</LogSize></Log>", 10000, 2, u"\\Before"},
      {"<Log><LogSize>2000000</LogSize><LogLevel>3</LogLevel></Log>", 1000000, 3, u"\\Before"},
      {"<Log><LogLevel>7</LogLevel></Log>", 100000, 1, u"\\Before"},
      {"<Log><LogLevel>0</LogLevel></Log>", 100000, 1, u"\\Before"},
      {"<Log><LogPath>\\Keep</LogPath></Log>", 100000, 2, u"\\Keep"},
      {longXml.c_str(), 100000, 2, u"\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    CXmlDocument config;
    ASSERT_EQ(1, config.Parse(c.xml));
    LogSettings settings;
    settings.LogLevel = 2;
    StringCchCopyW(settings.LogPath, MAX_PATH, u"\\Before");
    ReadLogElement(settings, &config);
    EXPECT_EQ(c.logSize, settings.LogSize);
    EXPECT_EQ(c.logLevel, settings.LogLevel);
    EXPECT_EQ(std::u16string(c.logPath), std::u16string(settings.LogPath));
  }

  SetDword(RegistryNames::kLogSizeValue, 5);  // the registry's values stand as they are
  SetText(RegistryNames::kTempPathValue, u"\\Work");
  CLogger logger;
  logger.Init(0);
  CXmlDocument out;
  EXPECT_EQ(1u, logger.GetConfig(&out)) << "nothing configured yet";
  CXmlDocument config;
  ASSERT_EQ(1, config.Parse("<Log><LogLevel>2</LogLevel></Log>"));
  // SetConfig starts again from the defaults and the registry before it applies the element.
  // LogSize 5 and \Work therefore survive although the element does not mention them, and 5 is not
  // raised to 10000.
  logger.SetConfig(&config);
  EXPECT_EQ(0u, logger.GetConfig(&out));
  EXPECT_EQ("<Log><LogSize>5</LogSize><LogPath>\\</LogPath><TempPath>\\Work</TempPath><LogLevel>2</LogLevel></Log>",
            Compact(out));
  CXmlDocument definition;
  // Starts from an element with another name and a child, to show that the definition replaces
  // both.
  ASSERT_EQ(1, definition.Parse("<Old><Child/></Old>"));
  EXPECT_EQ(0u, logger.GetConfigDefinition(&definition));
  EXPECT_EQ(
      "<Log><LogSize type='integer' min='10000' max='1000000' default='5'/>"
      "<LogPath type='file' filetype='txt' default='\\'/><TempPath value='folder' default='\\Work'/>"
      "<LogLevel type='integer' min='1' max='4' default='1'/></Log>",
      Compact(definition))
      << "from the defaults and the registry, not the configuration";
  EXPECT_EQ(std::u16string(u"NGOrvane Logger"), std::u16string(logger.GetName()));
  EXPECT_EQ(0x10006u, logger.GetVersion());
  EXPECT_EQ(2u, logger.GetType());
  logger.Deinit();
  // Even an element that was accepted earlier is refused after Deinit.
  EXPECT_EQ(1u, logger.SetConfig(&config)) << "not initialised";
}

TEST_F(CLoggerTest, RegistryPathsAreTakenUpTo519BytesAndEndInTheirBuffer) {
  struct Case {
    const char* name;
    std::string bytes;  // the stored REG_SZ value as it stands
    std::u16string tempPath;
  };
  const std::u16string longest(258, u't');  // with its terminator 518 bytes
  // Sizes count bytes of UTF-16: 258 letters and a terminator are 259 units or 518 bytes, and one
  // letter more makes 520, the full MAX_PATH of 260 units. A value that is left out leaves the
  // default \Temp in place. The value without a terminator must still end properly in the buffer.
  const Case cases[] = {
      {"a path with its terminator", Utf16Bytes(std::u16string(u"\\Work") + u'\0'), u"\\Work"},
      {"a path without a terminator", Utf16Bytes(u"\\Bare"), u"\\Bare"},
      {"518 bytes", Utf16Bytes(longest + u'\0'), longest},
      {"520 bytes are left out", Utf16Bytes(longest + u"t" + u'\0'), u"\\Temp"},
      {"an empty value is left out", std::string(), u"\\Temp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLogKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
    // The byte count is passed as it stands, so the missing terminator and the empty value really
    // reach the registry in that form.
    RegSetValueExW(key, RegistryNames::kTempPathValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.bytes.data()),
                   static_cast<DWORD>(c.bytes.size()));
    RegCloseKey(key);
    LogSettings settings;
    ReadLogRegistry(settings);
    EXPECT_EQ(c.tempPath, std::u16string(settings.TempPath));
  }
}

TEST_F(CLoggerTest, EightThreadsWriteWholeLinesAndLoseNone) {
  SetDword(RegistryNames::kLogLevelValue, 4);
  // The 2000 lines come to roughly 280000 bytes, more than the default LogSize of 100000. A limit
  // this high keeps rotation from moving lines into the backup, which would spoil the count.
  SetDword(RegistryNames::kLogSizeValue, 50000000);
  constexpr int kThreads = 8;
  constexpr int kLines = 250;
  CLogger logger;
  logger.Init(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop variable changes while the threads run. Each thread
    // goes through levels 1 to 4 in turn, so all four prefixes occur.
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < kLines; ++i) {
        const std::u16string text = Platform::FormatW(u"thread %d line %d %s", t, i, u"with some padding text");
        ASSERT_EQ(0u, logger.Log(static_cast<uint32_t>(1 + (i % 4)), text.c_str()));
      }
    });
  }
  // The logger must not be stopped before all threads are done: a line after Deinit would answer 1
  // and fail its assertion.
  for (std::thread& thread : threads) thread.join();
  logger.Deinit();

  const std::u16string text = FromUtf16Bytes(ReadBytes(u"\\Temp\\OVLog.txt").substr(2));
  static const std::regex whole(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (Error  |Warning|Message|Data   ): )"
                                R"(thread (\d) line (\d+) with some padding text)");
  // For each thread, the line number expected next.
  std::vector<int> next(kThreads, 0);
  size_t start = 0;
  size_t lines = 0;
  // Walks from line end to line end and moves start past each CR LF. Two lines written into each
  // other would fail the pattern that has to match the whole line.
  for (size_t end = text.find(u"\r\n"); end != std::u16string::npos; end = text.find(u"\r\n", start)) {
    const std::string line = Platform::ToUtf8(text.substr(start, end - start));
    start = end + 2;
    ++lines;
    // The logger's own start and stop lines count towards the total but belong to no thread.
    if (line.find("Logger: ") != std::string::npos) continue;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
    const int thread = std::stoi(match[2]);
    // Compares and then moves on, so a lost, doubled or swapped line fails at the first wrong
    // number. The order between different threads is left open.
    EXPECT_EQ(next[static_cast<size_t>(thread)]++, std::stoi(match[3])) << "each thread's lines in order";
  }
  EXPECT_EQ(start, text.size()) << "the file ends with a whole line";
  // 8 times 250 lines, and the start and stop lines: 2002.
  EXPECT_EQ(static_cast<size_t>(kThreads * kLines + 2), lines);
}

}  // namespace
