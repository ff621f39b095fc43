// The scanner input's part of the definition document, behind the plug-in test harness
// on a throw-away device with the stand-in scanner library: the built-in template, a
// template file merged into it (present, malformed, missing, oversized), the Device
// elements written for one and two scanners, the default scanner, and the rewrite
// after the definition-changed notification.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "CXmlNode.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "Modules/PlatformModules.h"
#include "PlugInTestHarness.h"
#include "Registry/PlatformRegistry.h"
#include "Scanner/PlatformScanner.h"
#include "ScannerDefinitionTemplate.h"
#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"
#include "XmlHandle.h"

namespace {

namespace Scn = Platform::Scanner;
using PlugInTesting::CPlugInTestHarness;

// Relative to HKEY_LOCAL_MACHINE. SetOemInfo writes the OemInfo value here, and the tests use it
// to choose the device model, so it has to be written before Start.
constexpr const WCHAR* kDeviceInfoKey = u"Platform\\DeviceInfo";
// SetUp and TearDown both delete this file, so a test sees the built-in template alone unless it
// writes the file itself.
constexpr const WCHAR* kTemplateFile = u"\\Program Files\\Orvane\\Config\\ScnTempDfn.xml";

// The ASSERT needs a void function and leaves only this helper when it fails. The calling test
// then runs on with whatever model text was there before.
void SetOemInfo(const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDeviceInfoKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A REG_SZ value is stored with its terminator and sized in bytes, hence the + 1 and the factor.
  // "VD100 Virtual Device" has 20 characters, so 21 * 2 = 42 bytes are written.
  RegSetValueExW(key, u"OemInfo", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// Makes the device's scanner list exactly the given one: the registry key of each listed scanner
// is deleted first, then the new ones are added. Call it before Start, as the tests do, so that
// the plug-in initialises with these scanners.
void ReplaceScanners(const std::vector<Scn::ScannerSetup>& scanners) {
  for (const Scn::ScannerSetup& old : Scn::ListScanners()) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (u"Platform\\Devices\\Scanner\\" + old.name).c_str());
  }
  // The first scanner that cannot be added ends the helper, and those after it are not added.
  for (const Scn::ScannerSetup& scanner : scanners) ASSERT_TRUE(Scn::AddScanner(scanner));
}

// The second field is the friendly name, which the plug-in writes as the Device element's name
// attribute; the first is the port name, which becomes its desc.
Scn::ScannerSetup BuiltIn(const char16_t* name) { return {name, u"Built-in Imager", SCAN_KIND_BUILT_IN, true}; }

// A document parsed from xml, or an empty handle when it does not parse.
CXmlHandle Parse(const char* xml) {
  CXmlHandle document(CreateXmlDocument());
  // The XML calls answer 0 for failure, while the plug-in's calls such as Init and
  // GetConfigDefinition answer 0 for success. Keep the two conventions apart when adding checks.
  if (document && document->Parse(xml) == 0) document.reset();
  return document;
}

// Serializes the node into a buffer of the length the node itself reports. The result is built
// from a C string, so it ends at the first zero byte and relies on the terminator lying within
// that buffer.
std::string Text(CXmlNode* node) {
  std::vector<char> buffer(node->GetStringLength(1));
  node->ToString(buffer.data(), static_cast<int32_t>(buffer.size()));
  return std::string(buffer.data());
}

// The attribute of the element at path, "(none)" without it, null without the element.
const char* AttributeAt(CXmlNode* root, const char* path, const char* attribute, CXmlHandle& keep) {
  // Accepting null lets a caller pass DeviceOf(...).get() without testing the handle. A null
  // answer therefore stands for a missing device as well as for a missing element.
  if (root == nullptr) return nullptr;
  // The handle goes to the caller's keep, so the node the text was read from is still held after
  // the return. The next call with the same keep replaces it, so use one answer before asking for
  // another.
  keep.reset(root->CreateHandle());
  if (root->FindChildPath(keep.get(), path) == 0) return nullptr;
  // The fallback text separates an element that lacks the attribute from an element that is
  // absent, which gives null.
  return keep->GetAttribute(attribute, "(none)");
}

// The Device element of that desc, or an empty handle.
CXmlHandle DeviceOf(CXmlNode* definition, const char* desc) {
  // The find calls do not create a node; they fill a handle made beforehand by CreateHandle. On
  // failure the handle is emptied so that callers can test it like a pointer.
  CXmlHandle device(definition->CreateHandle());
  if (definition->FindChildWithAttribute(device.get(), "Device", "desc", desc) == 0) device.reset();
  return device;
}

// Answers a text in every case, so a failed comparison prints what was missing: "(no device)",
// "(no Enabled)", "(none)" for an Enabled without default, or otherwise the value itself.
std::string EnabledDefault(CXmlNode* definition, const char* desc) {
  const CXmlHandle device = DeviceOf(definition, desc);
  if (!device) return "(no device)";
  // Both keep and device live until the returned string has been built from value.
  CXmlHandle keep;
  const char* value = AttributeAt(device.get(), "Enabled", "default", keep);
  return value != nullptr ? value : "(no Enabled)";
}

using Platform::Testing::WaitUntil;

// Fixture for tests that need a running plug-in. SetUp only prepares the device and Start creates
// the plug-in, because a test must first choose its scanners and, where needed, another model.
class CScannerDefinitionTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    Platform::SetProgramDevicePath(FileNames::kEngineProgramPath);
    // A neutral model for most tests. The tests about first-available mode and the vehicle model
    // overwrite it before they call Start.
    SetOemInfo(u"VD100 Virtual Device");
    DeleteFileW(kTemplateFile);
  }
  void TearDown() override {
    // The harness was given a reference to the plug-in, so it has to go first; the other order
    // would leave it referring to a destroyed object.
    m_harness.reset();
    m_plugIn.reset();
    DeleteFileW(kTemplateFile);
  }

  void Start() {
    m_plugIn = std::make_unique<CScannerPlugIn>();
    m_harness = std::make_unique<CPlugInTestHarness>(*m_plugIn);
    // A failed Init leaves only Start, not the test that called it.
    ASSERT_EQ(m_harness->Init(), 0u);
  }

  // The plug-in's definition row written into a PlugIn element parsed from xml.
  CXmlHandle Define(const char* xml = "<PlugIn id='SCANNER'/>") {
    // EXPECT is used because gtest's fatal assertions do not compile in a function that returns a
    // value. An unparsable xml is recorded as a failure and comes back as an empty handle, so each
    // caller asserts on the result before using it.
    CXmlHandle element = Parse(xml);
    EXPECT_NE(element, nullptr);
    if (element) {
      // The plug-in edits the given element in place, so Device elements already present in xml
      // act as the previous configuration.
      EXPECT_EQ(m_plugIn->GetConfigDefinition(element.get()), 0u);
    }
    return element;
  }

  static void WriteTemplateFile(const std::string& text) {
    // Exactly text.size() bytes are written, without terminator or conversion, so a test can store
    // bytes that are not valid XML.
    ASSERT_TRUE(Platform::WriteWholeFile(kTemplateFile, text.data(), text.size()));
  }

  // Declared before the harness: members are destroyed in reverse order, so the harness goes first
  // even if TearDown has not reset it.
  std::unique_ptr<CScannerPlugIn> m_plugIn;
  std::unique_ptr<CPlugInTestHarness> m_harness;
};

// BuildTemplate is static and fills an empty document, so this test needs neither the fixture nor
// a plug-in object.
TEST(CScannerTemplateTest, BuiltInTemplateHoldsEverySettingWithItsBounds) {
  const CXmlHandle templ(CreateXmlDocument());
  CScannerPlugIn::BuildTemplate(templ.get());
  const std::string text = Text(templ.get());
  // Each piece, ended by a comma, must occur literally in the serialized text, so attribute order
  // and quoting count too. What lies between two pieces is not compared; the counts below guard
  // against lost or added entries there.
  const char* const pieces[] = {
      "<PlugIn id='SCANNER' desc='Scanner Input Plug-In'><ScanParams>"
      "<CodeID default='0' type='integer' min='0' max='2'/><ScanType default='1' type='integer' min='0' max='2'/>"
      "</ScanParams><Decoders><UPCEAN><Params><Param id='0' default='0' type='integer' min='0' max='3'/>"
      "<Param id='1' default='1' type='bool'/>",
      "<Param id='11' default='0' type='integer' min='0' max='2'/></Params><SubDecoders><Decoder id='67'/>"
      "<Decoder id='68'/></SubDecoders></UPCEAN><Decoder id='48'><Enabled type='bool' default='1'/>",
      "<Decoder id='55'><Enabled type='bool' default='1'/><Params><Param id='0' default='0' type='bool'/>",
      "<Param id='7' default='1' type='integer' min='0' max='3'/></Params><SubDecoders><Decoder id='70'/>"
      "</SubDecoders><Length><Max default='55' type='integer' min='0' max='55'/>"
      "<Min default='0' type='integer' min='0' max='55'/></Length></Decoder>",
      // Min above Max stays as it stands.
      "<Decoder id='57'><Enabled type='bool' default='1'/><Params><Param id='0' default='1' type='bool'/>"
      "<Param id='1' default='0' type='integer' min='0' max='2'/><Param id='2' default='0' type='bool'/>"
      "<Param id='3' default='0' type='bool'/></Params><Length><Max default='10' type='integer' min='0' max='55'/>"
      "<Min default='14' type='integer' min='0' max='55'/></Length></Decoder>",
      "<Decoder id='53'><Enabled type='bool' default='1'/><Params/><Length>",
      "<Decoder id='117'><Enabled type='bool' default='0'/><Params/><Length><Max default='0' type='integer' "
      "min='0' max='55'/><Min default='0' type='integer' min='0' max='55'/></Length></Decoder><Decoder id='118'>",
      "<ReaderParams><ReaderType type='fixed' value='0'><Params><Param id='0' default='0' type='integer' min='0' "
      "max='5'/><Param id='1' default='500' type='integer' min='0' max='60000'/>",
      "<Param id='24' default='0' type='integer' min='0' max='1'/></Params></ReaderType></ReaderParams>",
      "<InterfaceType type='fixed' value='1'><Params><Param id='0' default='0' type='integer' min='0' max='1000'/>",
      "<Param id='4' default='1' type='bool'/><Param id='5' default='0' type='bool' readonly='1'/></Params>",
      "<VKNAttributes><Params><Param id='402' default='0' min='0' max='2'/>",
      "<Param id='787' default='0' min='1' max='5'/>",
      "<Param id='20007' default='0' min='0' max='2'/></Params></VKNAttributes></PlugIn>",
  };
  for (const char* piece : pieces) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;

  struct CountCase {
    const char* path;
    const char* name;
    int32_t count;
  };
  // Only direct children with the given name are counted. Decoders 67 and 68, for example, sit in
  // the SubDecoders of UPCEAN and are not among the 43.
  const CountCase counts[] = {
      {"Decoders", "Decoder", 43},
      {"ReaderParams", "ReaderType", 3},
      {"InterfaceParams", "InterfaceType", 5},
      {"VKNAttributes\\Params", "Param", 30},
      {"Decoders\\UPCEAN\\Params", "Param", 12},
  };
  for (const CountCase& c : counts) {
    SCOPED_TRACE(c.path);
    CXmlHandle group(templ->CreateHandle());
    ASSERT_NE(templ->FindChildPath(group.get(), c.path), 0);
    int32_t count = 0;
    // One handle is enough for the loop, as GetChild points it at the next child on each turn.
    CXmlHandle child(templ->CreateHandle());
    for (int32_t i = 0; i < group->GetChildCount(); ++i) {
      if (group->GetChild(child.get(), i) != 0 && child->IsName(c.name) != 0) ++count;
    }
    EXPECT_EQ(count, c.count);
  }
  // Ascending decoder order: the shared rows are spread out in place.
  EXPECT_LT(text.find("<Decoder id='117'>"), text.find("<Decoder id='118'>"));
  // This also covers a missing 118: find then gives npos, the largest size_t, which would satisfy
  // the comparison above but cannot be less than the position of 119.
  EXPECT_LT(text.find("<Decoder id='118'>"), text.find("<Decoder id='119'>"));
}

TEST(CScannerTemplateTest, VknAttributeTestsForwardTheKnownAndReadOnlyNumbers) {
  struct Case {
    uint32_t number;
    uint32_t known;
    uint32_t readOnly;
  };
  // The answers must be exactly 1 or 0. 409 and 777 lie between known numbers and are still
  // unknown, so membership cannot be tested as a range, and a number that is not known is not
  // read-only either.
  const Case cases[] = {{402, 1, 0}, {533, 1, 1}, {558, 1, 0}, {409, 0, 0}, {20007, 1, 1}, {777, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(CScannerPlugIn::IsKnownVknAttribute(c.number), c.known);
    EXPECT_EQ(CScannerPlugIn::IsReadOnlyVknAttribute(c.number), c.readOnly);
  }
}

// One file exercises the merge rules together: attributes laid over an existing element, entries
// matched by id or by value, and entries without a match appended.
TEST(CScannerTemplateTest, FileMergesIntoTheTemplateByIdAndValue) {
  const CXmlHandle templ(CreateXmlDocument());
  CScannerPlugIn::BuildTemplate(templ.get());
  const CXmlHandle file = Parse(
      "<Template><ScanParams><CodeID max='1'/></ScanParams>"
      "<Decoders><EnableAll default='1' type='bool'/><UPCEAN><Params><Param id='4' default='7'/>"
      "<Param id='12' default='0' type='bool'/></Params></UPCEAN>"
      "<Decoder id='51'><Enabled default='1'/><Params><Param id='2' max='5'/></Params>"
      "<Length><Min default='3'/></Length></Decoder>"
      "<Decoder id='123'><Enabled type='bool' default='1'/></Decoder></Decoders>"
      "<ReaderParams><ReaderType value='1'><Params><Param id='2' max='2000'/></Params></ReaderType>"
      "<ReaderType type='fixed' value='7'><Params/></ReaderType></ReaderParams>"
      "<InterfaceParams><InterfaceType><Params/></InterfaceType></InterfaceParams>"
      "<VKNAttributes><Params><Param id='604' default='1'/><Param id='999' default='5'/></Params></VKNAttributes>"
      "</Template>");
  ASSERT_NE(file, nullptr);
  // Changes the template in place and reads from the file, so the template has to be built before
  // this call.
  CScannerPlugIn::MergeTemplateFile(templ.get(), file.get());

  struct Case {
    const char* path;
    const char* key;    // attribute that selects among siblings, or null
    const char* value;  // its value
    const char* attribute;
    const char* expected;  // null: no such element
  };
  // The rows for UPCEAN Param 4 show the overlay: the file gives only default='7', so default
  // becomes 7 while min keeps the built-in 2. Param 12 has no match in the template and arrives
  // with the type from the file.
  const Case cases[] = {
      {"ScanParams\\CodeID", nullptr, nullptr, "max", "1"},
      {"ScanParams\\CodeID", nullptr, nullptr, "type", "integer"},  // the rest stays
      {"Decoders\\EnableAll", nullptr, nullptr, "default", "1"},
      {"Decoders\\UPCEAN\\Params\\Param", "id", "4", "default", "7"},
      {"Decoders\\UPCEAN\\Params\\Param", "id", "4", "min", "2"},
      {"Decoders\\UPCEAN\\Params\\Param", "id", "12", "type", "bool"},
      {"Decoders\\Decoder", "id", "51", "id", "51"},
      {"Decoders\\Decoder", "id", "123", "id", "123"},
      {"ReaderParams\\ReaderType", "value", "7", "type", "fixed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + (c.value != nullptr ? c.value : "") + " " + c.attribute);
    CXmlHandle node(templ->CreateHandle());
    // Siblings such as the Decoder elements share one path, so those rows select by attribute; the
    // others have a path that is enough alone.
    const int32_t found = c.key != nullptr ? templ->FindChildPathWithAttribute(node.get(), c.path, c.key, c.value)
                                           : templ->FindChildPath(node.get(), c.path);
    ASSERT_EQ(found != 0, c.expected != nullptr);
    if (found != 0) {
      EXPECT_STREQ(node->GetAttribute(c.attribute, "(none)"), c.expected);
    }
  }
  // The serialized text shows what single lookups cannot: the order of the elements and the
  // attributes that were left alone. In decoder 51 the max of Param 2 becomes 5 and the default of
  // Min becomes 3, while their neighbours keep their values.
  const std::string text = Text(templ.get());
  // A known decoder changes only what the file names; its Enabled is replaced whole.
  EXPECT_NE(text.find("<Decoder id='51'><Enabled default='1'/><Params><Param id='0' default='1' type='bool'/>"
                      "<Param id='1' default='0' type='integer' min='0' max='1'/>"
                      "<Param id='2' default='0' type='integer' min='0' max='5'/>"
                      "<Param id='3' default='0' type='bool'/></Params><Length>"
                      "<Max default='55' type='integer' min='0' max='55'/>"
                      "<Min default='3' type='integer' min='0' max='55'/></Length></Decoder>"),
            std::string::npos)
      << text;
  // Reader types are matched by value and their parameters then by id, so only the max of this
  // entry changes.
  EXPECT_NE(text.find("<Param id='2' default='0' type='integer' min='0' max='2000'/>"), std::string::npos);
  // The file's InterfaceType has no value to match by, so it is appended as the last child of the
  // group.
  EXPECT_NE(text.find("<InterfaceType><Params/></InterfaceType></InterfaceParams>"), std::string::npos);
  // A known attribute number takes the new default and keeps its bounds 0 and 2.
  EXPECT_NE(text.find("<Param id='604' default='1' min='0' max='2'/>"), std::string::npos);
  // An unknown number is appended at the end with just what the file gave, so it has no min or
  // max.
  EXPECT_NE(text.find("<Param id='999' default='5'/></Params></VKNAttributes>"), std::string::npos);
}

TEST(CScannerTemplateTest, GroupsTheTemplateLacksAreCopied) {
  const CXmlHandle templ = Parse("<PlugIn/>");
  const CXmlHandle file = Parse(
      "<T><ScanParams><CodeID/></ScanParams><Decoders><EnableAll/></Decoders><ReaderParams/>"
      "<InterfaceParams/><VKNAttributes><Params/></VKNAttributes></T>");
  ASSERT_TRUE(templ && file);
  CScannerPlugIn::MergeTemplateFile(templ.get(), file.get());
  // Comparing the whole text proves that the groups are copied once and nothing else is added. The
  // file's root name T does not appear: the merge takes the children of the root, whatever it is
  // called.
  EXPECT_EQ(Text(templ.get()),
            "<PlugIn><ScanParams><CodeID/></ScanParams><Decoders><EnableAll/></Decoders><ReaderParams/>"
            "<InterfaceParams/><VKNAttributes><Params/></VKNAttributes></PlugIn>");
}

TEST_F(CScannerDefinitionTest, OneScannerGetsItsDefinitionAndIsTheDefault) {
  ReplaceScanners({BuiltIn(u"SCN1:")});
  Start();
  // Without an element to write into, the call reports failure with 1.
  EXPECT_EQ(m_plugIn->GetConfigDefinition(nullptr), 1u);
  // A Device element of a scanner that is gone is removed.
  const CXmlHandle definition = Define("<PlugIn id='SCANNER'><Device desc='SCN7:'/></PlugIn>");
  ASSERT_NE(definition, nullptr);
  // One child means both that SCN7: was removed and that SCN1: was added once.
  EXPECT_EQ(definition->GetChildCount(), 1);
  EXPECT_FALSE(DeviceOf(definition.get(), "SCN7:"));
  const CXmlHandle device = DeviceOf(definition.get(), "SCN1:");
  ASSERT_TRUE(device);
  EXPECT_EQ(EnabledDefault(definition.get(), "SCN1:"), "1");
  EXPECT_STREQ(device->GetAttribute("name", ""), "Built-in Imager");
  // The stand-in's records, typed by the built-in template.
  const std::string text = Text(device.get());
  // The pieces stop before the values of Enabled, ReaderType and InterfaceType because those come
  // from the scanner, not from the template.
  for (const char* piece :
       {"<ScanParams><CodeID default='0' type='integer' min='0' max='2'/>",
        "<Decoder id='48'><Enabled default=", "<ReaderType type='fixed' value=", "<InterfaceType type='fixed' value=",
        "<VKNAttributes><Params><Param id='402'", "<SoftTrigger>", "<SingleScanMode type='bool' default='0'/>"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  }
}

TEST_F(CScannerDefinitionTest, TheFirstPreviouslyEnabledOfTwoScannersStaysTheDefault) {
  // Added in reverse on purpose: the expectations below hold only if SCN1: comes first in the
  // plug-in's list, whatever the order of creation.
  ReplaceScanners({BuiltIn(u"SCN2:"), BuiltIn(u"SCN1:")});
  Start();
  struct Case {
    const char* label;
    const char* definition;
    const char* scn1;
    const char* scn2;
  };
  // The last case names SCN2: first, in lower case and with 'true', and SCN1: still wins, so the
  // order of the elements in the old document does not decide.
  const Case cases[] = {
      {"none enabled before: the first in list order", "<PlugIn/>", "1", "0"},
      {"SCN2: enabled before", "<PlugIn><Device desc='SCN2:'><Enabled default='1'/></Device></PlugIn>", "0", "1"},
      {"both enabled before: the first in list order",
       "<PlugIn><Device desc='scn2:'><Enabled default='true'/></Device>"
       "<Device desc='SCN1:'><Enabled default='1'/></Device></PlugIn>",
       "1", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CXmlHandle definition = Define(c.definition);
    ASSERT_NE(definition, nullptr);
    // The old Device elements are replaced, not added to; otherwise a case that starts with two
    // would end with more.
    EXPECT_EQ(definition->GetChildCount(), 2);
    EXPECT_EQ(EnabledDefault(definition.get(), "SCN1:"), c.scn1);
    EXPECT_EQ(EnabledDefault(definition.get(), "SCN2:"), c.scn2);
    // The id stays 0 even in the case where SCN2: is the default, so it does not follow the choice
    // of default.
    EXPECT_STREQ(DeviceOf(definition.get(), "SCN1:")->GetAttribute("id", ""), "0");
  }
}

TEST_F(CScannerDefinitionTest, TemplateFileIsMergedOnlyWhenItLoads) {
  ReplaceScanners({BuiltIn(u"SCN1:")});
  Start();
  struct Case {
    const char* label;
    std::string file;  // empty: no file
    const char* enableAllDefault;
  };
  // The padding alone is MaxFileBytes long, so with the markup the file is over the limit. It is
  // otherwise well formed, which leaves its size as the only reason to refuse it.
  const std::string huge = "<T><Decoders><EnableAll default='1'/></Decoders>" +
                           std::string(ScannerDefinitionTemplate::MaxFileBytes, ' ') + "</T>";
  // The expected "0" is the built-in template's own default for EnableAll, so it shows that the
  // file was ignored as a whole. The malformed text lacks only the closing tag of its root.
  const Case cases[] = {
      {"present", "<T><Decoders><EnableAll default='1'/></Decoders></T>", "1"},
      {"missing", "", "0"},
      {"malformed", "<T><Decoders><EnableAll default='1'/></Decoders>", "0"},
      {"not XML", "\xff\xfe garbage", "0"},
      {"too large", huge, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases share one started plug-in, so they pass only if the file is read anew for each
    // definition. Deleting it first keeps a case without a file from seeing the previous one.
    DeleteFileW(kTemplateFile);
    if (!c.file.empty()) WriteTemplateFile(c.file);
    const CXmlHandle definition = Define();
    ASSERT_NE(definition, nullptr);
    CXmlHandle keep;
    const char* value = AttributeAt(definition.get(), "Device\\Decoders\\EnableAll", "default", keep);
    ASSERT_NE(value, nullptr) << Text(definition.get());
    EXPECT_STREQ(value, c.enableAllDefault);
    // A file that cannot be used must not stop the Device element from being written.
    EXPECT_EQ(EnabledDefault(definition.get(), "SCN1:"), "1");
  }
}

TEST_F(CScannerDefinitionTest, AfterTheChangeNotificationOnlyAReadingExternalScannerIsRewritten) {
  // No built-in scanner: first-available mode; SCN1: does not open, so SCN2: runs.
  SetOemInfo(u"HB62 Rugged Handheld");
  ReplaceScanners({{u"SCN1:", u"USB Scanner", 0, false}, {u"SCN2:", u"SSI Scan Engine", 0, false}});
  // With SCN1: failing to open, the plug-in has to move on to the next scanner in the list.
  ASSERT_TRUE(Scn::SetOpenError(u"SCN1:", SCAN_E_DEVICE_FAILURE));
  Start();
  m_harness->Configure("<PlugIn id='SCANNER'/>");
  ASSERT_TRUE(m_plugIn->IsFirstAvailableMode());
  m_harness->Register(0);
  // Reading is not expected at once after Register, so the state is polled. Index 1 is SCN2:, the
  // second scanner in the list.
  ASSERT_TRUE(WaitUntil([this] { return m_plugIn->Scanners().at(1)->GetState() == ScannerReading; }));

  // This notification sets the flag that the next definition consumes, so it must come after SCN2:
  // is reading and directly before Define.
  m_plugIn->NotifyHost(1, false);
  const CXmlHandle definition = Define("<PlugIn><Device desc='SCN1:'><Enabled default='1'/></Device></PlugIn>");
  ASSERT_NE(definition, nullptr);
  // The newly connected scanner wins over the previously enabled one.
  EXPECT_EQ(EnabledDefault(definition.get(), "SCN1:"), "0");
  // SCN2: wins although the old document enables only SCN1:.
  EXPECT_EQ(EnabledDefault(definition.get(), "SCN2:"), "1");
  CXmlHandle keep;
  // SoftTrigger serves as the mark of a full definition. Null means it was not written; an element
  // without a type would give "(none)" and count as written.
  EXPECT_EQ(AttributeAt(DeviceOf(definition.get(), "SCN1:").get(), "SoftTrigger", "type", keep), nullptr);
  EXPECT_NE(AttributeAt(DeviceOf(definition.get(), "SCN2:").get(), "SoftTrigger", "type", keep), nullptr);
  // Even a full definition of this external scanner has no SingleScanMode, unlike that of the
  // built-in scanner in the one-scanner test.
  EXPECT_EQ(AttributeAt(DeviceOf(definition.get(), "SCN2:").get(), "SingleScanMode", "type", keep), nullptr);

  // The flag is consumed: the next rewrite is a normal one, and external scanners get
  // only their basic definitions; the previously enabled SCN2: stays the default.
  const CXmlHandle again = Define(Text(definition.get()).c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(EnabledDefault(again.get(), "SCN2:"), "1");
  EXPECT_EQ(EnabledDefault(again.get(), "SCN1:"), "0");
  EXPECT_EQ(AttributeAt(DeviceOf(again.get(), "SCN1:").get(), "SoftTrigger", "type", keep), nullptr);
  // Undoes Register(0) while harness and plug-in still exist; TearDown destroys both.
  m_harness->Unregister(0);
}

TEST_F(CScannerDefinitionTest, OnTheVehicleModelOnlyWirelessScannersGetFullDefinitions) {
  // Written in lower case with more text after it, while the model name checked at the end is
  // upper case.
  SetOemInfo(u"hbv410 Vehicle Computer");
  ReplaceScanners({BuiltIn(u"SCN1:"), {u"SCN2:", u"Bluetooth Ring Scanner", SCAN_KIND_WIRELESS, true}});
  Start();
  const CXmlHandle definition = Define();
  ASSERT_NE(definition, nullptr);
  CXmlHandle keep;
  // The same kind of built-in scanner gets a SoftTrigger under the fixture's usual model, so its
  // absence here comes from the model.
  EXPECT_EQ(AttributeAt(DeviceOf(definition.get(), "SCN1:").get(), "SoftTrigger", "type", keep), nullptr);
  // A wireless scanner is external: with the flag clear it is not written either.
  EXPECT_EQ(AttributeAt(DeviceOf(definition.get(), "SCN2:").get(), "SoftTrigger", "type", keep), nullptr);
  // The choice of default does not depend on a full definition: SCN1: has only the basic one and
  // is still enabled as the first in the list.
  EXPECT_EQ(EnabledDefault(definition.get(), "SCN1:"), "1");
  EXPECT_EQ(CScannerPlugIn::VehicleModelName(), u"HBV410");
}

}  // namespace
