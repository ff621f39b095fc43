// Saving a document file that another handle holds open fails, as opening it for
// writing would, and leaves the file whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Files/PlatformFiles.h"
#include "Testing/DeviceFixture.h"
#include "Xml.h"

namespace {

// Keeps a read handle open on a file, lets a save and a reformat fail against it, then closes the
// handle and saves again; the bytes are compared through a plain host stream, which does not go
// through the handle's sharing rules.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(XmlSaveSharing, SaveAndReformatFailWhileAReaderHoldsTheFile) {
  Platform::Testing::CTestDevice device(Platform::Testing::DeviceContents::Empty);
  ASSERT_EQ(0, mkdir((device.Root() + "/Config").c_str(), 0700));
  const std::string host = device.Root() + "/Config/held.xml";
  const std::string old = "<old><a/></old>";
  std::ofstream(host, std::ios::binary) << old;
  HANDLE reader = CreateFileW(u"\\Config\\held.xml", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  CXmlDocument doc;
  doc.Element()->m_name.Set("new");
  // Cleared first, so the sharing violation checked below can only come from SaveFile.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(0, doc.SaveFile(u"\\Config\\held.xml", 1, 0));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  EXPECT_EQ(0, doc.ReformatFile(u"\\Config\\held.xml", 1));
  // One comparison after both calls: neither the save nor the reformat may have touched the bytes.
  EXPECT_EQ(old, ReadHost(host));
  CloseHandle(reader);
  EXPECT_EQ(1, doc.SaveFile(u"\\Config\\held.xml", 0, 0));
  EXPECT_EQ("<new/>", ReadHost(host));
}

}  // namespace
