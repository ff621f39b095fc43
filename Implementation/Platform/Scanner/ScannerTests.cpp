// Tests of the device's scanners through the stand-in driver library as its callers
// load it: enumeration, opening and enabling, labels reaching pending reads (from
// another thread and from another process) with the record the reader gets, ending
// reads, scanners taken away and brought back, and the parameter records.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Modules/PlatformModules.h"
#include "Scanner/PlatformScanner.h"
#include "Scanner/ScannerApi.h"
#include "Scanner/ScannerTable.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

// The tests call the driver library through the entries CTrevik looks up, and play the hardware
// with device-side calls such as ScanLabel, RemoveScanner and GetScannerStatus. CScannerTest loads
// the library, hands out enabled handles and closes them afterwards. Where a read blocks, it runs
// beside the other side, which first waits in WaitForPendingRead so that the label or the cancel
// meets a read already waiting. Records are plain bytes, built and checked at fixed offsets
// through Record, PutWord, Word and Text.
extern char** environ;

namespace {

using namespace Platform::Scanner;

// The library's entries, looked up by name as the scanner input does.
struct CTrevik {
  // Has to stay the first member: members are initialised in order of declaration, and each entry
  // below is looked up in this module.
  HMODULE module = LoadLibraryW(u"Trevik32.dll");
  // A name the module does not export gives a null entry; the lookup itself reports nothing.
  template <typename Entry> Entry Get(const char* name) const {
    return reinterpret_cast<Entry>(GetProcAddress(module, name));
  }
  ScanFindFirstEntry FindFirst = Get<ScanFindFirstEntry>("SCAN_FindFirst_W");
  ScanFindNextEntry FindNext = Get<ScanFindNextEntry>("SCAN_FindNext_W");
  ScanFindCloseEntry FindClose = Get<ScanFindCloseEntry>("SCAN_FindClose");
  ScanOpenEntry Open = Get<ScanOpenEntry>("SCAN_Open");
  ScanHandleEntry Enable = Get<ScanHandleEntry>("SCAN_Enable");
  ScanHandleEntry Disable = Get<ScanHandleEntry>("SCAN_Disable");
  ScanHandleEntry Flush = Get<ScanHandleEntry>("SCAN_Flush");
  ScanHandleEntry Close = Get<ScanHandleEntry>("SCAN_Close");
  ScanAllocateBufferEntry Allocate = Get<ScanAllocateBufferEntry>("SCAN_AllocateBuffer_W");
  ScanDeallocateBufferEntry Deallocate = Get<ScanDeallocateBufferEntry>("SCAN_DeallocateBuffer_W");
  ScanReadLabelWaitEntry Read = Get<ScanReadLabelWaitEntry>("SCAN_ReadLabelWait_W");
  ScanSetSoftTriggerEntry SoftTrigger = Get<ScanSetSoftTriggerEntry>("SCAN_SetSoftTrigger");
  ScanRegisterScanMessageEntry Register = Get<ScanRegisterScanMessageEntry>("SCAN_RegisterScanMessage");
  ScanHandleEntry Deregister = Get<ScanHandleEntry>("SCAN_DeregisterScanMessage");
  ScanRecordEntry GetSupported = Get<ScanRecordEntry>("SCAN_GetSupportedDecoders");
  ScanRecordEntry GetEnabled = Get<ScanRecordEntry>("SCAN_GetEnabledDecoders");
  ScanRecordEntry SetEnabled = Get<ScanRecordEntry>("SCAN_SetEnabledDecoders");
  ScanDecoderRecordEntry GetDecoderParams = Get<ScanDecoderRecordEntry>("SCAN_GetDecoderParams");
  ScanRecordEntry GetReader = Get<ScanRecordEntry>("SCAN_GetReaderParams");
  ScanRecordEntry GetInterface = Get<ScanRecordEntry>("SCAN_GetInterfaceParams");
  ScanRecordEntry GetScan = Get<ScanRecordEntry>("SCAN_GetScanParameters_W");
  ScanRecordEntry SetScan = Get<ScanRecordEntry>("SCAN_SetScanParameters_W");
  ScanRecordEntry GetDeviceInfo = Get<ScanRecordEntry>("SCAN_GetDeviceInfo");
  ScanVknSupportedEntry VknSupported = Get<ScanVknSupportedEntry>("SCAN_VKNGetSupportedAttributes");
  ScanVknGetEntry VknGet = Get<ScanVknGetEntry>("SCAN_VKNGetAttribute");
  ScanVknSetEntry VknSet = Get<ScanVknSetEntry>("SCAN_VKNSetAttribute");
};

// Copies the bytes, so the offset need not be aligned for a DWORD.
DWORD Word(const void* record, size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
  return value;
}

void PutWord(void* record, size_t offset, DWORD value) {
  std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}

// A parameter record as a caller prepares it before a Get.
std::vector<BYTE> Record(DWORD size) {
  // Only 8 bytes are marked as in use, so a larger count after a Get must have been written by the
  // library.
  std::vector<BYTE> record(size, 0);
  PutWord(record.data(), SCAN_OFFSET_ALLOCATED, size);
  PutWord(record.data(), SCAN_OFFSET_USED, 8);
  return record;
}

class CScannerTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls through a null
    // module.
    ASSERT_NE(m_library.module, nullptr);
    ASSERT_NE(m_library.VknSet, nullptr);
  }
  void TearDown() override {
    // Results are not checked, because a handle's scanner may have been taken away by the test.
    for (SCAN_HANDLE handle : m_handles) m_library.Close(handle);
  }

  // An open, enabled handle of the scanner, closed when the test ends.
  SCAN_HANDLE OpenEnabled(const std::u16string& name) {
    SCAN_HANDLE handle = 0;
    // These are EXPECT checks because the fatal ASSERT forms cannot be used in a function that
    // returns a value. The handle is kept even after a failure.
    EXPECT_EQ(m_library.Open(name.c_str(), &handle), SCAN_SUCCESS);
    EXPECT_EQ(m_library.Enable(handle), SCAN_SUCCESS);
    m_handles.push_back(handle);
    return handle;
  }

  // Polls every millisecond, up to 5000 times, so a read that never starts fails the test instead
  // of hanging it. A failed assertion ends this helper only; the caller goes on.
  static void WaitForPendingRead(const char16_t* name) {
    ScannerStatus status;
    for (int i = 0; i < 5000 && !(GetScannerStatus(name, &status) && status.readPending); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(status.readPending);
  }

  CTrevik m_library;
  std::vector<SCAN_HANDLE> m_handles;
};

// units is the most that is read. The text ends at the first NUL, or at the string's own
// terminator when the field is full.
std::u16string Text(const void* record, size_t offset, size_t units) {
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), static_cast<const BYTE*>(record) + offset, units * sizeof(char16_t));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

TEST_F(CScannerTest, EnumerationReportsPresentScannersWithKindFlagsOnlyWhenSet) {
  // The fourth value is hasKind and the fifth present: SCN2: has no kind, while SCN3: has one but
  // is not present.
  ASSERT_TRUE(AddScanner({u"SCN2:", u"Bluetooth Ring Scanner", 0, false}));
  ASSERT_TRUE(AddScanner({u"SCN3:", u"USB Scanner", SCAN_KIND_WIRELESS, true, false}));
  ASSERT_TRUE(AddScanner({u"SCN4:", u"Wireless Gun", SCAN_KIND_WIRELESS}));
  struct Expected {
    std::u16string name, friendly;
    bool hasKind;
    DWORD kind;
  };
  // SCN1: is not added above, so it has to come with the test device. SCN3: is missing here
  // because an absent scanner is not enumerated.
  const std::vector<Expected> expected = {{u"SCN1:", u"Built-in Imager", true, SCAN_KIND_BUILT_IN},
                                          {u"SCN2:", u"Bluetooth Ring Scanner", false, 0},
                                          {u"SCN4:", u"Wireless Gun", true, SCAN_KIND_WIRELESS}};
  std::vector<BYTE> record = Record(SCAN_FIND_RECORD_SIZE);
  SCAN_FIND_HANDLE find = 0;
  // FindFirst already delivers a scanner, so each round of the loop checks the result of the call
  // before it and then asks for the next.
  DWORD result = m_library.FindFirst(record.data(), &find);
  ASSERT_NE(find, 0u);
  for (const Expected& scanner : expected) {
    ASSERT_EQ(result, SCAN_SUCCESS);
    EXPECT_EQ(Text(record.data(), SCAN_FIND_OFFSET_NAME, SCAN_FIND_NAME_UNITS), scanner.name);
    EXPECT_EQ(Text(record.data(), SCAN_FIND_OFFSET_FRIENDLY_NAME, SCAN_FIND_FRIENDLY_NAME_UNITS), scanner.friendly);
    if (scanner.hasKind) {
      // The bytes-in-use word tells the caller whether there is a kind: it reaches past the kind
      // field only when one is set.
      EXPECT_EQ(Word(record.data(), SCAN_OFFSET_USED), SCAN_FIND_OFFSET_KIND + 4);
      EXPECT_EQ(Word(record.data(), SCAN_FIND_OFFSET_KIND), scanner.kind);
    } else {
      EXPECT_LT(Word(record.data(), SCAN_OFFSET_USED), SCAN_FIND_OFFSET_KIND + 4);
    }
    result = m_library.FindNext(record.data(), find);
  }
  // The call after the last expected scanner has to fail, which also shows that no further scanner
  // is reported.
  EXPECT_NE(result, SCAN_SUCCESS);
  EXPECT_EQ(m_library.FindClose(find), SCAN_SUCCESS);
  // The first close ended the search, so its handle is refused the second time.
  EXPECT_NE(m_library.FindClose(find), SCAN_SUCCESS);

  const std::vector<ScannerSetup> listed = ListScanners();
  // The settings list has all four scanners, the absent one included, against three from the
  // enumeration.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_FALSE(listed[1].hasKind);
  EXPECT_FALSE(listed[2].present);
  // Leaves the added scanners in the settings but not present, so a later enumeration does not
  // report them.
  for (const char16_t* name : {u"SCN2:", u"SCN3:", u"SCN4:"}) ASSERT_TRUE(AddScanner({name, u"", 0, true, false}));
}

TEST_F(CScannerTest, OpenAndEnableAnswerTheirCodes) {
  ASSERT_TRUE(AddScanner({u"SCN5:", u"Attached", 0}));
  SCAN_HANDLE handle = 0;
  EXPECT_EQ(m_library.Open(u"SCN9:", &handle), SCAN_E_NO_SUCH_SCANNER);
  ASSERT_TRUE(SetOpenError(u"SCN5:", 0xA0000031));
  // The code that was set has to come back unchanged, and the failed open must leave the handle at
  // 0.
  EXPECT_EQ(m_library.Open(u"SCN5:", &handle), 0xA0000031u);
  EXPECT_EQ(handle, 0u);
  ASSERT_TRUE(SetOpenError(u"SCN5:", 0));
  ASSERT_TRUE(SetEnableError(u"SCN5:", 0xA0000032));
  // The lower-case name finds SCN5:, since names are compared without regard to case.
  ASSERT_EQ(m_library.Open(u"scn5:", &handle), SCAN_SUCCESS);
  // Recorded by hand because OpenEnabled would expect the enable to succeed, and here it must fail
  // first.
  m_handles.push_back(handle);
  EXPECT_EQ(m_library.Enable(handle), 0xA0000032u);
  void* label = m_library.Allocate(TRUE, 64);
  // The failed enable left the handle open but not enabled, so the read is refused rather than
  // timing out.
  EXPECT_EQ(m_library.Read(handle, label, 10), SCAN_E_NOT_ENABLED);
  ASSERT_TRUE(SetEnableError(u"SCN5:", 0));
  // The same handle can be enabled once the error is cleared; it need not be opened again.
  EXPECT_EQ(m_library.Enable(handle), SCAN_SUCCESS);
  EXPECT_EQ(m_library.Enable(handle), SCAN_E_ALREADY_ENABLED);
  ScannerStatus status;
  ASSERT_TRUE(GetScannerStatus(u"SCN5:", &status));
  EXPECT_TRUE(status.open && status.enabled);
  // Nothing is scanned, so an enabled handle waits out its 10 ms.
  EXPECT_EQ(m_library.Read(handle, label, 10), SCAN_E_TIMEOUT);
  EXPECT_EQ(m_library.Disable(handle), SCAN_SUCCESS);
  EXPECT_EQ(m_library.Read(handle, label, 10), SCAN_E_NOT_ENABLED);
  // A value that was never handed out gets the same answer from a read as a handle that is not
  // enabled.
  EXPECT_EQ(m_library.Read(0x12345, label, 10), SCAN_E_NOT_ENABLED);
  EXPECT_EQ(m_library.Deallocate(label), SCAN_SUCCESS);
  EXPECT_NE(m_library.Deallocate(label), SCAN_SUCCESS);

  EXPECT_EQ(m_library.Allocate(TRUE, 0), nullptr);
  EXPECT_EQ(GetLastError(), SCAN_E_INVALID_ARGUMENT);
  // With the 152 bytes ahead of the data this size passes 32 bits; a wrapped sum would be just
  // 136. The request has to fail, with a code different from that for size 0.
  EXPECT_EQ(m_library.Allocate(FALSE, 0xFFFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), SCAN_E_CONNECTION_LOST);
}

// One label as scanned and what the reader finds in its buffer.
struct LabelCase {
  const char* what;
  BOOL text;
  ScannerLabel label;
  // What the read returns. The record is examined only when this is success.
  DWORD result;
  std::vector<BYTE> data;  // the bytes at 152 (UTF-16 for text)
  // Counted in UTF-16 units for text and in bytes for binary.
  DWORD length;
  std::vector<std::string> segments;
};

// Gives two bytes per unit in memory order, so "ab" becomes 4 bytes.
std::vector<BYTE> Utf16Bytes(const std::u16string& text) {
  std::vector<BYTE> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

// The remaining fields keep their defaults; the checks below take a negative override as not set.
ScannerLabel Label(DWORD type, std::string data, std::vector<std::string> segments = {}) {
  ScannerLabel label;
  label.type = type;
  label.data = std::move(data);
  label.segments = std::move(segments);
  return label;
}

TEST_F(CScannerTest, ALabelFromAnotherThreadReachesThePendingReadWithItsRecord) {
  // These overrides contradict the label on purpose, such as length 9999 for three characters.
  // They have to reach the record as given, while the data bytes stay in their usual place.
  ScannerLabel odd = Label(7, "abc", {"xy"});
  odd.usedSize = 18;
  odd.length = 9999;
  odd.dataOffset = 0;
  odd.segmentCount = 40;
  odd.segmentOffset = 5000;
  // A label can carry its own result, which the read then returns in place of success.
  ScannerLabel failing = Label(3, "lost");
  failing.result = SCAN_E_READER_PAUSE;
  // The text case holds 6 UTF-8 bytes that become 5 units. The binary case passes its length
  // explicitly because of the zero byte inside. The last case has 65 bytes for an area of 64.
  const std::vector<LabelCase> cases = {
      {"text", TRUE, Label(3, "0123\xC3\xBC"), 0, Utf16Bytes(u"0123\u00FC"), 5, {}},
      {"binary", FALSE, Label(9, std::string("\xC1\x00\x7F", 3)), 0, {0xC1, 0x00, 0x7F}, 3, {}},
      {"segments", TRUE, Label(12, "ab", {"cde", "", "fghi"}), 0, Utf16Bytes(u"ab"), 2, {"cde", "", "fghi"}},
      {"empty", TRUE, Label(1, ""), 0, {}, 0, {}},
      {"overrides", TRUE, odd, 0, Utf16Bytes(u"abc"), 9999, {"xy"}},
      {"result", TRUE, failing, SCAN_E_READER_PAUSE, {}, 0, {}},
      {"too large", FALSE, Label(1, std::string(65, 'x')), SCAN_E_LABEL_TOO_LARGE, {}, 0, {}},
  };
  // One handle serves all cases, so a label that ends in an error must leave it usable for the
  // next read.
  const SCAN_HANDLE handle = OpenEnabled(u"SCN1:");
  for (const LabelCase& test : cases) {
    SCOPED_TRACE(test.what);
    void* buffer = m_library.Allocate(test.text, 64);
    ASSERT_NE(buffer, nullptr);
    // The label is fed from a second thread because the read below blocks this one.
    std::thread feeder([&] {
      WaitForPendingRead(u"SCN1:");
      // The feeder is told true even when the read returns an error code: the label was still
      // taken.
      EXPECT_TRUE(ScanLabel(u"SCN1:", test.label, 5000));
    });
    const DWORD result = m_library.Read(handle, buffer, 0);
    // Joined before the fatal check below, since leaving the scope with a thread still joinable
    // would terminate the process.
    feeder.join();
    ASSERT_EQ(result, test.result);
    const BYTE* record = static_cast<const BYTE*>(buffer);
    if (result == SCAN_SUCCESS) {
      size_t segmentBytes = 0;
      // Each segment takes 3 bytes ahead of its data. "cde", "" and "fghi" need 6 + 3 + 7 = 16
      // bytes, so with 4 bytes of text the record uses 152 + 4 + 16 = 172.
      for (const std::string& segment : test.segments) segmentBytes += 3 + segment.size();
      const DWORD used = test.label.usedSize >= 0 ? static_cast<DWORD>(test.label.usedSize)
                                                  : static_cast<DWORD>(152 + test.data.size() + segmentBytes);
      EXPECT_EQ(Word(record, SCAN_OFFSET_USED), used);
      EXPECT_EQ(Word(record, SCAN_LABEL_OFFSET_DATA_AREA), 64u);
      // The one case that overrides the data offset sets it to 0.
      EXPECT_EQ(Word(record, SCAN_LABEL_OFFSET_DATA), test.label.dataOffset >= 0 ? 0u : 152u);
      EXPECT_EQ(Word(record, SCAN_LABEL_OFFSET_LENGTH), test.length);
      EXPECT_EQ(Word(record, SCAN_LABEL_OFFSET_TEXT_FLAG), test.text ? 1u : 0u);
      EXPECT_EQ(Word(record, SCAN_LABEL_OFFSET_TYPE), test.label.type);
      EXPECT_EQ(Word(record, SCAN_LABEL_OFFSET_MULTIPART), test.segments.empty() ? 0u : 1u);
      EXPECT_EQ(std::vector<BYTE>(record + 152, record + 152 + test.data.size()), test.data);
      // With overrides these words hold the given numbers, not the real layout, so they are
      // compared only without them.
      if (test.label.segmentCount < 0) {
        EXPECT_EQ(Word(record, SCAN_LABEL_OFFSET_SEGMENT_COUNT), test.segments.size());
        // The segments follow the data directly: at 152 + 4 = 156 for the text "ab".
        EXPECT_EQ(Word(record, SCAN_LABEL_OFFSET_SEGMENTS), 152 + test.data.size());
      }
      size_t offset = 152 + test.data.size();
      for (const std::string& segment : test.segments) {
        // A segment starts with a zero byte and its length in two bytes, high byte first; an empty
        // one is just these 3 bytes.
        EXPECT_EQ(record[offset], 0);
        EXPECT_EQ(static_cast<size_t>(record[offset + 1] << 8 | record[offset + 2]), segment.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + offset + 3, segment.size()), segment);
        offset += 3 + segment.size();
      }
    }
    EXPECT_EQ(m_library.Deallocate(buffer), SCAN_SUCCESS);
  }
  ScannerStatus status;
  ASSERT_TRUE(GetScannerStatus(u"SCN1:", &status));
  // All seven labels count as read, the two that ended in an error code included.
  EXPECT_EQ(status.labelsRead, cases.size());
  EXPECT_NE(status.lastHandOverNs, 0u);
  EXPECT_FALSE(status.readPending);
}

TEST_F(CScannerTest, ALabelFromAnotherProcessReachesThePendingRead) {
  const SCAN_HANDLE handle = OpenEnabled(u"SCN1:");
  void* buffer = m_library.Allocate(TRUE, 256);
  std::thread reader([&] {
    // The limit of 10 seconds ends the read if the other process never delivers its label.
    EXPECT_EQ(m_library.Read(handle, buffer, 10000), SCAN_SUCCESS);
    EXPECT_EQ(Word(buffer, SCAN_LABEL_OFFSET_TYPE), 5u);
    EXPECT_EQ(Text(buffer, 152, Word(buffer, SCAN_LABEL_OFFSET_LENGTH)), u"4711");
    EXPECT_EQ(Word(buffer, SCAN_LABEL_OFFSET_SEGMENT_COUNT), 1u);
  });
  WaitForPendingRead(u"SCN1:");
  // The strings must outlive argv, which only points into them. The spawn call needs the null
  // pointer at the end of the list.
  std::vector<std::string> words{ORVANE_DEVICE_CONSOLE, "scan", "--type", "5", "--segment", "seg", "4711"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The first word is used as the path itself; no search along PATH takes place.
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  reader.join();
  // The other process has to end by itself with code 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  m_library.Deallocate(buffer);
}

TEST_F(CScannerTest, EndingAReadWithdrawsQueuedLabels) {
  using End = DWORD (*)(const CTrevik&, SCAN_HANDLE);
  // Three calls that all have to end a pending read; lambdas without captures convert to the plain
  // function pointer.
  const struct {
    const char* what;
    End end;
  } ends[] = {{"flush", [](const CTrevik& library, SCAN_HANDLE handle) { return library.Flush(handle); }},
              {"disable", [](const CTrevik& library, SCAN_HANDLE handle) { return library.Disable(handle); }},
              {"close", [](const CTrevik& library, SCAN_HANDLE handle) { return library.Close(handle); }}};
  void* buffer = m_library.Allocate(TRUE, 64);
  for (const auto& end : ends) {
    SCOPED_TRACE(end.what);
    // Opened directly, not through OpenEnabled, because each round closes its own handle.
    SCAN_HANDLE handle = 0;
    ASSERT_EQ(m_library.Open(u"SCN1:", &handle), SCAN_SUCCESS);
    ASSERT_EQ(m_library.Enable(handle), SCAN_SUCCESS);
    // The read has no time limit, so only the ending call can finish it.
    std::thread reader([&] { EXPECT_EQ(m_library.Read(handle, buffer, 0), SCAN_E_READ_CANCELLED); });
    WaitForPendingRead(u"SCN1:");
    EXPECT_EQ(end.end(m_library, handle), SCAN_SUCCESS);
    reader.join();
    // A label queued meanwhile is withdrawn too; a feeder waiting for it hears so.
    ASSERT_TRUE(ScanLabel(u"SCN1:", Label(1, "queued"), 0));
    // No read is pending any more, so this label stays queued and its feeder sleeps until the
    // withdrawal. The error code tells that apart from running out of time.
    std::thread feeder([] {
      EXPECT_FALSE(ScanLabel(u"SCN1:", Label(1, "waiting"), 10000));
      EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    });
    ScannerStatus status;
    // Both labels, "queued" and "waiting", have to be in the queue before the next ending call, or
    // it could miss the second.
    for (int i = 0; i < 5000 && GetScannerStatus(u"SCN1:", &status) && status.queued < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(status.queued, 2u);
    // A closed handle ends nothing more: a fresh handle's flush withdraws them then.
    if (end.end(m_library, handle) != SCAN_SUCCESS) m_library.Flush(OpenEnabled(u"SCN1:"));
    feeder.join();
    ASSERT_TRUE(GetScannerStatus(u"SCN1:", &status));
    // Both are gone from the count: the one nobody waited for and the one whose feeder was told.
    EXPECT_EQ(status.queued, 0u);
    // In the close round the handle is closed already, so the result is ignored.
    m_library.Close(handle);
  }
  m_library.Deallocate(buffer);
}

TEST_F(CScannerTest, ALabelNoReadTakesIsWithdrawn) {
  // When the 50 ms run out, the feeder takes its label back; a later read must not receive it.
  EXPECT_FALSE(ScanLabel(u"SCN1:", Label(1, "nobody"), 50));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  ScannerStatus status;
  ASSERT_TRUE(GetScannerStatus(u"SCN1:", &status));
  EXPECT_EQ(status.queued, 0u);
  // An unknown scanner is reported as such even though no outcome is waited for.
  EXPECT_FALSE(ScanLabel(u"NOPE:", Label(1, "x"), 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // With a wait of 0 the call queues the label and returns. Eight labels fill the scanner's queue
  // (kMaxQueued), without any handle being open, and the ninth is refused.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(ScanLabel(u"SCN1:", Label(1, "fill"), 0));
  EXPECT_FALSE(ScanLabel(u"SCN1:", Label(1, "one too many"), 0));
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  // Empties the queue again, so these labels do not reach a later read of SCN1:.
  m_library.Flush(OpenEnabled(u"SCN1:"));
}

TEST_F(CScannerTest, TakingAScannerAwayTellsItsWindowOrEndsItsRead) {
  ASSERT_TRUE(AddScanner({u"SCN6:", u"Ring", SCAN_KIND_WIRELESS}));
  ASSERT_TRUE(AddScanner({u"SCN7:", u"Cabled", 0}));
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"ScannerTestWindow";
  RegisterClassW(&windowClass);
  // PeekMessageW below serves windows of the calling thread, so the window has to be created on
  // this one.
  HWND window = CreateWindowExW(0, u"ScannerTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const SCAN_HANDLE ring = OpenEnabled(u"SCN6:");
  const SCAN_HANDLE cabled = OpenEnabled(u"SCN7:");
  // Only the ring scanner registers a window, and that decides what removal does: its window gets
  // a message and its read goes on waiting, while the cabled scanner's read ends.
  ASSERT_EQ(m_library.Register(ring, window, SCAN_NOTIFY_MESSAGE), SCAN_SUCCESS);
  void* ringBuffer = m_library.Allocate(TRUE, 64);
  void* cabledBuffer = m_library.Allocate(TRUE, 64);
  // Starts at a value other than success, so a read that never stored its result cannot pass.
  std::atomic<DWORD> ringResult{1};
  std::thread ringReader([&] { ringResult = m_library.Read(ring, ringBuffer, 0); });
  std::thread cabledReader([&] { EXPECT_EQ(m_library.Read(cabled, cabledBuffer, 0), SCAN_E_DISCONNECTED); });
  // Both reads have to be waiting before the scanners go, as the test is about what removal does
  // to a pending read.
  WaitForPendingRead(u"SCN6:");
  WaitForPendingRead(u"SCN7:");
  ASSERT_TRUE(RemoveScanner(u"SCN6:"));
  ASSERT_TRUE(RemoveScanner(u"SCN7:"));
  EXPECT_FALSE(RemoveScanner(u"SCN8:"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  cabledReader.join();
  // The handle is still open, but a new read returns at once with the same code despite having no
  // time limit.
  EXPECT_EQ(m_library.Read(cabled, cabledBuffer, 0), SCAN_E_DISCONNECTED);
  SCAN_HANDLE again = 0;
  EXPECT_EQ(m_library.Open(u"SCN7:", &again), SCAN_E_NO_SUCH_SCANNER);
  // A scanner that is known but away gives a different error from an unknown one.
  EXPECT_FALSE(ScanLabel(u"SCN6:", Label(1, "away"), 0));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);

  MSG message{};
  // PeekMessageW does not wait, so the message has to be in the queue by the time RemoveScanner
  // has returned.
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, SCAN_NOTIFY_MESSAGE);
  EXPECT_EQ(message.wParam, SCAN_NOTIFY_CONNECTION);
  // 0 tells that the scanner went away; the message after its return carries 1.
  EXPECT_EQ(message.lParam, 0);
  ScannerStatus status;
  ASSERT_TRUE(GetScannerStatus(u"SCN6:", &status));
  // The ring's read has survived the removal, and so has the window registration.
  EXPECT_TRUE(status.readPending);
  EXPECT_EQ(status.notifyWindow, window);

  ASSERT_TRUE(ReturnScanner(u"SCN6:"));
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, SCAN_NOTIFY_MESSAGE);
  EXPECT_EQ(message.lParam, 1);
  // The label goes to the read that was started before the scanner was taken away; the handle was
  // neither reopened nor enabled again.
  ASSERT_TRUE(ScanLabel(u"SCN6:", Label(2, "back"), 5000));
  ringReader.join();
  EXPECT_EQ(ringResult.load(), SCAN_SUCCESS);
  EXPECT_EQ(Text(ringBuffer, 152, 4), u"back");
  EXPECT_EQ(m_library.Deregister(ring), SCAN_SUCCESS);
  ASSERT_TRUE(GetScannerStatus(u"SCN6:", &status));
  EXPECT_EQ(status.notifyWindow, nullptr);
  m_library.Deallocate(ringBuffer);
  m_library.Deallocate(cabledBuffer);
  DestroyWindow(window);
}

TEST_F(CScannerTest, ParameterRecordsKeepTheirSizeWords) {
  const SCAN_HANDLE handle = OpenEnabled(u"SCN1:");
  // Each call is tried with a full-sized record, a short one and a bad handle. minimumUsed is the
  // least the library has to fill in.
  const struct {
    const char* what;
    ScanRecordEntry get;
    DWORD size;
    DWORD minimumUsed;
  } records[] = {{"supported", m_library.GetSupported, SCAN_DECODER_LIST_SIZE, 13},
                 {"enabled", m_library.GetEnabled, SCAN_DECODER_LIST_SIZE, 13},
                 {"reader", m_library.GetReader, SCAN_READER_PARAMS_SIZE, 36},
                 {"interface", m_library.GetInterface, SCAN_INTERFACE_PARAMS_SIZE, 36},
                 {"scan", m_library.GetScan, SCAN_SCAN_PARAMS_SIZE, 16},
                 {"device info", m_library.GetDeviceInfo, SCAN_DEVICE_INFO_SIZE, 180}};
  for (const auto& entry : records) {
    SCOPED_TRACE(entry.what);
    std::vector<BYTE> record = Record(entry.size);
    ASSERT_EQ(entry.get(handle, record.data()), SCAN_SUCCESS);
    EXPECT_EQ(Word(record.data(), SCAN_OFFSET_ALLOCATED), entry.size);
    EXPECT_GE(Word(record.data(), SCAN_OFFSET_USED), entry.minimumUsed);
    EXPECT_LE(Word(record.data(), SCAN_OFFSET_USED), entry.size);
    // A record too short for everything is not an error: the call fills what fits and reports
    // exactly the 10 allocated bytes as used.
    std::vector<BYTE> small = Record(10);
    ASSERT_EQ(entry.get(handle, small.data()), SCAN_SUCCESS);
    EXPECT_EQ(Word(small.data(), SCAN_OFFSET_USED), 10u);
    EXPECT_NE(entry.get(0x999, record.data()), SCAN_SUCCESS);
  }
  // Set stores what bytes-in-use covers.
  std::vector<BYTE> scan = Record(SCAN_SCAN_PARAMS_SIZE);
  ASSERT_EQ(m_library.GetScan(handle, scan.data()), SCAN_SUCCESS);
  // The word at 12 ends at byte 16, the least that the scan record above reports as used, so the
  // Set below covers it.
  PutWord(scan.data(), 12, 1);
  ASSERT_EQ(m_library.SetScan(handle, scan.data()), SCAN_SUCCESS);
  // A fresh record, so the value checked can only come from the library.
  std::vector<BYTE> again = Record(SCAN_SCAN_PARAMS_SIZE);
  ASSERT_EQ(m_library.GetScan(handle, again.data()), SCAN_SUCCESS);
  EXPECT_EQ(Word(again.data(), 12), 1u);
  // Enabled decoders: only supported codes are taken.
  std::vector<BYTE> list = Record(SCAN_DECODER_LIST_SIZE);
  PutWord(list.data(), SCAN_DECODER_LIST_OFFSET_COUNT, 2);
  // The codes are single bytes from offset 12 on, so two of them bring the bytes in use to 14.
  list[12] = '0';
  list[13] = '1';
  PutWord(list.data(), SCAN_OFFSET_USED, 14);
  ASSERT_EQ(m_library.SetEnabled(handle, list.data()), SCAN_SUCCESS);
  std::vector<BYTE> enabled = Record(SCAN_DECODER_LIST_SIZE);
  ASSERT_EQ(m_library.GetEnabled(handle, enabled.data()), SCAN_SUCCESS);
  EXPECT_EQ(Word(enabled.data(), SCAN_DECODER_LIST_OFFSET_COUNT), 2u);
  EXPECT_EQ(Word(enabled.data(), SCAN_OFFSET_USED), 14u);
  // One unsupported code among the two is enough for the call to fail.
  list[13] = 0x7F;
  EXPECT_NE(m_library.SetEnabled(handle, list.data()), SCAN_SUCCESS);
  BYTE decoder = '3';
  std::vector<BYTE> params = Record(SCAN_DECODER_PARAMS_SIZE);
  ASSERT_EQ(m_library.GetDecoderParams(handle, &decoder, params.data()), SCAN_SUCCESS);
  EXPECT_GE(Word(params.data(), SCAN_OFFSET_USED), 20u);

  // VKN: the count for a null array, then the numbers; a text attribute by its length.
  DWORD count = 0;
  ASSERT_EQ(m_library.VknSupported(handle, nullptr, &count), SCAN_E_BUFFER_TOO_SMALL);
  ASSERT_GT(count, 0u);
  std::vector<DWORD> ids(count);
  ASSERT_EQ(m_library.VknSupported(handle, ids.data(), &count), SCAN_SUCCESS);
  std::vector<BYTE> attribute = Record(SCAN_ATTRIBUTE_RECORD_SIZE);
  // The number of the wanted attribute goes in at offset 8.
  PutWord(attribute.data(), 8, 552);
  // The record has no text buffer yet, so this call only delivers the type at 12 and the needed
  // length at 20.
  ASSERT_EQ(m_library.VknGet(handle, 0, attribute.data()), SCAN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(Word(attribute.data(), 12), static_cast<DWORD>('S'));
  uint16_t length = 0;
  std::memcpy(&length, attribute.data() + 20, sizeof length);
  // Five characters and the NUL.
  ASSERT_EQ(length, 6u);
  std::u16string text(length, u'\0');
  char16_t* pointer = text.data();
  // The record holds the address of the caller's buffer at offset 24, so that string has to stay
  // alive and unmoved during the call.
  std::memcpy(attribute.data() + 24, &pointer, sizeof pointer);
  ASSERT_EQ(m_library.VknGet(handle, 0, attribute.data()), SCAN_SUCCESS);
  EXPECT_EQ(std::u16string(text.c_str()), u"12345");
  // The same record is used for the Set, with its pointer turned to the new text and the length
  // left as the Get returned it.
  std::u16string changed = u"54321";
  pointer = changed.data();
  std::memcpy(attribute.data() + 24, &pointer, sizeof pointer);
  ASSERT_EQ(m_library.VknSet(handle, attribute.data()), SCAN_SUCCESS);
  pointer = text.data();
  std::memcpy(attribute.data() + 24, &pointer, sizeof pointer);
  // The length states the room in the buffer again. text still holds the old value here, so
  // finding the new one proves that it was fetched.
  length = 6;
  std::memcpy(attribute.data() + 20, &length, sizeof length);
  ASSERT_EQ(m_library.VknGet(handle, 0, attribute.data()), SCAN_SUCCESS);
  EXPECT_EQ(std::u16string(text.c_str()), u"54321");
}

TEST_F(CScannerTest, AProcessThatDiesDoesNotWedgeTheOthers) {
  // One dies with a read pending, one while it holds the device's scanner lock.
  void* buffer = m_library.Allocate(TRUE, 64);
  // The child inherits the loaded library and the buffer, but opens a handle of its own, which the
  // table records under the child's pid.
  const pid_t reader = fork();
  if (reader == 0) {
    SCAN_HANDLE handle = 0;
    if (m_library.Open(u"SCN1:", &handle) == SCAN_SUCCESS && m_library.Enable(handle) == SCAN_SUCCESS)
      m_library.Read(handle, buffer, 0);
    // _exit leaves the child without running the test framework's cleanup or exit handlers a
    // second time.
    _exit(1);
  }
  ASSERT_GT(reader, 0);
  WaitForPendingRead(u"SCN1:");
  // SIGKILL gives the child no chance to clean up, so its handle and its read stay behind in the
  // shared table.
  kill(reader, SIGKILL);
  // Until it is reaped the ended child still occupies its pid; afterwards the pid is gone.
  ASSERT_EQ(waitpid(reader, nullptr, 0), reader);
  const pid_t holder = fork();
  if (holder == 0) {
    // Made with new so that no destructor runs: the process ends with the lock held, and the next
    // one to lock has to take it over.
    new Table::CScannerLock(*Table::Get());  // never released
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);

  ScannerStatus status;
  // The first call after both deaths has to get the abandoned lock and find the dead reader's
  // handle and read gone.
  ASSERT_TRUE(GetScannerStatus(u"SCN1:", &status));
  EXPECT_FALSE(status.readPending);
  EXPECT_FALSE(status.open);
  // A complete hand-over afterwards shows that the table still works, beyond merely being
  // readable.
  const SCAN_HANDLE handle = OpenEnabled(u"SCN1:");
  std::thread feeder([] {
    WaitForPendingRead(u"SCN1:");
    EXPECT_TRUE(ScanLabel(u"SCN1:", Label(1, "alive"), 5000));
  });
  EXPECT_EQ(m_library.Read(handle, buffer, 10000), SCAN_SUCCESS);
  feeder.join();
  m_library.Deallocate(buffer);
}

}  // namespace
