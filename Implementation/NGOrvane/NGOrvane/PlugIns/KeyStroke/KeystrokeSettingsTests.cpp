// Tests of the keystroke output's key map, settings, settings template and path
// registration, through the plug-in test harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CKeystrokeKeyMap.h"
#include "CKeystrokePlugIn.h"
#include "CXmlNode.h"
#include "PlugInTestHarness.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Testing/DeviceFixture.h"

namespace {

using PlugInTesting::CPlugInTestHarness;

// Drives the keystroke plug-in through its public calls and compares the XML text it writes, so
// the expected strings fix the order of elements and attributes as well as the values. A settings
// case creates a fresh plug-in and harness, calls Init, configures, and lets GetConfig or
// GetConfigDefinition fill a parsed document that Text turns back into a string. The registry
// value is state outside the plug-in, so the test that sets it works through its cases in order
// and deletes the value at the end.
class CKeystrokeSettingsTest : public Platform::Testing::CDeviceTest {};

// Sizes the buffer from the node's own length plus one for the terminating zero, because the
// returned string is built from a C string.
std::string Text(CXmlNode* element) {
  std::vector<char> buffer(static_cast<size_t>(element->GetStringLength(1)) + 1);
  element->ToString(buffer.data(), static_cast<int32_t>(buffer.size()));
  return buffer.data();
}

// What GetConfig writes for the configuration text.
std::string ConfigOf(const char* configXml) {
  // Declared before the harness that refers to it, so it is destroyed after the harness.
  CKeystrokePlugIn plugIn;
  CPlugInTestHarness harness(plugIn);
  EXPECT_EQ(harness.Init(), 0u);
  harness.Configure(configXml);
  CXmlDocument out;
  // The Old child is there to be replaced: no expected text contains it, while the id attribute
  // must survive.
  out.Parse("<PlugIn id='KEYSTROKE'><Old/></PlugIn>");
  EXPECT_EQ(plugIn.GetConfig(&out), 0u);
  return Text(&out);
}

// Null means "no value": the key is still created when missing, but the value is deleted. The
// function returns void because ASSERT_EQ leaves it with a plain return.
void SetSendAsEvent(const DWORD* value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegistryNames::kKeystrokeKey, 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (value != nullptr)
    RegSetValueExW(key, RegistryNames::kSendAsEventValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(value),
                   sizeof(*value));
  else
    RegDeleteValueW(key, RegistryNames::kSendAsEventValue);
  RegCloseKey(key);
}

TEST(KeystrokeKeyMap, BuiltInRowsAndMappingChanges) {
  // Letters share the low byte: 'a' is 0x041, 'A' is 0x141 and code 1 is 0x241. The last three
  // rows answer 0, and 300 lies beyond the table, so Entry must check its index.
  const struct {
    uint32_t character;
    uint16_t entry;
  } rows[] = {{u'a', 0x041}, {u'z', 0x05A}, {u'A', 0x141}, {u'Z', 0x15A}, {u'0', 0x030}, {u' ', 0x020},
              {0, 0x332},    {1, 0x241},    {26, 0x25A},   {8, 0x008},    {9, 0x009},    {10, 0x20D},
              {13, 0x00D},   {27, 0x01B},   {31, 0x3BD},   {127, 0x208},  {u'~', 0x1C0}, {u'\\', 0x0DC},
              {u'"', 0x1DE}, {u'@', 0x132}, {u'|', 0x1DC}, {128, 0},      {255, 0},      {300, 0}};
  CKeystrokeKeyMap map;
  for (const auto& row : rows) EXPECT_EQ(map.Entry(row.character), row.entry) << row.character;

  // The refused changes come first, so that IsOwned being false afterwards shows that none of them
  // gave the map entries of its own.
  EXPECT_FALSE(map.Change(300, 0x41)) << "beyond the table";
  EXPECT_FALSE(map.Change(-1, 0x41)) << "never written before the table";
  EXPECT_FALSE(map.Change(u'#', -5));
  EXPECT_FALSE(map.Change(u'A', 0x141)) << "equal to the built-in entry";
  EXPECT_FALSE(map.IsOwned());
  EXPECT_TRUE(map.Change(u'#', 0x1033F));  // low 16 bits
  EXPECT_TRUE(map.IsOwned());
  EXPECT_EQ(map.Entry(u'#'), 0x033F);
  // The change must not write through to the built-in table: '#' is 0x033F in this map and still
  // 0x133 there, which is what Reset goes back to.
  EXPECT_EQ(BuiltInKeyMap()[u'#'], 0x133) << "the built-in table stays as it is";
  map.Reset();
  EXPECT_FALSE(map.IsOwned());
  EXPECT_EQ(map.Entry(u'#'), 0x133);
}

// A switch with empty or non-numeric text reads as 0 and is written because it differs from 1. An
// InterChar out of range is ignored, not clamped: 20000 and -1 both leave nothing to write.
TEST_F(CKeystrokeSettingsTest, GetConfigWritesWhatDiffersFromTheDefaults) {
  // Key map rows follow the same rule. Key 321 is 0x141, the built-in entry of 65 ('A'), so it is
  // not written; characters 300 and -3 and the lower-case mapping element are skipped. Key 65535
  // comes back as -1, the same 16 bits read as signed.
  const struct {
    const char* config;
    // Naming one beeper time is enough to have the whole SendData block written, with the beeper
    // enabled and the other signals at 0.
    const char* written;
  } cases[] = {
      {nullptr, "<PlugIn id='KEYSTROKE'/>"},
      {"<PlugIn><Keystroke>1</Keystroke><Escape>1</Escape><InterChar>0</InterChar><Ctrlstroke>0</Ctrlstroke>"
       "<IgnoreSuggestWords>0</IgnoreSuggestWords></PlugIn>",
       "<PlugIn id='KEYSTROKE'/>"},
      {"<PlugIn><Keystroke>0</Keystroke><Escape></Escape><InterChar>50</InterChar></PlugIn>",
       "<PlugIn id='KEYSTROKE'><Keystroke>0</Keystroke><Escape>0</Escape><InterChar>50</InterChar></PlugIn>"},
      {"<PlugIn><Keystroke>yes</Keystroke><InterChar>20000</InterChar></PlugIn>",
       "<PlugIn id='KEYSTROKE'><Keystroke>0</Keystroke></PlugIn>"},
      {"<PlugIn><InterChar>-1</InterChar></PlugIn>", "<PlugIn id='KEYSTROKE'/>"},
      {"<PlugIn><Keymap><Mapping><Char>65</Char><Key>321</Key></Mapping>"
       "<Mapping><Char>300</Char><Key>5</Key></Mapping><Mapping><Char>-3</Char><Key>5</Key></Mapping>"
       "<mapping><Char>35</Char><Key>5</Key></mapping></Keymap></PlugIn>",
       "<PlugIn id='KEYSTROKE'/>"},
      {"<PlugIn><Keymap><Mapping><Char>35</Char><Key>51</Key></Mapping>"
       "<Mapping><Char>200</Char><Key>65535</Key></Mapping></Keymap></PlugIn>",
       "<PlugIn id='KEYSTROKE'><Keymap><Mapping><Char>35</Char><Key>51</Key></Mapping>"
       "<Mapping><Char>200</Char><Key>-1</Key></Mapping></Keymap></PlugIn>"},
      {"<PlugIn><Feedback><SendData><Beeper><Time>30</Time></Beeper></SendData></Feedback></PlugIn>",
       "<PlugIn id='KEYSTROKE'><Feedback><SendData><Beeper><Enabled>1</Enabled><Freq>0</Freq><Time>30</Time>"
       "</Beeper><LED><Enabled>0</Enabled><Time>0</Time></LED><WaveFile><Enabled>0</Enabled><File/>"
       "</WaveFile><Vibrator><Enabled>0</Enabled><Time>0</Time></Vibrator></SendData></Feedback></PlugIn>"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.config != nullptr ? test.config : "null");
    EXPECT_EQ(ConfigOf(test.config), test.written);
  }
}

// Only a stored 0 turns the default off; a missing value and 7 both give 1. With 0 stored,
// GetConfig still writes Keystroke although the template then names 0 as its default.
TEST_F(CKeystrokeSettingsTest, TheRegistryGivesKeystrokesDefault) {
  const DWORD off = 0;
  const DWORD other = 7;
  const struct {
    const DWORD* value;
    const char* definitionStart;
    const char* written;
  } cases[] = {
      {nullptr, "<PlugIn><Keystroke type='bool' default='1'/>", "<PlugIn/>"},
      {&other, "<PlugIn><Keystroke type='bool' default='1'/>", "<PlugIn/>"},
      {&off, "<PlugIn><Keystroke type='bool' default='0'/>", "<PlugIn><Keystroke>0</Keystroke></PlugIn>"},
  };
  for (const auto& test : cases) {
    // The value is in place before the plug-in is created and initialised, and each case uses a
    // new plug-in, so no case sees the default of the one before.
    SetSendAsEvent(test.value);
    CKeystrokePlugIn plugIn;
    CPlugInTestHarness harness(plugIn);
    ASSERT_EQ(harness.Init(), 0u);
    CXmlDocument definition;
    definition.Parse("<PlugIn><Old/></PlugIn>");
    ASSERT_EQ(plugIn.GetConfigDefinition(&definition), 0u);
    // A search from position 0 backwards can match only at the start, so the result 0 means that
    // the text begins with the expected part.
    EXPECT_EQ(Text(&definition).rfind(test.definitionStart, 0), 0u) << Text(&definition);
    harness.Configure("<PlugIn/>");
    CXmlDocument out;
    out.Parse("<PlugIn/>");
    plugIn.GetConfig(&out);
    EXPECT_EQ(Text(&out), test.written);
  }
  SetSendAsEvent(nullptr);
}

TEST_F(CKeystrokeSettingsTest, TheSettingsTemplate) {
  CKeystrokePlugIn plugIn;
  CPlugInTestHarness harness(plugIn);
  ASSERT_EQ(harness.Init(), 0u);
  CXmlDocument definition;
  definition.Parse("<PlugIn id='KEYSTROKE'/>");
  ASSERT_EQ(plugIn.GetConfigDefinition(&definition), 0u);
  EXPECT_EQ(Text(&definition),
            "<PlugIn id='KEYSTROKE'><Keystroke type='bool' default='1'/><Escape type='bool' default='1'/>"
            "<InterChar type='integer' max='10000' min='0' default='0'/>"
            "<IgnoreSuggestWords type='bool' default='1'/><Keymap type='dynamiclist'><Mapping>"
            "<Char type='integer' max='3839' min='0' default='0'/>"
            "<Key type='integer' max='65535' min='0' default='0'/></Mapping></Keymap>"
            "<Feedback><ReceiveData type='feedback'/><SendData type='feedback'/></Feedback></PlugIn>");
  EXPECT_EQ(plugIn.GetConfigDefinition(nullptr), 1u);
  EXPECT_EQ(plugIn.GetConfig(nullptr), 1u);
  // The literal 11 equals KindOutput and 0x10006 is major 1, minor 6, so a renumbered constant
  // fails here.
  EXPECT_EQ(plugIn.GetType(), 11u);
  EXPECT_EQ(plugIn.GetVersion(), 0x10006u);
  EXPECT_EQ(std::u16string(plugIn.GetName()), u"Keystroke");
}

TEST_F(CKeystrokeSettingsTest, AtMost254PathsAndOnlyRegisteredOnesUnregister) {
  CKeystrokePlugIn plugIn;
  CPlugInTestHarness harness(plugIn);
  ASSERT_EQ(harness.Init(), 0u);
  EXPECT_EQ(harness.Unregister(0), 1u) << "no path registered";
  // Paths 0 to 253 make 254 registrations, which fills the plug-in.
  for (int path = 0; path < 254; ++path) ASSERT_EQ(harness.Register(static_cast<uint8_t>(path)), 0u) << path;
  EXPECT_EQ(harness.Register(254), 1u) << "the 255th is refused";
  EXPECT_EQ(harness.Unregister(254), 1u) << "never registered: the count of served paths stays";
  EXPECT_EQ(harness.Unregister(3), 0u);
  EXPECT_EQ(harness.Register(254), 0u) << "room for one again";
  // Shows that exactly one place was freed. Had the refused Unregister(254) lowered the count as
  // well, 255 would still have found room.
  EXPECT_EQ(harness.Register(255), 1u);
  // A packet for a path no longer served is dropped with a warning.
  harness.Host().Clear();
  // The plug-in is full again, yet path 3 is not served: the check goes by path, not by count. The
  // dropped packet still answers 0, so the log line is the only sign of it.
  EXPECT_EQ(harness.PushText(3, 1, u"x"), 0u);
  ASSERT_EQ(harness.Host().Logs().size(), 1u);
  EXPECT_EQ(harness.Host().Logs()[0].Text, u"KeyStroke, Data path stopped, data dropped");
  // Path 3 is already gone and is refused again; the others bring the count down to none, so the
  // last Unregister must fail.
  for (int path = 0; path <= 254; ++path) harness.Unregister(static_cast<uint8_t>(path));
  EXPECT_EQ(harness.Unregister(0), 1u);
}

}  // namespace
