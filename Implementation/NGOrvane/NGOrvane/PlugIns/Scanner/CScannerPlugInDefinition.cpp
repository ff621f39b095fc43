// CScannerPlugIn: the scanners' part of the definition document. The template (built
// in, merged with the optional template file) is made anew for every call; each
// scanner writes its Device element from it, and one scanner is marked as the default.
#include <cstdint>
#include <string>

#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "CXmlNode.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "ScannerDefinitionTemplate.h"
#include "ScannerDriverParams.h"
#include "ScannerParamXml.h"
#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"
#include "XmlHandle.h"

namespace {

using RegistryNames::kScannerKey;
using RegistryNames::kVehicleModelValue;
constexpr const char16_t* kDefaultVehicleModel = u"HBV410";

std::u16string ToUpper(std::u16string text) {
  for (char16_t& c : text) c = CharUpperW1(c);
  return text;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The Device element's desc names this scanner (ASCII case ignored).
bool DescNames(CXmlNode* device, const std::string& name) {
  const char* desc = device->GetAttribute("desc", nullptr);
  if (desc == nullptr) return false;
  const std::string text(desc);
  if (text.size() != name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(name[i])) return false;
  }
  return true;
}

}  // namespace

std::u16string CScannerPlugIn::VehicleModelName() {
  std::u16string name = kDefaultVehicleModel;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannerKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    WCHAR value[128] = {};
    DWORD type = 0;
    DWORD size = sizeof value - sizeof(WCHAR);
    if (RegQueryValueExW(key, kVehicleModelValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      name = value;
    }
    RegCloseKey(key);
  }
  return ToUpper(name);
}

bool CScannerPlugIn::IsVehicleModel() const {
  const std::u16string model = VehicleModelName();
  if (model.empty()) return false;
  WCHAR oem[MAX_PATH] = {};
  if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0)) return false;
  oem[MAX_PATH - 1] = 0;
  return ToUpper(oem).find(model) != std::u16string::npos;
}

void CScannerPlugIn::BuildTemplate(CXmlNode* document) {
  ScannerDefinitionTemplate::Build(document, u"Scanner Input Plug-In");
}

void CScannerPlugIn::MergeTemplateFile(CXmlNode* templateRoot, CXmlNode* fileDocument) {
  ScannerDefinitionTemplate::Merge(templateRoot, fileDocument);
}

uint32_t CScannerPlugIn::IsKnownVknAttribute(uint32_t number) { return ScannerVkn::IsKnownAttribute(number) ? 1 : 0; }

uint32_t CScannerPlugIn::IsReadOnlyVknAttribute(uint32_t number) {
  return ScannerVkn::IsReadOnlyAttribute(number) ? 1 : 0;
}

uint32_t CScannerPlugIn::GetConfigDefinition(CXmlNode* element) {
  if (element == nullptr) return 1;
  // Without memory for the template the scanners still get their basic definitions.
  const CXmlHandle templ(CreateXmlDocument());
  if (templ) {
    BuildTemplate(templ.get());
    WCHAR path[MAX_PATH] = {};
    // A missing, oversized or malformed file leaves the built-in template.
    if (GetAppPath(FileNames::kScannerTemplatePath, path, MAX_PATH))
      ScannerDefinitionTemplate::MergeFromFile(templ.get(), path);
  }
  if (m_scanners.empty()) EnumerateScanners();
  WriteScannerDefinitions(element, templ.get());
  return 0;
}

void CScannerPlugIn::WriteScannerDefinitions(CXmlNode* element, CXmlNode* templateRoot) {
  const bool vehicle = IsVehicleModel();
  // Taken and cleared in one step: a change reported while the scanners are written
  // stays set for the rewrite it asks for.
  const bool changed = m_definitionChanged.exchange(false);
  const CScannerDevice* previouslyEnabled = nullptr;
  const CScannerDevice* newlyConnected = nullptr;
  for (CScannerDevice* scanner : m_scanners) {
    const std::string name = Platform::ToUtf8(scanner->GetName());
    CXmlHandle device;
    ScannerParamXml::ForEachChild(element, "Device", [&](CXmlNode* child, int32_t) {
      if (!device && DescNames(child, name)) device = MakeXmlHandle(child);
    });
    if (device) {
      const CXmlHandle enabled = ScannerParamXml::Find(device.get(), "Enabled");
      if (enabled && enabled->GetAttributeBool("default", 0) != 0 && previouslyEnabled == nullptr) {
        previouslyEnabled = scanner;
      }
    } else {
      device = ScannerParamXml::Add(element, "Device");
      if (!device) continue;
    }
    scanner->WriteBasicDefinition(device.get());
    // The vehicle computer offers full definitions of its wireless scanners only.
    if (vehicle && !scanner->IsWireless()) continue;
    if (!changed) {
      if (!scanner->IsExternal()) scanner->WriteDefinition(device.get(), templateRoot);
    } else if (scanner->IsExternal() && scanner->GetState() == ScannerReading) {
      // The rewrite after an external scanner's first connection.
      scanner->WriteDefinition(device.get(), templateRoot);
      if (m_firstAvailableMode && newlyConnected == nullptr) newlyConnected = scanner;
    }
  }
  const CScannerDevice* defaultScanner = newlyConnected;
  if (defaultScanner == nullptr) defaultScanner = previouslyEnabled;
  if (defaultScanner == nullptr && !m_scanners.empty()) defaultScanner = m_scanners.front();

  // Device elements of scanners no longer found go; the others get their Enabled default.
  for (int32_t i = element->GetChildCount() - 1; i >= 0; --i) {
    CXmlHandle device = ScannerParamXml::NewHandle(element);
    if (!device || element->GetChild(device.get(), i) == 0 || device->IsName("Device") == 0) continue;
    const CScannerDevice* owner = nullptr;
    for (const CScannerDevice* scanner : m_scanners) {
      if (DescNames(device.get(), Platform::ToUtf8(scanner->GetName()))) {
        owner = scanner;
        break;
      }
    }
    if (owner == nullptr) {
      element->RemoveChild(device.get());
      continue;
    }
    if (const CXmlHandle enabled = ScannerParamXml::FindOrAdd(device.get(), "Enabled")) {
      enabled->SetAttribute("default", owner == defaultScanner ? "1" : "0", 1);
      enabled->SetAttribute("type", "bool", 1);
    }
  }
}
