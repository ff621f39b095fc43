// The decoders of a Device element: the scanner's supported and enabled decoder lists,
// enabling decoders (all of them, or one by one), and the UPC/EAN and per-decoder
// parameters.
#include <algorithm>
#include <cstring>

#include "CXmlNode.h"
#include "ScannerDriverParams.h"
#include "ScannerParamRecord.h"
#include "ScannerParamXml.h"
#include "ScannerXmlChild.h"

namespace {

// Bounds for the id attribute of a Param: ids 0 to 11 for UPC/EAN and 0 to 19 for a decoder. The
// apply methods skip any other id, so it never becomes an offset into a record.
constexpr size_t kUpcEanParams = 12;
constexpr size_t kDecoderParams = 20;

// Bounded, so a text without a NUL still ends inside its array, and the place at the returned
// length can take the terminating NUL.
size_t TextLength(const char* text) { return ::strnlen(text, ScannerDecoderTextSize - 1); }

// The code's place in the text, or null; a NUL code is in no text.
char* FindCode(char* text, char code) {
  if (code == '\0') return nullptr;
  return static_cast<char*>(std::memchr(text, code, TextLength(text)));
}

// Removes the code at that place of a text.
void RemoveAt(char* at) { std::memmove(at, at + 1, ::strnlen(at + 1, ScannerDecoderTextSize) + 1); }

// The decoder code of an element's id attribute (-1 when absent), as one character.
char CodeOf(CXmlNode* element) { return static_cast<char>(element->GetAttributeInt("id", -1) & 0xFF); }

// Goes through unsigned char so that codes above 127 are logged as positive numbers where char is
// signed: 0xC8 gives 200, not -56.
int CodeNumber(char code) { return static_cast<unsigned char>(code); }

}  // namespace

// Returns the library's result. The text must hold ScannerDecoderTextSize characters and is
// terminated on every path, so success with an empty text is possible when the record does not
// cover its count.
DWORD CScannerDriverParams::ReadDecoders(bool supported, char* text) const {
  CScannerParamRecord list(SCAN_DECODER_LIST_SIZE);
  const DWORD result = supported ? m_library.CallGetSupportedDecoders(m_handle, list.Data())
                                 : m_library.CallGetEnabledDecoders(m_handle, list.Data());
  // Emptied before the result is looked at: a caller that ignores the result then finds no codes
  // instead of those of an earlier read.
  text[0] = '\0';
  if (result != SCAN_SUCCESS) return result;
  list.Check();
  if (!list.Covers(SCAN_DECODER_LIST_OFFSET_COUNT)) return result;
  // Only the codes the bytes in use cover, at most what the text holds; NUL codes would
  // end the text and are left out.
  size_t count = std::min<size_t>(list.Word(SCAN_DECODER_LIST_OFFSET_COUNT), SCAN_DECODER_LIST_MAX);
  count = std::min(count, list.Used() - SCAN_DECODER_LIST_OFFSET_IDS);
  size_t length = 0;
  // i walks the record and length the text, and a NUL code moves only i. The bytes 48, 0, 50 with
  // a count of 3 give the text "02" and a length of 2.
  for (size_t i = 0; i < count && length < ScannerDecoderTextMax; ++i) {
    const uint8_t code = list.Byte(SCAN_DECODER_LIST_OFFSET_IDS + i);
    if (code != 0) text[length++] = static_cast<char>(code);
  }
  text[length] = '\0';
  return result;
}

// Works on the caller's buffer: P, Q, R and S are taken out of it before sending, so afterwards
// the text holds what was sent, not what was passed in.
bool CScannerDriverParams::SetEnabledDecoders(char* text) const {
  for (const char code : {'P', 'Q', 'R', 'S'}) {
    if (char* at = FindCode(text, code); at != nullptr) RemoveAt(at);
  }
  CScannerParamRecord list(SCAN_DECODER_LIST_SIZE);
  const size_t count = TextLength(text);
  list.Put(SCAN_DECODER_LIST_OFFSET_COUNT, static_cast<uint32_t>(count));
  list.PutBytes(SCAN_DECODER_LIST_OFFSET_IDS, text, count);
  list.Cover(0, SCAN_DECODER_LIST_SIZE);
  const DWORD result = m_library.CallSetEnabledDecoders(m_handle, list.Data());
  if (result == SCAN_SUCCESS) {
    Log(LogMessage, u"Scanner : %s  Set enabled decoders success.", m_name);
    return true;
  }
  Log(LogError, u"Scanner : %s  Set enabled decoders failed. Error : %x.", m_name, result);
  return false;
}

// Enabling comes first and parameters second. The results stay in texts for the caller: the
// enabled list as sent and whether all decoders were asked for.
void CScannerDriverParams::ApplyDecoders(CXmlNode* decoders, ScannerDecoderTexts& texts) const {
  if (decoders == nullptr) return;
  if (CScannerXmlChild(decoders, "EnableAll").Int() != 0) {
    // Every supported decoder; the Decoder children are not looked at for enabling.
    if (ReadDecoders(true, texts.supported) == SCAN_SUCCESS && SetEnabledDecoders(texts.supported)) {
      // Copied only after a successful send, when SetEnabledDecoders has already shortened
      // texts.supported; after a failure texts.enabled keeps its earlier content.
      std::memcpy(texts.enabled, texts.supported, ScannerDecoderTextSize);
    }
    // Records what the configuration asks for, even when reading or sending the list failed.
    texts.allEnabled = true;
  } else {
    texts.allEnabled = false;
    const bool enabledRead = ReadDecoders(false, texts.enabled) == SCAN_SUCCESS;
    ReadDecoders(true, texts.supported);
    // The children edit one list in document order and it is sent once at the end. With "02"
    // enabled and 51 supported, switching 48 off and 51 on gives "2" and then "23". For a repeated
    // id the later child wins.
    ScannerParamXml::ForEachChild(decoders, "Decoder", [&](CXmlNode* decoder, int32_t) {
      const CScannerXmlChild enabled(decoder, "Enabled");
      // A Decoder without Enabled carries parameters only and keeps its present state.
      if (!enabled) return;
      const char code = CodeOf(decoder);
      char* at = FindCode(texts.enabled, code);
      if (enabled.Int() == 0) {
        if (at != nullptr) RemoveAt(at);
      } else if (at == nullptr && FindCode(texts.supported, code) != nullptr) {
        const size_t length = TextLength(texts.enabled);
        // A full list takes no further code; the check leaves room for the code and its NUL.
        if (length < ScannerDecoderTextMax) {
          texts.enabled[length] = code;
          texts.enabled[length + 1] = '\0';
        }
      }
    });
    // A list that could not be read is not sent back: that would switch every decoder off.
    if (enabledRead) SetEnabledDecoders(texts.enabled);
  }

  // Read again because SetEnabledDecoders removes P, Q, R and S from texts.supported when
  // everything is enabled. Without this their parameters would be refused as not supported.
  ReadDecoders(true, texts.supported);
  ScannerParamXml::ForEachChild(decoders, nullptr, [&](CXmlNode* child, int32_t) {
    if (child->IsName("UPCEAN") != 0) {
      ApplyUpcEanParams(child);
    } else if (child->IsName("Decoder") != 0) {
      // Only the low eight bits of the id count. An absent id becomes -1 & 0xFF = 255, which is
      // logged as not supported unless the scanner lists that code.
      const char code = CodeOf(child);
      if (FindCode(texts.supported, code) != nullptr) {
        ApplyDecoderParams(child, code);
      } else {
        Log(LogError, u"%s : Decoder Not Supported : %d", m_name, CodeNumber(code));
      }
    }
  });
}

// Reads the record, changes the parameters named and sends the whole back, so parameters missing
// from the element keep the scanner's values. If the read fails nothing is sent.
void CScannerDriverParams::ApplyUpcEanParams(CXmlNode* upcEan) const {
  const CScannerXmlChild params(upcEan, "Params");
  if (!params) return;
  CScannerParamRecord record(SCAN_UPCEAN_PARAMS_SIZE);
  if (GetUpcEanParams(record) != SCAN_SUCCESS) return;
  ScannerParamXml::ForEachChild(params.Get(), "Param", [&](CXmlNode* param, int32_t) {
    const int32_t id = param->GetAttributeInt("id", -1);
    // An empty Param leaves the parameter alone. Unlike in ApplyDecoderParams, -1 is an ordinary
    // value here and is written.
    if (id < 0 || static_cast<size_t>(id) >= kUpcEanParams || param->GetValueLength() == 0) return;
    // The bytes in use stay as the library gave them.
    record.Put(SCAN_UPCEAN_OFFSET_PARAMS + 4 * static_cast<size_t>(id), static_cast<uint32_t>(param->GetValueInt()),
               false);
  });
  const DWORD result = m_library.CallSetUpcEanParams(m_handle, record.Data());
  if (result == SCAN_SUCCESS) {
    Log(LogMessage, u"Scanner : %s  Set UPCEAN Params Success.", m_name);
  } else {
    Log(LogError, u"Scanner : %s  Set UPCEAN Params failed. Error : %x.", m_name, result);
  }
}

// The same read, change and send as for UPC/EAN, for one decoder. A failure is only logged, so the
// caller goes on with its next child.
void CScannerDriverParams::ApplyDecoderParams(CXmlNode* decoder, char code) const {
  CScannerParamRecord record(SCAN_DECODER_PARAMS_SIZE);
  if (GetDecoderParams(code, record) != SCAN_SUCCESS) return;
  const CScannerXmlChild params(decoder, "Params");
  ScannerParamXml::ForEachChild(params.Get(), "Param", [&](CXmlNode* param, int32_t) {
    const int32_t id = param->GetAttributeInt("id", -1);
    if (id < 0 || static_cast<size_t>(id) >= kDecoderParams || param->GetValueLength() == 0) return;
    const int32_t value = param->GetValueInt();
    // -1 means "leave as it is". Other values go to the id's four-byte place: id 3 lies 12 bytes
    // after SCAN_DECODER_OFFSET_PARAMS.
    if (value != -1) record.Put(SCAN_DECODER_OFFSET_PARAMS + 4 * static_cast<size_t>(id), static_cast<uint32_t>(value));
  });
  if (const CScannerXmlChild length(decoder, "Length"); length) {
    const CScannerXmlChild minimum(length.Get(), "Min");
    const CScannerXmlChild maximum(length.Get(), "Max");
    // Each bound is taken on its own; an empty one or -1 keeps the length the scanner reported.
    if (minimum.HasText() && minimum.Int() != -1) {
      record.Put(SCAN_DECODER_OFFSET_MIN_LENGTH, static_cast<uint32_t>(minimum.Int()));
    }
    if (maximum.HasText() && maximum.Int() != -1) {
      record.Put(SCAN_DECODER_OFFSET_MAX_LENGTH, static_cast<uint32_t>(maximum.Int()));
    }
  }
  // The library takes the decoder as a NUL-terminated text of one character.
  BYTE id[2] = {static_cast<BYTE>(code), 0};
  const DWORD result = m_library.CallSetDecoderParams(m_handle, id, record.Data());
  if (result == SCAN_SUCCESS) {
    Log(LogMessage, u"Scanner : %s  Set Decoder Params Success. Decoder : %d", m_name, CodeNumber(code));
  } else {
    Log(LogError, u"Scanner : %s  Set Decoder Params failed. Decoder : %d Error : %x.", m_name, CodeNumber(code),
        result);
  }
}
