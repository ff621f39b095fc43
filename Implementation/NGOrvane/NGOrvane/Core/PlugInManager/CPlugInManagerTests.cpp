// The plug-in manager on a throw-away device: the libraries of the PlugIns folder (the
// test plug-ins of the test overlay, and copies of the failure libraries), the module
// registry with its exclusion list and defaults, one instance per module destroyed
// through its own factory, and the module rows of the definition document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CBuiltInClassFactory.h"
#include "CPlugInManager.h"
#include "CXmlNode.h"
#include "EngineLog.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "TestPlugInsClient.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Text/PlatformText.h"

namespace {

// Drives a CPlugInManager through Init, its queries and Release against a folder of real
// libraries, comparing its tables, log lines and XML with expected lists. The fixture gives each
// test a program path, a capturing log sink and records of created paths, which TearDown uses to
// clean up. Tests therefore prepare files and registry values before Init. The expected lists are
// compared element by element, so they check the order of registration as well as the content.
const std::u16string kProgram = FileNames::kEngineProgramPath;
// The trailing backslash is needed: file names are appended directly, and the long-name test
// counts it in the path length.
const std::u16string kPlugIns = u"\\Program Files\\Orvane\\PlugIns\\";
// Libraries here stay out of reach of Init until a test copies them into PlugIns, so an unprepared
// test sees OVTestPlugIns.dll alone.
const std::u16string kFailures = u"\\Program Files\\Orvane\\TestPlugIns\\";
using RegistryNames::kPlugInsKey;

// Listed in registration order, because the tests compare it as a sequence. A new built-in module
// must be inserted at the position where the manager registers it.
const std::vector<std::string> kBuiltIns = {"QUEUE",     "SCANNER",    "KEYSTROKE", "NGOVLOGGER", "NGOVFEEDBAK",
                                            "KLTPLUGIN", "PRFIXSUFIX", "SERIAL",    "CLIPBOARD",  "MSR"};
// TESTNOINST is registered but has no instance. TESTNOINIT has an instance but gets no definition
// row. Both stay in the list since registration depends on neither.
const std::vector<std::string> kTestModules = {"TESTINPUT", "TESTPROCESS", "TESTOUTPUT", "TESTNOINIT", "TESTNOINST"};

// Twelve characters hold an eleven-character identifier such as NGOVFEEDBAK and its terminator.
std::string IdText(const ModuleId& id) {
  char text[12];
  ModuleIdToText(id, text);
  return text;
}

// The first list is taken by value, so appending changes a copy and the shared constants stay as
// they are.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Compact(CXmlNode* node) { return EngineTesting::Compact(*node); }

// The lock lets one thread log while another reads the lines collected so far.
class CLogLines final : public IEngineLogSink {
public:
  // The level becomes a prefix of the line: level 1 with the text "PlugInManager: x" is kept as "1
  // PlugInManager: x". Expected lines therefore check severity and wording together.
  void WriteLogLine(uint32_t level, const WCHAR* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(std::to_string(level) + " " + Platform::ToUtf8(text));
  }
  // Returns a copy, so callers can walk the lines without holding the lock.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

class CPlugInManagerTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    Platform::SetProgramDevicePath(kProgram);
    SetEngineLogSink(&m_log);
  }
  // The sink is detached first, because m_log is destroyed with the fixture and must receive
  // nothing afterwards. Files, registry values and the program path are then undone so that the
  // next test starts from the same state.
  void TearDown() override {
    SetEngineLogSink(nullptr);
    for (const std::u16string& path : m_added) {
      // DeleteFileW fails on a directory, so the second call handles entries such as Folder.dll.
      // RemoveDirectoryW only removes an empty one.
      if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
    }
    // These files are removed by host path, since a device path ignores case and could hit the
    // other file of the pair.
    for (const std::string& path : m_hostAdded) std::filesystem::remove(path);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, RegistryNames::kCompanyKey);
    Platform::SetProgramDevicePath(u"");
  }

  // A copy of a library of the failure folder (or of the PlugIns folder) at a device path.
  void Copy(const std::u16string& from, const std::u16string& to) {
    // An existing target is overwritten (FALSE). ASSERT_TRUE returns from this helper on failure,
    // which is why the helper must return void, and the path is recorded only once the copy
    // exists.
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << Platform::ToUtf8(to) << " " << GetLastError();
    m_added.push_back(to);
  }
  void Write(const std::u16string& to, const std::string& text) {
    ASSERT_TRUE(Platform::WriteWholeFile(to.c_str(), text.data(), text.size()));
    m_added.push_back(to);
  }
  // Creates the key when it is absent and opens it otherwise, so a test can set several values one
  // after the other.
  static void SetText(const WCHAR* name, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlugInsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // The size is in bytes and includes the terminator: "SERIAL;MSR" has 10 characters, giving (10
    // + 1) * 2 = 22.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              0);
    RegCloseKey(key);
  }

  // Keeps the order of the registry, so comparing the result also checks which module was
  // registered first.
  static std::vector<std::string> ModuleIds(const CPlugInManager& manager) {
    std::vector<std::string> ids;
    for (const CPlugInManager::ModuleEntry& module : manager.GetModules()) ids.push_back(IdText(module.Id));
    return ids;
  }
  // The built-in entry has no file to name, so it gets a fixed label that can be compared like a
  // file name.
  static std::vector<std::string> LibraryNames(const CPlugInManager& manager) {
    std::vector<std::string> names;
    for (const CPlugInManager::LibraryEntry& library : manager.GetLibraries()) {
      names.push_back(library.IsBuiltIn() ? "(built-in)" : Platform::ToUtf8(library.FileName));
    }
    return names;
  }
  // Matches a whole line including its level prefix; a part of a line is not enough.
  bool Logged(const std::string& line) {
    const std::vector<std::string> lines = m_log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  CLogLines m_log;
  std::vector<std::u16string> m_added;   // device paths the test made
  std::vector<std::string> m_hostAdded;  // host paths the test made
};

// Every case builds a new manager after resetting the registry, so the exclusion list in force is
// the one of that case alone.
TEST_F(CPlugInManagerTest, RegistersBuiltInsThenLibraryModulesLessTheExcludedOnes) {
  struct Case {
    const char16_t* exclude;  // null: no Exclude value
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {nullptr, {}},
      {u"SERIAL;MSR", {"SERIAL", "MSR"}},
      {u";;QUEUE", {"QUEUE"}},         // empty pieces are skipped
      {u"TESTINPUT;", {"TESTINPUT"}},  // library modules are excluded as well
      {u"serial", {}},                 // compared with regard to case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exclude != nullptr ? Platform::ToUtf8(c.exclude) : "none");
    // Must come before SetText: it drops the Exclude value of the previous case, which would
    // otherwise still apply where this case sets none.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, RegistryNames::kCompanyKey);
    if (c.exclude != nullptr) SetText(RegistryNames::kExcludeValue, c.exclude);
    CPlugInManager manager;
    EXPECT_EQ(manager.Init(0), 0u);
    std::vector<std::string> expected;
    // Filtering the full list keeps its order. Of the 15 identifiers, "SERIAL;MSR" leaves 13 and
    // "serial" leaves all 15.
    for (const std::string& id : Concat(kBuiltIns, kTestModules)) {
      if (std::find(c.missing.begin(), c.missing.end(), id) == c.missing.end()) expected.push_back(id);
    }
    EXPECT_EQ(ModuleIds(manager), expected);
    // Exclusion works on modules, not on libraries: the library stays listed even when its
    // TESTINPUT is excluded.
    EXPECT_EQ(LibraryNames(manager), (std::vector<std::string>{"(built-in)", "OVTestPlugIns.dll"}));
    for (const CPlugInManager::ModuleEntry& module : manager.GetModules()) {
      // A module's origin shows in two fields that must agree: built-in rows carry the flag and an
      // empty library name, the others the file name.
      const bool builtIn = std::find(kBuiltIns.begin(), kBuiltIns.end(), IdText(module.Id)) != kBuiltIns.end();
      EXPECT_EQ(module.BuiltIn, builtIn);
      EXPECT_EQ(Platform::ToUtf8(module.LibraryName), builtIn ? "" : "OVTestPlugIns.dll");
    }
    // An excluded plug-in does not exist for the engine.
    const ModuleId serial = ModuleIdFromText("SERIAL");
    if (!c.missing.empty() && c.missing[0] == "SERIAL") {
      EXPECT_EQ(manager.FindModule(serial), nullptr);
    }
    manager.Release();
  }
}

// Places one library for each way of failing next to the good one, then checks that Init still
// succeeds and that the log names each refused file.
TEST_F(CPlugInManagerTest, LibrariesThatCannotServeAreSkippedAndLoggedWhileTheOthersLoad) {
  Copy(kFailures + u"OVTestNoExport.dll", kPlugIns + u"OVTestNoExport.dll");
  Copy(kFailures + u"OVTestNullFactory.dll", kPlugIns + u"OVTestNullFactory.dll");
  Copy(kFailures + u"OVTestUnresolved.dll", kPlugIns + u"OVTestUnresolved.dll");
  // A file that has the right extension but is plain text, so it gets as far as the load attempt
  // and fails there with an error code.
  Write(kPlugIns + u"OVTestGarbage.dll", "this is no library");
  ASSERT_TRUE(CreateDirectoryW((kPlugIns + u"Folder.dll").c_str(), nullptr));  // no library: passed over
  m_added.push_back(kPlugIns + u"Folder.dll");
  // A name that makes the full path 260 characters long. A copy lies in the program
  // folder too, where a look-up by the bare name would find it.
  const std::u16string longName = std::u16string(MAX_PATH - kPlugIns.size() - 4, u'L') + u".dll";
  // The folder part has 30 characters, so 260 - 30 - 4 = 226 letters plus ".dll" make a name of
  // 230 and a path of exactly MAX_PATH. That leaves no room for a terminator in a buffer of
  // MAX_PATH characters.
  ASSERT_EQ(kPlugIns.size() + longName.size(), static_cast<size_t>(MAX_PATH));
  Copy(kFailures + u"OVTestSecond.dll", kPlugIns + longName);
  Copy(kFailures + u"OVTestSecond.dll", u"\\Program Files\\Orvane\\" + longName);

  CPlugInManager manager;
  // A refused library does not make Init fail; the result is 0 as in a run without such files.
  ASSERT_EQ(manager.Init(0), 0u);
  EXPECT_EQ(LibraryNames(manager), (std::vector<std::string>{"(built-in)", "OVTestPlugIns.dll"}));
  EXPECT_EQ(ModuleIds(manager), Concat(kBuiltIns, kTestModules));  // no TESTEXTRA of the long-named copy
  const std::string longText = Platform::ToUtf8(longName);
  for (const std::string& line : {
           std::string("1 PlugInManager: Plug-in library OVTestNoExport.dll does not export GetOVClassFactory."),
           std::string("1 PlugInManager: Plug-in library OVTestNullFactory.dll returned no class factory."),
           std::string("1 PlugInManager: Cannot load plug-in library OVTestUnresolved.dll. Error Code = 126."),
           std::string("1 PlugInManager: Cannot load plug-in library OVTestGarbage.dll. Error Code = 126."),
           "1 PlugInManager: The path of plug-in library " + longText + " is too long. It is not loaded.",
       }) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  // A directory is not a failed library, so it must leave no trace in the log either.
  for (const std::string& line : m_log.Lines()) EXPECT_EQ(line.find("Folder.dll"), std::string::npos) << line;
  // Every refused library was unloaded again.
  for (const char16_t* name : {u"OVTestNoExport.dll", u"OVTestNullFactory.dll"}) {
    // These two do load and are refused only afterwards, so a forgotten FreeLibrary would show
    // here as a module handle. The unresolved and garbage files never get loaded.
    EXPECT_EQ(GetModuleHandleW((kPlugIns + name).c_str()), nullptr) << Platform::ToUtf8(name);
  }
  manager.Release();
}

// Library names are compared without regard to case, both while the folder is listed and in later
// calls of LoadPlugInLibrary.
TEST_F(CPlugInManagerTest, ALibraryIsRegisteredOnceWhateverTheCaseOfItsName) {
  // A second file whose name differs only in case (device paths would find the first).
  const std::string folder = Platform::DevicePathToHost(kPlugIns.c_str());
  ASSERT_FALSE(folder.empty());
  // Copied through the host file system, because a device path with the upper-case name would
  // already lead to the existing file.
  std::filesystem::copy_file(folder + "/OVTestPlugIns.dll", folder + "/OVTESTPLUGINS.DLL");
  m_hostAdded.push_back(folder + "/OVTESTPLUGINS.DLL");  // listed first
  CPlugInManager manager;
  ASSERT_EQ(manager.Init(0), 0u);
  // The file found first gives the entry its spelling; the second one adds no entry.
  EXPECT_EQ(LibraryNames(manager), (std::vector<std::string>{"(built-in)", "OVTESTPLUGINS.DLL"}));
  EXPECT_EQ(ModuleIds(manager), Concat(kBuiltIns, kTestModules));
  // Asking again for a registered library answers 1, the same as success, and adds nothing. The
  // full path in the next call is accepted because its folder is PlugIns, again whatever the case.
  EXPECT_EQ(manager.LoadPlugInLibrary(u"ovtestplugins.dll"), 1u);
  EXPECT_EQ(manager.LoadPlugInLibrary(u"\\Program Files\\Orvane\\PLUGINS\\OVTestPlugIns.dll"), 1u);
  EXPECT_EQ(manager.LoadPlugInLibrary(nullptr), 1u);  // the built-in factory, once
  // One entry for the built-in factory and one for the library, after three repeated requests.
  EXPECT_EQ(manager.GetLibraries().size(), 2u);
  // Only plain file names of the PlugIns folder are loaded.
  for (const char16_t* name : {u"\\Windows\\OVTestPlugIns.dll", u"..\\PlugIns\\OVTestPlugIns.dll", u"", u"a/b.dll"}) {
    SCOPED_TRACE(Platform::ToUtf8(name));
    // Refusal answers 0. The path through ".." is refused although it leads back to PlugIns, and
    // the log repeats the name exactly as it was passed.
    EXPECT_EQ(manager.LoadPlugInLibrary(name), 0u);
    EXPECT_TRUE(Logged("1 PlugInManager: " + Platform::ToUtf8(name) +
                       " is not a library of the PlugIns folder. It is not loaded."));
  }
  EXPECT_EQ(manager.GetLibraries().size(), 2u);
  manager.Release();
}

// OVTestSecond.dll brings a TESTINPUT of its own besides TESTEXTRA. Only the new identifier may be
// added, while the duplicate is dropped without refusing the rest of its library.
TEST_F(CPlugInManagerTest, TheFirstRowOfAnIdentifierStaysRegistered) {
  Copy(kFailures + u"OVTestSecond.dll", kPlugIns + u"OVTestSecond.dll");  // listed after OVTestPlugIns.dll
  CPlugInManager manager;
  ASSERT_EQ(manager.Init(0), 0u);
  // 10 built-in and 5 test modules plus TESTEXTRA: 16 rows, with TESTINPUT still at its first
  // position.
  EXPECT_EQ(ModuleIds(manager), Concat(Concat(kBuiltIns, kTestModules), {"TESTEXTRA"}));
  const CPlugInManager::ModuleEntry* input = manager.FindModule(ModuleIdFromText("TESTINPUT"));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->Version, OrvaneModuleVersion);
  EXPECT_EQ(Platform::ToUtf8(input->LibraryName), "OVTestPlugIns.dll");
  const CPlugInManager::ModuleEntry* extra = manager.FindModule(ModuleIdFromText("TESTEXTRA"));
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(Platform::ToUtf8(extra->LibraryName), "OVTestSecond.dll");
  // Each instance comes from the factory of its own library.
  EXPECT_EQ(TestPlugIns::ReadRecord(extra->PlugIn).name, "Extra Test Output");
  EXPECT_EQ(TestPlugIns::ReadRecord(input->PlugIn).name, "Test Input Plug-In");
  // A duplicate is logged at level 2, whereas a library that cannot be used is logged at level 1.
  EXPECT_TRUE(
      Logged("2 PlugInManager: Module TESTINPUT of plug-in library OVTestSecond.dll is already registered. "
             "It is ignored."));
  manager.Release();
}

// Uses the instance count kept inside the test library to show that Init makes each module once
// and Release destroys them all.
TEST_F(CPlugInManagerTest, OneInstancePerModuleDestroyedThroughItsFactory) {
  // A reference of the test's own keeps the library loaded after the manager has gone.
  HMODULE library = LoadLibraryW((kPlugIns + TestPlugIns::kLibraryName).c_str());
  ASSERT_NE(library, nullptr);
  {
    CPlugInManager manager;
    ASSERT_EQ(manager.Init(0), 0u);
    ASSERT_EQ(manager.Init(0), 0u);  // a second Init creates nothing more
    // The identifier is freed at the end of this statement, before input is used, so the answer
    // must not depend on the caller's ModuleId staying alive.
    IPlugIn* input = manager.GetPlugIn(std::make_unique<ModuleId>(ModuleIdFromText("TESTINPUT")).get());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(std::u16string(input->GetName()), u"Test Input Plug-In");
    // Five modules less TESTNOINST make 4. Had the second Init created them again, the count would
    // be higher.
    EXPECT_EQ(TestPlugIns::ReadRecord(input).instances, 4);  // every module of the library with a class

    struct Case {
      const char* id;
      bool found;
    };
    for (const Case& c :
         {Case{"TESTOUTPUT", true}, Case{"TESTPROCESS", true}, Case{"TESTNOINIT", true}, Case{"TESTNOINST", false},
          Case{"NGOVLOGGER", false}, Case{"NGOVFEEDBAK", false}, Case{"NOSUCH", false}}) {
      SCOPED_TRACE(c.id);
      const ModuleId id = ModuleIdFromText(c.id);
      // NGOVLOGGER and NGOVFEEDBAK are registered, yet GetPlugIn does not hand them out; service
      // modules are reached through GetLogger and GetFeedbackModule.
      EXPECT_EQ(manager.GetPlugIn(&id) != nullptr, c.found);
    }
    EXPECT_EQ(manager.GetPlugIn(nullptr), nullptr);
    const CPlugInManager::ModuleEntry* missing = manager.FindModule(ModuleIdFromText("TESTNOINST"));
    ASSERT_NE(missing, nullptr);  // registered, without an instance
    EXPECT_FALSE(missing->HasInstance());

    // The service modules exist when the built-in factory can make them.
    CBuiltInClassFactory builtIn;
    IServiceModule* probe = nullptr;
    builtIn.CreateLogger(&probe);
    // Kept as a flag because the probe is destroyed before the comparison with the manager's own
    // module.
    const bool haveLogger = probe != nullptr;
    builtIn.DestroyLogger(probe);
    builtIn.CreateFeedback(&probe);
    const bool haveFeedback = probe != nullptr;
    builtIn.DestroyFeedback(probe);
    EXPECT_EQ(manager.GetLogger() != nullptr, haveLogger);
    EXPECT_EQ(manager.GetFeedbackModule() != nullptr, haveFeedback);

    // Release empties the registry, so later look-ups answer null instead of a pointer to a
    // destroyed module.
    EXPECT_EQ(manager.Release(), 0u);
    EXPECT_TRUE(manager.GetModules().empty());
    EXPECT_EQ(manager.GetPlugIn(std::make_unique<ModuleId>(ModuleIdFromText("TESTINPUT")).get()), nullptr);
  }
  // Only a module made now is alive: the manager's four were destroyed.
  const auto entry = reinterpret_cast<GetOVClassFactoryProc>(GetProcAddress(library, "GetOVClassFactory"));
  ASSERT_NE(entry, nullptr);
  IOVClassFactory* factory = entry();
  const ModuleId outputId = ModuleIdFromText("TESTOUTPUT");
  IPlugIn* output = nullptr;
  factory->CreatePlugIn(&outputId, &output);
  ASSERT_NE(output, nullptr);
  // The count includes this new module, so 1 means that none of the manager's instances survived.
  EXPECT_EQ(TestPlugIns::ReadRecord(output).instances, 1);
  // The module goes back to the factory that made it, and before FreeLibrary, since its code lies
  // in the library.
  factory->DestroyPlugIn(&outputId, output);
  ::operator delete(static_cast<void*>(factory));
  FreeLibrary(library);
}

// Reads the defaults from a manager without calling Init, so they do not depend on any library or
// module being loaded.
TEST_F(CPlugInManagerTest, DefaultInputAndOutputComeFromTheRegistry) {
  struct Case {
    const char16_t* input;  // null: no value
    const char16_t* output;
    const char16_t* expectedInput;
    const char16_t* expectedOutput;
  };
  // Sizes count the terminator: ELEVENCHARS takes (11 + 1) * 2 = 24 bytes, TWELVE_CHARS (12 + 1) *
  // 2 = 26. The oversized value is not cut short but replaced by the fallback KEYSTROKE.
  const Case cases[] = {
      {nullptr, nullptr, u"SCANNER", u"KEYSTROKE"},
      {u"SERIAL", u"CLIPBOARD", u"SERIAL", u"CLIPBOARD"},
      {u"ELEVENCHARS", u"TWELVE_CHARS", u"ELEVENCHARS", u"KEYSTROKE"},  // 24 bytes fit, 26 do not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::ToUtf8(c.expectedInput));
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, RegistryNames::kCompanyKey);
    if (c.input != nullptr) SetText(RegistryNames::kDefaultInputValue, c.input);
    if (c.output != nullptr) SetText(RegistryNames::kDefaultOutputValue, c.output);
    CPlugInManager manager;
    EXPECT_EQ(std::u16string(manager.GetDefaultInput()), c.expectedInput);
    EXPECT_EQ(std::u16string(manager.GetDefaultOutput()), c.expectedOutput);
  }
}

// Starts from a document that already holds rows, to check that writing merges with them: known
// rows are completed, stale ones go and missing ones are added.
TEST_F(CPlugInManagerTest, DefinitionRowsOfServicesAndPlugIns) {
  CPlugInManager manager;
  ASSERT_EQ(manager.Init(0), 0u);
  // Without a document both writers answer 0 and do nothing; with one they answer 1.
  EXPECT_EQ(manager.WriteServiceDefinitions(nullptr), 0u);
  EXPECT_EQ(manager.WritePlugInsDefinition(nullptr), 0u);

  CXmlDocument definition;
  // The Input element holds one row worth keeping, TESTINPUT. GONE names no module, Other is no
  // plug-in row, and "testinput" differs in case; none of the three may remain.
  ASSERT_EQ(definition.Parse("<OVConfigDfn><PlugIns><Input>"
                             "<PlugIn id='GONE'/><Other/><PlugIn id='TESTINPUT' extra='kept'/><PlugIn id='testinput'/>"
                             "</Input></PlugIns></OVConfigDfn>"),
            1);
  EXPECT_EQ(manager.WriteServiceDefinitions(&definition), 1u);
  EXPECT_EQ(manager.WritePlugInsDefinition(&definition), 1u);

  CXmlNode* node = definition.CreateHandle();
  ASSERT_EQ(definition.FindChild(node, "Log"), 1);
  EXPECT_STREQ(node->GetAttribute("id", ""), "NGOVLOGGER");
  EXPECT_STREQ(node->GetAttribute("desc", ""), "Logger Module");
  EXPECT_STREQ(node->GetAttribute("version", ""), " 1.06");
  // A built-in module comes from no library file, so its row has no lib attribute at all.
  EXPECT_EQ(node->FindAttribute("lib"), nullptr);
  ASSERT_EQ(definition.FindChild(node, "Feedback"), 1);
  EXPECT_STREQ(node->GetAttribute("id", ""), "NGOVFEEDBAK");
  EXPECT_STREQ(node->GetAttribute("desc", ""), "Feedback Module");

  struct Category {
    const char* path;
    const char* defaultId;  // null: no "default" attribute
    std::vector<std::string> ids;
  };
  // Added rows follow the order of registration, behind any row that was kept. That puts TESTINPUT
  // before SCANNER in Input, but TESTOUTPUT after the built-in modules in Output.
  const Category categories[] = {
      // The existing TESTINPUT row stays in its place; TESTNOINIT refused its template.
      {"PlugIns\\Input", "SCANNER", {"TESTINPUT", "SCANNER", "SERIAL", "MSR"}},
      {"PlugIns\\Output", "KEYSTROKE", {"KEYSTROKE", "CLIPBOARD", "TESTOUTPUT", "TESTNOINST"}},
      {"PlugIns\\Process", nullptr, {"KLTPLUGIN", "PRFIXSUFIX", "TESTPROCESS"}},  // never the queue
  };
  // A second handle, so that walking the children leaves node on its category.
  CXmlNode* child = definition.CreateHandle();
  for (const Category& category : categories) {
    SCOPED_TRACE(category.path);
    // The path is resolved from the document each time, not from where node stands, so one handle
    // serves all categories in turn.
    ASSERT_EQ(definition.FindChildPath(node, category.path), 1);
    if (category.defaultId != nullptr) {
      EXPECT_STREQ(node->GetAttribute("default", ""), category.defaultId);
    }
    std::vector<std::string> ids;
    for (int32_t i = 0; i < node->GetChildCount(); ++i) {
      node->GetChild(child, i);
      EXPECT_EQ(child->IsName("PlugIn"), 1);
      ids.emplace_back(child->GetAttribute("id", ""));
    }
    EXPECT_EQ(ids, category.ids);
  }
  ASSERT_EQ(definition.FindChildPath(node, "PlugIns\\Input"), 1);
  ASSERT_EQ(node->GetChild(child, 0), 1);
  // A kept row retains its attributes and their order, so id and extra come first and the written
  // ones follow. A new row, as in the next check, starts with lib and then id.
  EXPECT_EQ(Compact(child),
            "<PlugIn id='TESTINPUT' extra='kept' lib='OVTestPlugIns.dll' desc='Test Input Plug-In' version=' 1.06'>"
            "<TestSetting type='int'>0</TestSetting></PlugIn>");
  ASSERT_EQ(definition.FindChildPath(node, "PlugIns\\Output"), 1);
  ASSERT_EQ(node->GetChild(child, 2), 1);
  EXPECT_EQ(Compact(child),
            "<PlugIn lib='OVTestPlugIns.dll' id='TESTOUTPUT' desc='Test Output Plug-In' version=' 1.06'>"
            "<TestSetting type='int'>0</TestSetting></PlugIn>");
  ASSERT_EQ(node->GetChild(child, 3), 1);  // no instance: the row without a template
  EXPECT_EQ(Compact(child),
            "<PlugIn lib='OVTestPlugIns.dll' id='TESTNOINST' desc='Test Missing Module' version=' 1.06'/>");
  // Handles belong to the document that created them and are given back while it still exists.
  definition.ReleaseHandle(child);
  definition.ReleaseHandle(node);
  manager.Release();
}

}  // namespace
