// The scanner's current driver values as a Device element (desc, Enabled, ScanParams,
// Decoders, InterfaceParams, ReaderParams): the device's default settings, which every
// configuration applies first so that values missing from the user's element return to
// what the scanner had.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "CXmlNode.h"
#include "ScannerDriverParams.h"
#include "ScannerParamRecord.h"
#include "ScannerParamXml.h"

namespace {

constexpr size_t kUpcEanParams = 12;
constexpr size_t kDecoderParams = 20;

// Params of Param id n = parameter n for the first count parameters from base.
void AddParams(CXmlNode* parent, const CScannerParamRecord& record, size_t base, size_t count) {
  const CXmlHandle params = ScannerParamXml::Add(parent, "Params");
  if (!params) return;
  for (size_t n = 0; n < count; ++n) {
    if (const CXmlHandle param = ScannerParamXml::Add(params.get(), "Param")) {
      param->SetAttributeInt("id", static_cast<int32_t>(n), 1);
      param->SetValueInt(static_cast<int32_t>(record.Word(base + 4 * n)));
    }
  }
}

// A typed child (ReaderType, InterfaceType) with the record's type and parameters;
// nothing when the record cannot be read or reports no type.
void AddTyped(CXmlNode* device, const char* name, const char* typeName, CScannerParamRecord& record, DWORD readResult,
              size_t maxParams) {
  if (readResult != SCAN_SUCCESS || !record.Covers(SCAN_READER_OFFSET_TYPE)) return;
  const CXmlHandle part = ScannerParamXml::Add(device, name);
  const CXmlHandle typed = ScannerParamXml::Add(part.get(), typeName);
  if (!typed) return;
  typed->SetAttributeInt("value", static_cast<int32_t>(record.Word(SCAN_READER_OFFSET_TYPE)), 1);
  AddParams(typed.get(), record, SCAN_READER_OFFSET_PARAMS,
            std::min(record.CountFrom(SCAN_READER_OFFSET_PARAMS), maxParams));
}

}  // namespace

void CScannerDriverParams::WriteCurrentValues(CXmlNode* element, bool enabled, bool allDecodersEnabled) const {
  if (element == nullptr) return;
  element->SetName("Device");
  element->SetAttributeW("desc", m_name, 1);
  ScannerParamXml::AddInt(element, "Enabled", enabled ? 1 : 0);

  // A part whose record cannot be read is left out, so applying the document skips it.
  CScannerParamRecord scan(SCAN_SCAN_PARAMS_SIZE);
  if (GetScanParams(scan) == SCAN_SUCCESS) {
    const CXmlHandle scanParams = ScannerParamXml::Add(element, "ScanParams");
    if (scan.Covers(SCAN_SCAN_OFFSET_CODE_ID)) {
      ScannerParamXml::AddInt(scanParams.get(), "CodeID", static_cast<int32_t>(scan.Word(SCAN_SCAN_OFFSET_CODE_ID)));
    }
    if (scan.Covers(SCAN_SCAN_OFFSET_SCAN_TYPE)) {
      ScannerParamXml::AddInt(scanParams.get(), "ScanType",
                              static_cast<int32_t>(scan.Word(SCAN_SCAN_OFFSET_SCAN_TYPE)));
    }
  }

  const CXmlHandle decoders = ScannerParamXml::Add(element, "Decoders");
  if (decoders) {
    ScannerParamXml::AddInt(decoders.get(), "EnableAll", allDecodersEnabled ? 1 : 0);
    CScannerParamRecord upcEan(SCAN_UPCEAN_PARAMS_SIZE);
    if (GetUpcEanParams(upcEan) == SCAN_SUCCESS) {
      const CXmlHandle part = ScannerParamXml::Add(decoders.get(), "UPCEAN");
      AddParams(part.get(), upcEan, SCAN_UPCEAN_OFFSET_PARAMS,
                std::min(upcEan.CountFrom(SCAN_UPCEAN_OFFSET_PARAMS), kUpcEanParams));
    }
    char supported[ScannerDecoderTextSize] = {};
    char enabledCodes[ScannerDecoderTextSize] = {};
    ReadDecoders(true, supported);
    ReadDecoders(false, enabledCodes);
    for (const char* code = supported; *code != '\0'; ++code) {
      const CXmlHandle decoder = ScannerParamXml::Add(decoders.get(), "Decoder");
      if (!decoder) continue;
      decoder->SetAttributeInt("id", static_cast<unsigned char>(*code), 1);
      ScannerParamXml::AddInt(decoder.get(), "Enabled", std::strchr(enabledCodes, *code) != nullptr ? 1 : 0);
      CScannerParamRecord params(SCAN_DECODER_PARAMS_SIZE);
      if (GetDecoderParams(*code, params) != SCAN_SUCCESS) continue;
      AddParams(decoder.get(), params, SCAN_DECODER_OFFSET_PARAMS,
                std::min(params.CountFrom(SCAN_DECODER_OFFSET_PARAMS), kDecoderParams));
      const CXmlHandle length = ScannerParamXml::Add(decoder.get(), "Length");
      if (params.Covers(SCAN_DECODER_OFFSET_MIN_LENGTH)) {
        ScannerParamXml::AddInt(length.get(), "Min", static_cast<int32_t>(params.Word(SCAN_DECODER_OFFSET_MIN_LENGTH)));
      }
      if (params.Covers(SCAN_DECODER_OFFSET_MAX_LENGTH)) {
        ScannerParamXml::AddInt(length.get(), "Max", static_cast<int32_t>(params.Word(SCAN_DECODER_OFFSET_MAX_LENGTH)));
      }
    }
  }

  CScannerParamRecord interfaceRecord(SCAN_INTERFACE_PARAMS_SIZE);
  const DWORD interfaceRead = GetInterfaceParams(interfaceRecord);
  AddTyped(element, "InterfaceParams", "InterfaceType", interfaceRecord, interfaceRead, SCAN_INTERFACE_MAX_PARAMS);
  CScannerParamRecord reader(SCAN_READER_PARAMS_SIZE);
  const DWORD readerRead = GetReaderParams(reader);
  AddTyped(element, "ReaderParams", "ReaderType", reader, readerRead, SIZE_MAX);
}
