// CScannerDevice's part of the configuration definition: the basic Device element every
// scanner gets, and the full definition written from the scanner's answers (opened for
// it when it is not external) and the definition template.
#include <initializer_list>
#include <utility>

#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "CXmlNode.h"
#include "ScannerDriverParams.h"
#include "ScannerParamXml.h"

namespace {

void SetAttributes(CXmlNode* element, std::initializer_list<std::pair<const char*, const char*>> attributes) {
  for (const auto& [name, value] : attributes) element->SetAttribute(name, value, 1);
}

} // namespace

uint32_t CScannerDevice::WriteBasicDefinition(CXmlNode* element) {
  if (element == nullptr) return 0;
  element->SetName("Device");
  element->SetAttributeW("desc", m_name, 1);
  element->SetAttributeInt("id", static_cast<int32_t>(m_id.load()), 1);
  element->SetAttributeW("name", m_friendlyName, 1);
  element->SetAttributeInt("devicetype", 0, 1);  // a scanner source
  if (const CXmlHandle enabled = ScannerParamXml::FindOrAdd(element, "Enabled")) {
    SetAttributes(enabled.get(), {{"default", "0"}, {"type", "bool"}});
  }
  LogFormat(LogMessage, u"Successfully created the Basic definition : %s.", m_name);
  return 1;
}

uint32_t CScannerDevice::WriteDefinition(CXmlNode* element, CXmlNode* templateRoot) {
  if (element == nullptr) return 0;
  const bool external = m_external;
  // The scanner must answer: one that is not external is opened (or enabled) for it.
  if (!external && OpenAndEnable() == 0) {
    LogFormat(LogError, u"Failed to create the definition : %s.", m_name);
    return 0;
  }
  if (templateRoot != nullptr) CScannerDriverParams(Library(), m_handle, m_name).WriteDefinitionParts(element, templateRoot);

  if (const CXmlHandle binary = ScannerParamXml::FindOrAdd(element, "AllocateForBinary")) {
    SetAttributes(binary.get(), {{"type", "integer"}, {"default", "0"}, {"min", "0"}, {"max", "2"}});
  }
  while (ScannerParamXml::Remove(element, "SoftTrigger")) {
  }
  if (const CXmlHandle soft = ScannerParamXml::Add(element, "SoftTrigger")) {
    if (const CXmlHandle enabled = ScannerParamXml::Add(soft.get(), "Enabled")) {
      SetAttributes(enabled.get(), {{"default", "0"}, {"type", "bool"}});
    }
    if (const CXmlHandle timeout = ScannerParamXml::Add(soft.get(), "Timeout")) {
      SetAttributes(timeout.get(), {{"default", "3000"}, {"type", "integer"}, {"min", "100"}, {"max", "5000"}});
    }
  }
  if (!external) {
    if (const CXmlHandle single = ScannerParamXml::FindOrAdd(element, "SingleScanMode")) {
      const CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
      const bool singleScanDefault = plugIn != nullptr && plugIn->SingleScanModeDefault();
      SetAttributes(single.get(), {{"type", "bool"}, {"default", singleScanDefault ? "1" : "0"}});
    }
  }
  if (m_wireless) {
    if (const CXmlHandle reconnection = ScannerParamXml::FindOrAdd(element, "ReconectionTimeout")) {
      SetAttributes(reconnection.get(),
                    {{"type", "integer"}, {"default", "60000"}, {"min", "30000"}, {"max", "300000"}});
    }
  }
  LogFormat(LogMessage, u"Successfully created the definition : %s.", m_name);
  if (!external) Close();
  return 1;
}
