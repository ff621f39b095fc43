// Reading the basic format step's settings from its element of a data path.
#include "BasicFormatSettings.h"

#include <utility>
#include <vector>

#include "CXmlNode.h"
#include "FeedbackSettingsIo.h"

// Loads a step's settings from XML and owns the two feedback records kept with them. A record is
// made on construction, handed over on move and freed by its last holder. The settings' Read puts
// every field at its default first and then overrides those whose child element is found, using
// one node for all lookups.
CFeedbackRecord::CFeedbackRecord() { NewFeedbackSettings(&m_record); }

CFeedbackRecord::~CFeedbackRecord() { DeleteFeedbackSettings(&m_record); }

CFeedbackRecord::CFeedbackRecord(CFeedbackRecord&& other) noexcept : m_record(std::exchange(other.m_record, nullptr)) {}

CFeedbackRecord& CFeedbackRecord::operator=(CFeedbackRecord&& other) noexcept {
  if (this != &other) {
    DeleteFeedbackSettings(&m_record);
    // Nulling the source leaves one owner, so the record is not freed twice.
    m_record = std::exchange(other.m_record, nullptr);
  }
  return *this;
}

void CFeedbackRecord::Read(CXmlNode* element) { ReadFeedbackSettings(&m_record, element); }

namespace {

// The whole text of an element as UTF-16; no text is cut, however long.
std::u16string ValueText(CXmlNode& element) {
  // One extra unit holds the terminating zero: a 3-byte value gives 4 units, 8 bytes.
  const uint64_t units = uint64_t{element.GetValueLength()} + 1;  // never more units than UTF-8 bytes
  const uint64_t bytes = units * sizeof(WCHAR);
  // GetValueW takes a 32-bit byte count, so a larger value reads as empty.
  if (units == 1 || bytes > UINT32_MAX) return std::u16string();
  std::vector<WCHAR> buffer(static_cast<size_t>(units), 0);
  if (element.GetValueW(buffer.data(), static_cast<uint32_t>(bytes)) == 0) return std::u16string();
  return std::u16string(buffer.data());
}

bool HasValue(CXmlNode& element) { return element.GetValueLength() != 0; }

}  // namespace

void BasicFormatSettings::Read(CXmlNode* stepElement) {
  OnReceive.Read(nullptr);
  OnSend.Read(nullptr);
  HexBytes = 0;
  HexUnits = 0;
  SendData = SendDataUnchanged;
  Prefix.clear();
  Suffix.clear();
  SendTab = 0;
  SendEnter = 1;
  if (stepElement == nullptr) return;

  CXmlNode child;
  if (stepElement->FindChildPath(&child, "Feedback\\OnReceive") != 0) OnReceive.Read(&child);
  if (stepElement->FindChildPath(&child, "Feedback\\OnSend") != 0) OnSend.Read(&child);
  if (stepElement->FindChild(&child, "Prefix") != 0) Prefix = ValueText(child);
  if (stepElement->FindChild(&child, "Suffix") != 0) Suffix = ValueText(child);
  if (stepElement->FindChild(&child, "SendData") != 0 && HasValue(child)) {
    // The unsigned cast lets one comparison catch negatives too: -1 becomes 4294967295, above 3,
    // and ends as 1.
    const auto value = static_cast<uint32_t>(child.GetValueInt());
    SendData = value > SendDataLower ? SendDataUnchanged : value;
  }
  if (stepElement->FindChild(&child, "SendAsHex") != 0) {
    // At most one of the two hex fields is set; other values leave both 0.
    const int32_t value = child.GetValueInt();
    if (value == 1)
      HexBytes = 1;
    else if (value == 2)
      HexUnits = 2;
  }
  if (stepElement->FindChild(&child, "SendEnter") != 0) SendEnter = child.GetValueInt() != 0 ? 1u : 0u;
  if (stepElement->FindChild(&child, "SendTab") != 0) SendTab = child.GetValueInt() != 0 ? 1u : 0u;
}
