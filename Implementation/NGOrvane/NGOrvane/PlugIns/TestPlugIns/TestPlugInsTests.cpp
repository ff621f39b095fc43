// The test plug-in library on its own: loaded from the test overlay, its modules wired
// into one data path by a small chain host, driven by request documents and read back
// from their records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/PlatformKernel.h"
#include "Modules/PlatformModules.h"
#include "PlugInContract.h"
#include "TestPlugInsClient.h"
#include "Testing/DeviceFixture.h"

namespace {

using TestPlugIns::ReadCalls;
using TestPlugIns::ReceivedTexts;
using TestPlugIns::SendRequest;

// One data path, step after step, as the data-path manager would route it.
class CChainHost final : public IPlugInHost {
public:
  std::vector<IPlugIn*> steps;
  std::vector<std::u16string> logs;
  std::vector<uint32_t> notified;  // event, size, value

  uint32_t SendData(DataPacket* packet) override {
    if (packet->DataPath != 0 || packet->DataPathIndex + 1u >= steps.size()) return 1;
    ++packet->DataPathIndex;
    return steps[packet->DataPathIndex]->ProcessData(packet);
  }
  uint32_t PlayFeedback(const FeedbackSettings*) override { return 1; }
  uint32_t Log(uint32_t, const WCHAR* text) override {
    logs.emplace_back(text);
    return 1;
  }
  uint32_t Notify(uint32_t event, uint32_t size, const void* data) override {
    notified = {event, size, *static_cast<const uint32_t*>(data)};
    return 0;
  }
  int32_t GetStepRouter(uint32_t, uint32_t) override { return -1; }
};

class CTestPlugInsTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    m_library = LoadLibraryW(u"\\Program Files\\Orvane\\PlugIns\\OVTestPlugIns.dll");
    ASSERT_NE(m_library, nullptr) << GetLastError();
    const auto entry = reinterpret_cast<GetOVClassFactoryProc>(GetProcAddress(m_library, "GetOVClassFactory"));
    ASSERT_NE(entry, nullptr);
    m_factory = entry();
    ASSERT_NE(m_factory, nullptr);
  }
  void TearDown() override {
    for (auto& [id, module] : m_modules) m_factory->DestroyPlugIn(&id, module);
    ::operator delete(static_cast<void*>(m_factory));
    FreeLibrary(m_library);
  }
  IPlugIn* Create(const char* name) {
    const ModuleId id = ModuleIdFromText(name);
    IPlugIn* module = reinterpret_cast<IPlugIn*>(1);
    EXPECT_EQ(m_factory->CreatePlugIn(&id, &module), 0u);
    if (module != nullptr) m_modules.emplace_back(id, module);
    return module;
  }

  HMODULE m_library = nullptr;
  IOVClassFactory* m_factory = nullptr;
  std::vector<std::pair<ModuleId, IPlugIn*>> m_modules;
};

TEST_F(CTestPlugInsTest, TableAndInstances) {
  std::vector<std::string> ids;
  for (const ModuleDescriptor* row = m_factory->GetModuleTable(); !IsNullModuleId(row->Id); ++row) {
    char text[12];
    ModuleIdToText(row->Id, text);
    ids.emplace_back(text);
    EXPECT_EQ(row->Version, OrvaneModuleVersion);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"TESTINPUT", "TESTPROCESS", "TESTOUTPUT", "TESTNOINIT", "TESTNOINST"}));
  EXPECT_EQ(m_factory->GetModuleCount(), 5u);

  EXPECT_EQ(Create(TestPlugIns::kNoInstanceId), nullptr);  // cleared, and nothing stored
  IPlugIn* refusing = Create(TestPlugIns::kNoInitId);
  ASSERT_NE(refusing, nullptr);
  CChainHost host;
  EXPECT_EQ(refusing->Init(&host), 1u);
  CXmlDocument definition;
  EXPECT_EQ(refusing->GetConfigDefinition(&definition), 1u);
  IPlugIn* output = Create(TestPlugIns::kOutputId);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetType(), static_cast<uint32_t>(KindOutput));
  EXPECT_EQ(TestPlugIns::ReadRecord(output).instances, 2);
}

TEST_F(CTestPlugInsTest, PacketsTravelInputProcessOutput) {
  IPlugIn* input = Create(TestPlugIns::kInputId);
  IPlugIn* process = Create(TestPlugIns::kProcessId);
  IPlugIn* output = Create(TestPlugIns::kOutputId);
  ASSERT_TRUE(input != nullptr && process != nullptr && output != nullptr);
  CChainHost host;
  host.steps = {input, process, output};
  for (IPlugIn* module : host.steps) ASSERT_EQ(module->Init(&host), 0u);
  TestPlugIns::Request step("<PlugIn id='TESTPROCESS' prefix='P:'/>");
  EXPECT_EQ(output->RegisterDataPath(0, nullptr), 0u);
  EXPECT_EQ(process->RegisterDataPath(0, step.Node()), 0u);
  EXPECT_EQ(input->RegisterDataPath(0, nullptr), 0u);

  TestPlugIns::Request send("<Send data='abc' count='2' source='2' device='3'/>");
  EXPECT_EQ(input->SetConfig(send.Node()), 0u);
  EXPECT_EQ(send.Attribute("sent"), "2");
  EXPECT_EQ(send.Attribute("results"), "0,0");
  EXPECT_EQ(SendRequest(input, "<Send data='xy' encoding='0'/>"), 0u);
  EXPECT_EQ(SendRequest(input, "<Send data=''/>"), 0u);  // a packet of length 0 travels too
  EXPECT_EQ(ReceivedTexts(output), (std::vector<std::string>{"P:abc", "P:abc", "P:xy", "P:"}));
  const std::vector<TestPlugIns::Call> seen = ReadCalls(process, "ProcessData");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].Get("step"), "1");
  EXPECT_EQ(seen[0].Get("source"), "2");
  EXPECT_EQ(seen[0].Get("device"), "3");
  EXPECT_EQ(seen[2].Get("encoding"), "0");
  EXPECT_EQ(seen[3].Get("length"), "0");
  EXPECT_EQ(ReadCalls(output, "ProcessData")[2].Get("encoding"), "1");  // the process step sends UTF-16

  // The output's answer goes back to the sender; a path that is not registered gets nothing.
  EXPECT_EQ(SendRequest(output, "<Result value='1'/>"), 0u);
  TestPlugIns::Request refused("<Send data='q'/>");
  EXPECT_EQ(input->SetConfig(refused.Node()), 1u);
  EXPECT_EQ(refused.Attribute("results"), "1");
  EXPECT_EQ(input->UnregisterDataPath(0), 0u);
  TestPlugIns::Request none("<Send data='r'/>");
  EXPECT_EQ(input->SetConfig(none.Node()), 1u);
  EXPECT_EQ(none.Attribute("sent"), "0");

  // Sends from the input's own thread.
  EXPECT_EQ(SendRequest(output, "<Clear/>"), 0u);
  EXPECT_EQ(input->RegisterDataPath(0, nullptr), 0u);
  EXPECT_EQ(SendRequest(input, "<Send data='t' async='1'/>"), 0u);
  EXPECT_EQ(SendRequest(input, "<Wait/>"), 0u);
  const std::vector<TestPlugIns::Call> threaded = ReadCalls(output, "ProcessData");
  ASSERT_EQ(threaded.size(), 1u);
  EXPECT_NE(threaded[0].Get("thread"), std::to_string(GetCurrentThreadId()));

  for (IPlugIn* module : host.steps) module->Deinit();
  const std::vector<TestPlugIns::Call> calls = TestPlugIns::ReadRecord(output).calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().op, "Deinit");
}

TEST_F(CTestPlugInsTest, NotifyLogAndConfigurationReachTheHost) {
  IPlugIn* input = Create(TestPlugIns::kInputId);
  ASSERT_NE(input, nullptr);
  CChainHost host;
  ASSERT_EQ(input->Init(&host), 0u);
  EXPECT_EQ(SendRequest(input, "<Notify devices='2'/>"), 0u);
  EXPECT_EQ(host.notified, (std::vector<uint32_t>{NotifyDeviceCount, 4, 2}));
  EXPECT_EQ(SendRequest(input, "<Notify event='2' size='8' devices='5'/>"), 0u);
  EXPECT_EQ(host.notified, (std::vector<uint32_t>{NotifyDeviceCount, 8, 5}));
  EXPECT_EQ(SendRequest(input, "<Log level='1' text='Test: hello'/>"), 1u);  // Log answers 1
  EXPECT_EQ(host.logs, (std::vector<std::u16string>{u"Test: hello"}));

  EXPECT_EQ(SendRequest(input, "<PlugIn id='TESTINPUT'/>"), 0u);
  EXPECT_EQ(input->SetConfig(nullptr), 0u);
  const std::vector<TestPlugIns::Call> configs = ReadCalls(input, "SetConfig");
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[0].Get("element"), "PlugIn");
  EXPECT_EQ(configs[0].Get("id"), "TESTINPUT");
  EXPECT_EQ(configs[1].Get("element"), "");
}

}  // namespace
