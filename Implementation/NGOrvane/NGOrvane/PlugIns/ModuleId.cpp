// Reading and writing a module identifier as the "id" attribute of an XML element.
#include "ModuleIdXml.h"

#include "CXmlNode.h"

bool ReadModuleId(CXmlNode* element, ModuleId* id) {
  if (element == nullptr || id == nullptr || element->FindAttribute("id") == nullptr) return false;
  WCHAR text[12] = {};
  // A longer value is cut: only the first 11 characters name the module.
  WCHAR full[MAX_PATH] = {};
  if (!element->GetAttributeW("id", full, sizeof full, nullptr)) {
    const char* value = element->GetAttribute("id", "");
    for (int i = 0; i < 11 && value[i] != '\0'; ++i) text[i] = static_cast<unsigned char>(value[i]);
  } else {
    for (int i = 0; i < 11 && full[i] != 0; ++i) text[i] = full[i];
  }
  *id = ModuleIdFromText(text);
  return true;
}

void WriteModuleId(CXmlNode* element, const ModuleId& id) {
  char text[12];
  ModuleIdToText(id, text);
  element->SetAttribute("id", text, 1);
}
