// The outline of the scanner's driver parameters: element presence for the device's
// configuration result, and the name and enabled flag as current values.
#include "ScannerDriverParams.h"

#include "CXmlNode.h"

namespace ScannerDriverParams {

bool ApplyDecoders(CXmlNode* decoders) { return decoders != nullptr; }
bool ApplyScanParams(CXmlNode* scanParams) { return scanParams != nullptr; }
bool ApplyReaderParams(CXmlNode* readerParams) { return readerParams != nullptr; }
bool ApplyInterfaceParams(CXmlNode* interfaceParams) { return interfaceParams != nullptr; }
uint32_t GetVknAttributeCount() { return 0; }
void ApplyVknAttributes(CXmlNode* vknAttributes) { (void)vknAttributes; }
void SetLocalFeedback() {}

void WriteCurrentValues(CXmlNode* element, LPCWSTR name, bool enabled) {
  if (element == nullptr) return;
  element->SetName("Device");
  element->SetAttributeW("desc", name, 1);
  CXmlNode* child = element->CreateHandle();
  if (child == nullptr) return;
  if (element->AddChild(child, "Enabled", nullptr)) child->SetValueInt(enabled ? 1 : 0);
  element->ReleaseHandle(child);
}

} // namespace ScannerDriverParams
