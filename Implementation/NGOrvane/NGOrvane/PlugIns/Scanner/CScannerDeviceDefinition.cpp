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

constexpr int32_t kDeviceTypeScanner = 0;  // the Device element's devicetype of a scanner source

// The device settings of every full definition, as the attribute texts they are written.
constexpr const char* kAllocateForBinaryMaximum = "2";
constexpr const char* kSoftTriggerTimeoutDefault = "3000";  // milliseconds
constexpr const char* kSoftTriggerTimeoutMinimum = "100";
constexpr const char* kSoftTriggerTimeoutMaximum = "5000";
constexpr const char* kReconnectionTimeoutDefault = "60000";  // milliseconds
constexpr const char* kReconnectionTimeoutMinimum = "30000";
constexpr const char* kReconnectionTimeoutMaximum = "300000";

void WriteAllocateForBinaryDefinition(CXmlNode* element) {
  if (const CXmlHandle binary = ScannerParamXml::FindOrAdd(element, "AllocateForBinary")) {
    SetAttributes(binary.get(),
                  {{"type", "integer"}, {"default", "0"}, {"min", "0"}, {"max", kAllocateForBinaryMaximum}});
  }
}

// SoftTrigger, written anew.
void WriteSoftTriggerDefinition(CXmlNode* element) {
  while (ScannerParamXml::Remove(element, "SoftTrigger")) {}
  const CXmlHandle soft = ScannerParamXml::Add(element, "SoftTrigger");
  if (!soft) return;
  if (const CXmlHandle enabled = ScannerParamXml::Add(soft.get(), "Enabled")) {
    SetAttributes(enabled.get(), {{"default", "0"}, {"type", "bool"}});
  }
  if (const CXmlHandle timeout = ScannerParamXml::Add(soft.get(), "Timeout")) {
    SetAttributes(timeout.get(), {{"default", kSoftTriggerTimeoutDefault},
                                  {"type", "integer"},
                                  {"min", kSoftTriggerTimeoutMinimum},
                                  {"max", kSoftTriggerTimeoutMaximum}});
  }
}

// SingleScanMode, defaulting to the plug-in's setting.
void WriteSingleScanModeDefinition(CXmlNode* element) {
  if (const CXmlHandle single = ScannerParamXml::FindOrAdd(element, "SingleScanMode")) {
    const CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
    const bool singleScanDefault = plugIn != nullptr && plugIn->SingleScanModeDefault();
    SetAttributes(single.get(), {{"type", "bool"}, {"default", singleScanDefault ? "1" : "0"}});
  }
}

// The wireless scanner's reconnection time-out (the element's name is spelt as stored).
void WriteReconnectionTimeoutDefinition(CXmlNode* element) {
  if (const CXmlHandle reconnection = ScannerParamXml::FindOrAdd(element, "ReconectionTimeout")) {
    SetAttributes(reconnection.get(), {{"type", "integer"},
                                       {"default", kReconnectionTimeoutDefault},
                                       {"min", kReconnectionTimeoutMinimum},
                                       {"max", kReconnectionTimeoutMaximum}});
  }
}

}  // namespace

uint32_t CScannerDevice::WriteBasicDefinition(CXmlNode* element) {
  if (element == nullptr) return 0;
  element->SetName("Device");
  element->SetAttributeW("desc", m_name, 1);
  element->SetAttributeInt("id", static_cast<int32_t>(m_id.load()), 1);
  element->SetAttributeW("name", m_friendlyName, 1);
  element->SetAttributeInt("devicetype", kDeviceTypeScanner, 1);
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
  if (templateRoot != nullptr)
    CScannerDriverParams(Library(), m_handle, m_name).WriteDefinitionParts(element, templateRoot);

  WriteAllocateForBinaryDefinition(element);
  WriteSoftTriggerDefinition(element);
  if (!external) WriteSingleScanModeDefinition(element);
  if (m_wireless) WriteReconnectionTimeoutDefinition(element);
  LogFormat(LogMessage, u"Successfully created the definition : %s.", m_name);
  if (!external) Close();
  return 1;
}
