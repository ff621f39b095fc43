// The data paths with the real test plug-in library, loaded by the plug-in manager from
// the PlugIns folder of a throw-away device: a profile becomes paths, a packet the test
// input sends travels through the test process step to the test output on the
// sender's thread, and the plug-ins' log lines and device reports reach the engine.
#include <gtest/gtest.h>

#include <string>

#include "CDataPathManager.h"
#include "CPlugInManager.h"
#include "DataPathFakes.h"
#include "FileNames.h"
#include "Modules/PlatformModules.h"
#include "TestPlugInsClient.h"
#include "Testing/DeviceFixture.h"

namespace DataPathTesting {
namespace {

class CDataPathEndToEnd : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    Platform::SetProgramDevicePath(FileNames::kEngineProgramPath);
    m_manager.Init(0);
    m_engine.Factory = [this](const ModuleId& id) { return m_manager.GetPlugIn(&id); };
  }
  void TearDown() override {
    m_paths.Unload();  // every Router goes before the modules do
    m_manager.Release();
    Platform::SetProgramDevicePath(u"");
  }

  IPlugIn* Module(const char* id) {
    const ModuleId moduleId = ModuleIdFromText(id);
    return m_manager.GetPlugIn(&moduleId);
  }
  CRouter* RouterOf(const char* id) { return m_paths.GetRouter(m_paths.FindRouter(ModuleIdFromText(id))); }

  CPlugInManager m_manager;
  CFakeEngine m_engine;
  CDataPathManager m_paths{m_engine};
};

TEST_F(CDataPathEndToEnd, TestInputReachesTestOutputOnTheSendersThread) {
  ASSERT_NE(Module(TestPlugIns::kInputId), nullptr) << "the test plug-in library is not on the device";
  CXmlDocument profile;
  ASSERT_EQ(
      profile.Parse("<OVProfileConfig><PlugIns>"
                    "<Input><PlugIn id='TESTINPUT'/><PlugIn id='TESTNOINIT'/></Input>"
                    "<Output><PlugIn id='TESTOUTPUT'/></Output></PlugIns><DataPaths>"
                    "<Path><Input><PlugIn id='TESTINPUT'/></Input><Queue><Enabled>0</Enabled></Queue>"
                    "<Process><PlugIn id='TESTPROCESS' prefix='P:'/></Process>"
                    "<Output><PlugIn id='TESTOUTPUT'/></Output></Path>"
                    "<Path><Input><PlugIn id='TESTNOINIT'/></Input><Output><PlugIn id='TESTOUTPUT'/></Output></Path>"
                    "</DataPaths></OVProfileConfig>"),
      1);
  ASSERT_EQ(m_paths.LoadProfile(&profile), 1u);
  EXPECT_EQ(m_paths.GetPathCount(), 1u) << "an input whose Init refuses gets no Router and no path";
  EXPECT_EQ(m_paths.FindRouter(ModuleIdFromText(TestPlugIns::kNoInitId)), -1);
  m_paths.Start();
  m_paths.ResumeInputs();

  // The engine hands the input its request through the input's Router.
  TestPlugIns::Request send("<Send data='abc'/>");
  EXPECT_EQ(RouterOf(TestPlugIns::kInputId)->SetConfig(send.Node()), 0u);
  EXPECT_EQ(send.Attribute("results"), "0");
  const auto delivered = TestPlugIns::ReadCalls(Module(TestPlugIns::kOutputId), "ProcessData");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].text, "P:abc");
  EXPECT_EQ(delivered[0].Get("step"), "2");
  EXPECT_EQ(delivered[0].Get("thread"), std::to_string(GetCurrentThreadId()));
  EXPECT_EQ(m_engine.Hops(), (std::vector<uint8_t>{1, 2}));

  // From the input's own thread, the whole path runs on that thread.
  EXPECT_EQ(TestPlugIns::SendRequest(Module(TestPlugIns::kInputId), "<Send data='xyz' async='1'/>"), 0u);
  EXPECT_EQ(TestPlugIns::SendRequest(Module(TestPlugIns::kInputId), "<Wait/>"), 0u);
  const auto again = TestPlugIns::ReadCalls(Module(TestPlugIns::kOutputId), "ProcessData");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].text, "P:xyz");
  EXPECT_NE(again[1].Get("thread"), std::to_string(GetCurrentThreadId()));

  // Log lines and device reports go to the engine.
  TestPlugIns::SendRequest(Module(TestPlugIns::kInputId), "<Log level='3' text='Test: hello'/>");
  ASSERT_FALSE(m_engine.Logs().empty());
  EXPECT_EQ(m_engine.Logs().back().Text, u"Test: hello");
  TestPlugIns::SendRequest(Module(TestPlugIns::kInputId), "<Notify event='2' size='4' devices='1'/>");
  ASSERT_FALSE(m_engine.Statuses().empty());
  EXPECT_EQ(m_engine.Statuses().back().Status, OrvaneState::Ready);

  m_paths.Stop();
  TestPlugIns::Request late("<Send data='late' path='0'/>");
  RouterOf(TestPlugIns::kInputId)->SetConfig(late.Node());
  EXPECT_NE(late.Attribute("results"), "0") << "nothing is delivered once the paths are stopped";
  EXPECT_EQ(TestPlugIns::ReadCalls(Module(TestPlugIns::kOutputId), "ProcessData").size(), 2u);
}

}  // namespace
}  // namespace DataPathTesting
