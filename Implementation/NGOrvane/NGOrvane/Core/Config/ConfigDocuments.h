// Configuration documents: the validity tests of the main configuration (OVConfig) and
// of a profile (OVProfileConfig), their comparison as compact text, the mapping of a
// Profile entry to its file in Config\Profiles, and the small queries over the main
// document (engine enabled, profile enabled, titles). Pure functions over CXmlNode
// handles; the configuration manager calls them under its document lock.
//
//   if (IsValidConfigDocument(doc) && CompareXmlDocuments(current, doc) != 0) { ...apply... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Base/PlatformTypes.h"

class CXmlNode;

// The profile name fields: 255 characters and the terminator.
inline constexpr size_t kProfileNameChars = 256;

// True when the document is a usable main configuration: root OVConfig with a Profiles
// child that has children, one of them named Profile.
bool IsValidConfigDocument(CXmlNode* document);
// True when the document is a usable profile: root OVProfileConfig, PlugIns with children
// and non-empty Input and Output lists, and DataPaths with a Path. Logs at level 3
// through the engine log hook.
bool IsValidProfileDocument(CXmlNode* document);
// 0 when both exist and serialise to the same compact text, 1 otherwise.
uint32_t CompareXmlDocuments(CXmlNode* first, CXmlNode* second);
// The compact text of a document (no declaration); empty for none.
std::string XmlDocumentText(CXmlNode* document);

// A profile "filename" must stay a single file name inside the Profiles folder: no path
// separator, no "..", no drive or device prefix (':'), no control character, not empty.
bool IsSafeProfileFileName(const WCHAR* name);

// The Profile entries of a main document whose filename is not a safe file name, as
// {name, filename}, in document order.
std::vector<std::pair<std::u16string, std::u16string>> UnsafeProfileEntries(CXmlNode* mainDocument);

// The profile file of a Profile entry. Both "name" and "filename" must be present and
// not empty, else nothing is written and the answer is false. An over-long or unsafe
// filename empties path and answers false. Otherwise path is
// <program folder>\Config\Profiles\<filename>.xml, baseName the filename and displayName
// the name (empty when it cannot be read); answers true. path: MAX_PATH characters,
// names: kProfileNameChars characters.
bool GetProfileFilePath(CXmlNode* profile, WCHAR* path, WCHAR* baseName, WCHAR* displayName);
// <program folder>\Config\Profiles\<baseName>.xml; false (path empty) when it does not fit.
bool FormProfilePath(const WCHAR* baseName, WCHAR* path);
// <program folder>\Config\OVConfig.xml (and the other files of the folder).
bool GetMainConfigPath(WCHAR* path);
bool GetDefinitionPath(WCHAR* path);

// The Enabled rule: false without a document; true without an Enabled element;
// otherwise false only when its integer value is 0.
bool IsEngineEnabled(CXmlNode* mainDocument);
// The enabled attribute of the profile with that file base name (see the algorithm in
// the implementation); false without a document or name, true for an empty name.
bool IsProfileEnabledIn(CXmlNode* mainDocument, const WCHAR* baseName);
// True when a Title child of titles equals the window title exactly.
bool HasTitle(CXmlNode* titles, const WCHAR* title);
// True when the Application entry's Titles list holds "Desktop".
bool HasDesktopTitle(CXmlNode* application);
// True when a Profile has name equal to name (ASCII case ignored); hasApplications set
// when it has an Applications element with an Application child.
bool FindProfileIn(CXmlNode* mainDocument, const WCHAR* name, uint32_t* hasApplications);
