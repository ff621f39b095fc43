// End-to-end tests of change notification on a throw-away device: real files written,
// renamed and replaced, handles waited on through the kernel area, records read the way
// the configuration watcher reads them (one record per wake-up, then re-arm).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileNotify/PlatformFileNotify.h"
#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

// The kernel area attaches to one device per process, so the whole program uses one.
Platform::Testing::CTestDevice g_device(Platform::Testing::DeviceContents::Empty);

// Both filters ask for records as well as wake-ups. This one covers names and writes, so a create,
// a rewrite and a delete each show; kProfilesFilter covers writes only, where a file moved into
// place still counts as written.
constexpr DWORD kConfigFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CEGETINFO;
constexpr DWORD kProfilesFilter = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CEGETINFO;

// Owns its copy of the name, since the buffer it was read from lasts for one wake-up only.
struct Record {
  DWORD action;
  std::u16string name;
};

// Turns "\T\Config" into "<root>/T/Config". The letter case is kept, so callers must spell names
// as they were created.
std::string Host(const std::string& devicePath) {
  std::string path = g_device.Root() + devicePath;
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

void MakeFolder(const std::string& devicePath) { mkdir(Host(devicePath).c_str(), 0700); }

// Writes with plain system calls, as a program outside the platform layer would. The default flags
// create the file or empty an existing one. A failed ASSERT leaves only this helper, not the
// calling test.
void WriteHostFile(const std::string& devicePath, const char* text, int flags = O_CREAT | O_TRUNC) {
  const int fd = open(Host(devicePath).c_str(), O_WRONLY | flags, 0600);
  ASSERT_GE(fd, 0) << devicePath;
  ASSERT_EQ(static_cast<ssize_t>(std::strlen(text)), write(fd, text, std::strlen(text)));
  // The close makes the change reportable: a created file gives no record before it.
  close(fd);
}

// Wakes, takes one record, re-arms, as long as wake-ups keep coming within quietMs.
std::vector<Record> Collect(HANDLE change, DWORD quietMs = 300) {
  std::vector<Record> records;
  // The loop normally ends after quietMs without a signal, so even an empty result costs that
  // wait. The cap of 100 rounds stops a handle that never goes quiet from hanging the test.
  for (int i = 0; i < 100 && WaitForSingleObject(change, quietMs) == WAIT_OBJECT_0; ++i) {
    // A folder entry has at most 255 bytes, hence at most 255 UTF-16 units, so a record needs no
    // more than 12 + 510 = 522 bytes before padding.
    alignas(4) BYTE buffer[2080] = {};
    DWORD returned = 0;
    DWORD available = 0;
    EXPECT_TRUE(CeGetFileNotificationInfo(change, 0, buffer, sizeof buffer, &returned, &available));
    // A wake-up without a record is accepted but must still be re-armed below, because the handle
    // would otherwise stay signalled.
    if (returned > 0) {
      FILE_NOTIFY_INFORMATION info;
      // Only the three DWORDs are copied; sizeof would give 16, as it includes FileName and
      // padding. The name is read separately from offset 12.
      std::memcpy(&info, buffer, 12);
      // Each call returns a single record, so there is no next entry even while others wait.
      EXPECT_EQ(0u, info.NextEntryOffset);
      EXPECT_EQ(0u, returned % 4);
      // FileNameLength counts bytes: "a.xml" has 10, which makes 5 units.
      std::u16string name(info.FileNameLength / 2, u'\0');
      std::memcpy(name.data(), buffer + 12, info.FileNameLength);
      records.push_back({info.Action, name});
    }
    // While records remain the handle stays signalled through this call, so a backlog is drained
    // one record per round.
    EXPECT_TRUE(FindNextChangeNotification(change));
  }
  return records;
}

// Counts whatever the action, so a file reported both as ADDED and as MODIFIED gives 2 and shows
// up as a duplicate.
size_t CountNamed(const std::vector<Record>& records, const std::u16string& name) {
  size_t count = 0;
  for (const Record& record : records) count += record.name == name ? 1u : 0u;
  return count;
}

std::string Describe(const std::vector<Record>& records) {
  std::string text;
  for (const Record& record : records)
    text += std::to_string(record.action) + ":" + Platform::ToUtf8(record.name) + " ";
  return text;
}

// Gives each test a folder named after it on the shared device, so that one test's files cannot
// wake another's watch.
class FileNotify : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_folder = "\\" + tag;
    // Parents come first, because mkdir creates one level only.
    MakeFolder(m_folder);
    MakeFolder(m_folder + "\\Config");
    MakeFolder(m_folder + "\\Config\\Profiles");
    MakeFolder(m_folder + "\\Temp");
  }
  std::u16string Wide(const std::string& devicePath) const { return Platform::ToUtf16(m_folder + devicePath); }
  std::string Device(const std::string& devicePath) const { return m_folder + devicePath; }

  std::string m_folder;
};

TEST_F(FileNotify, AFileWrittenAndClosedWakesTheWaiterOnce) {
  // The folder was created as "Config", so this also checks that a device path is found regardless
  // of letter case.
  HANDLE config = FindFirstChangeNotificationW(Wide("\\CONFIG").c_str(), FALSE, kConfigFilter);
  ASSERT_NE(INVALID_HANDLE_VALUE, config);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(config, 0));

  WriteHostFile(Device("\\Config\\OVConfig.xml"), "<OVConfig/>");
  // This wait neither takes a record nor resets the handle, so the first wait inside Collect
  // succeeds at once on the same signal.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(config, 5000));
  std::vector<Record> records = Collect(config);
  ASSERT_EQ(1u, records.size()) << Describe(records);
  EXPECT_EQ(FILE_ACTION_ADDED, records[0].action);
  EXPECT_EQ(u"OVConfig.xml", records[0].name);

  // The file exists now, so emptying and writing it must end in a single MODIFIED at the close.
  WriteHostFile(Device("\\Config\\OVConfig.xml"), "<OVConfig></OVConfig>");
  records = Collect(config);
  ASSERT_EQ(1u, records.size()) << Describe(records);
  EXPECT_EQ(FILE_ACTION_MODIFIED, records[0].action);

  ASSERT_EQ(0, unlink(Host(Device("\\Config\\OVConfig.xml")).c_str()));
  records = Collect(config);
  ASSERT_EQ(1u, records.size()) << Describe(records);
  EXPECT_EQ(FILE_ACTION_REMOVED, records[0].action);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(config, 50)) << "re-armed with nothing left";
  EXPECT_TRUE(FindCloseChangeNotification(config));
}

TEST_F(FileNotify, AFileRenamedIntoTheFolderIsReportedOnce) {
  HANDLE profiles = FindFirstChangeNotificationW(Wide("\\Config\\Profiles").c_str(), FALSE, kProfilesFilter);
  HANDLE config = FindFirstChangeNotificationW(Wide("\\Config").c_str(), FALSE, kConfigFilter);
  ASSERT_NE(INVALID_HANDLE_VALUE, profiles);
  ASSERT_NE(INVALID_HANDLE_VALUE, config);

  // Moved in from another folder.
  WriteHostFile(Device("\\Temp\\staged.xml"), "<OVProfileConfig/>");
  ASSERT_EQ(
      0, rename(Host(Device("\\Temp\\staged.xml")).c_str(), Host(Device("\\Config\\Profiles\\Default.xml")).c_str()));
  std::vector<Record> records = Collect(profiles);
  ASSERT_EQ(1u, records.size()) << Describe(records);
  EXPECT_EQ(u"Default.xml", records[0].name);
  EXPECT_NE(FILE_ACTION_REMOVED, records[0].action);

  // Replaced whole by the platform's own atomic writer, as every writer of the system does.
  const struct {
    HANDLE change;
    std::string file;
    std::u16string name;
  } rows[] = {{profiles, "\\Config\\Profiles\\Default.xml", u"Default.xml"},
              {config, "\\Config\\OVConfig.xml", u"OVConfig.xml"},
              {config, "\\Config\\OVConfig.xml", u"OVConfig.xml"}};  // the second time over an existing file
  for (const auto& row : rows) {
    // The commit renames a temporary in the same folder over the target while its descriptor is
    // still open, so the close comes after the rename and must not be reported as a second write.
    HANDLE file = BeginAtomicFileW(Platform::ToUtf16(Device(row.file)).c_str());
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "<x/>", 4, &written, nullptr));
    ASSERT_TRUE(CommitAtomicFile(file));
    records = Collect(row.change);
    // The total may exceed one because the temporary has a name of its own: with kConfigFilter its
    // RENAMED_OLD_NAME comes before the target's RENAMED_NEW_NAME. Only the target's name must
    // appear exactly once.
    EXPECT_EQ(1u, CountNamed(records, row.name)) << row.file << ": " << Describe(records);
    for (const Record& record : records) {
      if (record.name == row.name) {
        EXPECT_NE(FILE_ACTION_REMOVED, record.action);
      }
    }
  }
  CloseHandle(profiles);  // closing through CloseHandle stops the watch as well
  FindCloseChangeNotification(config);
}

TEST_F(FileNotify, WaitsOverSeveralHandlesAsTheConfigurationWatcherDoes) {
  HANDLE handles[3] = {FindFirstChangeNotificationW(Wide("\\Config").c_str(), FALSE, kConfigFilter),
                       FindFirstChangeNotificationW(Wide("\\Config\\Profiles").c_str(), FALSE, kProfilesFilter),
                       CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ASSERT_NE(INVALID_HANDLE_VALUE, handles[0]);
  ASSERT_NE(INVALID_HANDLE_VALUE, handles[1]);
  // CreateEventW reports failure with null, not with INVALID_HANDLE_VALUE.
  ASSERT_NE(nullptr, handles[2]);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, handles, FALSE, 50));
  WriteHostFile(Device("\\Config\\Profiles\\Scanner.xml"), "<OVProfileConfig/>");
  // The wait returns the lowest signalled index, so 1 also shows that the Config watch at index 0
  // stayed silent about a file in its subfolder.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, handles, FALSE, 5000));
  // Collect leaves this handle re-armed and quiet; otherwise the next wait would return index 1
  // before it reached the event at index 2.
  EXPECT_EQ(1u, Collect(handles[1]).size());
  SetEvent(handles[2]);
  EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, handles, FALSE, 5000));
  for (HANDLE handle : handles) EXPECT_TRUE(CloseHandle(handle));
}

TEST_F(FileNotify, RecordsWaitUntilTakenAndBadCallsFailClearly) {
  const struct {
    std::u16string path;
    BOOL subtree;
    DWORD filter;
    DWORD error;
  } refused[] = {
      {Wide("\\Missing"), FALSE, kConfigFilter, ERROR_PATH_NOT_FOUND},
      {Wide("\\Config"), TRUE, kConfigFilter, ERROR_NOT_SUPPORTED},
      {Wide("\\Config"), FALSE, FILE_NOTIFY_CHANGE_CEGETINFO, ERROR_INVALID_PARAMETER},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstChangeNotificationW(row.path.c_str(), row.subtree, row.filter));
    // The error is read straight after the call, before another call can overwrite it.
    EXPECT_EQ(row.error, GetLastError()) << Platform::ToUtf8(row.path);
  }
  // Written before the watch below is opened, so it is not among the two records counted later.
  WriteHostFile(Device("\\Config\\plain.txt"), "x");
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            FindFirstChangeNotificationW(Wide("\\Config\\plain.txt").c_str(), FALSE, kConfigFilter));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError()) << "a file is no folder";

  HANDLE change = FindFirstChangeNotificationW(Wide("\\Config").c_str(), FALSE, kConfigFilter);
  ASSERT_NE(INVALID_HANDLE_VALUE, change);
  WriteHostFile(Device("\\Config\\a.xml"), "1");
  WriteHostFile(Device("\\Config\\b.xml"), "2");
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(change, 5000));
  // Starts at a value that the call must overwrite with 0, which proves that a null buffer takes
  // nothing.
  DWORD returned = 99;
  DWORD available = 0;
  // The first wake-up may come when only a.xml has been recorded, so the size is polled for up to
  // 100 times 10 ms, about one second.
  for (int i = 0; i < 100 && available < 48; ++i) {  // both records: 12 + 10 bytes, padded to 24
    usleep(10000);
    ASSERT_TRUE(CeGetFileNotificationInfo(change, 0, nullptr, 0, &returned, &available));
  }
  EXPECT_EQ(0u, returned);
  EXPECT_EQ(48u, available);
  // The header fits but leaves 3 bytes for a 10-byte name, so the call must fail and keep the
  // record queued.
  BYTE small[15];
  EXPECT_FALSE(CeGetFileNotificationInfo(change, 0, small, sizeof small, &returned, &available));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_TRUE(FindNextChangeNotification(change));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(change, 0)) << "records still wait";
  const std::vector<Record> records = Collect(change);
  // Two records here show that neither the size query nor the failed read removed one.
  ASSERT_EQ(2u, records.size()) << Describe(records);
  EXPECT_EQ(u"a.xml", records[0].name);
  EXPECT_EQ(u"b.xml", records[1].name);
  EXPECT_TRUE(FindCloseChangeNotification(change));
  // The closed handle no longer leads to a notification, so re-arming fails instead of reviving
  // the watch.
  EXPECT_FALSE(FindNextChangeNotification(change));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());

  // Without FILE_NOTIFY_CHANGE_CEGETINFO the handle only wakes.
  change = FindFirstChangeNotificationW(Wide("\\Config").c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
  ASSERT_NE(INVALID_HANDLE_VALUE, change);
  WriteHostFile(Device("\\Config\\a.xml"), "3");
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(change, 5000));
  // With a 15-byte buffer again, the error must name the missing flag and not the buffer size.
  EXPECT_FALSE(CeGetFileNotificationInfo(change, 0, small, sizeof small, &returned, &available));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_TRUE(FindNextChangeNotification(change));
  // No records are kept for this handle, so a single re-arm silences it although nothing was read.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(change, 50));
  EXPECT_TRUE(FindCloseChangeNotification(change));
}

}  // namespace
