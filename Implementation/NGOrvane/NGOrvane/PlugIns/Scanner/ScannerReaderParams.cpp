// The reader and interface parameters of a Device element: the element's entry for the
// type the scanner reports is laid over the scanner's record; the reader parameters also
// decide the read time-out and the reader trigger mode. The device information tells
// whether DPM mode may be set.
#include "CXmlNode.h"
#include "ScannerDriverParams.h"
#include "ScannerParamRecord.h"
#include "ScannerParamXml.h"

namespace {

// Stands in when the reader type has no time-out parameter here, when the record is too short to
// hold it, and after a failed set.
constexpr DWORD kDefaultReadTimeout = 5000;
constexpr uint32_t kReaderTypeImager = 0;
constexpr uint32_t kReaderTypeDpmImager = 2;
constexpr uint32_t kInterfaceTypeBluetooth = 1;
// Parameter numbers share the numbering of the XML "id" attribute. Number 12 is treated as DPM
// only when the reader type is the DPM imager.
constexpr size_t kReaderParamDpm = 12;
constexpr size_t kReaderParamPicklist = 11;
constexpr uint32_t kReaderTriggerModeValue = 4;
constexpr size_t kInterfaceParamAddressDisplay = 5;

// Parameters are consecutive four-byte words, so number 12 lies 48 bytes past the start of the
// parameters.
size_t ReaderParam(size_t n) { return SCAN_READER_OFFSET_PARAMS + 4 * n; }
size_t InterfaceParam(size_t n) { return SCAN_INTERFACE_OFFSET_PARAMS + 4 * n; }

// The read time-out a reader type takes from its parameters.
DWORD ReadTimeoutOf(const CScannerParamRecord& record, uint32_t type) {
  size_t param = 0;
  if (type == kReaderTypeDpmImager) {
    param = 3;
  } else if (type == kReaderTypeImager) {
    param = 5;
  } else {
    return kDefaultReadTimeout;
  }
  return record.Covers(ReaderParam(param)) ? record.Word(ReaderParam(param)) : kDefaultReadTimeout;
}

}  // namespace

// A failed query counts as no support, so DPM is then refused rather than tried.
bool CScannerDriverParams::SupportsDpm() const {
  CScannerParamRecord info(SCAN_DEVICE_INFO_SIZE);
  if (m_library.CallGetDeviceInfo(m_handle, info.Data()) != SCAN_SUCCESS) return false;
  info.Check();
  return info.Word(SCAN_DEVICE_INFO_OFFSET_DPM) != 0;
}

// Returns 0 when the query fails, which a caller cannot tell from a reported limit of 0.
uint32_t CScannerDriverParams::ReaderLimit() const {
  CScannerParamRecord info(SCAN_DEVICE_INFO_SIZE);
  if (m_library.CallGetDeviceInfo(m_handle, info.Data()) != SCAN_SUCCESS) return 0;
  info.Check();
  return info.Word(SCAN_DEVICE_INFO_OFFSET_READER_LIMIT);
}

// Reads the scanner's record, changes single words and sends the whole record back, so parameters
// the XML does not name keep the values just read. The early returns before the set leave state
// untouched.
bool CScannerDriverParams::ApplyReaderParams(CXmlNode* readerParams, ScannerReaderState& state) const {
  CScannerParamRecord record(SCAN_READER_PARAMS_SIZE);
  DWORD result = GetReaderParams(record);
  if (result != SCAN_SUCCESS) {
    Log(LogError, u"Scanner : %s Failed to get Reader Parameters. Error : %x.", m_name, result);
    return false;
  }
  if (!record.Covers(SCAN_READER_OFFSET_TYPE)) return false;
  const uint32_t type = record.Word(SCAN_READER_OFFSET_TYPE);
  const CXmlHandle readerType = ScannerParamXml::FindTyped(readerParams, "ReaderType", type);
  if (!readerType) return false;  // nothing sent; the reads keep their settings

  const size_t count = record.CountFrom(SCAN_READER_OFFSET_PARAMS);
  // -1 means not asked yet, 0 unsupported, 1 supported.
  int dpm = -1;  // asked of the device information once, when needed
  const CXmlHandle params = ScannerParamXml::Find(readerType.get(), "Params");
  ScannerParamXml::ForEachChild(params.get(), nullptr, [&](CXmlNode* param, int32_t) {
    const int32_t id = param->GetAttributeInt("id", -1);
    // A missing id reads as -1 and is dropped here. The sign test must come before the cast, which
    // would turn a negative id into a huge number. An empty value is skipped, not written as 0.
    if (id < 0 || static_cast<size_t>(id) >= count || param->GetValueLength() == 0) return;
    const int32_t value = param->GetValueInt();
    const auto n = static_cast<size_t>(id);
    if (type == kReaderTypeDpmImager && n == kReaderParamDpm) {
      if (dpm < 0) dpm = SupportsDpm() ? 1 : 0;
      // Leaves only this callback: the DPM parameter is skipped whatever its value, and the others
      // are still applied.
      if (dpm == 0) {
        Log(LogError, u"Scanner : %s DPM mode not supported. Cannot set DPM reader param.", m_name);
        return;
      }
      // Tests the record as overlaid so far, so XML order matters. If the scanner holds picklist 2
      // and the XML sets 11 to 0 before 12 to 1, DPM is accepted; with 12 first, the old 2 refuses
      // it.
      if (value == 1 && record.Word(ReaderParam(kReaderParamPicklist)) != 0) {
        Log(LogError,
            u"Scanner : %s Imager reader param conflicts. Picklist and DPM mode cannot be enabled at the same time.",
            m_name);
        return;
      }
    }
    // -1 keeps the scanner's value. Other negatives are stored as their unsigned bit pattern, -2
    // as 0xFFFFFFFE.
    if (value != -1) record.Put(ReaderParam(n), static_cast<uint32_t>(value));
  });

  // Cleared before the set, so a failure leaves the trigger mode off along with the default
  // time-out.
  state.readerTriggerMode = false;
  result = m_library.CallSetReaderParams(m_handle, record.Data());
  if (result != SCAN_SUCCESS) {
    Log(LogError, u"Scanner : %s Set Reader Params failed. Error : %x.", m_name, result);
    state.readTimeout = kDefaultReadTimeout;
    return false;
  }
  // Reads the merged record, so the mode counts whether it came from the XML or was already in the
  // scanner.
  if (record.Covers(ReaderParam(0)) && record.Word(ReaderParam(0)) == kReaderTriggerModeValue) {
    state.readerTriggerMode = true;
  }
  state.readTimeout = ReadTimeoutOf(record, type);
  Log(LogMessage, u"Scanner : %s Set Reader Params Success.", m_name);
  return true;
}

// Same overlay as for the reader, but with no early return when the type has no InterfaceType
// entry.
bool CScannerDriverParams::ApplyInterfaceParams(CXmlNode* interfaceParams) const {
  CScannerParamRecord record(SCAN_INTERFACE_PARAMS_SIZE);
  DWORD result = GetInterfaceParams(record);
  if (result != SCAN_SUCCESS) {
    Log(LogError, u"Scanner : %s  Failed to get Interface Parameters. Error : %x.", m_name, result);
    return false;
  }
  const size_t count = record.CountFrom(SCAN_INTERFACE_OFFSET_PARAMS);
  if (record.Covers(SCAN_INTERFACE_OFFSET_TYPE)) {
    const uint32_t type = record.Word(SCAN_INTERFACE_OFFSET_TYPE);
    const CXmlHandle interfaceType = ScannerParamXml::FindTyped(interfaceParams, "InterfaceType", type);
    const CXmlHandle params = ScannerParamXml::Find(interfaceType.get(), "Params");
    ScannerParamXml::ForEachChild(params.get(), "Param", [&](CXmlNode* param, int32_t) {
      const int32_t id = param->GetAttributeInt("id", -1);
      if (id < 0 || static_cast<size_t>(id) >= count || param->GetValueLength() == 0) return;
      const int32_t value = param->GetValueInt();
      if (value != -1) record.Put(InterfaceParam(static_cast<size_t>(id)), static_cast<uint32_t>(value));
    });
    // The Bluetooth-address bar code is never displayed.
    if (type == kInterfaceTypeBluetooth && count > kInterfaceParamAddressDisplay) {
      // Written after the loop so that 0 wins over an id 5 in the XML.
      record.Put(InterfaceParam(kInterfaceParamAddressDisplay), 0);
    }
  }
  result = m_library.CallSetInterfaceParams(m_handle, record.Data());
  if (result != SCAN_SUCCESS) {
    Log(LogError, u"Scanner : %s  Set Interface Params failed. Error : %x.", m_name, result);
    return false;
  }
  Log(LogMessage, u"Scanner : %s  Set Interface Params Success.", m_name);
  return true;
}
