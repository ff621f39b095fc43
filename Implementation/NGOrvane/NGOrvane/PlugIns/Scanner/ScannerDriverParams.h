// The scanner's driver parameters of a Device element (decoders, scan, reader and
// interface parameters, VKN attributes, the scanner's own decode feedback) as the
// device applies them, and the scanner's current values as a Device element.
//
// For now only the outline the device's configuration needs: each Apply call reports
// whether its element exists and sends nothing to the scanner, so the read time-out
// and the reader trigger mode keep their defaults; the current values are the
// scanner's name and enabled flag only.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

class CXmlNode;

namespace ScannerDriverParams {

// True when the element is given (the device's configuration result counts it).
bool ApplyDecoders(CXmlNode* decoders);
bool ApplyScanParams(CXmlNode* scanParams);
bool ApplyReaderParams(CXmlNode* readerParams);
bool ApplyInterfaceParams(CXmlNode* interfaceParams);
// The number of VKN attributes the scanner supports; 0 while none are handled.
uint32_t GetVknAttributeCount();
void ApplyVknAttributes(CXmlNode* vknAttributes);
// Pushes the decode feedback to the scanner; nothing yet.
void SetLocalFeedback();
// Makes element a Device element with desc = name and an Enabled child.
void WriteCurrentValues(CXmlNode* element, LPCWSTR name, bool enabled);

} // namespace ScannerDriverParams
