// The configuration document rules: validity of main and profile documents, comparison
// as compact text, and which profile file names stay inside the Profiles folder.
#include <gtest/gtest.h>

#include <string>

#include "CXmlNode.h"
#include "ConfigDocuments.h"
#include "FileNames.h"
#include "Modules/PlatformModules.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

struct ValidityCase {
  const char* xml;
  bool valid;
};

// Parses the text and hands the document to the given validity test, so one helper serves both
// kinds of document. A parse failure is recorded with EXPECT, as ASSERT cannot be used in a
// function that returns a value; the validity test still runs afterwards.
bool Valid(const char* xml, bool (*test)(CXmlNode*)) {
  CXmlDocument document;
  EXPECT_EQ(document.Parse(xml), 1) << xml;
  return test(&document);
}

TEST(ConfigDocuments, MainDocumentValidity) {
  // The second row shows that element names match whatever their case and that Profile need not be
  // the first child. The fifth has a Profile directly under the root, which does not replace the
  // Profiles list.
  const ValidityCase cases[] = {
      {"<OVConfig><Profiles><Profile/></Profiles></OVConfig>", true},  // no attributes needed
      {"<ovconfig><PROFILES><Other/><profile/></PROFILES></ovconfig>", true},
      {"<OVConfig><Profiles/></OVConfig>", false},
      {"<OVConfig><Profiles><Other/></Profiles></OVConfig>", false},
      {"<OVConfig><Profile/></OVConfig>", false},
      {"<OVProfileConfig><Profiles><Profile/></Profiles></OVProfileConfig>", false},
  };
  for (const ValidityCase& c : cases) EXPECT_EQ(Valid(c.xml, IsValidConfigDocument), c.valid) << c.xml;
  EXPECT_FALSE(IsValidConfigDocument(nullptr));
}

TEST(ConfigDocuments, ProfileDocumentValidity) {
  // Two valid fragments from which the rows are built, so that each failing row lacks or changes
  // one required part.
  const std::string plugIns = "<PlugIns><Input><PlugIn id='A'/></Input><Output><PlugIn id='B'/></Output></PlugIns>";
  const std::string paths = "<DataPaths><Path/></DataPaths>";
  // Both columns are strings because the rows share one array type; "1" marks a document that must
  // pass. The row with X and Y shows that the plug-in lists need children but not particular
  // names.
  const std::string cases[][2] = {
      {"<OVProfileConfig>" + plugIns + paths + "</OVProfileConfig>", "1"},  // Process may be absent
      {"<OVProfileConfig><PlugIns><Input><X/></Input><Output><Y/></Output></PlugIns>" + paths + "</OVProfileConfig>",
       "1"},
      {"<OVProfileConfig><PlugIns><Input/><Output><PlugIn id='B'/></Output></PlugIns>" + paths + "</OVProfileConfig>",
       "0"},
      {"<OVProfileConfig><PlugIns><Input><PlugIn id='A'/></Input></PlugIns>" + paths + "</OVProfileConfig>", "0"},
      {"<OVProfileConfig>" + plugIns + "<DataPaths/></OVProfileConfig>", "0"},
      {"<OVProfileConfig>" + plugIns + "</OVProfileConfig>", "0"},
      {"<OVProfileConfig><PlugIns/>" + paths + "</OVProfileConfig>", "0"},
      {"<OVConfig>" + plugIns + paths + "</OVConfig>", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Valid(c[0].c_str(), IsValidProfileDocument), c[1] == "1") << c[0];
}

TEST(ConfigDocuments, ComparesCompactText) {
  CXmlDocument a, b, c;
  ASSERT_EQ(a.Parse("<R x='1' y='2'><C>v</C></R>"), 1);
  ASSERT_EQ(b.Parse("<R y='2' x='1'><C>v</C></R>"), 1);
  // Differs from the first text in its declaration, line break, quote style and doubled blank, all
  // of which are gone once the document is written out again.
  ASSERT_EQ(c.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R x=\"1\"  y=\"2\"><C>v</C></R>"), 1);
  EXPECT_EQ(CompareXmlDocuments(&a, &b), 1u) << "attribute order counts";
  EXPECT_EQ(CompareXmlDocuments(&a, &c), 0u) << "the declaration, quotes and blanks between attributes do not";
  EXPECT_EQ(CompareXmlDocuments(&a, nullptr), 1u);
  // Two missing documents must not pass as equal.
  EXPECT_EQ(CompareXmlDocuments(nullptr, nullptr), 1u);
}

class ProfileFileNames : public Platform::Testing::CDeviceTest {
protected:
  // The expected paths below start with \Program Files\Orvane, so the program path has to be set
  // before any path is formed. TearDown clears it again so that the setting does not carry over
  // into later tests.
  void SetUp() override { Platform::SetProgramDevicePath(FileNames::kEngineProgramPath); }
  void TearDown() override { Platform::SetProgramDevicePath(u""); }
};

TEST_F(ProfileFileNames, OnlySingleNamesInsideTheProfilesFolderGiveAPath) {
  struct Case {
    const char* fileName;
    bool safe;
  };
  // The last two rows hold real control characters: "\t" in "tab\there" is a tab followed by
  // "here", and "\x07" is the single character 7. "C:Evil" has no separator and fails on its colon
  // alone.
  const Case cases[] = {
      {"Default", true},    {"Pictures&Videos", true}, {"My%20Profile", true},
      {"x.y", true},        {"..\\..\\Evil", false},   {"..", false},
      {"a..b", false},      {"sub\\file", false},      {"sub/file", false},
      {"C:Evil", false},    {"COM1:", false},          {"\\Windows\\x", false},
      {"tab\there", false}, {"bell\x07", false},
  };
  for (const Case& c : cases) {
    const std::u16string name = Platform::ToUtf16(c.fileName);
    EXPECT_EQ(IsSafeProfileFileName(name.c_str()), c.safe) << c.fileName;
    CXmlDocument profile;
    ASSERT_EQ(profile.Parse("<Profile name='P'/>"), 1);
    // The filename is set through the API instead of being written into the XML text, where the
    // ampersand of "Pictures&Videos" would need escaping and a character such as 7 is not allowed.
    profile.SetAttribute("filename", c.fileName, 1);
    // Filled beforehand so that an emptied path can be told from one that was never touched.
    WCHAR path[MAX_PATH] = u"unchanged";
    WCHAR base[kProfileNameChars] = {}, display[kProfileNameChars] = {};
    // The path function must agree with the name test on every row, which shows that it applies
    // the same rule before forming a path.
    EXPECT_EQ(GetProfileFilePath(&profile, path, base, display), c.safe) << c.fileName;
    if (c.safe) {
      EXPECT_EQ(std::u16string(path), u"\\Program Files\\Orvane\\Config\\Profiles\\" + name + u".xml");
      EXPECT_EQ(std::u16string(base), name);
      EXPECT_EQ(std::u16string(display), u"P");
    } else {
      EXPECT_EQ(path[0], 0) << c.fileName << ": an unusable name empties the path";
    }
  }
  // Without a name or a filename nothing happens.
  CXmlDocument unnamed;
  // A usable filename without a name fails before path is written, so the old text must survive,
  // in contrast to the refused filenames above.
  ASSERT_EQ(unnamed.Parse("<Profile filename='Default'/>"), 1);
  WCHAR path[MAX_PATH] = u"unchanged";
  WCHAR base[kProfileNameChars] = {}, display[kProfileNameChars] = {};
  EXPECT_FALSE(GetProfileFilePath(&unnamed, path, base, display));
  EXPECT_EQ(std::u16string(path), u"unchanged");
}

}  // namespace
