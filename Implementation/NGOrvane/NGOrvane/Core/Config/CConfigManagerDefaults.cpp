// CConfigManager: the default main configuration and default profile, writing
// configuration files (whole or not at all, through the XML library's file save), the
// definition file's frame, and the recovery of an unusable main file.
#include <memory>

#include "CConfigManager.h"
#include "CCriticalSectionScope.h"
#include "CDataPathManager.h"
#include "CXmlNode.h"
#include "ConfigSettings.h"
#include "EngineMessage.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "IServiceModule.h"
#include "ModuleDescriptor.h"
#include "ModuleNames.h"
#include "RegistryNames.h"
#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"

namespace {

// Builds the default configuration and profile trees, writes XML files, and keeps the definition
// file and the main configuration marked with a common stamp. Both definition methods save the
// definition file first and only then put the same stamp into the main document and save that, so
// a failed definition save leaves the main document's stamp alone. Trees under construction are
// local and need no lock, while m_mainDocument is edited and saved under m_documentLock.
CXmlHandle NewHandle() { return CXmlHandle(new (std::nothrow) CXmlNode()); }

// The tick count turns negative after about 24.9 days of uptime (2147483648 ms becomes
// -2147483648) and wraps after about 49.7 days, so a larger stamp does not prove a later one.
int32_t TickStamp() { return static_cast<int32_t>(GetTickCount()); }

// Leaves out bound to the new Profile element, so the caller can go on adding children to it.
void AddProfile(CXmlNode* profiles, CXmlNode* out, const char* name, const char* fileName, int32_t active,
                int32_t enabled) {
  profiles->AddChild(out, "Profile", "");
  out->SetAttribute("name", name, 1);
  out->SetAttribute("filename", fileName, 1);
  out->SetAttributeInt("active", active, 1);
  out->SetAttributeInt("enabled", enabled, 1);
}

// Adds a new list element at each call, even when the parent already has one of that name.
// Afterwards scratch is bound to the list and plugIn to its entry, so both handles can be reused
// for the next call.
void AddPlugIn(CXmlNode* parent, const char* list, const std::string& id, CXmlNode* scratch, CXmlNode* plugIn) {
  parent->AddChild(scratch, list, "");
  scratch->AddChild(plugIn, "PlugIn", "");
  plugIn->SetAttribute("id", id.c_str(), 1);
}

}  // namespace

// Gives 1 when the tree was built and 0 when the document has no element or a handle could not be
// allocated. Existing children are not removed, so the document should come in empty.
uint32_t CConfigManager::CreateDefaultConfig(CXmlNode* document) {
  if (document == nullptr || document->Element() == nullptr) return 0;
  CXmlHandle node = NewHandle(), profiles = NewHandle(), profile = NewHandle(), list = NewHandle();
  if (!node || !profiles || !profile || !list) return 0;
  document->SetName("OVConfig");
  document->SetAttributeInt("definitiontimestamp", TickStamp(), 1);
  document->AddChild(nullptr, "Log", "");
  document->AddChild(node.get(), "Feedback", "");
  // Without a feedback module the Feedback element stays empty.
  if (IServiceModule* feedback = m_host.GetFeedbackModule(); feedback != nullptr) feedback->GetConfig(node.get());
  document->AddChild(profiles.get(), "Profiles", "");
  AddProfile(profiles.get(), profile.get(), "Profile0", "Default", 1, 1);
  if (!ConfigSettings::IsPicturesProfileExcluded()) {
    AddProfile(profiles.get(), profile.get(), "Pictures & Videos", "Pictures&Videos", 0, 0);
    profile->AddChild(list.get(), "Applications", "");
    list->AddChild(node.get(), "Application", "");
    node->AddChild(nullptr, "Name", "pimg.exe");
    WCHAR camera[MAX_PATH] = {};
    // A camera application that is itself pimg.exe counts as none, so the list gets pimg.exe and
    // camera.exe instead of pimg.exe twice.
    const bool haveCamera = ConfigSettings::GetCameraApp(camera, MAX_PATH) && lstrcmpiW(camera, u"pimg.exe") != 0;
    list->AddChild(node.get(), "Application", "");
    // The converted text is a temporary that lives until AddChild returns; keeping its c_str() in
    // a variable first would leave a dangling pointer.
    node->AddChild(nullptr, "Name", haveCamera ? Platform::ToUtf8(camera).c_str() : "camera.exe");
  }
  if (!ConfigSettings::IsAutoProfileSwitchingHidden()) {
    document->AddChild(node.get(), "AutoProfileSwitching", "");
    node->SetValueInt(static_cast<int32_t>(ConfigSettings::GetAutoProfileSwitchingDefault()));
  }
  // When the setting is hidden the element is left out altogether, and GetDesktopAutoStart then
  // finds no Enabled and stays with the ConfigSettings default.
  if (!ConfigSettings::IsDesktopAutoStartHidden()) {
    document->AddChild(node.get(), "DesktopAutoStart", "");
    node->AddChild(list.get(), "Enabled", "");
    list->SetValueInt(static_cast<int32_t>(ConfigSettings::GetDesktopAutoStartDefault()));
    WCHAR app[MAX_PATH] = {};
    if (!ConfigSettings::GetAutoStartAppDefault(app, MAX_PATH)) GetAppPath(FileNames::kDemoAppPath, app);
    node->AddChild(list.get(), "AutoStartApp", "");
    list->SetValueW(app);
  }
  return 1;
}

uint32_t CConfigManager::CreateDefaultProfile(CXmlNode* document) {
  if (document == nullptr || document->Element() == nullptr) return 1;
  CXmlHandle plugIns = NewHandle(), paths = NewHandle(), path = NewHandle(), list = NewHandle(), plugIn = NewHandle();
  if (!plugIns || !paths || !path || !list || !plugIn) return 1;
  // Old content goes first, so a reused document does not end up with two PlugIns or DataPaths
  // sections.
  document->RemoveAllChildren();
  document->SetName("OVProfileConfig");
  WCHAR input[16] = {}, output[16] = {};
  ConfigSettings::ReadDefaultPlugInId(RegistryNames::kDefaultInputValue, ModuleNames::kScannerW, input, 16);
  ConfigSettings::ReadDefaultPlugInId(RegistryNames::kDefaultOutputValue, ModuleNames::kKeystrokeW, output, 16);
  // The same two identifiers go into the PlugIns section and into the single data path, so the
  // path refers to plug-ins the profile also declares.
  const std::string inputId = Platform::ToUtf8(input), outputId = Platform::ToUtf8(output);

  document->AddChild(plugIns.get(), "PlugIns", "");
  AddPlugIn(plugIns.get(), "Input", inputId, list.get(), plugIn.get());
  AddPlugIn(plugIns.get(), "Output", outputId, list.get(), plugIn.get());
  plugIns->AddChild(nullptr, "Process", "");

  document->AddChild(paths.get(), "DataPaths", "");
  paths->AddChild(path.get(), "Path", "");
  AddPlugIn(path.get(), "Input", inputId, list.get(), plugIn.get());
  // Both format plug-ins belong in one Process list, which AddPlugIn cannot do because it would
  // open a second one. The advanced format starts disabled and the basic one enabled.
  path->AddChild(list.get(), "Process", "");
  list->AddChild(plugIn.get(), "PlugIn", "");
  plugIn->SetAttribute("id", ModuleNames::kAdvancedFormat, 1);
  plugIn->AddChild(nullptr, "Enabled", "0");
  list->AddChild(plugIn.get(), "PlugIn", "");
  plugIn->SetAttribute("id", ModuleNames::kBasicFormat, 1);
  plugIn->AddChild(nullptr, "Enabled", "1");
  AddPlugIn(path.get(), "Output", outputId, list.get(), plugIn.get());
  return 1;
}

bool CConfigManager::SaveXmlFile(const WCHAR* path, CXmlNode* document) {
  if (path == nullptr || path[0] == 0 || document == nullptr || document->Element() == nullptr) return false;
  WCHAR folders[MAX_PATH] = {};
  // The longest path accepted is 259 characters, which with the terminator just fills the copy.
  if (lstrlenW(path) >= MAX_PATH) return false;
  StringCchCopyW(folders, MAX_PATH, path);
  CreateDirectoryChain(folders);
  // The library writes a temporary file beside the target and renames it into place.
  return document->SaveFile(path, 1, 0) != 0;
}

// Takes no lock itself: a caller that passes m_mainDocument must hold m_documentLock through the
// save.
bool CConfigManager::SaveMainConfig(CXmlNode* document) {
  WCHAR path[MAX_PATH] = {};
  return GetMainConfigPath(path) && SaveXmlFile(path, document);
}

uint32_t CConfigManager::BuildDefinition() {
  WCHAR path[MAX_PATH] = {};
  if (!GetDefinitionPath(path)) return 0;
  CXmlHandle document(CreateXmlDocument());
  if (!document) return 0;
  // A definition file that loads keeps its content, and only the root name and stamp are renewed.
  // Otherwise the parser's reason is logged before Clear empties the document for a fresh start.
  if (FileExists(path) && document->LoadFile(path) != 0) {
    LogText(LogMessage, u"Update existing definition.");
  } else {
    LogText(LogMessage, u"Creating new definition.");
    if (const XmlParseFailure* failure = XmlLastParseFailure(document.get()); failure != nullptr && failure->Failed()) {
      WCHAR reason[160];
      XmlDescribeParseFailure(*failure, reason, 160);
      LogFormat(LogMessage, u"Config: XML parser: %s.", reason);
    }
    document->Clear(1);
  }
  document->SetName("OVConfigDfn");
  const int32_t stamp = TickStamp();
  document->SetAttributeInt("definitiontimestamp", stamp, 1);
  if (!SaveXmlFile(path, document.get())) {
    LogText(LogError, u"OVConfigDfn.xml Failed to Save.");
    return 0;
  }
  {
    CCriticalSectionScope hold(m_documentLock);
    if (m_mainDocument) {
      m_mainDocument->SetAttributeInt("definitiontimestamp", stamp, 1);
      SaveMainConfig(m_mainDocument.get());
    }
  }
  LogFormat(LogMessage, u"OVConfigDfn.xml Successfully Saved at %s", path);
  return 0;
}

uint32_t CConfigManager::UpdateDefinition(int32_t routerIndex) {
  // The exchange reads and clears the flag in one step, so a waiting build is done once. It comes
  // first because it may create the very file that the router update needs.
  if (m_definitionPending.exchange(false)) BuildDefinition();
  if (routerIndex == kPendingDefinition) return 0;
  WCHAR path[MAX_PATH] = {};
  CXmlHandle document(CreateXmlDocument());
  if (!document || !GetDefinitionPath(path) || !FileExists(path) || document->LoadFile(path) == 0) {
    LogText(LogMessage, u"No existing definition xml file found.");
    if (const XmlParseFailure* failure = XmlLastParseFailure(document.get()); failure != nullptr && failure->Failed()) {
      WCHAR reason[160];
      XmlDescribeParseFailure(*failure, reason, 160);
      LogFormat(LogMessage, u"Config: XML parser: %s.", reason);
    }
    return 1;
  }
  CDataPathManager* paths = Paths();
  if (paths == nullptr) return 1;
  const uint32_t written = paths->WritePlugInDefinition(document.get(), routerIndex);
  // Leaving here keeps the file on disk and both stamps unchanged, since the entry was changed
  // only in the local document.
  if (written != 0) return written;
  const int32_t stamp = TickStamp();
  document->SetAttributeInt("definitiontimestamp", stamp, 1);
  if (!SaveXmlFile(path, document.get())) {
    LogText(LogError, u"Dfinition file update failed in saving file.");
    return 0;
  }
  {
    CCriticalSectionScope hold(m_documentLock);
    if (m_mainDocument) {
      m_mainDocument->SetAttributeInt("definitiontimestamp", stamp, 1);
      SaveMainConfig(m_mainDocument.get());
    }
  }
  LogText(LogMessage, u"Definition file updated.");
  return 0;
}

// With doNotSave at 0 and a document present, the outcome of saving it is final: a failed save
// gives 1 and does not fall back to the defaults. The defaults are written when there is no
// document or doNotSave is set. They go to the file only, and m_mainDocument is not replaced.
uint32_t CConfigManager::SaveOrRecoverConfiguration(uint32_t takeStoredCopy, uint32_t doNotSave) {
  (void)takeStoredCopy;  // the stored copies are taken by the stored-configuration operations
  if (doNotSave == 0) {
    CCriticalSectionScope hold(m_documentLock);
    if (m_mainDocument) {
      LogText(LogMessage, u"Saving current Orvane configuration.");
      if (SaveMainConfig(m_mainDocument.get())) {
        LogText(LogMessage, u"Saving current Orvane configuration is successful.");
        return 0;
      }
      LogText(LogError, u"Saving current Orvane configuration is failed.");
      return 1;
    }
  }
  CXmlHandle document(CreateXmlDocument());
  if (!document) return 1;
  CreateDefaultConfig(document.get());
  LogText(LogMessage, u"Saving Orvane default configuration.");
  const bool saved = SaveMainConfig(document.get());
  LogText(LogMessage, saved ? u"Saving Orvane default configuration is successful."
                            : u"Saving Orvane default configuration is failed.");
  return saved ? 0 : 1;
}
