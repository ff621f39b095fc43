// The driver parts of a scanner's configuration definition: the scan parameters, the
// decoders with their UPC/EAN and decoder parameters, the reader and interface
// parameters of the types the scanner reports, the VKN attributes and the fixed decode
// feedback, each with defaults from the scanner's current values and types and bounds
// from the definition template.
#include <algorithm>
#include <cstring>
#include <vector>

#include "CXmlNode.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "ScannerDriverParams.h"
#include "ScannerParamRecord.h"
#include "ScannerParamXml.h"

namespace {

using ScannerParamXml::Add;
using ScannerParamXml::Find;
using ScannerParamXml::FindOrAdd;

// The most UPC/EAN values taken from the record, ids 0 to 11. A template Param with a higher id
// finds no value and is not written.
constexpr size_t kUpcEanParams = 12;
// The UPC/EAN parameters that are switches: written 0 or 1 whatever the scanner holds.
constexpr size_t kUpcEanSwitchParams[] = {1, 2, 5, 6, 7, 8, 10};

// Scan parameters offered when missing: default, and the maximum without a template.
constexpr int32_t kCodeIdDefault = 0;
constexpr int32_t kScanTypeDefault = 1;
constexpr int32_t kScanParamMaximum = 2;

// Reader types and the reader parameters the definition adjusts for them.
constexpr uint32_t kReaderTypeImager = 0;
constexpr uint32_t kReaderTypeDpmImager = 2;
constexpr int32_t kReaderParamLimit = 3;  // the imager's, bounded by the device information
constexpr int32_t kReaderParamDpm = 12;   // the DPM imager's, offered only with DPM support

// The values of a record's parameters from base.
std::vector<int32_t> ValuesOf(const CScannerParamRecord& record, size_t base, size_t maxCount) {
  // The size tells callers which parameters exist: when the record fills 8 and maxCount is 12, the
  // result has 8 values for ids 0 to 7, and nothing is made up for the rest.
  std::vector<int32_t> values(std::min(record.CountFrom(base), maxCount));
  // Parameters are four-byte words, so parameter n lies at base + 4 * n. The cast turns 0xFFFFFFFF
  // into -1, which is how it then appears as a default.
  for (size_t n = 0; n < values.size(); ++n) values[n] = static_cast<int32_t>(record.Word(base + 4 * n));
  return values;
}

// Param definitions into target from the Params of the template element: id, default =
// the value read, the template's type ("integer" when absent) with its min and max, and
// readonly. Only parameters the scanner filled are written.
void WriteParamDefinitions(CXmlNode* target, CXmlNode* templateElement, const std::vector<int32_t>& values) {
  // The template decides which parameters are offered and the scanner decides their defaults, so a
  // parameter needs both. With template ids 0 to 4 and three values read, only 0, 1 and 2 are
  // written.
  const CXmlHandle templateParams = Find(templateElement, "Params");
  ScannerParamXml::ForEachChild(templateParams.get(), "Param", [&](CXmlNode* source, int32_t position) {
    // A template Param without an id is taken to stand for its position.
    const int32_t id = source->GetAttributeInt("id", position);
    if (id < 0 || static_cast<size_t>(id) >= values.size()) return;
    const CXmlHandle param = Add(target, "Param");
    if (!param) return;
    param->SetAttributeInt("id", id, 1);
    param->SetAttributeInt("default", values[static_cast<size_t>(id)], 1);
    const char* type = source->GetAttribute("type", "integer");
    param->SetAttribute("type", type, 1);
    // Bounds belong to integers only; a bool gets none. A bound missing from the template is
    // written as 0, so integer definitions carry both attributes.
    if (std::strcmp(type, "integer") == 0) {
      param->SetAttribute("min", source->GetAttribute("min", "0"), 1);
      param->SetAttribute("max", source->GetAttribute("max", "0"), 1);
    }
    if (source->GetAttributeInt("readonly", 0) == 1) param->SetAttribute("readonly", "1", 1);
  });
}

// An integer setting added only when missing, with default, min and max from the
// template's element of that name, or the given values.
void AddIntegerDefinition(CXmlNode* parent, CXmlNode* templateParent, const char* name, int32_t defaultValue,
                          int32_t maximum) {
  // A setting already in the definition is kept with all its attributes, so writing the parts
  // again does not reset it.
  if (Find(parent, name)) return;
  const CXmlHandle setting = Add(parent, name);
  if (!setting) return;
  const CXmlHandle source = Find(templateParent, name);
  // The given default counts only when the template lacks the element. For ScanType, a template
  // element without a default attribute gives 0, while no element at all gives 1. The maximum
  // differs: it is the fallback in both cases.
  setting->SetAttributeInt("default", source ? source->GetAttributeInt("default", 0) : defaultValue, 1);
  setting->SetAttribute("type", "integer", 1);
  setting->SetAttributeInt("min", source ? source->GetAttributeInt("min", 0) : 0, 1);
  setting->SetAttributeInt("max", source ? source->GetAttributeInt("max", maximum) : maximum, 1);
}

void AddDefault(CXmlNode* parent, const char* name, const char* defaultValue) {
  if (const CXmlHandle child = Add(parent, name)) child->SetAttribute("default", defaultValue, 1);
}

// Beeper, LED, Vibrator and WaveFile of one decode feedback.
void AddFeedbackDefinition(CXmlNode* feedback, const char* name, const char* const beeper[3], const char* const led[3],
                           const WCHAR* waveFile) {
  // The arrays are read by position: beeper is Enabled, Freq, Time and led is Enabled, Time,
  // LEDColor. So {"1", "1000", "0"} for an LED means enabled, time 1000, colour 0. Changing the
  // order in one place needs the same change in the tables of WriteFeedbackDefinition.
  const CXmlHandle decode = Add(feedback, name);
  if (!decode) return;
  decode->SetAttribute("type", "feedback", 1);
  if (const CXmlHandle part = Add(decode.get(), "Beeper")) {
    AddDefault(part.get(), "Enabled", beeper[0]);
    AddDefault(part.get(), "Freq", beeper[1]);
    AddDefault(part.get(), "Time", beeper[2]);
  }
  if (const CXmlHandle part = Add(decode.get(), "LED")) {
    AddDefault(part.get(), "Enabled", led[0]);
    AddDefault(part.get(), "Time", led[1]);
    AddDefault(part.get(), "LEDColor", led[2]);
  }
  // Added without children, so the feedback has a Vibrator element but no defaults for it.
  Add(decode.get(), "Vibrator");
  const CXmlHandle wave = Add(decode.get(), "WaveFile");
  // A null path leaves WaveFile as an empty element; BadDecode is written this way.
  if (wave && waveFile != nullptr) {
    AddDefault(wave.get(), "Enabled", "1");
    if (const CXmlHandle file = Add(wave.get(), "File")) file->SetAttributeW("default", waveFile, 1);
  }
}

// Feedback does not depend on the scanner or the template. Every earlier Feedback element is
// removed first, one per call of Remove, so repeated runs end with a single one holding the fixed
// defaults.
void WriteFeedbackDefinition(CXmlNode* device) {
  while (ScannerParamXml::Remove(device, "Feedback")) {}
  const CXmlHandle feedback = Add(device, "Feedback");
  if (!feedback) return;
  if (const CXmlHandle local = Add(feedback.get(), "UseLocalFeedback")) {
    local->SetAttribute("type", "bool", 1);
    local->SetAttribute("default", "0", 1);
  }
  WCHAR wave[MAX_PATH] = {};
  // When the path cannot be made, the text is emptied so that whatever the call left in the buffer
  // does not become the default.
  if (!GetAppPath(FileNames::kGoodDecodeWavePath, wave)) wave[0] = u'\0';
  static const char* const kGoodBeeper[3] = {"0", "3000", "100"};
  static const char* const kGoodLed[3] = {"1", "1000", "0"};
  static const char* const kBadBeeper[3] = {"0", "5000", "100"};
  static const char* const kBadLed[3] = {"0", "1000", "1"};
  AddFeedbackDefinition(feedback.get(), "GoodDecode", kGoodBeeper, kGoodLed, wave);
  AddFeedbackDefinition(feedback.get(), "BadDecode", kBadBeeper, kBadLed, nullptr);
}

// Decoders left out of the definition although the scanner supports them. The set is not the one
// SetEnabledDecoders removes, which is P, Q, R and S: here S is offered and U is hidden. The code
// must not be NUL, because strchr would find the end of the text; the caller's loop stops before
// that.
bool IsHiddenDecoder(char code) { return std::strchr("PQRUS", code) != nullptr; }

void WriteScanParamsDefinition(CXmlNode* device, CXmlNode* templateRoot) {
  // CodeID and ScanType only when missing.
  const CXmlHandle scanParams = FindOrAdd(device, "ScanParams");
  if (!scanParams) return;
  const CXmlHandle source = Find(templateRoot, "ScanParams");
  // Without a template entry this gives CodeID 0 and ScanType 1, both with a range of 0 to 2.
  AddIntegerDefinition(scanParams.get(), source.get(), "CodeID", kCodeIdDefault, kScanParamMaximum);
  AddIntegerDefinition(scanParams.get(), source.get(), "ScanType", kScanTypeDefault, kScanParamMaximum);
}

// The default comes from the template, not from the scanner's present state. Add is enough because
// the caller has just removed the old children.
void WriteEnableAllDefinition(CXmlNode* decoders, CXmlNode* source) {
  const CXmlHandle enableAll = Add(decoders, "EnableAll");
  if (!enableAll) return;
  const CXmlHandle sourceAll = Find(source, "EnableAll");
  enableAll->SetAttribute("default", sourceAll ? sourceAll->GetAttribute("default", "0") : "0", 1);
  enableAll->SetAttribute("type", "bool", 1);
}

// UPCEAN is added before the record is read, so a failed read leaves it in place but empty,
// without Params or SubDecoders.
void WriteUpcEanDefinition(const CScannerDriverParams& driver, CXmlNode* decoders, CXmlNode* source) {
  const CXmlHandle upcEan = Add(decoders, "UPCEAN");
  if (!upcEan) return;
  const CXmlHandle sourceUpcEan = Find(source, "UPCEAN");
  CScannerParamRecord record(SCAN_UPCEAN_PARAMS_SIZE);
  if (driver.GetUpcEanParams(record) != SCAN_SUCCESS) return;
  const CXmlHandle params = Add(upcEan.get(), "Params");
  if (sourceUpcEan && params) {
    std::vector<int32_t> values = ValuesOf(record, SCAN_UPCEAN_OFFSET_PARAMS, kUpcEanParams);
    // These are the ids the built-in template declares as bool, whose default has to be 0 or 1: a
    // scanner value of 255 is written as 1. The size check is needed because a short record gives
    // fewer than 12 values.
    for (const size_t flag : kUpcEanSwitchParams) {
      if (flag < values.size()) values[flag] = values[flag] != 0 ? 1 : 0;
    }
    WriteParamDefinitions(params.get(), sourceUpcEan.get(), values);
  }
  // Sub-decoders are not read from the scanner; they are copied whole from the template, which
  // keeps its own element.
  if (const CXmlHandle sub = Find(sourceUpcEan.get(), "SubDecoders")) upcEan->AddCopy(nullptr, sub.get());
}

// Min and Max of a decoder's Length: the scanner's value when it was read, else the
// template's default, with the template's bounds.
void WriteLengthDefinition(CXmlNode* decoder, CXmlNode* sourceDecoder, const CScannerParamRecord& record, bool read) {
  // The template decides whether a decoder has a Length at all; a length read from the scanner
  // does not bring one in by itself.
  const CXmlHandle sourceLength = Find(sourceDecoder, "Length");
  if (!sourceLength) return;
  const CXmlHandle length = Add(decoder, "Length");
  struct Bound {
    const char* name;
    size_t offset;
  };
  // Pairs each name with its place in the record so that both bounds take the same path. A bound
  // missing from the template is left out without affecting the other.
  const Bound bounds[] = {{"Min", SCAN_DECODER_OFFSET_MIN_LENGTH}, {"Max", SCAN_DECODER_OFFSET_MAX_LENGTH}};
  for (const Bound& bound : bounds) {
    const CXmlHandle sourceBound = Find(sourceLength.get(), bound.name);
    if (!sourceBound) continue;
    const CXmlHandle target = Add(length.get(), bound.name);
    if (!target) continue;
    // Coverage is checked for each bound, so a short record can give Min from the scanner and Max
    // from the template.
    if (read && record.Covers(bound.offset)) {
      target->SetAttributeInt("default", static_cast<int32_t>(record.Word(bound.offset)), 1);
    } else {
      target->SetAttribute("default", sourceBound->GetAttribute("default", "0"), 1);
    }
    target->SetAttribute("type", "integer", 1);
    target->SetAttribute("min", sourceBound->GetAttribute("min", "0"), 1);
    target->SetAttribute("max", sourceBound->GetAttribute("max", "0"), 1);
  }
}

// One supported decoder: Enabled from the enabled list, its Params, SubDecoders and Length.
void WriteDecoderDefinition(const CScannerDriverParams& driver, CXmlNode* decoders, CXmlNode* source, char code,
                            const char* enabled) {
  const CXmlHandle decoder = Add(decoders, "Decoder");
  if (!decoder) return;
  // Through unsigned char, so codes above 127 stay positive and can match the ids in the template.
  const int32_t id = static_cast<unsigned char>(code);
  decoder->SetAttributeInt("id", id, 1);
  if (const CXmlHandle enabledChild = Add(decoder.get(), "Enabled")) {
    enabledChild->SetAttribute("default", std::strchr(enabled, code) != nullptr ? "1" : "0", 1);
    enabledChild->SetAttribute("type", "bool", 1);
  }
  // A supported code without a template entry still gets its Decoder with id and Enabled. Its
  // parameters, sub-decoders and length come only with an entry.
  const CXmlHandle sourceDecoder = ScannerParamXml::FindById(source, "Decoder", id);
  CScannerParamRecord record(SCAN_DECODER_PARAMS_SIZE);
  const bool read = driver.GetDecoderParams(code, record) == SCAN_SUCCESS;
  // Params is added even when the decoder's record could not be read, and then stays empty.
  if (const CXmlHandle params = Add(decoder.get(), "Params"); params && read) {
    // Allocated() sets no parameter count of its own here; how much the scanner filled and the ids
    // in the template decide what is written.
    WriteParamDefinitions(params.get(), sourceDecoder.get(),
                          ValuesOf(record, SCAN_DECODER_OFFSET_PARAMS, record.Allocated()));
  }
  if (const CXmlHandle sub = Find(sourceDecoder.get(), "SubDecoders")) decoder->AddCopy(nullptr, sub.get());
  WriteLengthDefinition(decoder.get(), sourceDecoder.get(), record, read);
}

// Decoders, written anew from the scanner's lists.
void WriteDecodersDefinition(const CScannerDriverParams& driver, CXmlNode* device, CXmlNode* templateRoot) {
  const CXmlHandle decoders = FindOrAdd(device, "Decoders");
  if (!decoders) return;
  // Cleared before the template is looked up, so without Decoders in the template the element ends
  // up empty. Changes made to an earlier definition's decoders are lost here.
  decoders->RemoveAllChildren();
  const CXmlHandle source = Find(templateRoot, "Decoders");
  if (!source) return;
  WriteEnableAllDefinition(decoders.get(), source.get());
  WriteUpcEanDefinition(driver, decoders.get(), source.get());
  char supported[ScannerDecoderTextSize] = {};
  char enabled[ScannerDecoderTextSize] = {};
  // The results are not needed, because a failed read leaves an empty text: no supported list
  // means no Decoder elements, and no enabled list means a default of 0 for each.
  driver.ReadDecoders(true, supported);
  driver.ReadDecoders(false, enabled);
  for (const char* code = supported; *code != '\0'; ++code) {
    if (!IsHiddenDecoder(*code)) WriteDecoderDefinition(driver, decoders.get(), source.get(), *code, enabled);
  }
}

// Reader parameters of the reported reader type.
void WriteReaderParamsDefinition(const CScannerDriverParams& driver, CXmlNode* device, CXmlNode* templateRoot) {
  CScannerParamRecord record(SCAN_READER_PARAMS_SIZE);
  // Returns before the element is touched, so when the reader cannot be read an earlier
  // ReaderParams stays as it was.
  if (driver.GetReaderParams(record) != SCAN_SUCCESS || !record.Covers(SCAN_READER_OFFSET_TYPE)) return;
  const CXmlHandle readerParams = FindOrAdd(device, "ReaderParams");
  if (!readerParams) return;
  readerParams->RemoveAllChildren();
  const uint32_t type = record.Word(SCAN_READER_OFFSET_TYPE);
  const CXmlHandle readerType = Add(readerParams.get(), "ReaderType");
  if (!readerType) return;
  readerType->SetAttribute("type", "fixed", 1);
  readerType->SetAttributeInt("value", static_cast<int32_t>(type), 1);
  // Parameter ids mean something only within one reader type, so the template entry must have the
  // same type value. Without one, ReaderType is written with its value and no Params.
  const CXmlHandle source = ScannerParamXml::FindTyped(Find(templateRoot, "ReaderParams").get(), "ReaderType", type);
  const CXmlHandle params = source ? Add(readerType.get(), "Params") : CXmlHandle();
  if (!params) return;
  WriteParamDefinitions(params.get(), source.get(), ValuesOf(record, SCAN_READER_OFFSET_PARAMS, record.Allocated()));
  // The adjustments come after the parameters are written because they work on the finished
  // elements. Type 2 loses Param 12 when the scanner has no DPM support.
  if (type == kReaderTypeDpmImager && !driver.SupportsDpm()) {
    if (const CXmlHandle dpm = ScannerParamXml::FindById(params.get(), "Param", kReaderParamDpm)) {
      params->RemoveChild(dpm.get());
    }
  } else if (type == kReaderTypeImager) {
    if (const CXmlHandle limit = ScannerParamXml::FindById(params.get(), "Param", kReaderParamLimit)) {
      // The built-in template gives this parameter a maximum of 0, and the scanner's own limit
      // replaces it here. Default and minimum stay as written.
      limit->SetAttributeInt("max", static_cast<int32_t>(driver.ReaderLimit()), 1);
    }
  }
}

// Interface parameters of the reported interface type; an entry for it stays as it is.
void WriteInterfaceParamsDefinition(const CScannerDriverParams& driver, CXmlNode* device, CXmlNode* templateRoot) {
  CScannerParamRecord record(SCAN_INTERFACE_PARAMS_SIZE);
  if (driver.GetInterfaceParams(record) != SCAN_SUCCESS || !record.Covers(SCAN_INTERFACE_OFFSET_TYPE)) return;
  const uint32_t type = record.Word(SCAN_INTERFACE_OFFSET_TYPE);
  const CXmlHandle interfaceParams = FindOrAdd(device, "InterfaceParams");
  // If the definition holds type 1 and the scanner reports type 1, nothing changes, so edited
  // values survive. If the scanner reports type 2, the entry for type 1 is cleared below and one
  // for type 2 is written.
  if (!interfaceParams || ScannerParamXml::FindTyped(interfaceParams.get(), "InterfaceType", type)) return;
  interfaceParams->RemoveAllChildren();
  const CXmlHandle interfaceType = Add(interfaceParams.get(), "InterfaceType");
  if (!interfaceType) return;
  interfaceType->SetAttribute("type", "fixed", 1);
  interfaceType->SetAttributeInt("value", static_cast<int32_t>(type), 1);
  const CXmlHandle source =
      ScannerParamXml::FindTyped(Find(templateRoot, "InterfaceParams").get(), "InterfaceType", type);
  // As for the reader, a type unknown to the template keeps its value but gets no Params.
  if (const CXmlHandle params = source ? Add(interfaceType.get(), "Params") : CXmlHandle()) {
    WriteParamDefinitions(params.get(), source.get(),
                          ValuesOf(record, SCAN_INTERFACE_OFFSET_PARAMS, SCAN_INTERFACE_MAX_PARAMS));
  }
}

// VKN attributes, or none (logged) when the scanner supports none.
void WriteVknAttributesDefinition(const CScannerDriverParams& driver, CXmlNode* device, CXmlNode* templateRoot) {
  // The count declared here is also in scope in the else branch, which passes it on. With a count
  // of 0, elements from an earlier definition are removed so that they are not offered to a
  // scanner without the attributes.
  if (const uint32_t count = driver.GetVknAttributeCount(); count == 0) {
    while (ScannerParamXml::Remove(device, "VKNAttributes")) {}
    driver.Log(LogError, u"%s VKN attributes are not supported.", driver.Name());
  } else if (const CXmlHandle vkn = FindOrAdd(device, "VKNAttributes")) {
    driver.WriteVknDefinition(vkn.get(), Find(templateRoot, "VKNAttributes").get(), count);
  }
}

}  // namespace

// With a null device or template nothing is changed. The parts do not depend on each other, and
// one that cannot be read does not stop the next. They treat existing content differently: scan
// settings and a matching interface type are kept, while decoders, feedback and, once read, reader
// parameters are written anew.
void CScannerDriverParams::WriteDefinitionParts(CXmlNode* device, CXmlNode* templateRoot) const {
  if (device == nullptr || templateRoot == nullptr) return;
  WriteScanParamsDefinition(device, templateRoot);
  WriteDecodersDefinition(*this, device, templateRoot);
  WriteReaderParamsDefinition(*this, device, templateRoot);
  WriteInterfaceParamsDefinition(*this, device, templateRoot);
  WriteVknAttributesDefinition(*this, device, templateRoot);
  WriteFeedbackDefinition(device);
}
