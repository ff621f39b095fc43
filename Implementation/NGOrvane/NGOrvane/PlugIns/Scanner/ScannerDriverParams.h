// CScannerDriverParams: the scanner's driver parameters of a Device element as the
// device pushes them to the scanner driver library (enabled decoders with the UPC/EAN
// and decoder parameters, scan, reader and interface parameters, VKN attributes, the
// scanner's own decode feedback), the scanner's current values written as a Device
// element (the device's default settings), and the driver part of the scanner's
// configuration definition.
//
// One object serves one call sequence of one scanner: it holds a copy of the library
// binding, the scanner handle and the library name. Every application reads the
// scanner's record first and writes back only what the element changes; failures are
// logged and skipped. Records are checked against their size words before any field
// is read (CScannerParamRecord).
//
//   CScannerDriverParams params(Library(), m_handle, m_name);
//   params.ApplyScanParams(scanParams);
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/PlatformTypes.h"
#include "CScannerLibrary.h"
#include "FeedbackSettings.h"
#include "LogLevel.h"

class CXmlNode;
class CScannerParamRecord;

// The device's decoder texts: one character per decoder code, NUL-ended, at most
// ScannerDecoderTextMax codes.
inline constexpr size_t ScannerDecoderTextSize = 127;
inline constexpr size_t ScannerDecoderTextMax = ScannerDecoderTextSize - 1;
struct ScannerDecoderTexts {
  char* supported;  // ScannerDecoderTextSize bytes
  char* enabled;    // ScannerDecoderTextSize bytes
  bool allEnabled;
};

// What the reader parameters decide for the reads.
struct ScannerReaderState {
  DWORD readTimeout;
  bool readerTriggerMode;
};

class CScannerDriverParams {
public:
  CScannerDriverParams(const CScannerLibrary& library, SCAN_HANDLE handle, LPCWSTR name);

  // Decoder lists (ScannerDecoderParams.cpp). Reads the supported or enabled list into
  // text (empty when the list is empty or unreadable); the library's result.
  DWORD ReadDecoders(bool supported, char* text) const;
  // Strips the first P, Q, R and S from text (in place), then sends it as the enabled
  // list; true on success.
  bool SetEnabledDecoders(char* text) const;
  // The Decoders element: enabled decoders, then the UPC/EAN and decoder parameters.
  void ApplyDecoders(CXmlNode* decoders, ScannerDecoderTexts& texts) const;

  // Scan parameters and local feedback (ScannerDriverParams.cpp).
  void ApplyScanParams(CXmlNode* scanParams) const;
  // -1 leaves a value as the scanner has it.
  void SetScanParams(int32_t codeId, int32_t scanType) const;
  // The decode feedback of the two records into the scanner's feedback groups.
  void SetLocalFeedback(const FeedbackSettings* goodDecode, const FeedbackSettings* badDecode) const;

  // Reader and interface parameters (ScannerReaderParams.cpp); true when the library
  // took the record. The reader state changes only when a reader type applies.
  bool ApplyReaderParams(CXmlNode* readerParams, ScannerReaderState& state) const;
  bool ApplyInterfaceParams(CXmlNode* interfaceParams) const;
  // True when the device information says the scanner supports DPM mode.
  bool SupportsDpm() const;
  // The upper limit of reader parameter 3 (reader type 0), 0 when unknown.
  uint32_t ReaderLimit() const;

  // VKN attributes (ScannerVknAttributes.cpp). The number the scanner supports, 0 when
  // the count cannot be had (logged).
  uint32_t GetVknAttributeCount() const;
  // The defaults table, then the element's Params (none: logged as invalid).
  void ApplyVknAttributes(CXmlNode* vknAttributes) const;
  // The VKN part of the definition into target (renamed VKNAttributes).
  void WriteVknDefinition(CXmlNode* target, CXmlNode* templateVkn, uint32_t count) const;

  // The scanner's current values as a Device element (ScannerCurrentValues.cpp).
  void WriteCurrentValues(CXmlNode* element, bool enabled, bool allDecodersEnabled) const;

  // The driver parts of the definition: ScanParams, Decoders, ReaderParams,
  // InterfaceParams, VKNAttributes and Feedback of the device element, from the
  // template element (ScannerDefinition.cpp).
  void WriteDefinitionParts(CXmlNode* device, CXmlNode* templateRoot) const;

  // A log line through the plug-in, formatted with the device's wide printf.
  void Log(uint32_t level, LPCWSTR format, ...) const;
  LPCWSTR Name() const { return m_name; }
  const CScannerLibrary& Library() const { return m_library; }
  SCAN_HANDLE Handle() const { return m_handle; }

  // Record reads shared by the parts: the library's result; the record is checked.
  DWORD GetScanParams(CScannerParamRecord& record) const;
  DWORD GetUpcEanParams(CScannerParamRecord& record) const;
  DWORD GetDecoderParams(char code, CScannerParamRecord& record) const;
  DWORD GetReaderParams(CScannerParamRecord& record) const;
  DWORD GetInterfaceParams(CScannerParamRecord& record) const;

private:
  void ApplyUpcEanParams(CXmlNode* upcEan) const;
  void ApplyDecoderParams(CXmlNode* decoder, char code) const;

  CScannerLibrary m_library;
  SCAN_HANDLE m_handle;
  LPCWSTR m_name;
};

// The attribute-number tests of the VKN attributes: known to the program, and (of the
// known) those the configuration shows as read-only.
namespace ScannerVkn {
bool IsKnownAttribute(uint32_t id);
bool IsReadOnlyAttribute(uint32_t id);
}  // namespace ScannerVkn
