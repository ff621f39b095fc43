// The engine window's procedure with a recording engine: which handler each message
// reaches, what happens without an engine object, and the shut-down order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineMessage.h"
#include "EngineWindow.h"
#include "Testing/DeviceFixture.h"

namespace {

using Calls = std::vector<std::string>;

// Records every call as "Name(argument)" into a shared list, which the API server fake
// also writes to, so the order across both shows.
class CRecordingEngine final : public IEngineMessageSink {
public:
  explicit CRecordingEngine(Calls& calls) : m_calls(calls) {}
  uint32_t OnConfigChanged() override { return Add("OnConfigChanged"); }
  uint32_t SetAutoProfileSwitching(uint32_t value) override { return Add("SetAutoProfileSwitching", value); }
  uint32_t LoadProfileForForeground() override { return Add("LoadProfileForForeground"); }
  // A negative index is logged as its unsigned value: -1 becomes UpdateDefinition(4294967295), the
  // text the IDT_DEFINITION_BUILD case expects.
  uint32_t UpdateDefinition(int32_t index) override { return Add("UpdateDefinition", static_cast<uint32_t>(index)); }
  uint32_t StartConfigWatcher() override { return Add("StartConfigWatcher"); }
  uint32_t Enable(uint32_t persist) override { return Add("Enable", persist); }
  uint32_t Disable(uint32_t persist) override { return Add("Disable", persist); }
  void SuspendInputs() override { Add("SuspendInputs"); }
  void ResumeInputs() override { Add("ResumeInputs"); }
  void OnEmptyFieldTimer() override { Add("OnEmptyFieldTimer"); }
  void SetSingleScanMode(bool on) override { Add("SetSingleScanMode", on ? 1u : 0u); }
  void SetClosing() override { Add("SetClosing"); }
  uint32_t Deinit() override { return Add("Deinit"); }

private:
  // Handlers with a parameter log it in parentheses, so Enable with 1 gives "Enable(1)"; the
  // overload below logs the bare name. The returned 0 plays no part in the tests, since the window
  // procedure ignores what the handlers return.
  uint32_t Add(const char* name, uint32_t argument) {
    m_calls.push_back(std::string(name) + "(" + std::to_string(argument) + ")");
    return 0;
  }
  uint32_t Add(const char* name) {
    m_calls.push_back(name);
    return 0;
  }
  Calls& m_calls;
};

class CRecordingServer final : public IEngineApiServer {
public:
  explicit CRecordingServer(Calls& calls) : m_calls(calls) {}
  void Start() override { m_calls.push_back("Server.Start"); }
  void Stop() override { m_calls.push_back("Server.Stop"); }
  void Notify(uint32_t, CXmlNode*, HWND) override {}
  uint32_t GetAssociatedProfile(WCHAR*, uint32_t*) override { return 0; }

private:
  Calls& m_calls;
};

class CEngineWindowTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    // SetUp runs for each test and again inside the close test, but a class name can be registered
    // only once per process; a second RegisterClassW would return 0 and fail the assertion.
    static bool registered = false;
    if (!registered) {
      ASSERT_NE(RegisterEngineWindowClass(nullptr, u"EngineWindowTest"), 0);
      registered = true;
    }
    // WM_CREATE is handled before this call returns and posts StartConfigWatcher, so every test
    // begins with that message waiting in the queue.
    m_window = CreateWindowExW(0, u"EngineWindowTest", u"Engine window test", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }
  void TearDown() override {
    // Reset first, so that the WM_DESTROY sent by DestroyWindow finds no engine or server and only
    // posts WM_QUIT. It also keeps pointers to this fixture's members from reaching the next test.
    // The Pump at the end removes that WM_QUIT, which the next test would otherwise see.
    EngineProcess() = EngineProcessState{};
    if (IsWindow(m_window)) DestroyWindow(m_window);
    Pump();
  }

  // Delivers what is queued; true when WM_QUIT was seen.
  bool Pump() {
    bool quit = false;
    MSG message{};
    // PeekMessageW returns at once when the queue is empty, where GetMessageW would block the
    // test. WM_QUIT is noted but does not end the loop, so messages still queued are delivered
    // too.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        continue;
      }
      DispatchMessageW(&message);
    }
    return quit;
  }

  HWND m_window = nullptr;
  // Declared before the two fakes, which keep references to it, so it is built first and destroyed
  // last.
  Calls m_calls;
  CRecordingEngine m_engine{m_calls};
  CRecordingServer m_server{m_calls};
};

TEST_F(CEngineWindowTest, CreationPostsTheStartOfTheConfigurationWatcher) {
  // Setting the engine after the window exists is still early enough, because the message was
  // posted and not sent: it reaches the procedure only in Pump.
  EngineProcess().Engine = &m_engine;
  EXPECT_FALSE(Pump());
  EXPECT_EQ(m_calls, (Calls{"StartConfigWatcher"}));
}

TEST_F(CEngineWindowTest, EachMessageReachesItsHandlerWithItsArgument) {
  Pump();  // the creation's own post, before the engine exists: consumed
  EngineProcess().Engine = &m_engine;
  struct Case {
    UINT message;
    WPARAM wParam;
    const char* call;  // nullptr: no handler
  };
  // Engine message numbers with nullptr are not listed in EngineMessage and end in DefWindowProcW.
  // Single scan is on only for wParam 1, so 2 gives SetSingleScanMode(0). A timer id other than
  // the two one-shot ones, such as 7, goes to OnEmptyFieldTimer. Exit has no row, as it would
  // destroy the window the later rows need.
  const Case cases[] = {
      {WM_USER + 200, 0, "OnConfigChanged"},
      {WM_USER + 201, 0, nullptr},
      {WM_USER + 202, 1, "SetAutoProfileSwitching(1)"},
      {WM_USER + 203, 0, nullptr},
      {WM_USER + 204, 0, nullptr},
      {WM_USER + 205, 0, "LoadProfileForForeground"},
      {WM_USER + 206, 0, nullptr},
      {WM_USER + 207, 3, "UpdateDefinition(3)"},
      {WM_USER + 208, 0, "StartConfigWatcher"},
      {WM_USER + 209, 1, "Enable(1)"},
      {WM_USER + 210, 0, "Disable(0)"},
      {WM_USER + 211, 0, nullptr},
      {WM_USER + 212, 0, nullptr},
      {WM_USER + 213, 0, "SuspendInputs"},
      {WM_USER + 214, 0, "ResumeInputs"},
      {WM_USER + 215, 0, "OnEmptyFieldTimer"},
      {WM_USER + 217, 1, "SetSingleScanMode(1)"},
      {WM_USER + 217, 2, "SetSingleScanMode(0)"},
      {WM_USER + 217, 0, "SetSingleScanMode(0)"},
      {WM_USER + 218, 0, nullptr},
      {WM_TIMER, IDT_EMPTY_FIELD, "OnEmptyFieldTimer"},
      {WM_TIMER, 7, "OnEmptyFieldTimer"},
      {WM_TIMER, IDT_CONFIG_WATCHER_RETRY, "StartConfigWatcher"},
      {WM_TIMER, IDT_DEFINITION_BUILD, "UpdateDefinition(4294967295)"},
      {WM_PAINT, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message << " wParam " << c.wParam);
    m_calls.clear();
    EXPECT_EQ(SendMessageW(m_window, c.message, c.wParam, 0), 0);
    // Comparing the whole list also catches a second, unexpected handler call.
    EXPECT_EQ(m_calls, c.call != nullptr ? Calls{c.call} : Calls{});
  }
  EXPECT_TRUE(IsWindow(m_window));
}

TEST_F(CEngineWindowTest, WithoutAnEngineTheMessagesAreConsumedAndExitStillEnds) {
  Pump();
  for (UINT message = kEngineMessageFirst; message < kEngineMessageLast; ++message) {
    // Exit works without an engine and would destroy the window in the middle of the loop, so it
    // is tested separately below.
    if (message == ToMessage(EngineMessage::Exit)) continue;
    EXPECT_EQ(SendMessageW(m_window, message, 1, 0), 0) << message;
  }
  SendMessageW(m_window, WM_TIMER, IDT_EMPTY_FIELD, 0);
  EXPECT_TRUE(IsWindow(m_window));
  // The procedure handles Exit before it checks for an engine. DestroyWindow then leads to
  // ShutDown, which skips both null pointers and still posts WM_QUIT.
  PostMessageW(m_window, ToMessage(EngineMessage::Exit), 0, 0);
  EXPECT_TRUE(Pump()) << "WM_DESTROY quits the loop";
  EXPECT_FALSE(IsWindow(m_window));
}

TEST_F(CEngineWindowTest, CloseShutsDownEngineThenServerThenLoop) {
  // WM_CLOSE reaches the same shut-down through DefWindowProcW, which destroys the window.
  for (UINT close : {static_cast<UINT>(WM_CLOSE), ToMessage(EngineMessage::Exit)}) {
    SCOPED_TRACE(close);
    // The first round destroyed the window, so the second needs a new one.
    if (!IsWindow(m_window)) SetUp();
    Pump();
    EngineProcess().Engine = &m_engine;
    EngineProcess().ApiServer = &m_server;
    // In the second round the engine is still set from the first, so the Pump above records
    // StartConfigWatcher; clearing leaves only the shut-down calls to compare.
    m_calls.clear();
    PostMessageW(m_window, close, 0, 0);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(m_calls, (Calls{"SetClosing", "Deinit", "Server.Stop"}));
    EXPECT_FALSE(IsWindow(m_window));
  }
}

}  // namespace
