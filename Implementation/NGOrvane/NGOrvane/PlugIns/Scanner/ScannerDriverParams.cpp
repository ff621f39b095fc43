// The scanner's driver parameters: the record reads the parts share, the scan
// parameters (CodeID, ScanType) and the scanner's own decode feedback (local feedback).
#include "ScannerDriverParams.h"

#include <cstdarg>
#include <cstring>

#include "CScannerPlugIn.h"
#include "ScannerParamRecord.h"
#include "ScannerXmlChild.h"
#include "Text/PlatformText.h"

// Reads and writes the scanner's parameter records through the library binding, keeping one handle
// and name for each call. A setter fills a record from the driver, changes fields in it and sends
// the whole record back, so a failed read ends the call with nothing sent. The Get methods share
// one helper that checks a record once the driver has filled it. The outcome of each send is
// logged through the plug-in instance. The name is held as a pointer, not a copy, so the caller's
// text must outlive this object; a null name becomes an empty text.
CScannerDriverParams::CScannerDriverParams(const CScannerLibrary& library, SCAN_HANDLE handle, LPCWSTR name)
    : m_library(library), m_handle(handle), m_name(name != nullptr ? name : u"") {}

// Without a plug-in instance the line is dropped. Text beyond 511 characters is cut, still
// NUL-ended, so a long name cannot overrun the buffer.
void CScannerDriverParams::Log(uint32_t level, LPCWSTR format, ...) const {
  CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  if (plugIn == nullptr) return;
  WCHAR text[512];
  va_list args;
  va_start(args, format);
  StringCchVPrintfW(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  plugIn->Log(level, text);
}

namespace {

// Calls the Get and checks the record when it worked.
template <typename Get> DWORD Checked(CScannerParamRecord& record, Get get) {
  // The caller gets the library's result alone; what Check finds is not part of it. A record the
  // driver did not fill is not checked.
  const DWORD result = get(record.Data());
  if (result == SCAN_SUCCESS) record.Check();
  return result;
}

// Writes one feedback record into one feedback group of the scan parameters.
void PutFeedback(CScannerParamRecord& record, size_t group, const FeedbackSettings& feedback) {
  // A part whose flag is off is not written, so its fields keep what the record already holds.
  if ((feedback.Flags & FeedbackBeeper) != 0) {
    record.Put(group + SCAN_FEEDBACK_OFFSET_BEEP_TIME, feedback.BeeperTime);
    record.Put(group + SCAN_FEEDBACK_OFFSET_BEEP_FREQUENCY, feedback.BeeperFreq);
  }
  if ((feedback.Flags & FeedbackLED) != 0) record.Put(group + SCAN_FEEDBACK_OFFSET_LED_TIME, feedback.LedTime);
  if ((feedback.Flags & FeedbackWaveFile) != 0 && feedback.WaveFile != nullptr) {
    // A name that does not fit the group with its NUL is left out rather than cut.
    const auto length = static_cast<size_t>(lstrlenW(feedback.WaveFile));
    if (length < SCAN_FEEDBACK_WAVE_FILE_UNITS) {
      // The count is in bytes and includes the NUL: a 10-character name copies 11 units, 22 bytes.
      record.PutBytes(group + SCAN_FEEDBACK_OFFSET_WAVE_FILE, feedback.WaveFile, (length + 1) * sizeof(WCHAR));
    }
  }
}

}  // namespace

DWORD CScannerDriverParams::GetScanParams(CScannerParamRecord& record) const {
  return Checked(record, [&](void* data) { return m_library.CallGetScanParameters(m_handle, data); });
}

DWORD CScannerDriverParams::GetUpcEanParams(CScannerParamRecord& record) const {
  return Checked(record, [&](void* data) { return m_library.CallGetUpcEanParams(m_handle, data); });
}

DWORD CScannerDriverParams::GetDecoderParams(char code, CScannerParamRecord& record) const {
  // The decoder is passed as a NUL-ended list of one code: 'A' becomes 0x41, 0.
  BYTE decoder[2] = {static_cast<BYTE>(code), 0};
  return Checked(record, [&](void* data) { return m_library.CallGetDecoderParams(m_handle, decoder, data); });
}

DWORD CScannerDriverParams::GetReaderParams(CScannerParamRecord& record) const {
  return Checked(record, [&](void* data) { return m_library.CallGetReaderParams(m_handle, data); });
}

DWORD CScannerDriverParams::GetInterfaceParams(CScannerParamRecord& record) const {
  return Checked(record, [&](void* data) { return m_library.CallGetInterfaceParams(m_handle, data); });
}

void CScannerDriverParams::ApplyScanParams(CXmlNode* scanParams) const {
  const CScannerXmlChild codeId(scanParams, "CodeID");
  const CScannerXmlChild scanType(scanParams, "ScanType");
  // A missing or empty element does not mean "leave as is": CodeID then becomes 1 and ScanType 0.
  // Only an explicit -1 keeps the scanner's value.
  SetScanParams(codeId.HasText() ? codeId.Int() : 1, scanType.HasText() ? scanType.Int() : 0);
}

void CScannerDriverParams::SetScanParams(int32_t codeId, int32_t scanType) const {
  CScannerParamRecord record(SCAN_SCAN_PARAMS_SIZE);
  if (GetScanParams(record) != SCAN_SUCCESS) return;
  // The test comes before the cast, as -1 would otherwise be stored as 0xFFFFFFFF.
  if (codeId != -1) record.Put(SCAN_SCAN_OFFSET_CODE_ID, static_cast<uint32_t>(codeId));
  if (scanType != -1) record.Put(SCAN_SCAN_OFFSET_SCAN_TYPE, static_cast<uint32_t>(scanType));
  const DWORD result = m_library.CallSetScanParameters(m_handle, record.Data());
  if (result == SCAN_SUCCESS) {
    Log(LogMessage, u"%s : Set Scanner Params Success.", m_name);
  } else {
    Log(LogError, u"%s : Set Scanner Params Failed. Error : %x.", m_name, result);
  }
}

void CScannerDriverParams::SetLocalFeedback(const FeedbackSettings* goodDecode,
                                            const FeedbackSettings* badDecode) const {
  CScannerParamRecord record(SCAN_SCAN_PARAMS_SIZE);
  if (GetScanParams(record) != SCAN_SUCCESS) return;
  // Everything else (CodeID and ScanType too) is cleared; a ScanParams element applied
  // afterwards sets those again.
  record.ClearFields();
  // Set after the clearing, which would wipe it.
  record.Put(SCAN_SCAN_OFFSET_LOCAL_FEEDBACK, 1);
  if (goodDecode != nullptr) {
    // Good decode feedback goes into groups 0 to 2, bad decode feedback into group 3 alone. A null
    // argument leaves its groups cleared.
    for (size_t group = 0; group < 3; ++group) PutFeedback(record, SCAN_SCAN_FEEDBACK_GROUPS[group], *goodDecode);
  }
  if (badDecode != nullptr) PutFeedback(record, SCAN_SCAN_FEEDBACK_GROUPS[3], *badDecode);
  const DWORD result = m_library.CallSetScanParameters(m_handle, record.Data());
  if (result == SCAN_SUCCESS) {
    Log(LogMessage, u"Scanner : %s successfully set the local feedback settings.", m_name);
  } else {
    Log(LogError, u"Scanner : %s failed to set the local feedback settings. Error : %x.", m_name, result);
  }
}
