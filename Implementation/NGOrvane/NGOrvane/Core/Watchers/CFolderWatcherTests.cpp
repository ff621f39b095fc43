// The folder watcher on a throw-away device: real files written the ways the engine's
// writers write them, the watcher's real thread, and the calls it makes.
#include "CFolderWatcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ConfigWatcherRecorder.h"
#include "FileNotify/PlatformFileNotify.h"
#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Modules/PlatformModules.h"
#include "Testing/DeviceFixture.h"

namespace {

using ConfigWatcherTest::CLogLines;
using ConfigWatcherTest::CRecorder;
using ConfigWatcherTest::Event;

// Checks the watcher's two static decisions with tables, and its running thread by changing files
// and comparing the calls that reach a recorder. The fixture writes the main file and one profile
// before the watcher starts, so these writes belong to no test's expected calls. CallsOf joins
// both sides: it makes a change, writes a marker profile behind it, waits for the marker's call
// and returns the remaining calls sorted. The other thread tests cover stopping and restarting
// under load, and a folder that cannot be made.
const std::u16string kProgramFolder = u"\\Program Files\\Orvane";
const std::u16string kConfig = kProgramFolder + u"\\Config\\";
const std::u16string kProfiles = kConfig + u"Profiles\\";
const std::string kContent = "<?xml version=\"1.0\"?><OVConfig/>";

bool WriteWhole(const std::u16string& path, const std::string& text = kContent) {
  return Platform::WriteWholeFile(path.c_str(), text.data(), text.size()) != FALSE;
}

// A writer that opens the file itself and writes it in place.
bool WriteInPlace(const std::u16string& path, const std::string& text = kContent) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  // WriteFile can succeed with fewer bytes than asked, so the count is compared as well.
  return ok != FALSE && written == text.size();
}

bool Delete(const std::u16string& path) { return DeleteFileW(path.c_str()) != FALSE; }

// An atomic save whose writer renames its temporary file over the target before it
// closes it, while a reader (the engine loading the file it was told about) opens the
// renamed file in between: still one write.
bool RenameBeforeCloseWithAReader(const std::u16string& path, const std::string& text = kContent) {
  // Works on the host's file with the host's own calls, which allow a file to be renamed while it
  // is still open for writing.
  const std::string target = Platform::Testing::TestDevice().HostPath(path);
  const size_t slash = target.rfind('/');
  // Warehouse.xml becomes .Warehouse.xml.Ab3dE9.tmp in the same folder, the form IsSaveTemporary
  // recognises, so records under this name are passed over.
  const std::string temporary = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".Ab3dE9.tmp";
  const int writer = open(temporary.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (writer < 0) return false;
  bool ok = write(writer, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            std::rename(temporary.c_str(), target.c_str()) == 0;
  // Opened and closed while the writer still holds the file; closing a handle that only read must
  // not look like another write.
  const int reader = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ok = ok && reader >= 0;
  if (reader >= 0) close(reader);
  // Closed last on purpose: by now the file carries its final name, so both the rename and this
  // close concern the target, yet a single call is expected.
  close(writer);
  return ok;
}

// These three build the expected calls in the form the recorder stores, since CallsOf compares
// whole events.
Event Main() { return Event{"main", u"", u"", nullptr}; }
Event Profile(const std::u16string& name) { return Event{"profile", name, u"", nullptr}; }
Event Vanished() { return Event{"vanished", u"", u"", nullptr}; }

class CFolderWatcherTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    Platform::SetProgramDevicePath((kProgramFolder + u"\\Orvane.exe").c_str());
    ASSERT_TRUE(WriteWhole(kConfig + u"OVConfig.xml"));
    ASSERT_TRUE(WriteWhole(kProfiles + u"Warehouse.xml"));
  }
  void TearDown() override {
    // Joins the thread first, so no callback runs while the fixture is taken down. After a test
    // that stopped the watcher itself this does nothing.
    m_watcher.Stop();
    Platform::SetProgramDevicePath(u"");
  }

  // Runs a change, then writes a marker profile and waits for its call, so that every
  // call the change caused has arrived; answers the calls besides the marker's, sorted.
  // expected: the calls the change should cause (to know how many look like the marker's).
  std::vector<Event> CallsOf(const std::function<void()>& change, const std::vector<Event>& expected) {
    m_events.Clear();
    change();
    // Looked up after the change, because Classify answers MainFileVanished for a profile record
    // while the main file is missing. The marker's own write then arrives as Vanished() and not as
    // a profile call.
    const bool mainExists = GetFileAttributesW((kConfig + u"OVConfig.xml").c_str()) != INVALID_FILE_ATTRIBUTES;
    const Event marker = mainExists ? Profile(u"Marker.xml") : Vanished();
    // When the main file is deleted, the change and the marker both give Vanished(), so 1 + 1 = 2
    // such calls must arrive. Waiting for one could end before the marker's call came.
    const auto markers = std::count(expected.begin(), expected.end(), marker) + 1;
    EXPECT_TRUE(WriteWhole(kProfiles + u"Marker.xml"));
    EXPECT_TRUE(m_events.WaitFor(
        [&](const std::vector<Event>& seen) { return std::count(seen.begin(), seen.end(), marker) >= markers; }));
    // The Config folder has a notification of its own: give its records a moment more.
    Sleep(300);
    std::vector<Event> calls = m_events.Events();
    // Takes out a single event. Equal ones that remain belong to the change, and which of them
    // goes makes no difference.
    calls.erase(std::find(calls.begin(), calls.end(), marker));
    // The two folders have separate notifications, so the order of calls between them is not
    // fixed; the expected lists are sorted for the same reason.
    std::sort(calls.begin(), calls.end());
    return calls;
  }

  // Declared before the watcher, which keeps a reference to it: members are destroyed in reverse
  // order, so the thread has ended before the recorder goes.
  CRecorder m_events;
  CFolderWatcher m_watcher{m_events};
};

TEST(CFolderWatcherRules, TemporaryNamesOfAtomicSaves) {
  struct Case {
    const char16_t* name;
    bool temporary;
  };
  // The shortest accepted name, ".x.abcdef.tmp", has 13 characters; "..abcdef.tmp" has 12 and no
  // target name. With five characters in place of six, the position 11 from the end holds the l of
  // xml and not a dot. The ending is compared exactly, so .TMP is refused.
  const Case cases[] = {
      {u".Default.xml.Ab3dE9.tmp", true},
      {u".OVConfig.xml.000000.tmp", true},
      {u".x.abcdef.tmp", true},
      {u"Default.xml", false},
      {u".Default.xml", false},
      {u"..abcdef.tmp", false},
      {u".Default.xml.Ab3dE.tmp", false},
      {u"Default.xml.Ab3dE9.tmp", false},
      {u".Default.xml.Ab3dE9.TMP", false},
      {u"", false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(CFolderWatcher::IsSaveTemporary(item.name), item.temporary) << Platform::ToUtf8(item.name);
  }
}

TEST(CFolderWatcherRules, ReactionToOneRecord) {
  using R = CFolderWatcher::Reaction;
  struct Case {
    bool fromProfiles;
    DWORD action;
    const char16_t* name;
    bool mainExists;
    R reaction;
  };
  // The rows also fix the order of the checks. Other names in the Config folder and temporaries in
  // Profiles give None before the main file's existence counts, whereas an ordinary profile change
  // without a main file gives MainFileVanished. The main file's name matches in any case.
  const Case cases[] = {
      {false, FILE_ACTION_MODIFIED, u"OVConfig.xml", true, R::MainFileChanged},
      {false, FILE_ACTION_RENAMED_NEW_NAME, u"ovconfig.XML", true, R::MainFileChanged},
      {false, FILE_ACTION_RENAMED_OLD_NAME, u"OVConfig.xml", true, R::MainFileChanged},
      {false, FILE_ACTION_REMOVED, u"OVConfig.xml", false, R::MainFileVanished},
      {false, FILE_ACTION_MODIFIED, u"OVConfigDfn.xml", true, R::None},
      {false, FILE_ACTION_REMOVED, u"OVConfigDfn.xml", false, R::None},
      {false, FILE_ACTION_ADDED, u".OVConfig.xml.Ab3dE9.tmp", true, R::None},
      {false, FILE_ACTION_MODIFIED, u"", true, R::None},
      {true, FILE_ACTION_MODIFIED, u"Default.xml", true, R::ProfileFileChanged},
      {true, FILE_ACTION_RENAMED_NEW_NAME, u"Default.xml", true, R::ProfileFileChanged},
      {true, FILE_ACTION_ADDED, u"Default.xml", true, R::ProfileFileChanged},
      {true, FILE_ACTION_MODIFIED, u"Default.xml", false, R::MainFileVanished},
      {true, FILE_ACTION_MODIFIED, u"OVConfig.xml", true, R::MainFileChanged},
      {true, FILE_ACTION_REMOVED, u"Default.xml", true, R::None},
      {true, FILE_ACTION_RENAMED_OLD_NAME, u"Default.xml", true, R::None},
      {true, FILE_ACTION_MODIFIED, u".Default.xml.Ab3dE9.tmp", true, R::None},
      {true, FILE_ACTION_MODIFIED, u".Default.xml.Ab3dE9.tmp", false, R::None},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(CFolderWatcher::Classify(item.fromProfiles, item.action, item.name, item.mainExists), item.reaction)
        << Platform::ToUtf8(item.name) << " action " << item.action << (item.fromProfiles ? " in Profiles" : "");
  }
}

// Uses no fixture, so no program path is set here; Start gives up while forming the folder paths,
// before it makes a folder or a notification. Stop must still be harmless afterwards.
TEST(CFolderWatcherRules, StartWithoutProgramPathAnswers1) {
  CRecorder events;
  CFolderWatcher watcher(events);
  EXPECT_EQ(watcher.Start(), 1u);
  EXPECT_FALSE(watcher.IsRunning());
  EXPECT_EQ(watcher.Stop(), 0u);
}

TEST_F(CFolderWatcherTest, EachChangeGivesTheCallsItShould) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<Event> calls;  // sorted
  };
  // The rows share one running watcher and one set of files, so their order matters. Writing
  // Office.xml gives a profile call early on, but Vanished() once the row before has deleted the
  // main file; the last row brings that file back.
  const Case cases[] = {
      {"profile written whole", [] { WriteWhole(kProfiles + u"Warehouse.xml", "<a/>"); }, {Profile(u"Warehouse.xml")}},
      {"new profile written whole", [] { WriteWhole(kProfiles + u"Office.xml"); }, {Profile(u"Office.xml")}},
      {"profile written in place", [] { WriteInPlace(kProfiles + u"Warehouse.xml"); }, {Profile(u"Warehouse.xml")}},
      {"profile renamed into place, read, then closed by its writer",
       [] { RenameBeforeCloseWithAReader(kProfiles + u"Warehouse.xml", "<b/>"); },
       {Profile(u"Warehouse.xml")}},
      {"profile renamed into place, then written in place",
       [] {
         RenameBeforeCloseWithAReader(kProfiles + u"Warehouse.xml", "<c/>");
         // Sets the two writes apart; each must give its own call, so the handling of the late
         // close may not swallow a real second write.
         Sleep(50);
         WriteInPlace(kProfiles + u"Warehouse.xml", "<cc/>");
       },
       {Profile(u"Warehouse.xml"), Profile(u"Warehouse.xml")}},
      {"main file written whole", [] { WriteWhole(kConfig + u"OVConfig.xml", "<OVConfig a=\"1\"/>"); }, {Main()}},
      {"main file written in place", [] { WriteInPlace(kConfig + u"OVConfig.xml"); }, {Main()}},
      {"main file renamed into place, read, then closed by its writer",
       [] { RenameBeforeCloseWithAReader(kConfig + u"OVConfig.xml", "<OVConfig b=\"1\"/>"); },
       {Main()}},
      {"definition written", [] { WriteWhole(kConfig + u"OVConfigDfn.xml"); }, {}},
      {"temporaries",
       [] {
         // Covers writing and deleting in both folders: Profiles passes these names over as
         // temporaries, Config because they are not the main file's name.
         WriteInPlace(kProfiles + u".Warehouse.xml.Ab3dE9.tmp");
         WriteInPlace(kConfig + u".OVConfig.xml.Ab3dE9.tmp");
         Delete(kProfiles + u".Warehouse.xml.Ab3dE9.tmp");
         Delete(kConfig + u".OVConfig.xml.Ab3dE9.tmp");
       },
       {}},
      {"profile deleted", [] { Delete(kProfiles + u"Warehouse.xml"); }, {}},
      {"profile named like the main file",
       [] { WriteWhole(kProfiles + u"OVConfig.xml"); },
       {Main(), Profile(u"OVConfig.xml")}},
      {"main file deleted", [] { Delete(kConfig + u"OVConfig.xml"); }, {Vanished()}},
      {"profile written without a main file", [] { WriteWhole(kProfiles + u"Office.xml"); }, {Vanished()}},
      {"main file back", [] { WriteWhole(kConfig + u"OVConfig.xml"); }, {Main()}},
  };
  // Started only now, so that the notifications begin after the fixture's own files were written.
  ASSERT_EQ(m_watcher.Start(), 0u);
  ASSERT_TRUE(m_watcher.IsRunning());
  for (const Case& item : cases) {
    EXPECT_EQ(CallsOf(item.change, item.calls), item.calls) << item.what;
  }
}

TEST_F(CFolderWatcherTest, StopsAndStartsAgainWhileFilesChangeWithNoCallAfterStop) {
  // Read by the writer thread and cleared by the test, hence atomic.
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (unsigned i = 0; writing; ++i) {
      WriteWhole(kProfiles + u"Warehouse.xml", "<p n=\"" + std::to_string(i) + "\"/>");
      WriteWhole(kConfig + u"OVConfig.xml", "<OVConfig n=\"" + std::to_string(i) + "\"/>");
      Sleep(1);
    }
  });
  for (int round = 0; round < 20; ++round) {
    // Calls are allowed from before Start until Stop has returned. The switch is turned off only
    // after the join, so a call arriving later breaks the promise that Stop makes.
    m_events.Allow(true);
    ASSERT_EQ(m_watcher.Start(), 0u);
    ASSERT_EQ(m_watcher.Start(), 0u);  // a second start while running changes nothing
    // Waits 0, 10, 20 or 30 milliseconds in turn, so that Stop meets the thread at different
    // moments, also right after its start.
    Sleep(static_cast<DWORD>(round % 4) * 10);
    EXPECT_EQ(m_watcher.Stop(), 0u);
    m_events.Allow(false);
    EXPECT_FALSE(m_watcher.IsRunning());
    // Leaves time for a stray call to show itself while the writer keeps changing files.
    Sleep(5);
  }
  EXPECT_EQ(m_watcher.Stop(), 0u);  // a stop without a running watcher
  writing = false;
  // Ended before the last check, as CallsOf must see no changes but its own.
  writer.join();
  EXPECT_EQ(m_events.Violations(), 0u);
  // Without this, the absence of violations would also hold for a watcher that never reported
  // anything.
  EXPECT_FALSE(m_events.Events().empty());

  // Started anew after all that, it still reports.
  m_events.Allow(true);
  ASSERT_EQ(m_watcher.Start(), 0u);
  const std::vector<Event> main{Main()};
  EXPECT_EQ(CallsOf([] { WriteWhole(kConfig + u"OVConfig.xml"); }, main), main);
}

TEST_F(CFolderWatcherTest, AFolderThatCannotBeMadeIsLoggedAndLeftToTheCaller) {
  CLogLines log;
  // A file where the Config folder should be: the folder cannot be made.
  const std::string root = Platform::Testing::TestDevice().HostPath(kProgramFolder);
  // Removes the folder with its contents and puts a plain file in its place, so EnsureDirectory
  // finds no folder and cannot create one.
  ASSERT_EQ(std::system(("rm -rf '" + root + "/Config' && touch '" + root + "/Config'").c_str()), 0);
  EXPECT_EQ(m_watcher.Start(), kConfigFoldersMissing) << "answers at once";
  // One line for one attempt: Start does not retry by itself.
  EXPECT_EQ(log.Count("1 Failed to create Config and Profiles Folders."), 1u);
  EXPECT_FALSE(m_watcher.IsRunning());
  EXPECT_EQ(m_watcher.Stop(), 0u);

  // Once the folder can be made, the next start runs.
  ASSERT_EQ(std::system(("rm -f '" + root + "/Config'").c_str()), 0);
  // The same watcher object is used again. This start makes Config and then Profiles inside it,
  // and needs no main file to run.
  EXPECT_EQ(m_watcher.Start(), 0u);
  EXPECT_TRUE(m_watcher.IsRunning());
  EXPECT_EQ(m_watcher.Stop(), 0u);
}

}  // namespace
