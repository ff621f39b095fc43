// Configuration documents: validity tests, comparison as compact text, the profile file
// of a Profile entry and the small queries over the main document.
#include "ConfigDocuments.h"

#include <string>

#include "CXmlNode.h"
#include "EngineLog.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"
#include "XmlHandle.h"

namespace {

// A fresh handle for out-parameters of find operations.
CXmlHandle NewHandle() { return CXmlHandle(new (std::nothrow) CXmlNode()); }

bool HasChildren(CXmlNode* node) { return node != nullptr && node->GetChildCount() > 0; }

// Text of an attribute as UTF-16; empty when absent.
std::u16string AttributeText(CXmlNode* node, const char* name) {
  // A missing attribute and one present with an empty value both come back as an empty string.
  // Callers that must tell them apart ask HasAttribute first. The node is dereferenced without a
  // test, so it must not be null.
  const char* value = node->GetAttribute(name, nullptr);
  return value != nullptr ? Platform::ToUtf16(value) : std::u16string();
}

bool HasAttribute(CXmlNode* node, const char* name) { return node->GetAttribute(name, nullptr) != nullptr; }

// Cuts the text to what the buffer holds and always terminates it. bufferChars must be at least 1,
// because bufferChars - 1 would wrap for 0. With 256, a text of 255 characters is copied whole and
// one of 300 keeps its first 255.
void CopyTruncated(const std::u16string& text, WCHAR* buffer, size_t bufferChars) {
  const size_t length = text.size() < bufferChars ? text.size() : bufferChars - 1;
  text.copy(buffer, length);
  buffer[length] = 0;
}

}  // namespace

bool IsValidConfigDocument(CXmlNode* document) {
  if (document == nullptr || document->Element() == nullptr) return false;
  if (document->IsName("OVConfig") == 0) return false;
  CXmlHandle profiles = NewHandle();
  // NewHandle allocates with nothrow, so a failed allocation shows up as an empty handle and must
  // be tested before get() is used. It makes the document invalid rather than throwing.
  if (!profiles || document->FindChild(profiles.get(), "Profiles") == 0 || !HasChildren(profiles.get())) return false;
  // A null out-parameter asks just whether such a child exists. Other children may stand before
  // it.
  return profiles->FindChild(nullptr, "Profile") != 0;
}

bool IsValidProfileDocument(CXmlNode* document) {
  EngineLog(LogMessage, u"Validating Orvane profile configuration.");
  if (document == nullptr || document->Element() == nullptr) return false;
  if (document->IsName("OVProfileConfig") == 0) return false;
  CXmlHandle plugIns = NewHandle(), list = NewHandle(), paths = NewHandle();
  if (!plugIns || !list || !paths) return false;
  if (document->FindChild(plugIns.get(), "PlugIns") == 0 || !HasChildren(plugIns.get())) return false;
  // The same handle serves Input and then Output, since nothing from the Input node is needed once
  // its children have been checked. The names of those children are not looked at, so
  // <Input><X/></Input> passes.
  if (plugIns->FindChild(list.get(), "Input") == 0 || !HasChildren(list.get())) return false;
  if (plugIns->FindChild(list.get(), "Output") == 0 || !HasChildren(list.get())) return false;
  if (document->FindChild(paths.get(), "DataPaths") == 0) return false;
  return paths->FindChild(nullptr, "Path") != 0;
}

std::string XmlDocumentText(CXmlNode* document) {
  if (document == nullptr || document->Element() == nullptr) return std::string();
  // The length is taken to include the terminator: the buffer is filled at that size and the last
  // character is dropped afterwards, so a length of 5 yields 4 characters of text. Length 0 has to
  // leave early, or length - 1 would wrap.
  const uint32_t length = document->GetStringLength(1);
  if (length == 0) return std::string();
  std::string text(length, '\0');
  if (document->ToString(text.data(), static_cast<int32_t>(length)) == 0) return std::string();
  text.resize(length - 1);
  return text;
}

uint32_t CompareXmlDocuments(CXmlNode* first, CXmlNode* second) {
  // A missing document differs from everything, even from another missing one, so two null
  // pointers give 1.
  if (first == nullptr || second == nullptr || first->Element() == nullptr || second->Element() == nullptr) return 1;
  // Different lengths settle the answer without building either string. Equal lengths prove
  // nothing yet, so the full texts are compared next. That comparison is textual: the same
  // attributes in another order count as a difference.
  if (first->GetStringLength(0) != second->GetStringLength(0)) return 1;
  return XmlDocumentText(first) == XmlDocumentText(second) ? 0u : 1u;
}

bool IsSafeProfileFileName(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return false;
  const std::u16string_view text(name);
  // Two adjacent dots are refused anywhere, so "a..b" fails along with "..", while the single dot
  // in "x.y" passes.
  if (text.find(u"..") != std::u16string_view::npos) return false;
  for (const char16_t c : text) {
    // Control characters end at 0x1F, so a space (0x20) is accepted; 0x7F lies outside that range
    // and needs its own test. Percent sequences are not decoded: "My%20Profile" is judged, and
    // later used, as it stands.
    if (c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':') return false;
  }
  return true;
}

std::vector<std::pair<std::u16string, std::u16string>> UnsafeProfileEntries(CXmlNode* mainDocument) {
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  if (mainDocument == nullptr || mainDocument->Element() == nullptr) return entries;
  CXmlHandle profiles = NewHandle(), profile = NewHandle();
  // An empty list is also the answer when an allocation fails or there is no Profiles element.
  if (!profiles || !profile || mainDocument->FindChild(profiles.get(), "Profiles") == 0) return entries;
  const int32_t count = profiles->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    // One handle is refilled for every child, so whatever is needed from an entry must be copied
    // out as strings before the next round.
    if (profiles->GetChild(profile.get(), i) == 0 || profile->IsName("Profile") == 0) continue;
    std::u16string name = AttributeText(profile.get(), "name");
    std::u16string fileName = AttributeText(profile.get(), "filename");
    // An entry without both names is passed over anyway.
    if (name.empty() || fileName.empty() || IsSafeProfileFileName(fileName.c_str())) continue;
    entries.emplace_back(std::move(name), std::move(fileName));
  }
  return entries;
}

bool FormProfilePath(const WCHAR* baseName, WCHAR* path) {
  path[0] = 0;
  WCHAR folder[MAX_PATH] = {};
  if (!GetAppPath(u"\\Config\\Profiles", folder)) return false;
  // The 5 covers the backslash and the four characters of ".xml". The terminator is not counted,
  // hence the >= below: with a MAX_PATH of 260, a folder of 40 characters leaves room for a name
  // of 214 (40 + 214 + 5 = 259), and 215 is refused.
  const size_t needed = static_cast<size_t>(lstrlenW(folder)) + static_cast<size_t>(lstrlenW(baseName)) + 5;
  if (needed >= MAX_PATH) return false;
  StringCchPrintfW(path, MAX_PATH, u"%s\\%s.xml", folder, baseName);
  return true;
}

bool GetMainConfigPath(WCHAR* path) { return GetAppPath(FileNames::kConfigPath, path); }
bool GetDefinitionPath(WCHAR* path) { return GetAppPath(FileNames::kDefinitionPath, path); }

bool GetProfileFilePath(CXmlNode* profile, WCHAR* path, WCHAR* baseName, WCHAR* displayName) {
  if (profile == nullptr || profile->Element() == nullptr) return false;
  const std::u16string name = AttributeText(profile, "name");
  const std::u16string fileName = AttributeText(profile, "filename");
  // This exit comes before the first write to path, so the caller's buffer keeps its old content.
  // The refusal further down empties it instead.
  if (name.empty() || fileName.empty()) return false;
  WCHAR folder[MAX_PATH] = {};
  const bool folderKnown = GetAppPath(u"\\Config\\Profiles", folder);
  // The folder alone never remains in path on return: it is either emptied by the refusal or
  // overwritten with the full file path.
  StringCchCopyW(path, MAX_PATH, folder);
  // A filename of 256 characters or more is refused here, so the later copy into baseName never
  // cuts it and baseName always matches the file in path. The display name has no such limit and
  // may be shortened to 255 characters. On refusal neither name buffer is written.
  if (!folderKnown || fileName.size() >= kProfileNameChars ||
      static_cast<size_t>(lstrlenW(folder)) + fileName.size() + 5 >= MAX_PATH ||
      !IsSafeProfileFileName(fileName.c_str())) {
    path[0] = 0;
    return false;
  }
  StringCchPrintfW(path, MAX_PATH, u"%s\\%s.xml", folder, fileName.c_str());
  CopyTruncated(fileName, baseName, kProfileNameChars);
  CopyTruncated(name, displayName, kProfileNameChars);
  return true;
}

bool IsEngineEnabled(CXmlNode* mainDocument) {
  if (mainDocument == nullptr || mainDocument->Element() == nullptr) return false;
  CXmlHandle enabled = NewHandle();
  // A failed allocation is treated like an absent element, so the engine counts as enabled in both
  // cases.
  if (!enabled || mainDocument->FindChild(enabled.get(), "Enabled") == 0) return true;
  return enabled->GetValueInt() != 0;
}

bool IsProfileEnabledIn(CXmlNode* mainDocument, const WCHAR* baseName) {
  if (mainDocument == nullptr || mainDocument->Element() == nullptr || baseName == nullptr) return false;
  // This follows the document test, so an empty name still gives false when there is no document.
  if (baseName[0] == 0) return true;
  CXmlHandle profiles = NewHandle(), profile = NewHandle();
  if (!profiles || !profile || mainDocument->FindChild(profiles.get(), "Profiles") == 0) return false;
  const int32_t count = profiles->GetChildCount();
  // First by file name, then by display name for an entry without any filename.
  for (int32_t i = 0; i < count; ++i) {
    if (profiles->GetChild(profile.get(), i) == 0 || profile->IsName("Profile") == 0) continue;
    if (HasAttribute(profile.get(), "filename") &&
        lstrcmpiW(AttributeText(profile.get(), "filename").c_str(), baseName) == 0) {
      // The first entry with this filename decides, and later duplicates are not consulted. A
      // missing enabled attribute counts as 1.
      return profile->GetAttributeBool("enabled", 1) != 0;
    }
  }
  // This pass starts after the whole list has failed to match by filename, so a filename match
  // near the end wins over a display name match near the start.
  for (int32_t i = 0; i < count; ++i) {
    if (profiles->GetChild(profile.get(), i) == 0 || profile->IsName("Profile") == 0) continue;
    if (HasAttribute(profile.get(), "name") && lstrcmpiW(AttributeText(profile.get(), "name").c_str(), baseName) == 0) {
      // A display name match whose entry has a filename ends the search with false. For baseName
      // "Foo", name="Foo" filename="Bar" is refused, while name="Foo" alone answers by its enabled
      // attribute. An empty filename attribute still counts as present.
      if (HasAttribute(profile.get(), "filename")) return false;
      return profile->GetAttributeBool("enabled", 1) != 0;
    }
  }
  return false;
}

bool HasTitle(CXmlNode* titles, const WCHAR* title) {
  if (titles == nullptr || titles->Element() == nullptr || title == nullptr) return false;
  CXmlHandle child = NewHandle();
  if (!child) return false;
  const int32_t count = titles->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    if (titles->GetChild(child.get(), i) == 0 || child->IsName("Title") == 0) continue;
    // 260 bytes: a title of more than 129 UTF-8 bytes cannot be read and matches nothing.
    WCHAR text[MAX_PATH] = {};
    // An unreadable title is skipped, so the ones after it can still match.
    if (child->GetValueW(text, MAX_PATH) == 0) continue;
    // Case matters here, unlike the profile name comparisons, which use lstrcmpiW.
    if (lstrcmpW(text, title) == 0) return true;
  }
  return false;
}

bool HasDesktopTitle(CXmlNode* application) {
  if (application == nullptr || application->Element() == nullptr) return false;
  CXmlHandle titles = NewHandle();
  if (!titles || application->FindChild(titles.get(), "Titles") == 0) return false;
  return HasTitle(titles.get(), u"Desktop");
}

bool FindProfileIn(CXmlNode* mainDocument, const WCHAR* name, uint32_t* hasApplications) {
  // Cleared before the first exit, so the flag is defined even when the answer is false.
  if (hasApplications != nullptr) *hasApplications = 0;
  if (mainDocument == nullptr || mainDocument->Element() == nullptr || name == nullptr) return false;
  CXmlHandle profiles = NewHandle(), profile = NewHandle(), applications = NewHandle();
  if (!profiles || !profile || !applications || mainDocument->FindChild(profiles.get(), "Profiles") == 0) return false;
  const int32_t count = profiles->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    if (profiles->GetChild(profile.get(), i) == 0 || profile->IsName("Profile") == 0) continue;
    if (!HasAttribute(profile.get(), "name") || lstrcmpiW(AttributeText(profile.get(), "name").c_str(), name) != 0)
      continue;
    // A null hasApplications skips this lookup. An Applications element without an Application
    // child leaves the flag at 0.
    if (hasApplications != nullptr && profile->FindChild(applications.get(), "Applications") != 0 &&
        applications->FindChild(nullptr, "Application") != 0) {
      *hasApplications = 1;
    }
    // The first entry with the name ends the search, even if a later duplicate is the one with
    // applications.
    return true;
  }
  return false;
}
