// The built-in scanner definition template: the tables of the scan, UPC/EAN, decoder,
// reader, interface and VKN attribute parameters, written as elements with their
// defaults, types and bounds. The numbers are the scanner library's.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "CXmlNode.h"
#include "ModuleNames.h"
#include "ScannerDefinitionTemplate.h"
#include "ScannerParamXml.h"

namespace {

// One parameter: a yes/no parameter has no bounds; read-only ones are marked.
struct ParamRow {
  // Eight bits are enough for the parameter ids in these tables. The values need 16 unsigned bits,
  // since bounds reach 60000.
  uint8_t id;
  bool integer;
  uint16_t defaultValue;
  uint16_t min;
  uint16_t max;
  bool readOnly;
};

// The arguments after the id are default, minimum and maximum: I(2, 60, 30, 60) is parameter 2
// with default 60 and a range of 30 to 60.
constexpr ParamRow I(uint8_t id, uint16_t value, uint16_t min, uint16_t max) {
  return {id, true, value, min, max, false};
}
// The bounds are set to 0 only to fill the row; AddParam does not write them for a yes/no
// parameter.
constexpr ParamRow B(uint8_t id, uint16_t value) { return {id, false, value, 0, 0, false}; }
// Takes and returns a copy, so it can wrap either kind of row inside a table, as in ReadOnly(B(5,
// 0)).
constexpr ParamRow ReadOnly(ParamRow row) {
  row.readOnly = true;
  return row;
}

// The value is what the definition compares with the type the scanner reports, so it has to be
// unique within its table.
struct TypedParams {
  uint16_t value;  // the reader or interface type
  std::vector<ParamRow> rows;
};

// minLength and maxLength are the defaults of the two Length settings, while lengthLow and
// lengthHigh are the range both share. The row for 51 gives Min 4 and Max 55, each allowed from 0
// to 55.
struct DecoderRow {
  std::vector<uint8_t> codes;  // decoders sharing the row
  bool enabled;
  std::vector<ParamRow> params;
  // Left empty, the decoder gets no SubDecoders element at all, whereas empty params still give an
  // empty Params element.
  std::vector<uint8_t> subDecoders;
  uint16_t minLength;
  uint16_t maxLength;
  uint16_t lengthLow;
  uint16_t lengthHigh;
};

// A row type of its own because the ids go up to 20007, too large for the eight bits of ParamRow.
struct VknRow {
  uint32_t id;
  uint16_t defaultValue;
  uint16_t min;
  uint16_t max;
};

// Built once on the first call and kept until the program ends, so the reference stays valid; the
// other tables work the same way. In each type the ids run on from 0 without gaps.
// WriteReaderParamsDefinition relies on two of them: id 3 of type 0, whose maximum it replaces,
// and id 12 of type 2, which it may remove.
const std::vector<TypedParams>& ReaderTypes() {
  static const std::vector<TypedParams> rows = {
      {0,
       {I(0, 0, 0, 5), I(1, 500, 0, 60000), I(2, 0, 0, 3), I(3, 0, 0, 0), I(4, 0, 0, 2), I(5, 0, 0, 60000), B(6, 0),
        B(7, 0), B(8, 0), B(9, 0), I(10, 0, 0, 4), I(11, 0, 0, 60000), I(12, 0, 0, 100), I(13, 0, 0, 1),
        I(14, 1000, 0, 60000), I(15, 1000, 0, 60000), I(16, 1, 0, 0)}},
      {1, {I(0, 0, 0, 3), I(1, 0, 0, 60000), I(2, 0, 0, 1000)}},
      {2, {I(0, 0, 0, 5),      I(1, 5000, 0, 60000), I(2, 0, 0, 3),         I(3, 0, 0, 60000),     I(4, 0, 0, 60000),
           I(5, 0, 0, 60000),  I(6, 0, 0, 60000),    I(7, 2, 0, 4),         I(8, 0, 0, 1),         I(9, 0, 0, 1),
           B(10, 1),           I(11, 1, 0, 2),       I(12, 0, 0, 1),        I(13, 0, 0, 2),        I(14, 0, 0, 480),
           I(15, 0, 0, 600),   I(16, 0, 0, 480),     I(17, 0, 0, 600),      I(18, 0, 0, 3),        I(19, 0, 0, 2),
           I(20, 0, 0, 60000), I(21, 0, 0, 2),       I(22, 1000, 0, 60000), I(23, 1000, 0, 60000), I(24, 0, 0, 1)}},
  };
  return rows;
}

// Types 0 to 4, each with its own meaning for the ids. Parameter 5 of type 1 is the one read-only
// row in all the tables.
const std::vector<TypedParams>& InterfaceTypes() {
  static const std::vector<TypedParams> rows = {
      {0, {I(0, 0, 0, 10000), B(1, 0), B(2, 0), I(3, 1, 1, 32), I(4, 0, 0, 10000), I(5, 0, 0, 1)}},
      {1, {I(0, 0, 0, 1000), I(1, 0, 0, 1000), I(2, 60, 30, 60), I(3, 900, 0, 1800), B(4, 1), ReadOnly(B(5, 0))}},
      {2, {I(0, 0, 0, 10000)}},
      {3, {I(0, 0, 0, 10000), I(1, 0, 0, 10000), I(2, 0, 0, 60000)}},
      {4, {I(0, 0, 0, 100), I(1, 0, 0, 100), I(2, 0, 0, 60000)}},
  };
  return rows;
}

const std::vector<ParamRow>& UpcEanParams() {
  static const std::vector<ParamRow> rows = {I(0, 0, 0, 3),  B(1, 1),       B(2, 1),  I(3, 0, 0, 7),
                                             I(4, 5, 2, 10), B(5, 0),       B(6, 1),  B(7, 0),
                                             B(8, 0),        I(9, 0, 0, 1), B(10, 0), I(11, 0, 0, 2)};
  return rows;
}

// The codes are the characters of the decoder lists as numbers, so 48 is the decoder '0'.
// Sub-decoder codes such as 63, 65 and 70 have no row of their own; they appear only under the
// decoder that names them. AddDecoders keeps pointers to these rows, so the table must not be
// turned into a temporary.
const std::vector<DecoderRow>& Decoders() {
  static const std::vector<DecoderRow> rows = {
      {{48}, true, {B(0, 0), I(1, 0, 0, 2), B(2, 0)}, {}, 0, 0, 0, 0},
      {{49}, false, {B(0, 0), I(1, 0, 0, 2), B(2, 0)}, {}, 0, 0, 0, 0},
      {{50}, true, {B(0, 1), I(1, 0, 0, 2)}, {}, 0, 0, 0, 0},
      {{51}, false, {B(0, 1), I(1, 0, 0, 1), I(2, 0, 0, 1), B(3, 0)}, {}, 4, 55, 0, 55},
      {{52}, true, {B(0, 0)}, {}, 0, 0, 0, 0},
      {{53}, true, {}, {}, 0, 0, 0, 0},
      {{54}, true, {B(0, 1), B(1, 0), B(2, 0)}, {}, 6, 55, 0, 55},
      {{55}, true, {B(0, 0), B(1, 0), B(2, 0), B(3, 0), B(4, 0), B(5, 0), B(6, 0), I(7, 1, 0, 3)}, {70}, 0, 55, 0, 55},
      {{56}, false, {B(0, 1)}, {}, 0, 14, 0, 55},
      {{57}, true, {B(0, 1), I(1, 0, 0, 2), B(2, 0), B(3, 0)}, {}, 14, 10, 0, 55},
      {{58}, false, {B(0, 1), I(1, 0, 0, 2), B(2, 0)}, {}, 4, 55, 0, 55},
      {{59}, false, {B(0, 0)}, {}, 0, 55, 0, 55},
      {{60}, true, {B(0, 0), B(1, 1), B(2, 1), B(3, 1), B(4, 1), B(5, 0), I(6, 0, 0, 3)}, {63, 65}, 0, 55, 0, 55},
      {{64}, true, {}, {}, 0, 0, 0, 2710},
      {{66}, false, {B(0, 1)}, {}, 0, 0, 0, 0},
      {{69}, true, {}, {}, 0, 0, 0, 366},
      {{71}, true, {B(0, 1), B(1, 0), B(2, 1), B(3, 0)}, {}, 0, 0, 0, 2710},
      {{72}, true, {}, {}, 0, 0, 0, 138},
      {{73}, true, {}, {}, 0, 0, 0, 3116},
      {{74}, true, {}, {}, 0, 0, 0, 7082},
      {{75}, true, {B(0, 1), B(1, 0), B(2, 1), B(3, 0)}, {}, 0, 0, 0, 366},
      {{76, 77, 78}, true, {}, {}, 0, 0, 0, 55},
      {{84}, true, {B(0, 1)}, {}, 0, 0, 0, 55},
      {{85}, false, {}, {}, 0, 0, 0, 55},
      {{86}, true, {I(0, 2, 0, 2), I(1, 0, 0, 0), B(2, 0)}, {}, 0, 0, 0, 55},
      {{87, 88}, true, {}, {}, 0, 0, 0, 55},
      {{97, 98}, false, {}, {}, 0, 0, 0, 55},
      {{99, 100, 101, 102, 103}, false, {}, {}, 0, 0, 0, 0},
      {{112, 116, 117, 119, 121}, false, {}, {}, 0, 0, 0, 55},
      {{118}, false, {B(0, 0)}, {}, 0, 0, 0, 55},
      {{122}, false, {B(0, 0), B(1, 0)}, {}, 10, 0, 0, 55},
  };
  return rows;
}

// Attribute ids are sparse, so they are keys and not positions. The rows hold no type, and
// AddVknAttributes writes none.
const std::vector<VknRow>& VknAttributes() {
  static const std::vector<VknRow> rows = {
      {402, 0, 0, 2}, {409, 0, 0, 1}, {533, 0, 0, 0},   {534, 0, 0, 0}, {535, 0, 0, 0},   {536, 0, 0, 0},
      {541, 0, 0, 0}, {549, 0, 0, 0}, {550, 1, 0, 0},   {552, 0, 0, 0}, {559, 0, 0, 0},   {604, 2, 0, 2},
      {607, 0, 0, 0}, {608, 0, 0, 0}, {610, 0, 0, 0},   {673, 0, 0, 0}, {768, 0, 0, 0},   {769, 0, 0, 0},
      {770, 0, 0, 2}, {777, 0, 0, 0}, {778, 0, 0, 15},  {779, 0, 0, 0}, {780, 0, 0, 0},   {784, 3, 0, 3},
      {787, 0, 1, 5}, {793, 0, 0, 0}, {794, 0, 0, 150}, {795, 0, 0, 1}, {20004, 0, 0, 0}, {20007, 0, 0, 2},
  };
  return rows;
}

void SetInt(CXmlNode* element, const char* name, int32_t value) { element->SetAttributeInt(name, value, 1); }

// A Param element: id, default, type, bounds for integers, readonly when marked.
void AddParam(CXmlNode* params, const ParamRow& row, bool withReadOnly) {
  const CXmlHandle param = ScannerParamXml::Add(params, "Param");
  if (!param) return;
  SetInt(param.get(), "id", row.id);
  SetInt(param.get(), "default", row.defaultValue);
  param->SetAttribute("type", row.integer ? "integer" : "bool", 1);
  if (row.integer) {
    SetInt(param.get(), "min", row.min);
    SetInt(param.get(), "max", row.max);
  }
  // Needs both the caller's consent and the row's mark: decoders pass false, UPC/EAN and the typed
  // groups true. WriteParamDefinitions carries the attribute over into the scanner's definition.
  if (withReadOnly && row.readOnly) param->SetAttribute("readonly", "1", 1);
}

// With no rows the Params element is still written, as for decoder 53.
void AddParams(CXmlNode* parent, const std::vector<ParamRow>& rows, bool withReadOnly) {
  const CXmlHandle params = ScannerParamXml::Add(parent, "Params");
  if (!params) return;
  for (const ParamRow& row : rows) AddParam(params.get(), row, withReadOnly);
}

void AddSubDecoders(CXmlNode* parent, const std::vector<uint8_t>& codes) {
  const CXmlHandle subDecoders = ScannerParamXml::Add(parent, "SubDecoders");
  if (!subDecoders) return;
  for (const uint8_t code : codes) {
    if (const CXmlHandle decoder = ScannerParamXml::Add(subDecoders.get(), "Decoder"))
      SetInt(decoder.get(), "id", code);
  }
}

// Writes the form AddIntegerDefinition and WriteLengthDefinition read back: default, min and max
// as attributes of the named element.
void AddIntegerSetting(CXmlNode* parent, const char* name, uint16_t value, uint16_t min, uint16_t max) {
  const CXmlHandle setting = ScannerParamXml::Add(parent, name);
  if (!setting) return;
  SetInt(setting.get(), "default", value);
  setting->SetAttribute("type", "integer", 1);
  SetInt(setting.get(), "min", min);
  SetInt(setting.get(), "max", max);
}

// The code is passed beside the row because one row can serve several decoders: 76, 77 and 78
// differ only in their id.
void AddDecoder(CXmlNode* decoders, uint8_t code, const DecoderRow& row) {
  const CXmlHandle decoder = ScannerParamXml::Add(decoders, "Decoder");
  if (!decoder) return;
  SetInt(decoder.get(), "id", code);
  if (const CXmlHandle enabled = ScannerParamXml::Add(decoder.get(), "Enabled")) {
    enabled->SetAttribute("type", "bool", 1);
    SetInt(enabled.get(), "default", row.enabled ? 1 : 0);
  }
  AddParams(decoder.get(), row.params, false);
  if (!row.subDecoders.empty()) AddSubDecoders(decoder.get(), row.subDecoders);
  if (const CXmlHandle length = ScannerParamXml::Add(decoder.get(), "Length")) {
    // Both settings get the same range; only the defaults differ. The definition looks them up by
    // name, so their order here does not matter to it.
    AddIntegerSetting(length.get(), "Max", row.maxLength, row.lengthLow, row.lengthHigh);
    AddIntegerSetting(length.get(), "Min", row.minLength, row.lengthLow, row.lengthHigh);
  }
}

void AddDecoders(CXmlNode* root) {
  const CXmlHandle decoders = ScannerParamXml::Add(root, "Decoders");
  if (!decoders) return;
  if (const CXmlHandle upcEan = ScannerParamXml::Add(decoders.get(), "UPCEAN")) {
    AddParams(upcEan.get(), UpcEanParams(), true);
    // 67 and 68 are offered only as sub-decoders of UPCEAN and have no entry in the decoder table.
    AddSubDecoders(upcEan.get(), {67, 68});
  }
  // Rows shared by several decoders are spread out; the decoders stand in ascending order.
  std::vector<std::pair<uint8_t, const DecoderRow*>> ordered;
  // The row must be taken by reference: its address is stored, and the address of a copy would be
  // invalid after the loop step.
  for (const DecoderRow& row : Decoders()) {
    for (const uint8_t code : row.codes) ordered.emplace_back(code, &row);
  }
  // Sorting is needed because the table is not in order of code: 118 stands after the row with
  // 112, 116, 117, 119 and 121, and moves between 117 and 119 here.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [code, row] : ordered) AddDecoder(decoders.get(), code, *row);
}

// Writes every type of a group, not only the one in use. The definition later picks the entry
// whose value equals the type the scanner reports.
void AddTyped(CXmlNode* root, const char* groupName, const char* typeName, const std::vector<TypedParams>& types) {
  const CXmlHandle group = ScannerParamXml::Add(root, groupName);
  if (!group) return;
  for (const TypedParams& typed : types) {
    const CXmlHandle type = ScannerParamXml::Add(group.get(), typeName);
    if (!type) continue;
    type->SetAttribute("type", "fixed", 1);
    SetInt(type.get(), "value", typed.value);
    AddParams(type.get(), typed.rows, true);
  }
}

// Written without AddParam, since these parameters have wider ids and carry default, min and max
// but no type.
void AddVknAttributes(CXmlNode* root) {
  const CXmlHandle vkn = ScannerParamXml::Add(root, "VKNAttributes");
  const CXmlHandle params = ScannerParamXml::Add(vkn.get(), "Params");
  if (!params) return;
  for (const VknRow& row : VknAttributes()) {
    const CXmlHandle param = ScannerParamXml::Add(params.get(), "Param");
    if (!param) continue;
    SetInt(param.get(), "id", static_cast<int32_t>(row.id));
    SetInt(param.get(), "default", row.defaultValue);
    SetInt(param.get(), "min", row.min);
    SetInt(param.get(), "max", row.max);
  }
}

}  // namespace

namespace ScannerDefinitionTemplate {

// Fills the caller's element. Children are added without looking for existing ones, so the root
// should come in without any; a second call on the same root would write each group twice.
void Build(CXmlNode* root, const WCHAR* desc) {
  if (root == nullptr) return;
  root->SetName("PlugIn");
  root->SetAttribute("id", ModuleNames::kScanner, 1);
  // A null description is written as an empty text, so the attribute is present either way.
  root->SetAttributeW("desc", desc != nullptr ? desc : u"", 1);
  if (const CXmlHandle scanParams = ScannerParamXml::Add(root, "ScanParams")) {
    // The same defaults and ranges as the fallbacks in WriteScanParamsDefinition: CodeID 0 and
    // ScanType 1, both from 0 to 2. A change here should be made there too, or the result depends
    // on whether the template has the element.
    AddIntegerSetting(scanParams.get(), "CodeID", 0, 0, 2);
    AddIntegerSetting(scanParams.get(), "ScanType", 1, 0, 2);
  }
  AddDecoders(root);
  AddTyped(root, "ReaderParams", "ReaderType", ReaderTypes());
  AddTyped(root, "InterfaceParams", "InterfaceType", InterfaceTypes());
  AddVknAttributes(root);
}

}  // namespace ScannerDefinitionTemplate
