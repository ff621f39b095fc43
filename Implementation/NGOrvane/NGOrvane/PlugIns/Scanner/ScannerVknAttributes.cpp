// The scanner's VKN attributes: the attribute-number tests, reading and setting one
// attribute record (numbers, texts and byte arrays through buffers of the caller), the
// defaults written before every application, a VKNAttributes element laid over the
// scanner, and the VKN part of the scanner's definition.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CXmlNode.h"
#include "ScannerDriverParams.h"
#include "ScannerParamRecord.h"
#include "ScannerParamXml.h"
#include "Text/PlatformText.h"

namespace ScannerVkn {

bool IsKnownAttribute(uint32_t id) {
  static constexpr uint32_t kKnown[] = {402, 533, 534, 535, 536, 541, 549, 550, 552, 558, 559, 604,   607,  608,
                                        610, 673, 768, 769, 770, 779, 780, 784, 787, 793, 794, 20004, 20007};
  return std::find(std::begin(kKnown), std::end(kKnown), id) != std::end(kKnown);
}

bool IsReadOnlyAttribute(uint32_t id) {
  static constexpr uint32_t kReadOnly[] = {533, 534, 535, 536, 541, 549, 552, 604, 608, 784, 793, 20004, 20007};
  return std::find(std::begin(kReadOnly), std::end(kReadOnly), id) != std::end(kReadOnly);
}

}  // namespace ScannerVkn

namespace {

// The attributes written before every application of a VKNAttributes element.
struct VknDefault {
  uint32_t id;
  uint16_t value;
  const char16_t* text;  // the value of a text attribute
};
constexpr VknDefault kVknDefaults[] = {
    {549, 0, nullptr}, {552, 0, u"00000"}, {604, 2, nullptr}, {608, 0, nullptr}, {784, 3, nullptr},
};

// One attribute record with the buffer of a text or byte-array attribute.
class CVknRecord {
public:
  explicit CVknRecord(uint32_t id) : m_record(SCAN_ATTRIBUTE_RECORD_SIZE) {
    // The number travels in the record; the bytes in use stay at the two size words.
    m_record.Put(SCAN_VKN_OFFSET_ID, id, false);
  }

  // Reads the attribute; a text or byte array is read again into a buffer of the length
  // the library asks for. True when the (last) read answered success.
  bool Read(const CScannerDriverParams& params) {
    const CScannerLibrary& library = params.Library();
    DWORD result = library.CallVknGetAttribute(params.Handle(), 0, m_record.Data());
    if (result == SCAN_E_BUFFER_TOO_SMALL) {
      m_record.Check();
      if (!IsBuffered() || !m_record.Covers(SCAN_VKN_OFFSET_VALUE, 2)) return false;
      SetBuffer(Length());
      result = library.CallVknGetAttribute(params.Handle(), 0, m_record.Data());
    }
    if (result != SCAN_SUCCESS) return false;
    m_record.Check();
    return m_record.Covers(SCAN_VKN_OFFSET_PROPERTY, 1);
  }

  char Type() const { return static_cast<char>(m_record.Byte(SCAN_VKN_OFFSET_TYPE)); }
  uint8_t Property() const { return m_record.Byte(SCAN_VKN_OFFSET_PROPERTY); }
  bool Settable() const { return (Property() & SCAN_VKN_SETTABLE) != 0; }
  bool IsBuffered() const { return Type() == 'S' || Type() == 'A'; }

  // The number as the type gives it (0 for bytes the record does not cover).
  int32_t Number() const {
    uint8_t bytes[4] = {};
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = m_record.Byte(SCAN_VKN_OFFSET_VALUE + i);
    const uint32_t raw = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    switch (Type()) {
      case 'B': return static_cast<int32_t>(raw & 0xFF);
      case 'C': return static_cast<int8_t>(raw & 0xFF);
      case 'F': return (raw & 0xFFFF) != 0 ? 1 : 0;
      case 'W': return static_cast<int32_t>(raw & 0xFFFF);
      case 'I': return static_cast<int16_t>(raw & 0xFFFF);
      default: return static_cast<int32_t>(raw);
    }
  }
  // The text of an S attribute (at most the buffer, up to its first NUL).
  std::u16string Text() const {
    const size_t units = std::min<size_t>(Length(), m_buffer.size() / sizeof(char16_t));
    std::u16string text(units, u'\0');
    if (units != 0) std::memcpy(text.data(), m_buffer.data(), units * sizeof(char16_t));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
  }
  // The bytes of an A attribute (at most the buffer).
  std::vector<uint8_t> Bytes() const {
    const size_t count = std::min<size_t>(Length(), m_buffer.size());
    return std::vector<uint8_t>(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }

  // The value by type: B the low byte; F, W, I 16 bits; D, L 32 bits.
  void SetNumber(uint32_t value) {
    switch (Type()) {
      case 'B':
      case 'C': value &= 0xFF; break;
      case 'F':
      case 'W':
      case 'I': value &= 0xFFFF; break;
      default: break;
    }
    m_record.Put(SCAN_VKN_OFFSET_VALUE, value);
  }
  // A new text (with its NUL) in a buffer of its own; false when it is too long.
  bool SetText(const std::u16string& text) {
    if (text.size() + 1 > 0xFFFF) return false;
    SetBuffer(static_cast<uint16_t>(text.size() + 1));
    std::memcpy(m_buffer.data(), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return true;
  }

  // Sets the attribute; logs the outcome.
  void Write(const CScannerDriverParams& params, uint32_t id) {
    const DWORD result = params.Library().CallVknSetAttribute(params.Handle(), m_record.Data());
    if (result == SCAN_SUCCESS) {
      params.Log(LogMessage, u"Scanner:%s VKN Attribute %d set successfully.", params.Name(), static_cast<int>(id));
    } else {
      params.Log(LogError, u"Scanner:%s set VKN Attribute %d failed. Error : %x", params.Name(), static_cast<int>(id),
                 result);
    }
  }

private:
  uint16_t Length() const {
    return static_cast<uint16_t>(m_record.Byte(SCAN_VKN_OFFSET_VALUE) | m_record.Byte(SCAN_VKN_OFFSET_VALUE + 1) << 8);
  }
  // A zeroed buffer of length units (S) or bytes (A), its length and pointer in the record.
  void SetBuffer(uint16_t length) {
    const size_t unit = Type() == 'S' ? sizeof(char16_t) : 1;
    // One unit more than asked keeps a text NUL-ended whatever the library writes.
    m_buffer.assign((static_cast<size_t>(length) + 1) * unit, 0);
    m_record.PutBytes(SCAN_VKN_OFFSET_VALUE, &length, sizeof length);
    void* pointer = m_buffer.data();
    m_record.PutBytes(SCAN_VKN_OFFSET_BUFFER, &pointer, sizeof pointer);
  }

  CScannerParamRecord m_record;
  std::vector<uint8_t> m_buffer;
};

std::u16string ToUtf16(const char* text) { return Platform::ToUtf16(text != nullptr ? text : ""); }

// The default text of a byte-array attribute: its non-zero bytes but the last, in hex.
std::string ArrayText(const std::vector<uint8_t>& bytes) {
  std::string text;
  char part[8];
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0) continue;
    std::snprintf(part, sizeof part, i == 0 ? "0x%x" : " 0x%x", static_cast<unsigned>(bytes[i]));
    text += part;
  }
  return text;
}

}  // namespace

uint32_t CScannerDriverParams::GetVknAttributeCount() const {
  DWORD count = 0;
  const DWORD result = m_library.CallVknGetSupportedAttributes(m_handle, nullptr, &count);
  if (result == SCAN_E_BUFFER_TOO_SMALL) return count;
  Log(LogError, u"Scanner : %s Failed to get supported VKN attribute count. Error=%x", m_name, result);
  return 0;
}

void CScannerDriverParams::ApplyVknAttributes(CXmlNode* vknAttributes) const {
  for (const VknDefault& row : kVknDefaults) {
    if (!ScannerVkn::IsKnownAttribute(row.id)) continue;
    CVknRecord record(row.id);
    if (!record.Read(*this) || !record.Settable()) continue;
    switch (record.Type()) {
      case 'B':
      case 'F':
      case 'W':
      case 'I':
      case 'D':
      case 'L': record.SetNumber(row.value); break;
      case 'S':
        if (row.text == nullptr || !record.SetText(row.text)) continue;
        break;
      default: break;  // C and A keep the value read
    }
    record.Write(*this, row.id);
  }

  if (vknAttributes == nullptr) {
    Log(LogError, u"Scanner: %s Invalid VKN configuration.", m_name);
    return;
  }
  const CXmlHandle params = ScannerParamXml::Find(vknAttributes, "Params");
  ScannerParamXml::ForEachChild(params.get(), nullptr, [&](CXmlNode* param, int32_t) {
    if (param->GetValueLength() == 0) return;
    const auto id = static_cast<uint32_t>(param->GetAttributeInt("id", 0));
    if (!ScannerVkn::IsKnownAttribute(id) || ScannerVkn::IsReadOnlyAttribute(id)) return;
    CVknRecord record(id);
    if (!record.Read(*this) || !record.Settable()) return;
    const int32_t value = param->GetValueInt();
    switch (record.Type()) {
      case 'B':
      case 'W':
      case 'I':
      case 'D':
      case 'L': record.SetNumber(static_cast<uint32_t>(value)); break;
      case 'F': record.SetNumber(value != 0 ? 1 : 0); break;
      case 'C':
        if (param->GetValueLength() != 1) return;
        record.SetNumber(static_cast<uint8_t>(param->GetValue()[0]));
        break;
      case 'S':
        if (!record.SetText(ToUtf16(param->GetValue()))) return;
        break;
      case 'A': break;  // the value read stays
      default: return;
    }
    record.Write(*this, id);
  });
}

void CScannerDriverParams::WriteVknDefinition(CXmlNode* target, CXmlNode* templateVkn, uint32_t count) const {
  if (target == nullptr) return;
  std::vector<DWORD> ids(count);
  DWORD given = count;
  const DWORD result = m_library.CallVknGetSupportedAttributes(m_handle, ids.data(), &given);
  if (result != SCAN_SUCCESS) {
    Log(LogError, u"Scanner : %s Failed to get supported VKN attributes. Error=%x ", m_name, result);
    return;
  }
  Log(LogMessage, u"Scanner : %s Get supported VKN attributes success.", m_name);
  ids.resize(std::min<size_t>(given, ids.size()));

  target->SetName("VKNAttributes");
  target->RemoveAllChildren();
  const CXmlHandle params = ScannerParamXml::Add(target, "Params");
  if (!params) return;
  const CXmlHandle templateParams = ScannerParamXml::Find(templateVkn, "Params");
  for (const DWORD id : ids) {
    if (!ScannerVkn::IsKnownAttribute(id)) continue;
    CVknRecord record(id);
    if (!record.Read(*this) || record.Property() == SCAN_VKN_SETTABLE) continue;  // settable only
    const CXmlHandle param = ScannerParamXml::Add(params.get(), "Param");
    if (!param) continue;
    const CXmlHandle templateParam = ScannerParamXml::FindById(templateParams.get(), "Param", static_cast<int32_t>(id));
    const bool readOnly = ScannerVkn::IsReadOnlyAttribute(id) && templateParams;
    param->SetAttributeInt("id", static_cast<int32_t>(id), 1);
    const char type = record.Type();
    if (type == 'S') {
      param->SetAttributeW("default", record.Text().c_str(), 1);
      param->SetAttribute("type", "string", 1);
    } else if (type == 'A') {
      param->SetAttribute("default", ArrayText(record.Bytes()).c_str(), 1);
      param->SetAttribute("type", "string", 1);
    } else if (type == 'L') {
      param->SetAttribute("type", "integer", 1);
    } else {
      // A read-only attribute shows the template's default rather than the scanner's.
      if (readOnly && templateParam && templateParam->GetAttribute("default", nullptr) != nullptr) {
        param->SetAttribute("default", templateParam->GetAttribute("default", ""), 1);
      } else {
        param->SetAttributeInt("default", record.Number(), 1);
      }
      param->SetAttribute("type", type == 'F' ? "bool" : "integer", 1);
      if (type != 'F' && templateParam) {
        for (const char* bound : {"min", "max"}) {
          if (const char* value = templateParam->GetAttribute(bound, nullptr); value != nullptr) {
            param->SetAttribute(bound, value, 1);
          }
        }
      }
    }
    if (readOnly) param->SetAttribute("readonly", "1", 1);
  }
}
