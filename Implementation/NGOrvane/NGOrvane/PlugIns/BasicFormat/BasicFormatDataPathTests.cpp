// The basic format step in real data paths: the built-in PRFIXSUFIX module between the
// test input and the test output of the test plug-in library, loaded by the plug-in
// manager on a throw-away device.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CDataPathManager.h"
#include "CPlugInManager.h"
#include "DataPathFakes.h"
#include "FileNames.h"
#include "Modules/PlatformModules.h"
#include "TestPlugInsClient.h"
#include "Testing/DeviceFixture.h"

namespace {

// Runs profiles through the plug-in manager and the data path manager and checks what arrives at
// the end of each path. A test parses a profile, loads it, starts the paths and resumes the
// inputs, then asks the input plug-in to send text and reads the calls the output plug-in
// recorded. The path manager gets its plug-ins through the fake engine's factory, which asks the
// same plug-in manager that the tests query directly.
class CBasicFormatDataPath : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    // The program path is set before Init, and TearDown clears it only after the manager is
    // released.
    Platform::SetProgramDevicePath(FileNames::kEngineProgramPath);
    m_manager.Init(0);
    m_engine.Factory = [this](const ModuleId& id) { return m_manager.GetPlugIn(&id); };
  }
  void TearDown() override {
    // The paths are unloaded while the manager that supplied their plug-ins is still up; releasing
    // it first would reverse that dependency.
    m_paths.Unload();
    m_manager.Release();
    Platform::SetProgramDevicePath(u"");
  }

  // Gives null for a module that cannot be found, so the tests assert on the result before they
  // use it.
  IPlugIn* Module(const char* id) {
    const ModuleId moduleId = ModuleIdFromText(id);
    return m_manager.GetPlugIn(&moduleId);
  }

  bool Logged(const std::u16string& text) const {
    for (const auto& line : m_engine.Logs()) {
      // The whole line must match, including the path number and the final full stop.
      if (line.Text == text) return true;
    }
    return false;
  }

  CPlugInManager m_manager;
  DataPathTesting::CFakeEngine m_engine;
  // Declared after the engine because it is constructed from it, and so destroyed before it.
  CDataPathManager m_paths{m_engine};
};

TEST_F(CBasicFormatDataPath, PrefixDataAndSuffixReachTheOutput) {
  ASSERT_NE(Module(TestPlugIns::kInputId), nullptr) << "the test plug-in library is not on the device";
  ASSERT_NE(Module("PRFIXSUFIX"), nullptr) << "the basic format step is built in";
  CXmlDocument profile;
  ASSERT_EQ(profile.Parse("<OVProfileConfig><PlugIns>"
                          "<Input><PlugIn id='TESTINPUT'/></Input>"
                          "<Output><PlugIn id='TESTOUTPUT'/></Output></PlugIns><DataPaths>"
                          "<Path><Input><PlugIn id='TESTINPUT'/></Input><Queue><Enabled>0</Enabled></Queue>"
                          "<Process><PlugIn id='PRFIXSUFIX'><Prefix>\\tPRE-</Prefix><Suffix>-SUF</Suffix>"
                          "<SendData>2</SendData><SendEnter>0</SendEnter></PlugIn></Process>"
                          "<Output><PlugIn id='TESTOUTPUT'/></Output></Path>"
                          "</DataPaths></OVProfileConfig>"),
            1);
  ASSERT_EQ(m_paths.LoadProfile(&profile), 1u);
  m_paths.Start();
  m_paths.ResumeInputs();

  ASSERT_EQ(TestPlugIns::SendRequest(Module(TestPlugIns::kInputId), "<Send data='abc' encoding='0' control='1'/>"), 0u);
  // The calls are read without waiting, so the test relies on delivery being finished when
  // SendRequest returns; the profile turns the queue off.
  const auto delivered = TestPlugIns::ReadCalls(Module(TestPlugIns::kOutputId), "ProcessData");
  ASSERT_EQ(delivered.size(), 1u);
  // The backslash and the t stay two characters, so the length is 2 + 4 + 3 + 4 = 13. The data
  // arrives in capitals under SendData 2.
  EXPECT_EQ(delivered[0].text, "\\tPRE-ABC-SUF") << "escapes are left to the output";
  EXPECT_EQ(delivered[0].Get("encoding"), "1");
  EXPECT_EQ(delivered[0].Get("length"), "13");
  EXPECT_EQ(delivered[0].Get("control"), "1");
  EXPECT_EQ(delivered[0].Get("step"), "2");
  EXPECT_TRUE(Logged(u"Prefix Suffix Received Data on Path : 0."));
  EXPECT_TRUE(Logged(u"Prefix Suffix Sent Data on Path : 0."));

  // Stopping unregisters the path: the step sends nothing more.
  m_paths.Stop();
  DataPacket late;
  late.DataPath = 0;
  // Index 1 addresses the format step itself; the output behind it saw step 2.
  late.DataPathIndex = 1;
  late.DataLength = 0;
  EXPECT_EQ(Module("PRFIXSUFIX")->ProcessData(&late), 0u);
  // The one call is the earlier delivery, still on record; the late packet added none although
  // ProcessData returned 0.
  EXPECT_EQ(TestPlugIns::ReadCalls(Module(TestPlugIns::kOutputId), "ProcessData").size(), 1u);
}

TEST_F(CBasicFormatDataPath, TwoBasicFormatStepsOfOnePathEachApplyTheirOwnSettings) {
  ASSERT_NE(Module(TestPlugIns::kInputId), nullptr) << "the test plug-in library is not on the device";
  CXmlDocument profile;
  ASSERT_EQ(
      profile.Parse("<OVProfileConfig><PlugIns>"
                    "<Input><PlugIn id='TESTINPUT'/></Input>"
                    "<Output><PlugIn id='TESTOUTPUT'/></Output></PlugIns><DataPaths>"
                    "<Path><Input><PlugIn id='TESTINPUT'/></Input><Queue><Enabled>0</Enabled></Queue><Process>"
                    "<PlugIn id='PRFIXSUFIX'><Prefix>A</Prefix><SendEnter>0</SendEnter></PlugIn>"
                    "<PlugIn id='PRFIXSUFIX'><Prefix>B</Prefix><Suffix>b</Suffix><SendEnter>0</SendEnter></PlugIn>"
                    "</Process><Output><PlugIn id='TESTOUTPUT'/></Output></Path>"
                    "<Path><Input><PlugIn id='TESTINPUT'/></Input><Queue><Enabled>0</Enabled></Queue><Process>"
                    "<PlugIn id='PRFIXSUFIX'><Prefix>C</Prefix><SendEnter>0</SendEnter></PlugIn>"
                    "</Process><Output><PlugIn id='TESTOUTPUT'/></Output></Path>"
                    "</DataPaths></OVProfileConfig>"),
      1);
  // The result is 1 for two paths as well, so it is not a path count.
  ASSERT_EQ(m_paths.LoadProfile(&profile), 1u);
  m_paths.Start();
  m_paths.ResumeInputs();

  // The first step formats what the input sent, the second what the first sent on.
  ASSERT_EQ(TestPlugIns::SendRequest(Module(TestPlugIns::kInputId), "<Send data='x'/>"), 0u);
  const auto delivered = TestPlugIns::ReadCalls(Module(TestPlugIns::kOutputId), "ProcessData");
  // Both paths name the same input, so one request yields two deliveries.
  ASSERT_EQ(delivered.size(), 2u);
  // A multiset compares the deliveries without fixing which path comes first, yet still counts
  // duplicates.
  std::multiset<std::string> texts;
  for (const auto& call : delivered) texts.insert(call.Get("path") + ":" + call.text + "@" + call.Get("step"));
  // On path 0, x becomes Ax, then BAxb, and reaches the output as step 3. Path 1 has one format
  // step, so Cx arrives at step 2. Settings shared between the two steps of path 0 would give a
  // different text.
  EXPECT_EQ(texts, (std::multiset<std::string>{"0:BAxb@3", "1:Cx@2"}));
  m_paths.Stop();
}

}  // namespace
