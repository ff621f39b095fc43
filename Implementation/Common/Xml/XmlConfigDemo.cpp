// XmlConfigDemo: shows the XML library at work on a device's main configuration file.
// It loads \Program Files\Orvane\Config\OVConfig.xml (writing a small one first when the
// file is missing), prints it, adds a profile entry, switches automatic profile switching
// off, saves the file whole, reloads it and prints the result.
#include <cstdio>
#include <string>

#include "Files/PlatformFiles.h"
#include "Xml.h"

namespace {

constexpr const WCHAR* kConfigFolder = u"\\Program Files\\Orvane\\Config";
constexpr const WCHAR* kConfigFile = u"\\Program Files\\Orvane\\Config\\OVConfig.xml";

constexpr const char* kStarterConfig =
    "<OVConfig definitiontimestamp='0'>"
    "<Log><LogLevel>2</LogLevel></Log>"
    "<AutoProfileSwitching>1</AutoProfileSwitching>"
    "<Profiles><Profile name='Profile0' filename='Default' active='1' enabled='1'/></Profiles>"
    "</OVConfig>";

// The text length counts the closing NUL, so the buffer is filled at full size and then cut by one
// to leave only the text.
void Print(const char* title, CXmlNode& node) {
  std::string text(node.GetStringLength(1), '\0');
  node.ToString(text.data(), static_cast<int32_t>(text.size()));
  text.resize(text.size() - 1);
  std::printf("%s\n%s\n\n", title, text.c_str());
}

// Leaves an existing file alone, so entries added by earlier runs stay. Returns false when the
// starter text does not parse or cannot be saved.
bool EnsureConfig() {
  if (GetFileAttributesW(kConfigFile) != INVALID_FILE_ATTRIBUTES) return true;
  // CreateDirectoryW makes one level per call, so parents come first. Results are ignored because
  // a folder that already exists also reports failure; a folder that is really absent shows up
  // when SaveFile fails.
  CreateDirectoryW(u"\\Program Files", nullptr);
  CreateDirectoryW(u"\\Program Files\\Orvane", nullptr);
  CreateDirectoryW(kConfigFolder, nullptr);
  CXmlDocument starter;
  return starter.Parse(kStarterConfig) && starter.SaveFile(kConfigFile, 1, 0);
}

}  // namespace

int main() {
  std::string root = Platform::RequireDeviceRoot();
  std::printf("Device root: %s\n\n", root.c_str());
  if (!EnsureConfig()) {
    std::fprintf(stderr, "cannot write %s\n", Platform::DevicePathToHost(kConfigFile).c_str());
    return 1;
  }

  CXmlDocument config;
  if (!config.LoadFile(kConfigFile) || !config.IsName("OVConfig")) {
    std::fprintf(stderr, "OVConfig.xml is not a main configuration document\n");
    return 1;
  }
  Print("Loaded:", config);

  // Handles come from config and go back to it below, before the document is saved.
  CXmlNode* profiles = config.CreateHandle();
  CXmlNode* profile = config.CreateHandle();
  config.CreatePath(profiles, "Profiles");
  // Counted before the new entry is added: the starter file holds one profile, Profile0, so the
  // first run names its entry Profile1.
  std::string name = "Profile" + std::to_string(profiles->GetChildCount());
  profiles->AddChild(profile, "Profile", nullptr);
  profile->SetAttribute("name", name.c_str(), 1);
  profile->SetAttribute("filename", name.c_str(), 1);
  profile->SetAttributeInt("active", 0, 1);
  profile->SetAttributeBool("enabled", 1, 1);
  CXmlNode* application = config.CreateHandle();
  // The new profile is still empty, so this path adds both levels, Applications and Application
  // inside it.
  profile->CreatePath(application, "Applications.Application");
  application->AddChild(nullptr, "Name", "pword.exe");
  config.SetPathValue("AutoProfileSwitching", "0", nullptr);
  config.ReleaseHandle(application);
  config.ReleaseHandle(profile);
  config.ReleaseHandle(profiles);

  if (!config.SaveFile(kConfigFile, 1, 0)) {
    std::fprintf(stderr, "saving OVConfig.xml failed; the old file is unchanged\n");
    return 1;
  }
  // A second document reads the file back, so the output shows what was stored, not the tree in
  // memory.
  CXmlDocument reloaded;
  reloaded.LoadFile(kConfigFile);
  Print("Saved and reloaded:", reloaded);
  // The lambda releases its handle before the count is printed; without a Profiles element the
  // count is 0. A first run from the starter file prints 2.
  std::printf("Profiles now: %d\n", [&] {
    CXmlNode* list = reloaded.CreateHandle();
    int count = reloaded.FindChild(list, "Profiles") ? list->GetChildCount() : 0;
    reloaded.ReleaseHandle(list);
    return count;
  }());
  return 0;
}
