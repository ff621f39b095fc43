// CConfigManager: choosing the profile for the application in front (by executable name
// and window title, the control API's binding or the active profile) and loading it into
// the data paths, with the default profile written when the chosen file is missing.
#include <memory>
#include <string>
#include <vector>

#include "CConfigManager.h"
#include "CCriticalSectionScope.h"
#include "CDataPathManager.h"
#include "CXmlNode.h"
#include "EngineUtilities.h"
#include "Files/PlatformFiles.h"
#include "ModuleDescriptor.h"
#include "ModuleIdXml.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

namespace {

// Turns what is in front into a profile file and swaps that file in. ChooseProfile collects the
// foreground program and title, ChooseProfileFor adds the API binding, and ChooseInDocument ranks
// them under the document lock into a ProfileChoice, which changes nothing in the manager until
// CommitChoice stores it. LoadProfileForForeground runs that chain, reads and validates the file,
// and replaces the running document only if the content differs. Activate comes last and starts or
// stops the paths by the engine's and the profile's switches. The document lock covers the
// documents, the name lock the committed names.
CXmlHandle NewHandle() { return CXmlHandle(new (std::nothrow) CXmlNode()); }

// The text of a child element as UTF-16; empty when there is none.
std::u16string ChildText(CXmlNode* parent, const char* name, CXmlNode* scratch) {
  if (parent->FindChild(scratch, name) == 0) return std::u16string();
  return Platform::ToUtf16(scratch->GetValue());
}

bool EqualsNoCase(const std::u16string& a, const WCHAR* b) { return lstrcmpiW(a.c_str(), b) == 0; }

// The output path and names of a Profile entry; an entry without name and filename
// changes nothing.
bool TakeProfile(CXmlNode* profile, ProfileChoice& into) {
  ProfileChoice candidate;
  if (!GetProfileFilePath(profile, candidate.Path, candidate.BaseName, candidate.DisplayName)) {
    // An over-long or unsafe filename empties the output; a missing name leaves it.
    const char* name = profile->GetAttribute("name", nullptr);
    const char* file = profile->GetAttribute("filename", nullptr);
    // With both attributes present the failure lies in the filename. The emptied path tells the
    // caller that no file is chosen, even if an earlier entry had set one, and with NamesSet false
    // CommitChoice keeps the names it holds.
    if (name != nullptr && name[0] != 0 && file != nullptr && file[0] != 0) {
      into.Path[0] = 0;
      into.NamesSet = false;
    }
    return false;
  }
  candidate.NamesSet = true;
  candidate.ApiFilePath = into.ApiFilePath;
  into = candidate;
  return true;
}

// Walks Profiles/Profile/Applications/Application as the matching rules say: 0 and a
// choice when a profile names the application, else 1.
uint32_t FindProfileForApplication(CXmlNode* mainDocument, const WCHAR* exe, const WCHAR* title,
                                   ProfileChoice& output) {
  // Entries weigh differently. A name with a matching title ends the search, a name without titles
  // or a bare text is overwritten by later matches, and a title alone goes to the fallback, which
  // counts only if no path came from a named program. With app.exe listed under P1 and again under
  // P2, the walk takes P1's file, goes on, and ends with P2's.
  ProfileChoice fallback;
  CXmlHandle profiles = NewHandle(), profile = NewHandle(), applications = NewHandle(), application = NewHandle(),
             titles = NewHandle(), scratch = NewHandle();
  if (!profiles || !profile || !applications || !application || !titles || !scratch) return 1;
  if (mainDocument->FindChild(profiles.get(), "Profiles") == 0) return 1;
  const int32_t profileCount = profiles->GetChildCount();
  for (int32_t p = 0; p < profileCount; ++p) {
    if (profiles->GetChild(profile.get(), p) == 0 || profile->IsName("Profile") == 0) continue;
    if (profile->FindChild(applications.get(), "Applications") == 0) continue;
    const int32_t count = applications->GetChildCount();
    for (int32_t a = 0; a < count; ++a) {
      if (applications->GetChild(application.get(), a) == 0 || application->IsName("Application") == 0) continue;
      const bool hasTitles = application->FindChild(titles.get(), "Titles") != 0;
      const std::u16string name = ChildText(application.get(), "Name", scratch.get());
      if (!name.empty()) {
        if (!EqualsNoCase(name, exe)) continue;
        if (hasTitles && titles->GetChildCount() > 0) {
          if (HasTitle(titles.get(), title)) {
            TakeProfile(profile.get(), output);
            return 0;  // a title match ends the search at once
          }
          // The program is named but none of its listed titles fits, so the entry does not match:
          // titled.exe with the title "Other" gets nothing from an entry that lists only "Main".
          continue;
        }
        TakeProfile(profile.get(), output);
      } else if (hasTitles) {
        if (fallback.Path[0] == 0 && HasTitle(titles.get(), title)) TakeProfile(profile.get(), fallback);
      } else if (EqualsNoCase(Platform::ToUtf16(application->GetValue()), exe)) {
        TakeProfile(profile.get(), output);
      }
    }
  }
  // A match with an unusable filename has emptied the path, so it too falls through to the
  // fallback or to no match.
  if (output.Path[0] != 0) return 0;
  if (fallback.Path[0] != 0) {
    output = fallback;
    return 0;
  }
  return 1;
}

// The first active Profile whose path fits; always 0.
uint32_t FindActiveProfile(CXmlNode* mainDocument, ProfileChoice& output) {
  CXmlHandle profiles = NewHandle(), profile = NewHandle();
  if (!profiles || !profile || mainDocument->FindChild(profiles.get(), "Profiles") == 0) return 0;
  const int32_t count = profiles->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    if (profiles->GetChild(profile.get(), i) == 0 || profile->IsName("Profile") == 0) continue;
    // Only the value 1 marks a profile active; an absent attribute reads as 0. An active entry
    // whose path cannot be formed is passed over and the next active one is tried.
    if (profile->GetAttributeInt("active", 0) != 1) continue;
    ProfileChoice candidate;
    if (GetProfileFilePath(profile.get(), candidate.Path, candidate.BaseName, candidate.DisplayName)) {
      candidate.NamesSet = true;
      output = candidate;
      return 0;
    }
  }
  return 0;
}

// A plug-in identifier of a profile: its text, and the identifier read from it.
struct ProfileModule {
  std::string Text;
  // False when ReadModuleId could make no identifier of the entry; Text is then the one thing to
  // compare and to log.
  bool Readable = false;
  ModuleId Id{};
};

// The identifiers a profile asks plug-ins for: every PlugIns entry and every step of its
// paths (process steps that are switched off excepted), each once, in document order.
std::vector<ProfileModule> ProfileModules(CXmlNode* profile) {
  std::vector<ProfileModule> ids;
  const auto add = [&ids](CXmlNode* plugIn) {
    const char* text = plugIn->GetAttribute("id", nullptr);
    if (text == nullptr) return;
    ProfileModule module;
    module.Text = text;
    module.Readable = ReadModuleId(plugIn, &module.Id);
    for (const ProfileModule& known : ids) {
      // Readable identifiers are compared by value, so two spellings of the same module count
      // once; an unreadable one has just its text to compare.
      if (known.Readable ? module.Readable && known.Id == module.Id : known.Text == module.Text) return;
    }
    ids.push_back(std::move(module));
  };
  CXmlHandle list = NewHandle(), category = NewHandle(), plugIn = NewHandle(), path = NewHandle(),
             scratch = NewHandle();
  if (!list || !category || !plugIn || !path || !scratch) return ids;
  static const char* const kCategories[] = {"Input", "Output", "Process"};
  if (profile->FindChild(list.get(), "PlugIns") != 0) {
    for (const char* name : kCategories) {
      if (list->FindChild(category.get(), name) == 0) continue;
      const int32_t count = category->GetChildCount();
      for (int32_t i = 0; i < count; ++i) {
        if (category->GetChild(plugIn.get(), i) != 0 && plugIn->IsName("PlugIn") != 0) add(plugIn.get());
      }
    }
  }
  if (profile->FindChild(list.get(), "DataPaths") != 0) {
    const int32_t paths = list->GetChildCount();
    for (int32_t p = 0; p < paths; ++p) {
      if (list->GetChild(path.get(), p) == 0 || path->IsName("Path") == 0) continue;
      for (const char* name : {"Input", "Output"}) {
        if (path->FindChild(category.get(), name) != 0 && category->FindChild(plugIn.get(), "PlugIn") != 0) {
          add(plugIn.get());
        }
      }
      if (path->FindChild(category.get(), "Process") == 0) continue;
      const int32_t steps = category->GetChildCount();
      for (int32_t i = 0; i < steps; ++i) {
        if (category->GetChild(plugIn.get(), i) == 0 || plugIn->IsName("PlugIn") == 0) continue;
        // A step with no Enabled element counts as switched on. In the default profile KLTPLUGIN
        // has Enabled 0 and is left out while PRFIXSUFIX has 1 and is added, so the result is
        // SCANNER, KEYSTROKE, PRFIXSUFIX.
        if (plugIn->FindChild(scratch.get(), "Enabled") != 0 && scratch->GetValueInt() < 1) continue;
        add(plugIn.get());
      }
    }
  }
  return ids;
}

// The length test comes first because the pointer is moved back four characters from the end,
// which would lie before the buffer for a shorter text.
bool EndsWithXml(const std::u16string& text) {
  return text.size() >= 4 && lstrcmpiW(text.c_str() + text.size() - 4, u".xml") == 0;
}

}  // namespace

// A true result means the binding settled the matter, and the caller looks no further. A listed
// name is tried before a file path, and the first profile with that name decides even if its
// filename gives no path; choice is then left as the caller passed it.
bool CConfigManager::FindApiProfile(CXmlNode* mainDocument, const std::u16string& apiText, bool apiBound,
                                    ProfileChoice& choice) {
  if (mainDocument == nullptr || !apiBound) return false;
  CXmlHandle profiles = NewHandle(), profile = NewHandle();
  if (profiles && profile && mainDocument->FindChild(profiles.get(), "Profiles") != 0) {
    const int32_t count = profiles->GetChildCount();
    for (int32_t i = 0; i < count; ++i) {
      if (profiles->GetChild(profile.get(), i) == 0 || profile->IsName("Profile") == 0) continue;
      const char* name = profile->GetAttribute("name", nullptr);
      if (name == nullptr || !EqualsNoCase(Platform::ToUtf16(name), apiText.c_str())) continue;
      ProfileChoice candidate;
      if (GetProfileFilePath(profile.get(), candidate.Path, candidate.BaseName, candidate.DisplayName)) {
        candidate.NamesSet = true;
        choice = candidate;
      }
      return true;
    }
  }
  // The text may also be the path of an .xml file. It must exist and be shorter than MAX_PATH so
  // that the copy is not cut. NamesSet stays false because no listed profile lends it a name.
  if (EndsWithXml(apiText) && apiText.size() < MAX_PATH && FileExists(apiText.c_str())) {
    StringCchCopyW(choice.Path, MAX_PATH, apiText.c_str());
    choice.ApiFilePath = true;
    return true;
  }
  return false;
}

// The caller holds m_documentLock, as the tree is walked in place. With switching off the order is
// binding, then active profile, and the path may stay empty; with switching on it is application,
// then binding, then Default.
void CConfigManager::ChooseInDocument(CXmlNode* mainDocument, const WCHAR* exe, const WCHAR* title, bool hasForeground,
                                      const std::u16string& apiText, bool apiBound, ProfileChoice& choice) {
  if (mainDocument == nullptr) return;
  if (GetAutoProfileSwitching() == 0) {
    if (!FindApiProfile(mainDocument, apiText, apiBound, choice)) FindActiveProfile(mainDocument, choice);
    return;
  }
  if (hasForeground && exe[0] != 0) {
    if (lstrcmpiW(exe, u"device.exe") == 0 || lstrcmpiW(exe, u"Orvane.exe") == 0) {
      // The engine itself in front keeps the current profile.
      WCHAR baseName[kProfileNameChars] = {};
      // NamesSet stays false on this route, so committing the choice leaves the current names as
      // they are. Before a profile was committed the base name is empty and the path names the
      // file ".xml".
      GetProfileBaseName(baseName, kProfileNameChars);
      FormProfilePath(baseName, choice.Path);
    } else if (FindProfileForApplication(mainDocument, exe, title, choice) != 0) {
      choice = ProfileChoice();
      FindApiProfile(mainDocument, apiText, apiBound, choice);
    }
  }
  // Reached with switching on only. An empty path here means no window or program name, no match,
  // or a match or binding without a usable file; each ends at Default.
  if (choice.Path[0] == 0) {
    choice = ProfileChoice();
    StringCchCopyW(choice.BaseName, kProfileNameChars, u"Default");
    StringCchCopyW(choice.DisplayName, kProfileNameChars, u"Profile0");
    choice.NamesSet = true;
    FormProfilePath(u"Default", choice.Path);
  }
}

void CConfigManager::ChooseProfile(ProfileChoice& choice) {
  WCHAR exe[MAX_PATH] = {};
  WCHAR title[MAX_PATH] = {};
  HWND foreground = GetForegroundWindow();
  if (foreground != nullptr) {
    GetWindowTextW(foreground, title, MAX_PATH);
    DWORD processId = 0;
    GetWindowThreadProcessId(foreground, &processId);
    // If the process cannot be named, exe is empty but still passed as non-null: there is a
    // window, yet no application to look up, and ChooseInDocument goes on to its default.
    if (processId == 0 || !GetProcessNameById(processId, exe, MAX_PATH)) exe[0] = 0;
  }
  ChooseProfileFor(foreground != nullptr ? exe : nullptr, title, choice);
  choice.Foreground = foreground;
  StringCchCopyW(choice.Title, MAX_PATH, title);
}

void CConfigManager::ChooseProfileFor(const WCHAR* exe, const WCHAR* title, ProfileChoice& choice) {
  choice = ProfileChoice();
  // The control API's binding is read before the document lock is taken.
  std::u16string apiText;
  uint32_t size = 0;
  bool apiBound = false;
  // The first call asks for the length, the second fetches the text. A host that counts the
  // terminator reports 3 for "P2", and assigning from c_str drops the terminator again. A size of
  // zero or above 0x10000 and a failed second call count as no binding.
  if (m_host.GetAssociatedProfile(nullptr, &size) != 0 && size > 0 && size <= 0x10000u) {
    std::u16string buffer(size, u'\0');
    uint32_t got = size;
    if (m_host.GetAssociatedProfile(buffer.data(), &got) != 0) {
      apiText.assign(buffer.c_str());
      apiBound = true;
    }
  }
  CCriticalSectionScope hold(m_documentLock);
  ChooseInDocument(m_mainDocument.get(), exe != nullptr ? exe : u"", title != nullptr ? title : u"", exe != nullptr,
                   apiText, apiBound, choice);
}

// Chooses without committing, so another thread can ask which file would be loaded while the
// manager's names stay as they are.
void CConfigManager::ChooseProfile(WCHAR* path) {
  if (path == nullptr) return;
  ProfileChoice choice;
  ChooseProfile(choice);
  StringCchCopyW(path, MAX_PATH, choice.Path);
}

// Makes the choice the current one, even if its file later proves missing or unusable. Both names
// change under one hold of m_nameLock, so a reader holding it cannot see the base name of one
// profile with the display name of another.
void CConfigManager::CommitChoice(const ProfileChoice& choice) {
  m_apiFilePath.store(choice.ApiFilePath);
  CCriticalSectionScope hold(m_nameLock);
  m_choiceMade = true;
  m_chosenForeground = choice.Foreground;
  StringCchCopyW(m_chosenTitle, MAX_PATH, choice.Title);
  if (!choice.NamesSet) return;
  StringCchCopyW(m_profileBaseName, kProfileNameChars, choice.BaseName);
  StringCchCopyW(m_profileDisplayName, kProfileNameChars, choice.DisplayName);
}

// Makes up to six attempts on the same document. A file that parses ends the loop at once, as
// Valid or Invalid. One that does not is tried again only if it cannot be opened or has size 0;
// with content it gets one wait and is given up as Unreadable.
CConfigManager::LoadResult CConfigManager::LoadProfileDocument(const WCHAR* path, CXmlNode* document) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    document->Clear(1);
    if (document->LoadFile(path) != 0) {
      if (IsValidProfileDocument(document)) {
        LogText(LogMessage, u"Config: Profile configuration XML validated.");
        return LoadResult::Valid;
      }
      LogText(LogError, u"Config: Invalid profile configuration XML.");
      return LoadResult::Invalid;
    }
    // Not XML: a file that cannot be opened or is still empty may be being written.
    bool retry = true;
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      retry = GetFileSize(file, nullptr) == 0;
      CloseHandle(file);
    }
    LogText(LogError, u"Config: Invalid profile configuration XML. Possible file size 0 or invalid XML.");
    if (const XmlParseFailure* failure = XmlLastParseFailure(document); failure != nullptr && failure->Failed()) {
      WCHAR reason[160];
      XmlDescribeParseFailure(*failure, reason, 160);
      LogFormat(LogError, u"Config: XML parser: %s.", reason);
    }
    Sleep(m_profileRetryMs);
    if (!retry) break;
  }
  return LoadResult::Unreadable;
}

bool CConfigManager::WriteDefaultProfile(const WCHAR* path) {
  CXmlHandle document(CreateXmlDocument());
  if (!document) return false;
  CreateDefaultProfile(document.get());
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (SaveXmlFile(path, document.get())) return true;
    Sleep(m_profileRetryMs);
  }
  LogFormat(LogError, u"Config: Fail to write the default profile configuration. Please restart the Orvane.%s", path);
  return false;
}

// Returns 0 only when a new document was put in place. Unchanged content, an unusable file, a
// build run and a freshly written default give 1; in the last case the file is not read here, and
// a later call loads it.
uint32_t CConfigManager::LoadProfileForForeground() {
  // From here on a new request needs a selection of its own.
  m_selectionPending.store(false);
  if (!m_mainDocument) return 1;
  ProfileChoice choice;
  ChooseProfile(choice);
  CommitChoice(choice);

  CXmlHandle document;
  bool validated = false;
  bool keepCurrent = false;
  if (choice.Path[0] != 0) {
    LogFormat(LogMessage, u"Config: Profile configuration to be loaded :%s", choice.Path);
    document.reset(CreateXmlDocument());
    const bool exists = FileExists(choice.Path);
    LoadResult loaded = LoadResult::Unreadable;
    if (exists && document) loaded = LoadProfileDocument(choice.Path, document.get());
    validated = loaded == LoadResult::Valid;
    if (!validated) {
      if (exists) {
        // A file that is there but unusable (malformed, empty, cut short) is left for
        // its writer to finish: it is never overwritten, and when it is the file of the
        // profile that runs now, that profile stays loaded.
        CCriticalSectionScope hold(m_documentLock);
        keepCurrent = m_profileDocument && lstrcmpiW(m_profilePath, choice.Path) == 0;
      } else if (!choice.ApiFilePath) {
        LogText(LogError, u"Config: File does not Exist. Writing default profile XML.");
        WriteDefaultProfile(choice.Path);
      }
    }
  }

  if (m_host.IsBuildConfigRun()) {
    document.reset();
    m_host.EndBuildConfigRun();
    return 1;
  }

  uint32_t result = 1;
  CDataPathManager* paths = Paths();
  std::vector<std::string> unknownModules;
  {
    CCriticalSectionScope hold(m_documentLock);
    if (validated) {
      if (CompareXmlDocuments(m_profileDocument.get(), document.get()) == 0) {
        LogText(LogMessage, u"Config: No change in profile configuration.");
        document.reset();
      } else {
        LogText(LogMessage, u"Config: Loading new profile configuration.");
        unknownModules = UnknownModules(document.get());
        if (paths != nullptr) {
          // The order matters: the paths are stopped and loaded from the new document while the
          // old one still exists, because the assignment to m_profileDocument destroys it.
          paths->Stop();
          paths->LoadProfile(document.get());
        }
        m_profileDocument = std::move(document);
        StringCchCopyW(m_profilePath, MAX_PATH, choice.Path);
        result = 0;
      }
    } else if (!keepCurrent) {
      // No path, a missing file, or an unusable file that is not the running profile's: the old
      // profile must not run on for the new choice. The paths are cleared before their document is
      // freed.
      ClearPaths();
      m_profileDocument.reset();
      m_profilePath[0] = 0;
      document.reset();
    }
  }
  // A plug-in that does not exist leaves every path through it out.
  for (const std::string& id : unknownModules) {
    LogFormat(LogError, u"Config: Profile \"%s\" names the unknown module \"%s\".",
              choice.DisplayName[0] != 0 ? choice.DisplayName : choice.Path, Platform::ToUtf16(id).c_str());
  }
  // Runs after the lock is released and also when nothing was replaced, so a changed enable switch
  // takes effect on an unchanged profile.
  Activate();
  return result;
}

std::vector<std::string> CConfigManager::UnknownModules(CXmlNode* profile) {
  std::vector<std::string> unknown;
  if (profile == nullptr) return unknown;
  for (ProfileModule& module : ProfileModules(profile)) {
    if (!module.Readable || !m_host.HasPlugInModule(module.Id)) unknown.push_back(std::move(module.Text));
  }
  return unknown;
}

// Brings the paths in line with the switches and can be called repeatedly: they are started only
// from state 0 and stopped only from state 1. A profile given by file path skips the per-profile
// switch, since no listed profile carries one for it.
void CConfigManager::Activate() {
  CDataPathManager* paths = Paths();
  WCHAR baseName[kProfileNameChars] = {};
  GetProfileBaseName(baseName, kProfileNameChars);
  if (IsEnabled() != 0 && (m_apiFilePath.load() || IsProfileEnabled(baseName) != 0)) {
    if (paths != nullptr && paths->GetState() == 0) paths->Start();
    return;
  }
  if (paths != nullptr && paths->GetState() == 1) {
    paths->Stop();
  } else {
    // Stop is not called on paths that do not run, so the stopped state is reported from here
    // instead.
    ReportStopped();
  }
  if (paths != nullptr) paths->ClearPlugInConfigs();
}
