// Tests of the device's files on a throw-away device root: path mapping, errors,
// find wildcards, share modes within and across processes, and atomic files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Files/PlatformFiles.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

using Platform::ToUtf16;
using Platform::ToUtf8;

// Runs the file functions on a new device per test and compares their results with what plain host
// calls see. WriteHost, ReadHost and HostEntries take host paths relative to the device root in
// exact spelling, while Open takes device paths. Several tests walk a table over one device, so a
// row may depend on what earlier rows left behind. Tests that need a second process fork a child,
// which inherits the device, reports through pipes or exit codes and leaves with _exit so that it
// never runs on into the rest of the test program.
class PlatformFiles : public ::testing::Test {
protected:
  // Tests write into Temp without making it, so the device has to come with that folder. Only the
  // program folder and its configuration file are added here.
  void SetUp() override {
    m_device.emplace(Platform::Testing::DeviceContents::Empty);
    m_root = m_device->Root();
    MakeFolder("Program Files/Orvane/Config");
    WriteHost("Program Files/Orvane/Config/OVConfig.xml", "<OVConfig/>");
  }

  void TearDown() override { m_device.reset(); }

  std::string Host(const std::string& relative) const { return relative.empty() ? m_root : m_root + "/" + relative; }
  // Makes each level in turn: "Temp/Dir/Sub" tries Temp, Temp/Dir and Temp/Dir/Sub. The result of
  // mkdir is ignored because upper levels often exist already, so a real failure shows only when a
  // test uses the folder.
  void MakeFolder(const std::string& relative) const {
    std::string path = m_root;
    std::stringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');) {
      path += "/" + part;
      mkdir(path.c_str(), 0755);
    }
  }
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the next call looks at it. An existing file is emptied first but keeps its permissions.
  void WriteHost(const std::string& relative, const std::string& text) const {
    std::ofstream(Host(relative), std::ios::binary) << text;
  }
  // A missing file reads as an empty string, just like an empty one. Where the difference matters,
  // check HostEntries too.
  std::string ReadHost(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Tests compare the whole set, so a forgotten temporary file makes them fail as surely as a
  // missing file does. A folder that cannot be opened gives an empty set.
  std::set<std::string> HostEntries(const std::string& relative) const {
    std::set<std::string> names;
    if (DIR* dir = opendir(Host(relative).c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
      }
      closedir(dir);
    }
    return names;
  }

  // Optional so that the device is made in SetUp and gone after TearDown, independent of the life
  // of the fixture object.
  std::optional<Platform::Testing::CTestDevice> m_device;
  std::string m_root;
};

HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(PlatformFiles, DevicePathsMapBelowTheRootWithoutRegardToCase) {
  // Two of these names differ only in case, so the test needs a host file system that keeps such
  // names apart.
  WriteHost("Temp/log.txt", "");
  WriteHost("Temp/LOG.txt", "");
  WriteHost("Temp/Mixed.Txt", "");
  const struct {
    const char16_t* device;
    std::string host;  // relative to the root; "-" for no mapping
  } cases[] = {
      {u"\\", ""},
      {u"\\program files\\ORVANE\\config\\ovconfig.XML", "Program Files/Orvane/Config/OVConfig.xml"},
      {u"\\TEMP\\log.txt", "Temp/log.txt"},  // the exact spelling wins
      {u"\\temp\\Log.TXT", "Temp/LOG.txt"},  // else the first match in byte order
      {u"\\temp\\mixed.txt", "Temp/Mixed.Txt"},
      {u"\\Temp\\New Folder\\File.TXT", "Temp/New Folder/File.TXT"},  // missing parts keep their spelling
      {u"temp\\x.txt", "Temp/x.txt"},                                 // no leading backslash: still below the root
      {u"\\Temp\\..\\TEMP\\.\\x", "Temp/x"},
      {u"/Temp//x/", "Temp/x"},
      {u"\\..\\etc\\passwd", "-"},
      {u"\\Temp\\..\\..\\x", "-"},
  };
  for (const auto& row : cases) {
    // An empty host column already means the root itself, hence the "-" for paths without a
    // mapping, for which DevicePathToHost answers an empty string.
    const std::string expected = row.host == "-" ? std::string() : Host(row.host);
    EXPECT_EQ(expected, Platform::DevicePathToHost(row.device)) << ToUtf8(row.device);
  }
  EXPECT_EQ(m_root, Platform::DeviceRoot().value_or(""));
  EXPECT_EQ(u"\\Temp\\log.txt", Platform::HostPathToDevice(Host("Temp/log.txt")));
  EXPECT_EQ(u"\\", Platform::HostPathToDevice(m_root + "/"));
  EXPECT_EQ(u"", Platform::HostPathToDevice("/etc/passwd"));
  // This path begins with the text of the root but leads out of it, so comparing prefixes without
  // resolving ".." first would wrongly accept it.
  EXPECT_EQ(u"", Platform::HostPathToDevice(m_root + "/Temp/../../etc"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"\\..\\etc"));
  EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
}

// Runs a copy of the probe program with the environment minus ORVANE_DEVICE_ROOT;
// returns its exit code and fills output with what it wrote.
int RunProbe(const std::string& program, const char* mode, std::string& output) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Both output streams go into the pipe, so the caller sees error messages as well as the
    // printed root.
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    // Runs in the child after the fork, so the variable stays set for the tests themselves.
    unsetenv("ORVANE_DEVICE_ROOT");
    execl(program.c_str(), program.c_str(), mode, static_cast<char*>(nullptr));
    // Reached only when execl fails; 127 then differs from the 0 and 1 that the callers expect.
    _exit(127);
  }
  // The parent's copy of the write end has to go, or the read loop below would never see the end
  // of the output.
  close(out[1]);
  char buffer[512];
  // Reads to the end before waiting: a child that filled the pipe would block in its write, and
  // waitpid would then never return.
  for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) > 0;) output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PlatformFiles, ProgramsFindTheirDeviceByTheMarkerFile) {
  MakeFolder("Windows");
  // The probe is copied below the device root because the search for the marker goes upwards from
  // the folder of the running program. Here it starts in Windows and finds the marker one level
  // up.
  const std::string program = Host("Windows/probe");
  {
    std::ifstream in(ORVANE_ROOT_PROBE, std::ios::binary);
    // The output stream closes with this statement. Linux refuses to run a file that is still open
    // for writing.
    std::ofstream(program, std::ios::binary) << in.rdbuf();
  }
  // A file made by a stream has no execute permission.
  chmod(program.c_str(), 0755);
  WriteHost(".orvane-device", "");
  std::string output;
  EXPECT_EQ(0, RunProbe(program, "find", output));
  // The comparison covers standard error too, so the probe must print the bare root and nothing
  // else, not even a line break.
  EXPECT_EQ(m_root, output);

  remove(Host(".orvane-device").c_str());
  // Looks for a marker in the folders above the device, which would lead the probe to another
  // root. For "/tmp/dev" the steps are "/tmp" and then the empty string, which stands for "/", and
  // the loop ends there.
  for (std::string folder = m_root; folder.size() > 1;) {
    folder.resize(folder.find_last_of('/'));
    struct stat st {};
    if (stat(((folder.empty() ? std::string() : folder) + "/.orvane-device").c_str(), &st) == 0) {
      GTEST_SKIP() << "a device marker above the test folder: " << folder;
    }
  }
  output.clear();
  EXPECT_EQ(1, RunProbe(program, "require", output));  // says so clearly and ends
  EXPECT_NE(std::string::npos, output.find("ORVANE_DEVICE_ROOT")) << output;
}

TEST_F(PlatformFiles, ErrorCodes) {
  WriteHost("Temp/exists.txt", "x");
  MakeFolder("Temp/full");
  WriteHost("Temp/full/f", "");
  // Opens with share mode 0 and closes at once, so that no row blocks the next one. The error is
  // saved before CloseHandle and put back afterwards, because the table loop reads it after this
  // function has returned.
  auto open = [](const char16_t* path, DWORD disposition) {
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
    const DWORD error = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    SetLastError(error);
    return h != INVALID_HANDLE_VALUE;
  };
  // The order of the rows matters: "open always new" creates new.txt, which the move and copy rows
  // further down use as their source.
  const struct {
    const char* name;
    std::function<bool()> call;
    bool succeeds;
    DWORD error;
  } cases[] = {
      {"open missing file", [&] { return open(u"\\Temp\\none.txt", OPEN_EXISTING); }, false, ERROR_FILE_NOT_FOUND},
      {"open in missing folder", [&] { return open(u"\\None\\x.txt", OPEN_EXISTING); }, false, ERROR_PATH_NOT_FOUND},
      {"truncate missing", [&] { return open(u"\\Temp\\none.txt", TRUNCATE_EXISTING); }, false, ERROR_FILE_NOT_FOUND},
      {"create new over existing", [&] { return open(u"\\Temp\\EXISTS.txt", CREATE_NEW); }, false, ERROR_FILE_EXISTS},
      {"create always over existing", [&] { return open(u"\\Temp\\exists.txt", CREATE_ALWAYS); }, true,
       ERROR_ALREADY_EXISTS},
      {"open always existing", [&] { return open(u"\\Temp\\exists.txt", OPEN_ALWAYS); }, true, ERROR_ALREADY_EXISTS},
      {"open always new", [&] { return open(u"\\Temp\\new.txt", OPEN_ALWAYS); }, true, ERROR_SUCCESS},
      {"create in missing folder", [&] { return open(u"\\None\\x.txt", CREATE_ALWAYS); }, false, ERROR_PATH_NOT_FOUND},
      {"open a folder", [&] { return open(u"\\Temp", OPEN_EXISTING); }, false, ERROR_ACCESS_DENIED},
      {"path above the root", [&] { return open(u"\\..\\x", OPEN_ALWAYS); }, false, ERROR_INVALID_NAME},
      {"bad disposition", [&] { return open(u"\\Temp\\exists.txt", 9); }, false, ERROR_INVALID_PARAMETER},
      {"attributes of missing file", [] { return GetFileAttributesW(u"\\Temp\\none") != INVALID_FILE_ATTRIBUTES; },
       false, ERROR_FILE_NOT_FOUND},
      {"attributes in missing folder", [] { return GetFileAttributesW(u"\\None\\x") != INVALID_FILE_ATTRIBUTES; },
       false, ERROR_PATH_NOT_FOUND},
      {"create existing folder", [] { return CreateDirectoryW(u"\\temp", nullptr) != FALSE; }, false,
       ERROR_ALREADY_EXISTS},
      {"create folder in missing folder", [] { return CreateDirectoryW(u"\\None\\Sub", nullptr) != FALSE; }, false,
       ERROR_PATH_NOT_FOUND},
      {"remove full folder", [] { return RemoveDirectoryW(u"\\Temp\\Full") != FALSE; }, false, ERROR_DIR_NOT_EMPTY},
      {"remove missing folder", [] { return RemoveDirectoryW(u"\\Temp\\none") != FALSE; }, false, ERROR_FILE_NOT_FOUND},
      {"remove a file as folder", [] { return RemoveDirectoryW(u"\\Temp\\exists.txt") != FALSE; }, false,
       ERROR_DIRECTORY},
      {"delete missing file", [] { return DeleteFileW(u"\\Temp\\none") != FALSE; }, false, ERROR_FILE_NOT_FOUND},
      {"delete a folder", [] { return DeleteFileW(u"\\Temp\\full") != FALSE; }, false, ERROR_ACCESS_DENIED},
      {"move onto existing", [] { return MoveFileW(u"\\Temp\\new.txt", u"\\Temp\\exists.txt") != FALSE; }, false,
       ERROR_ALREADY_EXISTS},
      {"move missing", [] { return MoveFileW(u"\\Temp\\none", u"\\Temp\\other") != FALSE; }, false,
       ERROR_FILE_NOT_FOUND},
      {"copy onto existing, fail if exists",
       [] { return CopyFileW(u"\\Temp\\new.txt", u"\\Temp\\exists.txt", TRUE) != FALSE; }, false, ERROR_FILE_EXISTS},
      {"copy missing", [] { return CopyFileW(u"\\Temp\\none", u"\\Temp\\c", FALSE) != FALSE; }, false,
       ERROR_FILE_NOT_FOUND},
  };
  for (const auto& row : cases) {
    // No row expects this value, so a call that forgets to set the last error is noticed, also
    // where success has to report ERROR_SUCCESS.
    SetLastError(0xDEAD);
    EXPECT_EQ(row.succeeds, row.call()) << row.name;
    EXPECT_EQ(row.error, GetLastError()) << row.name;
  }
}

TEST_F(PlatformFiles, ReadWriteSeekAndSize) {
  HANDLE file = Open(u"\\Temp\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
  EXPECT_EQ(11u, count);
  EXPECT_EQ(11u, GetFileSize(file, nullptr));
  // Skips "hello " and leaves 5 of the 11 bytes. The read asks for 16 and still succeeds, with the
  // count telling how many came.
  EXPECT_EQ(6u, SetFilePointer(file, 6, nullptr, FILE_BEGIN));
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &count, nullptr));
  EXPECT_EQ("world", std::string(buffer, count));
  ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &count, nullptr));  // at the end: success, no bytes
  EXPECT_EQ(0u, count);
  // The position is 11 after the reads, so this would lead to -9.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -20, nullptr, FILE_CURRENT));
  EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
  // Counted from the end: 11 - 2 = 9.
  EXPECT_EQ(9u, SetFilePointer(file, -2, nullptr, FILE_END));
  LONG high = 1;  // 4 GiB + 5 as a 64-bit position
  // The result carries only the low half of the new position 4294967301, which is 5; the high half
  // comes back through the pointer.
  EXPECT_EQ(5u, SetFilePointer(file, 5, &high, FILE_BEGIN));
  EXPECT_EQ(1, high);
  // SetEndOfFile cuts at the current position, so the position must return to 5 first. From 4 GiB
  // + 5 it would extend the file instead, and from 5 it leaves "hello".
  EXPECT_EQ(5u, SetFilePointer(file, 5, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(5u, GetFileSize(file, nullptr));
  EXPECT_TRUE(FlushFileBuffers(file));
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  const unsigned long long ticks =
      (static_cast<unsigned long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  const unsigned long long now = (static_cast<unsigned long long>(time(nullptr)) + 11644473600ULL) * 10000000ULL;
  // Allows ten minutes either way between the file's clock and this one. The larger value comes
  // first in the subtraction because an unsigned difference below zero would wrap to a huge
  // number.
  EXPECT_LT(now > ticks ? now - ticks : ticks - now, 600ULL * 10000000ULL);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ("hello", ReadHost("Temp/data.bin"));

  // The file itself is writable, so the refusal below comes from the access that this handle was
  // opened with.
  HANDLE reader = Open(u"\\temp\\DATA.bin", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  CloseHandle(reader);
}

TEST_F(PlatformFiles, AttributesAndReadOnlyFiles) {
  WriteHost("Temp/a.txt", "a");
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(u"\\Temp"));
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(u"\\Temp\\A.TXT"));
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\a.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(u"\\Temp\\a.txt"));
  // Refused even where the host would allow it (tests may run as root).
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\Temp\\a.txt", GENERIC_WRITE, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(DeleteFileW(u"\\Temp\\a.txt"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // A rename needs write permission on the folder only, so the host would let the save replace
  // this file. The refusal has to come from a check of the target's own permissions.
  EXPECT_EQ(INVALID_HANDLE_VALUE, BeginAtomicFileW(u"\\Temp\\a.txt"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // NORMAL is not reported back as such. It takes READONLY away, and a writable file then reads as
  // ARCHIVE.
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\a.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(FILE_ATTRIBUTE_ARCHIVE, GetFileAttributesW(u"\\Temp\\a.txt"));
  EXPECT_TRUE(DeleteFileW(u"\\Temp\\a.txt"));
}

TEST_F(PlatformFiles, MoveAndCopy) {
  WriteHost("Temp/a.txt", "content");
  MakeFolder("Temp/Dir/Sub");
  EXPECT_TRUE(CopyFileW(u"\\temp\\a.txt", u"\\Temp\\b.txt", TRUE));
  EXPECT_EQ("content", ReadHost("Temp/b.txt"));
  WriteHost("Temp/c.txt", "old");
  // The target is found as c.txt and replaced under that spelling; no second file C.TXT appears,
  // as the set below shows.
  EXPECT_TRUE(CopyFileW(u"\\Temp\\a.txt", u"\\Temp\\C.TXT", FALSE));
  EXPECT_EQ("content", ReadHost("Temp/c.txt"));
  EXPECT_TRUE(MoveFileW(u"\\Temp\\dir", u"\\Temp\\Moved"));  // folders move too
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(u"\\Temp\\Moved\\Sub"));
  // The target name matches the source itself here. Taking that for an existing target would fail
  // with ERROR_ALREADY_EXISTS, yet the entry must get its new spelling.
  EXPECT_TRUE(MoveFileW(u"\\Temp\\b.txt", u"\\Temp\\B.TXT"));  // a change of case only
  EXPECT_EQ((std::set<std::string>{"B.TXT", "Moved", "a.txt", "c.txt"}), HostEntries("Temp"));
  EXPECT_TRUE(RemoveDirectoryW(u"\\Temp\\moved\\sub"));
}

TEST_F(PlatformFiles, FindMatchesWildcardsWithoutRegardToCase) {
  for (const char* name : {"a.txt", "B.TXT", "c.xml", "readme", "ab.txt.bak"})
    WriteHost(std::string("Temp/") + name, "");
  MakeFolder("Temp/sub");
  // Collects the names in the order the find gives them, so the table also checks the sorting. The
  // error comes from FindFirstFileW when nothing is found, otherwise from the FindNextFileW that
  // ended the loop; it is read before FindClose can change it.
  auto find = [](const char16_t* pattern, DWORD& error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return names;
    }
    // The first call has already filled data, so the name is taken before the next one is asked
    // for.
    do {
      names.push_back(ToUtf8(data.cFileName));
    } while (FindNextFileW(h, &data));
    error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  using Names = std::vector<std::string>;
  // Two patterns have a special sense: "*.*" also matches names without a dot, such as readme,
  // while "*." matches only those. Upper case sorts first, so B.TXT leads.
  const struct {
    const char16_t* pattern;
    Names names;
    DWORD error;
  } cases[] = {
      {u"\\Temp\\*.txt", {"B.TXT", "a.txt"}, ERROR_NO_MORE_FILES},
      {u"\\TEMP\\*.TxT", {"B.TXT", "a.txt"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\?.xml", {"c.xml"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\a*", {"a.txt", "ab.txt.bak"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\*", {"B.TXT", "a.txt", "ab.txt.bak", "c.xml", "readme", "sub"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\*.*", {"B.TXT", "a.txt", "ab.txt.bak", "c.xml", "readme", "sub"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\*.", {"readme", "sub"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\README", {"readme"}, ERROR_NO_MORE_FILES},
      {u"\\Temp\\*.doc", {}, ERROR_FILE_NOT_FOUND},
      {u"\\None\\*", {}, ERROR_PATH_NOT_FOUND},
      {u"\\*", {"Program Files", "Temp"}, ERROR_NO_MORE_FILES},  // the device's own files stay hidden
  };
  // Puts a housekeeping entry at the root for the "\*" row to hide. The result is not checked, as
  // the row holds equally well if the folder exists already.
  CreateDirectoryW(u"\\Temp\\..\\.device", nullptr);
  for (const auto& row : cases) {
    DWORD error = 0;
    EXPECT_EQ(row.names, find(row.pattern, error)) << ToUtf8(row.pattern);
    EXPECT_EQ(row.error, error) << ToUtf8(row.pattern);
  }
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"\\Temp\\sub", &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, data.dwFileAttributes);
  FindClose(h);
}

TEST_F(PlatformFiles, ShareModesWithinOneProcess) {
  WriteHost("Temp/s.txt", "s");
  constexpr DWORD R = GENERIC_READ;
  constexpr DWORD W = GENERIC_WRITE;
  constexpr DWORD SR = FILE_SHARE_READ;
  constexpr DWORD SW = FILE_SHARE_WRITE;
  // Each handle's access must be covered by the other's share mode, in both directions. With R, SR
  // first, a second W fails whatever it shares itself, since the first allows only reading.
  const struct {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  } cases[] = {
      {R, SR, R, SR, true},
      {R, SR, R, SR | SW, true},
      {R, SR, W, SR | SW, false},  // the first does not share writing
      {R, SR | SW, W, SR | SW, true},
      {W, SR | SW, R, SR, false},  // the second does not share writing with a writer
      {W, 0, R, SR | SW, false},   // exclusive writer
      {R | W, SR | SW, R | W, SR | SW, true},
      {0, 0, R | W, 0, true},  // handles without access take no part
  };
  for (const auto& row : cases) {
    HANDLE first = Open(u"\\Temp\\s.txt", row.firstAccess, row.firstShare);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    HANDLE second = Open(u"\\TEMP\\S.txt", row.secondAccess, row.secondShare);
    EXPECT_EQ(row.secondOpens, second != INVALID_HANDLE_VALUE)
        << row.firstAccess << "/" << row.firstShare << " then " << row.secondAccess << "/" << row.secondShare;
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
    // Opens the second alone with the same modes. That it succeeds shows that the first handle
    // caused the refusal, and that closing it gave up its claim.
    second = Open(u"\\Temp\\s.txt", row.secondAccess, row.secondShare);  // the closed handle no longer counts
    EXPECT_NE(INVALID_HANDLE_VALUE, second);
    CloseHandle(second);
  }
  // An exclusive open does not truncate a file that another handle holds.
  HANDLE holder = Open(u"\\Temp\\s.txt", R, SR);
  // CREATE_ALWAYS empties the file, so the share check has to come before the truncation.
  // Otherwise the refused open would still destroy the content.
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\Temp\\s.txt", W, 0, CREATE_ALWAYS));
  EXPECT_EQ("s", ReadHost("Temp/s.txt"));
  EXPECT_FALSE(DeleteFileW(u"\\Temp\\s.txt"));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  CloseHandle(holder);
  // Sharing for deletion is a right of its own: the same reader without it blocked the deletion
  // above, while this one lets the file go although it is still open.
  holder = Open(u"\\Temp\\s.txt", R, SR | FILE_SHARE_DELETE);
  EXPECT_TRUE(DeleteFileW(u"\\Temp\\s.txt"));
  CloseHandle(holder);
}

TEST_F(PlatformFiles, ExclusiveWriterHoldsAcrossProcesses) {
  WriteHost("Temp/shared.txt", "data");
  // The child reports through ready once its open is done; the parent lets it go through release.
  // Without the two steps the parent could test before the file is held or after the child has
  // ended.
  int ready[2];
  int release[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(release));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = Open(u"\\Temp\\shared.txt", GENERIC_WRITE, 0);
    const char status = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
    // Different exit codes tell a failed report, a failed wait and a wrong release byte apart.
    if (write(ready[1], &status, 1) != 1) _exit(2);
    char go = 0;
    if (read(release[0], &go, 1) != 1) _exit(3);
    _exit(go == 'k' ? 0 : 4);  // leaves without closing: the locks go with the process
  }
  char status = 0;
  ASSERT_EQ(1, read(ready[0], &status, 1));
  ASSERT_EQ('y', status);
  // This open shares both reading and writing, so only the child's share mode of 0 can be the
  // reason for the refusal.
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\Temp\\shared.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            Open(u"\\Temp\\shared.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS));
  EXPECT_EQ("data", ReadHost("Temp/shared.txt"));
  EXPECT_FALSE(DeleteFileW(u"\\Temp\\shared.txt"));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  const char go = 'k';
  ASSERT_EQ(1, write(release[1], &go, 1));
  int exitStatus = 0;
  // The child must be gone before the next open, because its claim on the file lasts until the
  // process ends.
  ASSERT_EQ(child, waitpid(child, &exitStatus, 0));
  EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
  HANDLE h = Open(u"\\Temp\\shared.txt", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(PlatformFiles, AtomicFileReplacesWholeOrNotAtAll) {
  WriteHost("Temp/config.xml", "old content");
  // A mode other than the 0600 of new files, so that keeping the target's permissions can be told
  // from setting the default.
  chmod(Host("Temp/config.xml").c_str(), 0640);
  // Named in another spelling; the commit has to replace config.xml itself and not add a second
  // file beside it.
  HANDLE file = BeginAtomicFileW(u"\\TEMP\\Config.XML");
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file, "new content!", 12, &count, nullptr));
  // The handle seeks and overwrites like that of an ordinary file: "new content!" becomes "New
  // content!" before the commit.
  EXPECT_EQ(0u, SetFilePointer(file, 0, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(file, "N", 1, &count, nullptr));
  EXPECT_EQ("old content", ReadHost("Temp/config.xml"));  // nothing visible before the commit
  ASSERT_TRUE(CommitAtomicFile(file));
  EXPECT_EQ("New content!", ReadHost("Temp/config.xml"));
  struct stat st {};
  ASSERT_EQ(0, stat(Host("Temp/config.xml").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);  // the target keeps its permissions

  file = BeginAtomicFileW(u"\\Temp\\config.xml");
  WriteFile(file, "aborted", 7, &count, nullptr);
  AbortAtomicFile(file);
  file = BeginAtomicFileW(u"\\Temp\\config.xml");
  WriteFile(file, "closed", 6, &count, nullptr);
  EXPECT_TRUE(CloseHandle(file));  // closing before the commit aborts
  // CloseHandle has already dropped the save, so the commit finds no valid handle and the target
  // keeps its content.
  EXPECT_FALSE(CommitAtomicFile(file));
  EXPECT_EQ("New content!", ReadHost("Temp/config.xml"));

  ASSERT_TRUE(Platform::WriteWholeFile(u"\\Temp\\fresh.txt", "fresh", 5));
  EXPECT_EQ("fresh", ReadHost("Temp/fresh.txt"));
  EXPECT_EQ((std::set<std::string>{"config.xml", "fresh.txt"}), HostEntries("Temp"));  // no temporary files left

  EXPECT_EQ(INVALID_HANDLE_VALUE, BeginAtomicFileW(u"\\None\\x.xml"));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

TEST_F(PlatformFiles, FailedWriteLeavesTheOldFileWhole) {
  const std::string old(100, 'o');
  WriteHost("Temp/config.xml", old);
  // A child with a 64-byte file size limit: the write is cut short like on a full disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal would kill the child at the limit. Ignored, it lets the write fail
    // with an error that the layer can report.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 64. They are set in the child because they apply to its whole
    // process and would otherwise hamper later tests.
    struct rlimit limit {
      64, 64
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    HANDLE file = BeginAtomicFileW(u"\\Temp\\config.xml");
    if (file == INVALID_HANDLE_VALUE) _exit(11);
    const std::string data(200, 'n');
    DWORD count = 0;
    // Of 200 bytes the first 64 fit. The call must fail and still report those 64 as written.
    if (WriteFile(file, data.data(), 200, &count, nullptr) || count != 64) _exit(12);
    if (GetLastError() != ERROR_DISK_FULL) _exit(13);
    // Later writes that fit do not clear the failure.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !WriteFile(file, "x", 1, &count, nullptr)) _exit(14);
    // The last write succeeded, but the file lacks 136 bytes. The commit has to remember the
    // earlier failure and give its error, not that of the latest call.
    if (CommitAtomicFile(file)) _exit(15);
    if (GetLastError() != ERROR_DISK_FULL) _exit(16);
    if (Platform::WriteWholeFile(u"\\Temp\\config.xml", data.data(), data.size())) _exit(17);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  // The codes 10 to 17 name the step in the child that went wrong.
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(old, ReadHost("Temp/config.xml"));
  EXPECT_EQ((std::set<std::string>{"config.xml"}), HostEntries("Temp"));
}

// A save of a file that a handle holds open fails as a CreateFileW of it without sharing
// would, whether the handle came before the save began or during it; the old file stays.
TEST_F(PlatformFiles, AtomicSaveFailsWhileTheTargetIsOpen) {
  const DWORD R = GENERIC_READ;
  const DWORD W = GENERIC_WRITE;
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const struct {
    const char* name;
    DWORD access;
    DWORD share;
    bool saves;
  } cases[] = {
      {"reader sharing nothing", R, 0, false},      {"reader sharing reading", R, FILE_SHARE_READ, false},
      {"reader sharing everything", R, all, false}, {"writer sharing everything", W, all, false},
      {"handle without access", 0, 0, true},  // takes no part in sharing
  };
  for (const auto& row : cases) {
    // Starts every row with the same content, since the row before may have left "late" in the
    // file.
    WriteHost("Temp/config.xml", "old");
    HANDLE holder = Open(u"\\Temp\\config.xml", row.access, row.share);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder) << row.name;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(row.saves, Platform::WriteWholeFile(u"\\Temp\\CONFIG.xml", "new", 3) != FALSE) << row.name;
    if (!row.saves) {
      EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError()) << row.name;
      EXPECT_EQ("old", ReadHost("Temp/config.xml")) << row.name;
    }
    // A handle opened after the writer began is noticed at the commit.
    CloseHandle(holder);
    // With the holder closed the save can begin in every row, so the refusal below can only come
    // from the commit.
    HANDLE file = BeginAtomicFileW(u"\\Temp\\config.xml");
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << row.name;
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file, "late", 4, &count, nullptr));
    // This is "old" where the first save was refused and "new" for the handle without access,
    // where it went through.
    const std::string before = ReadHost("Temp/config.xml");
    holder = Open(u"\\Temp\\config.xml", row.access, row.share);
    EXPECT_EQ(row.saves, CommitAtomicFile(file) != FALSE) << row.name;
    EXPECT_EQ(row.saves ? "late" : before, ReadHost("Temp/config.xml")) << row.name;
    CloseHandle(holder);
    // A refused commit must take its temporary file away as well.
    EXPECT_EQ((std::set<std::string>{"config.xml"}), HostEntries("Temp")) << row.name;
  }
  EXPECT_TRUE(Platform::WriteWholeFile(u"\\Temp\\config.xml", "free", 4));
  EXPECT_EQ("free", ReadHost("Temp/config.xml"));
}

// A writer that dies mid-save leaves its temporary file; the next save of the same
// target removes it, but never one of a writer that still runs or of another target.
TEST_F(PlatformFiles, SavesRemoveTemporariesOfWritersThatDied) {
  WriteHost("Temp/config.xml", "old");
  WriteHost("Temp/other.xml", "other");
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix such as ".config.xml.".
  auto temporaries = [this](const std::string& leaf) {
    std::set<std::string> names;
    for (const std::string& name : HostEntries("Temp")) {
      if (name.rfind("." + leaf + ".", 0) == 0) names.insert(name);
    }
    return names;
  };
  // Children that begin a save, say so and wait; released, they end without finishing
  // it, as a killed writer would.
  auto startWriter = [](const char16_t* target, int* release) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return pid_t(-1);
    const pid_t child = fork();
    if (child == 0) {
      HANDLE file = BeginAtomicFileW(target);
      DWORD count = 0;
      const char status = file != INVALID_HANDLE_VALUE && WriteFile(file, "half", 4, &count, nullptr) ? 'y' : 'n';
      if (write(ready[1], &status, 1) != 1) _exit(2);
      // The child must drop its own copy of the write end, or the read below would wait for ever
      // after the parent has closed the other one.
      close(go[1]);
      char byte = 0;
      // Closing the pipe makes the read return 0, which counts as the release; only a negative
      // result is an error.
      if (read(go[0], &byte, 1) < 0) _exit(3);
      // Neither commits nor aborts, so the temporary file stays behind.
      _exit(0);
    }
    char status = 0;
    const bool began = read(ready[0], &status, 1) == 1 && status == 'y';
    for (int fd : {ready[0], ready[1], go[0]}) close(fd);
    *release = go[1];
    return began ? child : pid_t(-1);
  };
  int releaseLive = -1;
  int releaseOther = -1;
  const pid_t live = startWriter(u"\\Temp\\config.xml", &releaseLive);
  const pid_t other = startWriter(u"\\Temp\\other.xml", &releaseOther);
  ASSERT_GT(live, 0);
  ASSERT_GT(other, 0);
  close(releaseOther);
  // Waiting also removes the ended child from the process table. Until then its process id still
  // exists, and it could pass for a writer that runs.
  ASSERT_EQ(other, waitpid(other, nullptr, 0));
  const std::set<std::string> left = temporaries("config.xml");
  ASSERT_EQ(1u, left.size());
  ASSERT_EQ(1u, temporaries("other.xml").size());

  // Two temporaries must survive this save: that of config.xml because its writer runs, and that
  // of other.xml because it belongs to another target, although its writer is dead.
  ASSERT_TRUE(Platform::WriteWholeFile(u"\\Temp\\config.xml", "new", 3));
  EXPECT_EQ(left, temporaries("config.xml"));  // its writer still runs
  EXPECT_EQ(1u, temporaries("other.xml").size());

  // With its writer killed and waited for, the same temporary counts as left behind, and the next
  // save of config.xml removes it.
  kill(live, SIGKILL);
  close(releaseLive);
  ASSERT_EQ(live, waitpid(live, nullptr, 0));
  ASSERT_TRUE(Platform::WriteWholeFile(u"\\Temp\\config.xml", "newer", 5));
  EXPECT_EQ("newer", ReadHost("Temp/config.xml"));
  EXPECT_TRUE(temporaries("config.xml").empty());
  EXPECT_EQ(1u, temporaries("other.xml").size());  // only the target's own are looked at
  ASSERT_TRUE(Platform::WriteWholeFile(u"\\Temp\\other.xml", "x", 1));
  EXPECT_EQ((std::set<std::string>{"config.xml", "other.xml"}), HostEntries("Temp"));
}

// Whatever the umask, files and folders the platform creates are its owner's only.
TEST_F(PlatformFiles, CreatedFilesAndFoldersAreOwnerOnly) {
  WriteHost("Temp/source.txt", "source");
  // With a umask of 0 the modes reach the disk as requested, so a file created with wider
  // permissions would show. Up to the second umask call the results are only stored: an ASSERT
  // there would leave the test and keep the umask at 0 for later ones.
  const mode_t previous = umask(0);
  HANDLE created = Open(u"\\Temp\\new.txt", GENERIC_WRITE, 0, CREATE_NEW);
  HANDLE always = Open(u"\\Temp\\always.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  // The new file ends up as 0400, yet the handle that creates it may write.
  HANDLE readOnly =
      CreateFileW(u"\\Temp\\ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  const bool folder = CreateDirectoryW(u"\\Temp\\Folder", nullptr) != FALSE;
  const bool whole = Platform::WriteWholeFile(u"\\Temp\\whole.txt", "w", 1) != FALSE;
  const bool copied = CopyFileW(u"\\Temp\\source.txt", u"\\Temp\\copy.txt", TRUE) != FALSE;
  // Stays open through the checks so that the temporary file can be examined before any commit.
  HANDLE pending = BeginAtomicFileW(u"\\Temp\\pending.txt");
  umask(previous);
  for (HANDLE handle : {created, always, readOnly}) EXPECT_NE(INVALID_HANDLE_VALUE, handle);
  EXPECT_TRUE(folder && whole && copied);
  ASSERT_NE(INVALID_HANDLE_VALUE, pending);
  std::string temporary;
  for (const std::string& name : HostEntries("Temp")) {
    // The full name holds a process id, a start time and a random part, so only its beginning can
    // be known here.
    if (name.rfind(".pending.txt.", 0) == 0) temporary = "Temp/" + name;
  }
  const struct {
    std::string path;
    mode_t mode;
  } cases[] = {
      {"Temp/new.txt", 0600},   {"Temp/always.txt", 0600}, {"Temp/ro.txt", 0400}, {"Temp/Folder", 0700},
      {"Temp/whole.txt", 0600}, {"Temp/copy.txt", 0600},   {temporary, 0600},
  };
  for (const auto& row : cases) {
    struct stat st {};
    ASSERT_EQ(0, stat(Host(row.path).c_str(), &st)) << row.path;
    // The mask takes in the set-id and sticky bits too, so none of those may be set either.
    EXPECT_EQ(row.mode, st.st_mode & 07777) << row.path;
  }
  for (HANDLE handle : {created, always, readOnly}) CloseHandle(handle);
  AbortAtomicFile(pending);
}

}  // namespace
