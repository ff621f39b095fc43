// The built-in factory: its table, and creation and destruction by identifier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CBuiltInClassFactory.h"
#include "FileNames.h"
#include "Modules/PlatformModules.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

// The modules' constructors may reach the device (the feedback module opens its libraries).
class CBuiltInClassFactoryTest : public Platform::Testing::CDeviceTest {
protected:
  // The path must be in place before a test body constructs modules, because constructors may
  // already use it to open files.
  void SetUp() override { Platform::SetProgramDevicePath(FileNames::kEngineProgramPath); }
  void TearDown() override { Platform::SetProgramDevicePath(u""); }
};

// Twelve characters hold the longest identifier here: NGOVFEEDBAK has 11, plus the terminator.
std::string IdText(const ModuleId& id) {
  char text[12];
  ModuleIdToText(id, text);
  return text;
}

TEST_F(CBuiltInClassFactoryTest, TableHoldsTheTenModulesInOrder) {
  struct Row {
    const char* id;
    uint32_t kind;
    const char16_t* name;
  };
  // The texts are written out instead of taken from ModuleNames, so a changed constant or a
  // reordered row makes the test fail.
  const Row expected[] = {
      {"QUEUE", KindQueue, u"Queue Plug-In"},
      {"SCANNER", KindInput, u"Scanner"},
      {"KEYSTROKE", KindOutput, u"KeyStroke"},
      {"NGOVLOGGER", KindLogger, u"Logger Module"},
      {"NGOVFEEDBAK", KindFeedback, u"Feedback Module"},
      {"KLTPLUGIN", KindProcess, u"Advanced (KLT)"},
      {"PRFIXSUFIX", KindProcess, u"Basic format"},
      {"SERIAL", KindInput, u"Serial"},
      {"CLIPBOARD", KindOutput, u"Clipboard"},
      {"MSR", KindInput, u"MSR"},
  };
  CBuiltInClassFactory factory;
  const ModuleDescriptor* table = factory.GetModuleTable();
  // The factory must hand out the shared table, not a copy. The assertion stops the test here,
  // before the loop reads through the pointer.
  ASSERT_EQ(table, GetBuiltInModuleTable());
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].id);
    // The identifier is checked in both directions: turned into text here, and built from text in
    // the next check.
    EXPECT_EQ(IdText(table[i].Id), expected[i].id);
    EXPECT_EQ(table[i].Id, ModuleIdFromText(expected[i].id));
    EXPECT_EQ(table[i].Kind, expected[i].kind);
    // The high 16 bits are 1 and the low 16 bits are 6, which the plug-in manager writes as
    // version 1.06.
    EXPECT_EQ(table[i].Version, 0x10006u);
    EXPECT_EQ(std::u16string(table[i].Name), expected[i].name);
  }
  // Index 10, one past the ten rows, must be the end mark that loops over the table rely on.
  EXPECT_TRUE(IsNullModuleId(table[std::size(expected)].Id));
  EXPECT_EQ(factory.GetModuleCount(), 10u);
}

TEST_F(CBuiltInClassFactoryTest, CreationClearsTheResultAndServesOnlyItsOwnKinds) {
  CBuiltInClassFactory factory;
  const ModuleId unknown = ModuleIdFromText("NOSUCH");
  const ModuleId logger = ModuleIdFromText("NGOVLOGGER");
  // The address 1 is a marker that must never be used as an object. If creation did not clear it
  // first, it would still be there after an unknown identifier, and for a known one it would be
  // deleted.
  IPlugIn* plugIn = reinterpret_cast<IPlugIn*>(1);
  EXPECT_EQ(factory.CreatePlugIn(&unknown, &plugIn), 0u);
  EXPECT_EQ(plugIn, nullptr);
  plugIn = reinterpret_cast<IPlugIn*>(1);
  EXPECT_EQ(factory.CreatePlugIn(nullptr, &plugIn), 0u);
  EXPECT_EQ(plugIn, nullptr);
  // A service module's identifier never yields a plug-in.
  plugIn = reinterpret_cast<IPlugIn*>(1);
  EXPECT_EQ(factory.CreatePlugIn(&logger, &plugIn), 0u);
  EXPECT_EQ(plugIn, nullptr);

  // The service modules are part of the build.
  IServiceModule* service = nullptr;
  EXPECT_EQ(factory.CreateLogger(&service), 0u);
  // An assertion, because the next check calls through the pointer.
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(std::u16string(service->GetName()), u"NGOrvane Logger");
  EXPECT_EQ(factory.DestroyLogger(service), 0u);
  // The variable still holds the destroyed logger's address here; creation overwrites it without
  // looking at it.
  EXPECT_EQ(factory.CreateFeedback(&service), 0u);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->GetName(), nullptr);
  EXPECT_EQ(factory.DestroyFeedback(service), 0u);

  // Every built-in row: what is created is destroyed through the factory again.
  for (const ModuleDescriptor* row = factory.GetModuleTable(); !IsNullModuleId(row->Id); ++row) {
    SCOPED_TRACE(IdText(row->Id));
    if (row->Kind == KindLogger || row->Kind == KindFeedback) {
      IServiceModule* module = reinterpret_cast<IServiceModule*>(1);
      EXPECT_EQ(row->Kind == KindLogger ? factory.CreateLogger(&module) : factory.CreateFeedback(&module), 0u);
      if (module != nullptr) {
        // Both service modules report the logger's kind, the feedback module included, so GetType
        // cannot tell them apart; the table's Kind does.
        EXPECT_EQ(module->GetType(), static_cast<uint32_t>(KindLogger));
        EXPECT_EQ(row->Kind == KindLogger ? factory.DestroyLogger(module) : factory.DestroyFeedback(module), 0u);
      }
    } else {
      plugIn = reinterpret_cast<IPlugIn*>(1);
      EXPECT_EQ(factory.CreatePlugIn(&row->Id, &plugIn), 0u);
      // Null is a valid result for the rows without a construction function: KLTPLUGIN, SERIAL and
      // MSR.
      if (plugIn != nullptr) {
        EXPECT_EQ(factory.DestroyPlugIn(&row->Id, plugIn), 0u);
      }
    }
  }
  // Destroying nothing creates nothing (a leak would show under the leak checker).
  EXPECT_EQ(factory.DestroyLogger(nullptr), 0u);
  EXPECT_EQ(factory.DestroyFeedback(nullptr), 0u);
  EXPECT_EQ(factory.DestroyPlugIn(&logger, nullptr), 0u);
  EXPECT_EQ(factory.DestroyPlugIn(nullptr, nullptr), 0u);
}

}  // namespace
