// The device console's scanner and trigger verbs, run as the real ovdevice on a
// throw-away device: listing and changing scanners, scanning labels that a read takes
// (or that none does), and pulling the trigger.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceInfo/PlatformTrigger.h"
#include "Modules/PlatformModules.h"
#include "Scanner/PlatformScanner.h"
#include "Scanner/ScannerApi.h"
#include "Testing/DeviceFixture.h"
#include "Windows/PlatformWindows.h"

// Passed to posix_spawn, so the console gets this process's environment and with it the name of
// the test device.
extern char** environ;

namespace {

// exitCode stays -1 when the console could not be started or did not exit normally, so a check for
// 0 or 1 fails then as well.
struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Runs ovdevice on the test device (the environment names it).
Result Console(std::vector<std::string> arguments) {
  const std::string& root = Platform::Testing::TestDevice().Root();
  // The program path becomes argv[0], and the verb and its operands follow it.
  arguments.insert(arguments.begin(), ORVANE_DEVICE_CONSOLE);
  std::vector<char*> argv;
  // argv points into the strings of arguments, so that vector must not change between here and the
  // end of the spawn call. The list ends with a null pointer, as posix_spawn requires.
  for (std::string& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = root + "/console.out";
  const std::string err = root + "/console.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 of the child go to files under the device root. O_TRUNC drops the output
  // of the previous call, so each Result holds the text of one run only, and the child cannot
  // block on a full pipe while the parent waits for it.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Result result;
  pid_t pid = -1;
  int status = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
      WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  posix_spawn_file_actions_destroy(&actions);
  // Read only after waitpid, when the child has written everything.
  result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CScannerConsoleTest : public Platform::Testing::CDeviceTest {};

TEST_F(CScannerConsoleTest, ScannersAreListedAddedTakenAwayAndMadeToFail) {
  Result list = Console({"scanner", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // No handle is open on the fresh device, hence "closed"; the kind 0x10000 is printed with eight
  // hex digits.
  EXPECT_TRUE(Has(list.out, "SCN1: \"Built-in Imager\" kind 0x00010000 present closed")) << list.out;

  // The steps run in order on one device and build on each other: SCN2: must be added before it
  // can be removed, returned or made to fail. The last three are refused with exit code 1; their
  // listed text names a scanner that was there before, to show that the list survives the refusal.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string listed;  // a part of the scanner's line afterwards
  } steps[] = {
      {{"scanner", "add", "SCN2:", "Bluetooth Ring", "--no-kind"}, 0, "SCN2: \"Bluetooth Ring\" no kind present"},
      {{"scanner", "remove", "SCN2:"}, 0, "SCN2: \"Bluetooth Ring\" no kind away"},
      {{"scanner", "return", "SCN2:"}, 0, "no kind present"},
      {{"scanner", "fail", "SCN2:", "open", "0xA0000031"}, 0, "open-error 0xa0000031"},
      {{"scanner", "fail", "SCN2:", "enable", "7"}, 0, "enable-error 0x00000007"},
      {{"scanner", "add", "SCN3:", "Gun", "--kind", "0x40000", "--absent"}, 0, "SCN3: \"Gun\" kind 0x00040000 away"},
      {{"scanner", "remove", "SCN9:"}, 1, "SCN1:"},
      {{"scanner", "fail", "SCN2:", "close", "1"}, 1, "SCN2:"},
      {{"scanner", "add", "TOO-LONG-NAME:", "x"}, 1, "SCN1:"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.arguments[1] + " " + step.arguments[2]);
    const Result result = Console(step.arguments);
    EXPECT_EQ(result.exitCode, step.exitCode) << result.err;
    list = Console({"scanner", "list"});
    EXPECT_TRUE(Has(list.out, step.listed)) << list.out;
  }
  // Reads the settings in this process, past the console's own listing. The defaults are openError
  // 0 and hasKind true, so both checks also fail if SCN2: is not found.
  Platform::Scanner::ScannerSetup setup;
  for (const Platform::Scanner::ScannerSetup& scanner : Platform::Scanner::ListScanners())
    if (scanner.name == u"SCN2:") setup = scanner;
  EXPECT_EQ(setup.openError, 0xA0000031u);
  EXPECT_FALSE(setup.hasKind);
}

TEST_F(CScannerConsoleTest, ScanHandsEachLabelToOneRead) {
  HMODULE library = LoadLibraryW(u"Trevik32.dll");
  ASSERT_NE(library, nullptr);
  // The entries are bound by name, so the test calls the library as an outside caller would. This
  // process holds the open handle while the console runs as a second process, and labels cross
  // between the two through the shared table.
  auto open = reinterpret_cast<ScanOpenEntry>(GetProcAddress(library, "SCAN_Open"));
  auto enable = reinterpret_cast<ScanHandleEntry>(GetProcAddress(library, "SCAN_Enable"));
  auto close = reinterpret_cast<ScanHandleEntry>(GetProcAddress(library, "SCAN_Close"));
  auto allocate = reinterpret_cast<ScanAllocateBufferEntry>(GetProcAddress(library, "SCAN_AllocateBuffer_W"));
  auto read = reinterpret_cast<ScanReadLabelWaitEntry>(GetProcAddress(library, "SCAN_ReadLabelWait_W"));
  auto deallocate = reinterpret_cast<ScanDeallocateBufferEntry>(GetProcAddress(library, "SCAN_DeallocateBuffer_W"));
  SCAN_HANDLE handle = 0;
  ASSERT_EQ(open(u"SCN1:", &handle), SCAN_SUCCESS);
  ASSERT_EQ(enable(handle), SCAN_SUCCESS);

  // No read: the label is not taken.
  Result scan = Console({"scan", "--wait", "50", "nobody"});
  // The scanner is enabled here, but no read is pending, so the label waits out its 50 ms and is
  // withdrawn.
  EXPECT_EQ(scan.exitCode, 1);
  EXPECT_TRUE(Has(scan.out, "nobody: not read (no read took it in time)")) << scan.out;

  // The data area of 128 bytes holds 64 UTF-16 units; the longest label read here, "--second",
  // needs 8 units or 16 bytes.
  void* buffer = allocate(TRUE, 128);
  std::vector<std::u16string> texts;
  std::vector<DWORD> types;
  // The reads need their own thread because the console does not return until its labels are
  // taken, and Console blocks this thread until then. A failed read ends the loop, and the 10000
  // ms limit keeps join from hanging if no label arrives.
  std::thread reader([&] {
    for (int i = 0; i < 2 && read(handle, buffer, 10000) == SCAN_SUCCESS; ++i) {
      DWORD type = 0;
      DWORD length = 0;
      std::memcpy(&type, static_cast<BYTE*>(buffer) + SCAN_LABEL_OFFSET_TYPE, sizeof type);
      std::memcpy(&length, static_cast<BYTE*>(buffer) + SCAN_LABEL_OFFSET_LENGTH, sizeof length);
      types.push_back(type);
      // 152 is the data offset the library fills by default. The length counts UTF-16 units
      // because the buffer was allocated as a text buffer, so it serves directly as the string
      // length.
      texts.emplace_back(reinterpret_cast<const char16_t*>(static_cast<BYTE*>(buffer) + 152), length);
    }
  });
  // The lower-case scanner name must still find SCN1:. After "--" a word counts as a label even if
  // it starts with dashes, and the one --type applies to both labels.
  scan = Console({"scan", "--scanner", "scn1:", "--type", "7", "first", "--", "--second"});
  // The vectors belong to the reader thread until it is joined; they are compared only after this.
  reader.join();
  EXPECT_EQ(scan.exitCode, 0) << scan.out << scan.err;
  EXPECT_TRUE(Has(scan.out, "first: read\n--second: read\n")) << scan.out;
  // The order must match the command line. "nobody" must not turn up here: it was queued first, so
  // a label left behind by the timed-out scan would have been read before "first".
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"first", u"--second"}));
  EXPECT_EQ(types, (std::vector<DWORD>{7, 7}));

  // A type that is not a number, an unknown option and an unknown scanner each have to end with
  // exit code 1.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"scan", "--type", "x", "L"}, std::vector<std::string>{"scan", "--bogus", "L"},
        std::vector<std::string>{"scan", "--scanner", "SCN8:", "L"}}) {
    scan = Console(wrong);
    EXPECT_EQ(scan.exitCode, 1) << wrong[1];
  }
  deallocate(buffer);
  close(handle);
}

TEST_F(CScannerConsoleTest, TriggerPressAndReleaseReachRegisteredWindows) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"TriggerTestWindow";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, u"TriggerTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HANDLE registration = nullptr;
  // 1425 is the message number this test picks for its registration; the loop below expects the
  // same number back.
  ASSERT_TRUE(Platform::RegisterTriggerWindow(window, 1425, &registration));
  // wParam tells the two apart: 1 for press, 0 for release.
  for (const auto& [verb, wParam] : {std::pair<const char*, WPARAM>{"press", 1}, {"release", 0}}) {
    const Result result = Console({"trigger", verb});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Has(result.out, "1 window told")) << result.out;
    MSG message{};
    // PeekMessageW does not wait, so the message must already be queued when the console has
    // exited. PM_REMOVE takes it out, so that the second round sees the release and not the press
    // again.
    ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE)) << verb;
    EXPECT_EQ(message.message, 1425u);
    EXPECT_EQ(message.wParam, wParam);
  }
  // The registration goes before the window it names is destroyed.
  Platform::DeregisterTriggerWindow(registration);
  DestroyWindow(window);
}

}  // namespace
