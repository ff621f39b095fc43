// The device console's window, key and clipboard verbs, run as a person would against
// the text application on the test device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Input/InputTestSupport.h"
#include "Windows/WindowsHooks.h"

// Runs the console program as a child process, captures its standard output in a file, and
// compares exit code and text with what the test process sees of the windows and the clipboard.
// The fixture's Console does the spawning, waiting and reading; the tests call it one verb at a
// time, each step building on the state the last one left.
extern char** environ;

namespace {

struct Result {
  // Stays -1 when the child could not be started or was ended by a signal, so it matches no
  // expected exit code.
  int exitCode = -1;
  std::string out;
};

class CInputConsoleTest : public Platform::Testing::CDeviceTest {
protected:
  // ovdevice with the arguments, on the test device (ORVANE_DEVICE_ROOT is inherited).
  static Result Console(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ORVANE_DEVICE_CONSOLE);
    std::vector<char*> argv;
    // argv points into the strings of arguments, so the vector must not change from here until the
    // spawn.
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = Platform::Testing::TestDevice().Root() + "/console.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating keeps the tail of a longer earlier output out of this result, since the runs
    // share one file name.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Result result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      // The file is read after the child has ended, when its output is complete.
      if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream file(out, std::ios::binary);
    result.out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return result;
  }
};

TEST_F(CInputConsoleTest, ListsBringsToTheFrontTypesAndShowsTheText) {
  InputTest::CTextApp app;
  ASSERT_TRUE(app.Ready());
  InputTest::CKeyRecorder other;  // now the recorder is in front
  ASSERT_TRUE(Platform::Testing::WaitUntil([&] { return GetForegroundWindow() == other.Window(); }));

  const Result listed = Console({"windows"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("OVTextApp"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\"Text Application\""), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  EDIT"), std::string::npos) << listed.out;  // the child, indented

  EXPECT_EQ(Console({"front", "Text", "Application"}).exitCode, 0);
  // Typing must wait until the edit control is the input target, or the keys could still go to the
  // recorder.
  ASSERT_TRUE(Platform::Testing::WaitUntil([&] {
    Platform::InputTarget target{};
    return Platform::ForegroundInputTarget(&target) && target.target == app.Edit();
  }));
  EXPECT_EQ(Console({"type", "Hello,", "World!"}).exitCode, 0);
  // The console joins its words with a blank: 6 + 1 + 6 gives 13 characters.
  EXPECT_EQ(app.WaitForText(13), u"Hello, World!");
  const Result shown = Console({"text", "OVTextApp"});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.out, "Hello, World!\n");

  EXPECT_EQ(Console({"front", "NoSuchWindow"}).exitCode, 1);
  EXPECT_EQ(Console({"text", "InputKeyRecorder"}).exitCode, 1);  // no edit control
}

TEST_F(CInputConsoleTest, SetsAndGetsTheClipboard) {
  EXPECT_EQ(Console({"clipboard", "get"}).exitCode, 1);  // nothing on it yet
  EXPECT_EQ(Console({"clipboard", "set", "two", "words"}).exitCode, 0);
  const Result got = Console({"clipboard", "get"});
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(got.out, "two words\n");
}

}  // namespace
