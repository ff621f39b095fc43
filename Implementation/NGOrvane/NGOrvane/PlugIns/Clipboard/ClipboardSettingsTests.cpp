// Tests of the clipboard output's settings (each bad value logged and left at its
// default), its settings template and its path registration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CClipboardPlugIn.h"
#include "CXmlNode.h"
#include "ClipboardSettings.h"
#include "PlugInTestHarness.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"
#include "WindowNames.h"

namespace {

using PlugInTesting::CPlugInTestHarness;

// The buffer gets one char more than GetStringLength reports, for the terminator. The result is
// built from a char pointer, so it ends at the first NUL and not at the buffer's size.
std::string Text(CXmlNode* element) {
  std::vector<char> buffer(static_cast<size_t>(element->GetStringLength(1)) + 1);
  element->ToString(buffer.data(), static_cast<int32_t>(buffer.size()));
  return buffer.data();
}

// The outcome of one read. The settings start at the defaults set by their constructor, so a field
// that the XML leaves out or gets wrong shows its default; logs keeps the messages in the order
// they were reported.
struct Read {
  ClipboardSettings settings;
  std::vector<std::string> logs;
};

// The document itself is passed as the plug-in element, so the settings are looked up as its
// children. A parse failure is recorded without ending the run: the read still happens and the
// caller's own expectations follow.
Read ReadText(const char* xml) {
  Read read;
  CXmlDocument document;
  EXPECT_NE(document.Parse(xml), 0) << xml;
  ReadClipboardSettings(&document, read.settings,
                        [&](const WCHAR* text) { read.logs.push_back(Platform::ToUtf8(text)); });
  return read;
}

TEST(ClipboardSettings, ValuesAreTakenOrLoggedAndLeftAtTheirDefaults) {
  const std::string escape = "Clipboard: Enable Escape flag is invalid.";
  const std::string postPaste = "Clipboard: Invalid Post Paste Delay configuration.";
  const std::string interChar = "Clipboard: Invalid inter char delay configuration.";
  const std::string enableAll = "Clipboard: Invalid enable all control characters configuration.";
  const std::string badId = "Clipboard: Control character id is invalid or missing.";
  const std::string badState = "Clipboard: Invalid control character state  configuration.";
  // The four numbers stand in the order escape, postPaste, enableAll, interChar, while the XML and
  // the expected logs have the inter char delay before EnableAll. Both delay limits are inclusive:
  // 10000 is taken and 10001 reported. 99999999999 is held at 4294967296 while its digits are
  // read, which is still above 30000, so it is reported and cannot wrap into the valid range.
  const struct {
    const char* xml;
    uint32_t escape, postPaste, enableAll, interChar;
    std::vector<std::string> logs;
  } cases[] = {
      {"<PlugIn/>", 1, 10, 1, 10, {}},
      {"<PlugIn><Escape>0</Escape><PostPasteDelay>30000</PostPasteDelay>"
       "<SendCtrlAsKS><InterCharDelay>0</InterCharDelay><CtrlChar><EnableAll>0</EnableAll></CtrlChar></SendCtrlAsKS>"
       "</PlugIn>",
       0,
       30000,
       0,
       0,
       {}},
      {"<plugin><ESCAPE> 1 </ESCAPE><postpastedelay>0</postpastedelay><sendctrlasks><intercharDelay>10000"
       "</intercharDelay></sendctrlasks></plugin>",
       1,
       0,
       1,
       10000,
       {}},
      {"<PlugIn><Escape>2</Escape><PostPasteDelay>40000</PostPasteDelay>"
       "<SendCtrlAsKS><InterCharDelay>10001</InterCharDelay><CtrlChar><EnableAll>-1</EnableAll></CtrlChar>"
       "</SendCtrlAsKS></PlugIn>",
       1,
       10,
       1,
       10,
       {escape, postPaste, interChar, enableAll}},
      // Text that is no number is a fault, not 0.
      {"<PlugIn><Escape>no</Escape><PostPasteDelay/><SendCtrlAsKS><InterCharDelay>-5</InterCharDelay>"
       "<CtrlChar><EnableAll>0x</EnableAll></CtrlChar></SendCtrlAsKS></PlugIn>",
       1,
       10,
       1,
       10,
       {escape, postPaste, interChar, enableAll}},
      {"<PlugIn><PostPasteDelay>99999999999</PostPasteDelay></PlugIn>", 1, 10, 1, 10, {postPaste}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.xml);
    const Read read = ReadText(test.xml);
    EXPECT_EQ(read.settings.Escape, test.escape);
    EXPECT_EQ(read.settings.PostPasteDelay, test.postPaste);
    EXPECT_EQ(read.settings.EnableAll, test.enableAll);
    EXPECT_EQ(read.settings.InterCharDelay, test.interChar);
    // Compares order as well as content. Messages follow the order in which ReadClipboardSettings
    // looks the values up, not the order of the elements in the XML.
    EXPECT_EQ(read.logs, test.logs);
  }

  // The Char elements count only with EnableAll 0.
  const auto chars = [](const char* enabled) {
    // Ids 40, missing, x and -1 each fail the id check, and their value is then not looked at. Id
    // 31 with value 2 and id 27 with no value pass it but fail the state check. Only ids 9 and 0
    // carry a valid 0.
    return std::string("<PlugIn><SendCtrlAsKS><CtrlChar><EnableAll>") + enabled +
           "</EnableAll><Char id='9'>0</Char><char id='13'>1</char><Char id='40'>0</Char><Char>0</Char>"
           "<Char id='x'>0</Char><Char id='-1'>0</Char><Char id='31'>2</Char><Char id='27'></Char>"
           "<Char id='0'>0</Char></CtrlChar></SendCtrlAsKS></PlugIn>";
  };
  Read read = ReadText(chars("0").c_str());
  EXPECT_EQ(read.logs, (std::vector<std::string>{badId, badId, badId, badId, badState, badState}));
  const uint16_t* builtIn = BuiltInKeyMap();
  for (uint32_t c = 0; c < ClipboardControlKeys; ++c) {
    // Characters 31 and 27 were logged but keep their key map entries, so just 9 and 0 count as
    // pasted.
    const bool pasted = c == 9 || c == 0;
    EXPECT_EQ(read.settings.ControlKeys[c], pasted ? 0 : builtIn[c]) << c;
    // With EnableAll at 0, IsTyped depends on the ControlKeys entry alone, so this also requires a
    // nonzero built-in entry for each of the other 30 characters.
    EXPECT_EQ(read.settings.IsTyped(static_cast<WCHAR>(c)), !pasted) << c;
  }
  // With EnableAll at 1 the Char elements are not visited at all, so even the bad ids and states
  // log nothing.
  read = ReadText(chars("1").c_str());
  EXPECT_TRUE(read.logs.empty());
  for (uint32_t c = 0; c < ClipboardControlKeys; ++c) EXPECT_EQ(read.settings.ControlKeys[c], builtIn[c]) << c;
}

// The limit comes from a size counted in bytes: 129 characters and a terminator take 130 * 2 = 260
// bytes and just fit, while 130 characters would need 262. A value that is too long is dropped
// whole, not cut, and nothing is logged for it.
TEST(ClipboardSettings, TheRemoteClipboardWindowClassFitsItsFieldOrKeepsTheDefault) {
  const std::string long129(129, 'c');
  const std::string long130(130, 'c');
  const struct {
    std::string value;
    std::u16string expected;
  } cases[] = {
      {"", WindowNames::kRemoteClipboardClass},
      {"MyClipClass", u"MyClipClass"},
      {long129, Platform::ToUtf16(long129)},
      {long130, WindowNames::kRemoteClipboardClass},
  };
  for (const auto& test : cases) {
    const std::string xml =
        "<PlugIn><RemoteClipboardWindowClass>" + test.value + "</RemoteClipboardWindowClass></PlugIn>";
    const Read read = ReadText(xml.c_str());
    EXPECT_EQ(std::u16string(read.settings.RemoteClipboardWindowClass), test.expected) << test.value.size();
  }
}

class CClipboardPlugInBasicsTest : public Platform::Testing::CDeviceTest {};

// One plug-in instance runs through all the steps, so their order matters: the registrations of
// each step are the starting state of the next.
TEST_F(CClipboardPlugInBasicsTest, TemplateIdentityAndPathLimit) {
  CClipboardPlugIn plugIn;
  CPlugInTestHarness harness(plugIn);
  ASSERT_EQ(harness.Init(), 0u);
  EXPECT_EQ(std::u16string(plugIn.GetName()), u"Clipboard output Plug-In");
  EXPECT_EQ(plugIn.GetType(), 11u);
  EXPECT_EQ(plugIn.GetVersion(), 0x10006u);

  CXmlDocument definition;
  // The Old child must be gone from the written template, while the id attribute of the element
  // itself stays.
  definition.Parse("<PlugIn id='CLIPBOARD'><Old/></PlugIn>");
  EXPECT_EQ(plugIn.GetConfigDefinition(&definition), 0u);
  std::string chars;
  for (int id = 0; id < 32; ++id) chars += "<Char id='" + std::to_string(id) + "' type='bool' default='1'/>";
  // An exact text match, so the order of children and attributes counts. The limits 10000 and
  // 30000 are literals here and in WriteClipboardDefinition; a change to MaxInterCharDelay or
  // MaxPostPasteDelay has to be carried into both by hand.
  EXPECT_EQ(Text(&definition),
            "<PlugIn id='CLIPBOARD'><Escape type='bool' default='1'/><SendCtrlAsKS><CtrlChar>"
            "<EnableAll type='bool' default='1'/>" +
                chars +
                "</CtrlChar><InterCharDelay type='integer' default='10' min='0' max='10000'/></SendCtrlAsKS>"
                "<PostPasteDelay type='integer' default='10' min='0' max='30000'/><Feedback>"
                "<ReceiveData type='feedback'/><SendData type='feedback'/></Feedback></PlugIn>");
  EXPECT_EQ(plugIn.GetConfigDefinition(nullptr), 1u);
  EXPECT_EQ(plugIn.GetConfig(&definition), 0u);
  EXPECT_EQ(plugIn.GetConfig(nullptr), 1u);

  EXPECT_EQ(harness.Unregister(3), 1u);  // nothing registered
  for (int path = 0; path < CClipboardPlugIn::MaxPaths; ++path)
    ASSERT_EQ(harness.Register(static_cast<uint8_t>(path)), 0u) << path;
  // 254 has to lie outside the paths registered above, so that it is refused both for registering
  // and for unregistering.
  EXPECT_EQ(harness.Register(254), 1u);
  EXPECT_EQ(harness.Unregister(254), 1u);
  for (int path = 0; path < CClipboardPlugIn::MaxPaths; ++path)
    EXPECT_EQ(harness.Unregister(static_cast<uint8_t>(path)), 0u) << path;
  // Path 7 was released in the loop above, so this also shows that a path can be registered again.
  // Path 8 stays unregistered for the next step.
  EXPECT_EQ(harness.Register(7), 0u);
  // A packet on a path that is not registered is not delivered, and a warning says so.
  EXPECT_EQ(harness.PushText(8, 1, u"x"), 0u);
  // Stops the test here if there is no log, since the next line reads the first entry.
  ASSERT_EQ(harness.Host().Logs().size(), 1u);
  EXPECT_EQ(harness.Host().Logs()[0].Text, u"CLIPBOARD: Data path stopped, data dropped");
}

}  // namespace
