// The device console run as a person would: laying out a device, registry values,
// starting a device program and listing the processes, and its usage errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Testing/TestFolder.h"

// Each test starts the console program as a child process and checks its exit code and its two
// output streams. Start sends the streams to files named after a tag, Finish waits for the child
// and reads them back, and Run joins the two. OnDevice does the same with --device in front. The
// device lies in the fixture's scratch folder, and a test that needs one must lay it out with init
// first.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  // Stays -1 when the child did not start or was ended by a signal, so it can match none of the
  // console's own codes 0, 1 and 2.
  int exitCode = -1;
  std::string out;
  std::string err;
};

class CConsoleTest : public ::testing::Test {
protected:
  CConsoleTest() : m_folder(m_scratch.Path()), m_device(m_folder + "/device") {}

  // Runs ovdevice with arguments; the environment lacks ORVANE_DEVICE_ROOT.
  pid_t Start(const std::vector<std::string>& arguments, const std::string& tag) {
    std::vector<std::string> words{ORVANE_DEVICE_CONSOLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which therefore must not change until the spawn
    // is done. The list has to end with a null pointer, as does the environment below.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    // Without this, a device root set in the tester's shell would reach the child, and the check
    // for a missing device could find one.
    for (char** entry = environ; *entry != nullptr; ++entry)
      if (std::string(*entry).rfind("ORVANE_DEVICE_ROOT=", 0) != 0) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = m_folder + "/" + tag + ".out";
    const std::string err = m_folder + "/" + tag + ".err";
    // Descriptors 1 and 2 of the child open straight onto the files. O_TRUNC empties what an
    // earlier run left, so a tag can be used again once its child has finished.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  Result Finish(pid_t pid, const std::string& tag) {
    Result result;
    int status = 0;
    // The wait must come before the files are read, since the child may write until it ends.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = ReadText(m_folder + "/" + tag + ".out");
    result.err = ReadText(m_folder + "/" + tag + ".err");
    return result;
  }

  // Every call uses the tag "run", so a program that runs alongside other calls needs Start with a
  // tag of its own.
  Result Run(const std::vector<std::string>& arguments) { return Finish(Start(arguments, "run"), "run"); }

  Result OnDevice(std::vector<std::string> arguments) {
    // The option must stand before the verb, because the console hands everything after the first
    // verb word to the verb.
    arguments.insert(arguments.begin(), {"--device", m_device});
    return Run(arguments);
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  // Members are initialised in this order: the folder path needs the scratch folder, and the
  // device path needs the folder path.
  Platform::Testing::CTestFolder m_scratch{"console"};
  std::string m_folder;
  std::string m_device;
};

TEST_F(CConsoleTest, InitLaysOutAFreshDeviceOnlyIntoAnEmptyFolder) {
  const Result init = Run({"init", m_device, "--tests"});
  ASSERT_EQ(init.exitCode, 0) << init.err;
  EXPECT_NE(init.out.find("export ORVANE_DEVICE_ROOT=" + m_device), std::string::npos);
  for (const char* path : {".orvane-device", "Windows/libOVPlatform.so", "Program Files/Orvane/Config/Profiles",
                           "Program Files/Orvane/PlugIns", "Temp", "Application", ".device/registry.reg",
                           "Program Files/Orvane/OVProcTest.exe"}) {
    EXPECT_TRUE(fs::exists(m_device + "/" + path)) << path;
  }
  // Compares all permission bits, so the folder must be open to its owner (0700) and to nobody
  // else.
  EXPECT_EQ(fs::status(m_device + "/.device").permissions() & fs::perms::all, fs::perms::owner_all);

  // The folder now holds a device, so the same call must be refused, with exit code 1 because the
  // verb itself ran and failed.
  const Result again = Run({"init", m_device});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("is not empty"), std::string::npos);
}

TEST_F(CConsoleTest, RegistryValuesAreWrittenAndRead) {
  ASSERT_EQ(Run({"init", m_device}).exitCode, 0);
  const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Halbrek\\Orvane\\Applications";
  EXPECT_EQ(OnDevice({"reg", "set", key, "DontRunOVCtlApp", "dword", "0x1"}).exitCode, 0);
  // Read back with the name in lower case to show that case does not matter. The value went in as
  // 0x1 and comes out in decimal.
  EXPECT_EQ(OnDevice({"reg", "get", key, "dontrunovctlapp"}).out, "1\n");
  // The last two bytes are one non-ASCII letter in UTF-8, so the text must survive the way to
  // UTF-16 and back.
  EXPECT_EQ(OnDevice({"reg", "set", "HKLM\\Software\\Test", "Name", "sz", "two words \xC3\xBC"}).exitCode, 0);
  EXPECT_EQ(OnDevice({"reg", "get", "HKLM\\Software\\Test", "Name"}).out, "two words \xC3\xBC\n");
  // The image's registry is there from the start.
  EXPECT_EQ(OnDevice({"reg", "get", "HKLM\\System\\Explorer\\Shell Folders", "Windows"}).out, "\\Windows\n");

  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  };
  // Exit code 1 stands for a verb that ran and failed, 2 for words that do not fit the verb table.
  // "reg" alone prints the usage of the whole group, so the line for "reg set" must be among it.
  const Case failures[] = {
      {{"reg", "get", key, "Missing"}, 1, "not found"},
      {{"reg", "get", "HKLM\\No\\Such\\Key", "X"}, 1, "not found"},
      {{"reg", "get", "NOROOT\\X", "X"}, 1, "is no key"},
      {{"reg", "set", key, "X", "dword", "12x"}, 1, "no 32-bit number"},
      {{"reg", "set", key, "X", "dword", "0x100000000"}, 1, "no 32-bit number"},
      {{"reg", "set", key, "X", "binary", "00"}, 1, "not sz or dword"},
      {{"reg", "get", key}, 2, "Usage: ovdevice reg get"},
      {{"reg"}, 2, "Usage: ovdevice reg set"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.arguments.back());
    const Result result = OnDevice(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(CConsoleTest, RunPrintsTheExitCodeAndPsListsTheProgram) {
  ASSERT_EQ(Run({"init", m_device, "--tests"}).exitCode, 0);
  const Result run = OnDevice({"run", "\\Program Files\\Orvane\\OVProcTest.exe", "exit", "600"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A process exit status keeps only 8 bits, which would turn 600 into 88. The console therefore
  // prints the full code and itself exits with 0.
  EXPECT_EQ(run.out, "exit code 600 (0x00000258)\n");

  const pid_t sleeper =
      Start({"--device", m_device, "run", "\\Program Files\\Orvane\\OVProcTest.exe", "sleep", "1500"}, "sleeper");
  bool listed = false;
  // The sleeper may not be up at the first look, so ps is tried up to 100 times with 20 ms between
  // tries, and the loop ends as soon as both names appear.
  for (int attempt = 0; attempt < 100 && !listed; ++attempt) {
    const Result ps = OnDevice({"ps"});
    ASSERT_EQ(ps.exitCode, 0) << ps.err;
    EXPECT_EQ(ps.out.rfind("     PID   PARENT  NAME\n", 0), 0u) << ps.out;
    // The two spaces before and the line end after make the name match as a whole column. The
    // console that started the program must be listed as well.
    listed = ps.out.find("  OVProcTest.exe\n") != std::string::npos && ps.out.find("  ovdevice\n") != std::string::npos;
    if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(listed);
  // Waits for the sleeper to end by itself. The check above is an EXPECT, so a program that was
  // never listed is still waited for.
  EXPECT_EQ(Finish(sleeper, "sleeper").out, "exit code 0 (0x00000000)\n");

  const Result missing = OnDevice({"run", "\\Program Files\\Orvane\\Missing.exe"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot start"), std::string::npos);
}

TEST_F(CConsoleTest, UsageAndMissingDeviceAreReportedClearly) {
  // No words at all is a usage error on standard error with code 2, while --help prints to
  // standard output and succeeds.
  const Result none = Run({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("Usage: ovdevice"), std::string::npos);
  const Result help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* verb : {"init", "reg get", "reg set", "ps", "run"})
    EXPECT_NE(help.out.find(verb), std::string::npos) << verb;
  const Result unknown = Run({"frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown verb"), std::string::npos);
  // The verb is known and its arguments fit, so it is the verb that fails, with 1 and not 2.
  const Result noDevice = Run({"ps"});
  EXPECT_EQ(noDevice.exitCode, 1);
  EXPECT_NE(noDevice.err.find("no device"), std::string::npos);
}

}  // namespace
