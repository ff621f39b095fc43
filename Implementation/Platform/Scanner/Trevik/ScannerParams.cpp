// Parameter records of the stand-in scanner driver library, per scanner of the device,
// with their defaults and the size-word rules of Get and Set.
#include "Scanner/Trevik/ScannerParams.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Scanner/PlatformScanner.h"
#include "Scanner/ScannerDriver.h"
#include "Text/PlatformText.h"

namespace Trevik {
namespace {

// A record as the library keeps it: allocated bytes (with the two size words) and how
// many of them hold fields.
struct Stored {
  // The first 8 bytes stay 0 here; Get and Set skip them because the size words belong to the
  // caller's record.
  std::vector<BYTE> bytes;
  size_t filled = 8;

  explicit Stored(size_t size = 8) : bytes(size, 0) {}
  // The offset is not checked: offset + 4 must lie within bytes. The filled mark only grows, so
  // fields can be put in any order.
  void Put(size_t offset, DWORD value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    filled = std::max(filled, offset + sizeof value);
  }
};

// The type decides which member holds the content: text for S, array for A, value for the rest.
struct Attribute {
  char type;      // B C F W I D L S A
  BYTE property;  // bit 1 (value 2): can be set
  int32_t value;
  std::u16string text;      // S
  std::vector<BYTE> array;  // A
};

struct ScannerRecords {
  Stored supported{SCAN_DECODER_LIST_SIZE};
  Stored enabled{SCAN_DECODER_LIST_SIZE};
  // Starts empty; DecoderOf adds an entry with defaults when a decoder is first asked for.
  std::map<BYTE, Stored> decoderParams;
  Stored upcEan{SCAN_UPCEAN_PARAMS_SIZE};
  Stored reader{SCAN_READER_PARAMS_SIZE};
  Stored interface { SCAN_INTERFACE_PARAMS_SIZE };
  Stored scan{SCAN_SCAN_PARAMS_SIZE};
  Stored deviceInfo{SCAN_DEVICE_INFO_SIZE};
  std::map<DWORD, Attribute> attributes;
  size_t usedLimit = 0;  // not 0: Get reports at most this many bytes in use
};

// Also the list of codes that SetEnabled and DecoderOf accept; a code left out here is refused by
// both.
constexpr BYTE kSupported[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';',
                               '<', '=', '>', '?', 'B', 'C', 'G', 'P', 'Q', 'R', 'S', 'U'};
constexpr BYTE kEnabled[] = {'0', '2', '3', '4', '5', '6', '7', '8'};
constexpr size_t kDecoderParams = 6;
constexpr size_t kReaderParams = 8;
// The groups lie end to end: 20 + 532 = 552, and the last one ends at 1616 + 532 = 2148.
constexpr size_t kFeedbackGroup = 532;
constexpr size_t kFeedbackGroups[] = {20, 552, 1084, 1616};
constexpr size_t kAttributeValue = 20;
constexpr size_t kAttributePointer = 24;
constexpr size_t kMaxAttributeUnits = 256;

// Sets the filled mark outright because Put can only raise it: after going from 8 codes to 2, Get
// must stop behind the second. The caller makes sure that count fits.
void PutList(Stored& list, const BYTE* codes, size_t count) {
  list.Put(SCAN_DECODER_LIST_OFFSET_COUNT, static_cast<DWORD>(count));
  std::memcpy(list.bytes.data() + SCAN_DECODER_LIST_OFFSET_IDS, codes, count);
  list.filled = SCAN_DECODER_LIST_OFFSET_IDS + count;
}

// Names match without regard to case. A name that is not listed keeps the default setup, and of
// several matches the last one counts.
ScannerRecords Defaults(const std::u16string& name) {
  Platform::Scanner::ScannerSetup setup;
  for (const Platform::Scanner::ScannerSetup& scanner : Platform::Scanner::ListScanners())
    if (Platform::CompareNoCase(scanner.name, name) == 0) setup = scanner;
  const bool wireless = setup.hasKind && (setup.kind & SCAN_KIND_WIRELESS) != 0;

  ScannerRecords records;
  PutList(records.supported, kSupported, sizeof kSupported);
  PutList(records.enabled, kEnabled, sizeof kEnabled);
  for (size_t n = 0; n < 12; ++n) records.upcEan.Put(8 + 4 * n, n < 4 ? 1 : 0);
  // Reader type 0 (imager): parameter 0 trigger mode 0 (hardware trigger), parameter 3
  // a beam time-out, parameter 5 the read time-out in ms.
  records.reader.Put(8, 0);
  // Parameter n lies at 12 + 4 * n, so the 3000 goes to offset 24 and the 5000 to offset 32.
  for (size_t n = 0; n < kReaderParams; ++n) records.reader.Put(12 + 4 * n, n == 3 ? 3000 : n == 5 ? 5000 : 0);
  // Interface type 1 (Bluetooth) for a wireless scanner, showing its address bar code
  // (parameter 5); 0 otherwise.
  records.interface.Put(8, wireless ? 1 : 0);
  for (size_t n = 0; n < 20; ++n) records.interface.Put(12 + 4 * n, wireless && n == 5 ? 1 : 0);
  records.scan.Put(8, 0);   // CodeID
  records.scan.Put(12, 0);  // ScanType
  records.scan.Put(16, 0);  // local feedback switch
  for (size_t group : kFeedbackGroups) {
    records.scan.Put(group, 100);       // beep time
    records.scan.Put(group + 4, 3000);  // beep frequency
    records.scan.Put(group + 8, 1000);  // LED time
  }
  // The last Put reached only 1616 + 12 = 1628; this makes the zero bytes up to 2148 count as
  // filled too.
  records.scan.filled = kFeedbackGroups[3] + kFeedbackGroup;
  // At most 63 units end at 8 + 126 = 134, so the zeroed unit before offset 136 remains as
  // terminator.
  const std::u16string model = setup.friendlyName.substr(0, 63);
  std::memcpy(records.deviceInfo.bytes.data() + 8, model.data(), model.size() * sizeof(char16_t));
  records.deviceInfo.Put(136, 0x00010000);         // firmware version
  records.deviceInfo.Put(140, 10000);              // upper limit of reader parameter 3
  records.deviceInfo.Put(176, setup.dpm ? 1 : 0);  // DPM mode support
  // Fields without a Put are reported as zeros, not left out.
  records.deviceInfo.filled = SCAN_DEVICE_INFO_SIZE;
  records.usedLimit = setup.recordUsed;

  // Property bit 0: can be read; bit 1: can be set. One of each type, and one attribute
  // number that callers do not know (999).
  records.attributes[402] = Attribute{'A', 1, 0, {}, {0x12, 0x34, 0x00}};
  records.attributes[549] = Attribute{'W', 3, 0, {}, {}};
  records.attributes[550] = Attribute{'F', 3, 1, {}, {}};
  records.attributes[552] = Attribute{'S', 2, 0, u"12345", {}};
  records.attributes[559] = Attribute{'B', 3, 7, {}, {}};
  records.attributes[604] = Attribute{'B', 3, 2, {}, {}};
  records.attributes[607] = Attribute{'I', 3, -3, {}, {}};
  records.attributes[608] = Attribute{'F', 3, 0, {}, {}};
  records.attributes[610] = Attribute{'C', 3, 'x', {}, {}};
  records.attributes[673] = Attribute{'D', 3, 100000, {}, {}};
  records.attributes[768] = Attribute{'S', 3, 0, u"abc", {}};
  records.attributes[769] = Attribute{'A', 3, 0, {}, {0x00, 0x05, 0x06, 0x07}};
  records.attributes[770] = Attribute{'L', 3, 5, {}, {}};
  records.attributes[784] = Attribute{'W', 3, 3, {}, {}};
  records.attributes[794] = Attribute{'W', 3, 150, {}, {}};
  records.attributes[999] = Attribute{'W', 3, 9, {}, {}};
  // Property 1 lacks the bit for setting, so VknSet answers SCAN_E_NOT_SETTABLE, as it does for
  // 402.
  records.attributes[20004] = Attribute{'D', 1, 1, {}, {}};
  return records;
}

std::mutex g_lock;

// The records of every scanner the process used, by folded name.
std::map<std::u16string, ScannerRecords>& Scanners() {
  static std::map<std::u16string, ScannerRecords> scanners;  // freed when the library is unloaded
  return scanners;
}

// Runs work(records) under the lock for the handle's scanner.
template <typename Work> DWORD WithRecords(SCAN_HANDLE handle, Work work) {
  // The handle is resolved before the lock is taken, and an unknown one returns its error without
  // creating records.
  std::u16string name;
  const DWORD known = Platform::Scanner::Driver::ScannerOf(handle, &name);
  if (known != SCAN_SUCCESS) return known;
  // Folding gives spellings that differ only in case the same records, so handles of one scanner
  // share their settings.
  for (char16_t& c : name) c = Platform::FoldCase(c);
  std::lock_guard<std::mutex> lock(g_lock);
  auto found = Scanners().find(name);
  // Defaults are built once, on first use; a setup that changes later does not reach existing
  // records. They are built, and work runs, with the lock held, so neither may come back into
  // WithRecords: the mutex is not recursive.
  if (found == Scanners().end()) found = Scanners().emplace(name, Defaults(name)).first;
  return work(found->second);
}

// Copying the bytes avoids any need for the caller's record to be aligned.
DWORD Word(const void* record, size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
  return value;
}

void PutWord(void* record, size_t offset, DWORD value) {
  std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}

// Fills what the caller's allocated size holds; bytes in use tell how much of it counts
// (at most the scanner's limit when it has one).
DWORD Get(const Stored& stored, void* record, size_t usedLimit) {
  if (record == nullptr) return SCAN_E_INVALID_ARGUMENT;
  const DWORD allocated = Word(record, SCAN_OFFSET_ALLOCATED);
  // Below 8 the record could not even hold its two size words, and count - 8 further down would
  // wrap.
  if (allocated < 8) return SCAN_E_INVALID_ARGUMENT;
  // A short record gets the leading fields without an error: with 20 bytes allocated and 44
  // filled, bytes 8 to 19 are copied and 20 is reported as used.
  const size_t count = std::min<size_t>(allocated, stored.filled);
  std::memcpy(static_cast<BYTE*>(record) + 8, stored.bytes.data() + 8, count - 8);
  // The limit lowers only the reported number, not what was copied: 44 bytes with a limit of 12
  // are all copied but reported as 12. A limit below 8 is ignored, since the size words always
  // count.
  const size_t used = usedLimit >= 8 ? std::min(count, usedLimit) : count;
  PutWord(record, SCAN_OFFSET_USED, static_cast<DWORD>(used));
  return SCAN_SUCCESS;
}

// The bytes in use of a record given to a Set, or 0 when its size words are wrong.
size_t UsedOf(const void* record) {
  if (record == nullptr) return 0;
  const DWORD allocated = Word(record, SCAN_OFFSET_ALLOCATED);
  const DWORD used = Word(record, SCAN_OFFSET_USED);
  // A valid result is at least 8, which leaves 0 free to mean failure.
  return used >= 8 && used <= allocated ? used : 0;
}

DWORD Set(Stored& stored, const void* record) {
  const size_t used = UsedOf(record);
  if (used == 0) return SCAN_E_INVALID_ARGUMENT;
  // Bytes beyond the stored size are dropped, and fields behind the used bytes keep their values:
  // a used size of 16 changes only bytes 8 to 15.
  const size_t count = std::min(used, stored.bytes.size());
  std::memcpy(stored.bytes.data() + 8, static_cast<const BYTE*>(record) + 8, count - 8);
  stored.filled = std::max(stored.filled, count);
  return SCAN_SUCCESS;
}

DWORD SetEnabled(ScannerRecords& records, const void* record) {
  const size_t used = UsedOf(record);
  if (used < SCAN_DECODER_LIST_OFFSET_IDS) return SCAN_E_INVALID_ARGUMENT;
  const DWORD count = Word(record, SCAN_DECODER_LIST_OFFSET_COUNT);
  // Checking count against the maximum first keeps a huge value from wrapping the sum in the
  // second test.
  if (count > SCAN_DECODER_LIST_MAX || SCAN_DECODER_LIST_OFFSET_IDS + count > used) return SCAN_E_INVALID_ARGUMENT;
  const BYTE* codes = static_cast<const BYTE*>(record) + SCAN_DECODER_LIST_OFFSET_IDS;
  // Every code is checked before anything is stored, so one bad code leaves the enabled list as it
  // was. A count of 0 passes and empties the list.
  for (DWORD i = 0; i < count; ++i)
    if (std::find(std::begin(kSupported), std::end(kSupported), codes[i]) == std::end(kSupported))
      return SCAN_E_INVALID_ARGUMENT;
  PutList(records.enabled, codes, count);
  return SCAN_SUCCESS;
}

// Callers use the result without a null test, so a new Record value needs its case here.
Stored* RecordOf(ScannerRecords& records, Record which) {
  switch (which) {
    case Record::SupportedDecoders: return &records.supported;
    case Record::EnabledDecoders: return &records.enabled;
    case Record::UpcEan: return &records.upcEan;
    case Record::Reader: return &records.reader;
    case Record::Interface: return &records.interface;
    case Record::Scan: return &records.scan;
    case Record::DeviceInfo: return &records.deviceInfo;
  }
  return nullptr;
}

// Returns null for a null or unsupported decoder. Otherwise the pointer leads into the map, where
// entries are never erased, but it may be used only while WithRecords holds the lock.
Stored* DecoderOf(ScannerRecords& records, const BYTE* decoder) {
  if (decoder == nullptr || std::find(std::begin(kSupported), std::end(kSupported), *decoder) == std::end(kSupported))
    return nullptr;
  auto found = records.decoderParams.find(*decoder);
  if (found == records.decoderParams.end()) {
    Stored params(SCAN_DECODER_PARAMS_SIZE);
    params.Put(8, 0);
    params.Put(12, 1);   // minimum length
    params.Put(16, 55);  // maximum length
    // The first parameter starts as 1 and the other five as 0, which fills the record up to 20 +
    // 24 = 44.
    for (size_t n = 0; n < kDecoderParams; ++n) params.Put(20 + 4 * n, n == 0 ? 1 : 0);
    found = records.decoderParams.emplace(*decoder, params).first;
  }
  return &found->second;
}

bool Numeric(char type) { return type != 'S' && type != 'A'; }

int32_t NumericValue(char type, DWORD raw) {
  switch (type) {
    case 'B': return static_cast<int32_t>(raw & 0xFF);
    case 'C': return static_cast<int8_t>(raw & 0xFF);
    case 'F': return (raw & 0xFF) != 0 ? 1 : 0;
    case 'W': return static_cast<int32_t>(raw & 0xFFFF);
    case 'I': return static_cast<int16_t>(raw & 0xFFFF);
    default: return static_cast<int32_t>(raw);
  }
}

}  // namespace

DWORD GetRecord(SCAN_HANDLE handle, Record which, void* record) {
  if (record == nullptr) return SCAN_E_INVALID_ARGUMENT;
  return WithRecords(
      handle, [&](ScannerRecords& records) { return Get(*RecordOf(records, which), record, records.usedLimit); });
}

DWORD SetRecord(SCAN_HANDLE handle, Record which, void* record) {
  // The supported decoders and the device information are read-only, and are refused before the
  // handle is looked at.
  if (record == nullptr || which == Record::SupportedDecoders || which == Record::DeviceInfo)
    return SCAN_E_INVALID_ARGUMENT;
  return WithRecords(handle, [&](ScannerRecords& records) {
    // The enabled list needs its count and codes checked, so it does not take the plain copy of
    // Set.
    return which == Record::EnabledDecoders ? SetEnabled(records, record) : Set(*RecordOf(records, which), record);
  });
}

DWORD GetDecoderParams(SCAN_HANDLE handle, const BYTE* decoder, void* record) {
  if (decoder == nullptr || record == nullptr) return SCAN_E_INVALID_ARGUMENT;
  return WithRecords(handle, [&](ScannerRecords& records) {
    Stored* params = DecoderOf(records, decoder);
    return params != nullptr ? Get(*params, record, records.usedLimit) : SCAN_E_INVALID_ARGUMENT;
  });
}

DWORD SetDecoderParams(SCAN_HANDLE handle, const BYTE* decoder, void* record) {
  if (decoder == nullptr || record == nullptr) return SCAN_E_INVALID_ARGUMENT;
  return WithRecords(handle, [&](ScannerRecords& records) {
    // Defaults exist before Set runs, so a short record changes its leading fields and leaves the
    // rest at their defaults.
    Stored* params = DecoderOf(records, decoder);
    return params != nullptr ? Set(*params, record) : SCAN_E_INVALID_ARGUMENT;
  });
}

DWORD VknSupported(SCAN_HANDLE handle, DWORD* attributes, DWORD* count) {
  if (count == nullptr) return SCAN_E_INVALID_ARGUMENT;
  return WithRecords(handle, [&](ScannerRecords& records) -> DWORD {
    const DWORD needed = static_cast<DWORD>(records.attributes.size());
    // A null array or too small a count is how a caller learns the size: count receives the number
    // needed, and a second call with that much room succeeds.
    if (attributes == nullptr || *count < needed) {
      *count = needed;
      return SCAN_E_BUFFER_TOO_SMALL;
    }
    DWORD index = 0;
    // The map is ordered, so the numbers come out ascending.
    for (const auto& [id, attribute] : records.attributes) attributes[index++] = id;
    *count = needed;
    return SCAN_SUCCESS;
  });
}

DWORD VknGet(SCAN_HANDLE handle, void* record) {
  // The whole record must be allocated because the fields below are read and written at fixed
  // offsets.
  if (record == nullptr || Word(record, SCAN_OFFSET_ALLOCATED) < SCAN_ATTRIBUTE_RECORD_SIZE)
    return SCAN_E_INVALID_ARGUMENT;
  return WithRecords(handle, [&](ScannerRecords& records) -> DWORD {
    const auto found = records.attributes.find(Word(record, 8));
    if (found == records.attributes.end()) return SCAN_E_UNKNOWN_ATTRIBUTE;
    const Attribute& attribute = found->second;
    auto* bytes = static_cast<BYTE*>(record);
    // Type and property are written before the room is checked, so a caller whose buffer is too
    // small still learns what kind of value to expect.
    PutWord(record, 12, static_cast<DWORD>(attribute.type));
    PutWord(record, 16, attribute.property);
    if (Numeric(attribute.type)) {
      // Negative values keep their sign across the full word: -3 is returned as 0xFFFFFFFD.
      PutWord(record, kAttributeValue, static_cast<DWORD>(attribute.value));
      PutWord(record, SCAN_OFFSET_USED, kAttributeValue + 4);
      return SCAN_SUCCESS;
    }
    const bool text = attribute.type == 'S';
    // Text counts UTF-16 units with the terminator, so "12345" needs 6; an array counts bytes.
    const size_t needed = text ? attribute.text.size() + 1 : attribute.array.size();
    uint16_t room = 0;
    void* target = nullptr;
    // The 16-bit word at the value offset is the caller's room on entry and the needed length on
    // return, so it must be read before it is overwritten.
    std::memcpy(&room, bytes + kAttributeValue, sizeof room);
    std::memcpy(&target, bytes + kAttributePointer, sizeof target);
    const uint16_t length = static_cast<uint16_t>(needed);
    std::memcpy(bytes + kAttributeValue, &length, sizeof length);
    PutWord(record, SCAN_OFFSET_USED, kAttributePointer + sizeof target);
    // The needed length is already in the record, so the caller can retry with a larger buffer. A
    // null target ends here even for an empty array.
    if (target == nullptr || room < needed) return SCAN_E_BUFFER_TOO_SMALL;
    if (text) {
      std::memcpy(target, attribute.text.c_str(), needed * sizeof(char16_t));
    } else if (needed != 0) {
      std::memcpy(target, attribute.array.data(), needed);
    }
    return SCAN_SUCCESS;
  });
}

DWORD VknSet(SCAN_HANDLE handle, void* record) {
  if (record == nullptr || UsedOf(record) < kAttributeValue + 2) return SCAN_E_INVALID_ARGUMENT;
  return WithRecords(handle, [&](ScannerRecords& records) -> DWORD {
    const auto found = records.attributes.find(Word(record, 8));
    if (found == records.attributes.end()) return SCAN_E_UNKNOWN_ATTRIBUTE;
    Attribute& attribute = found->second;
    // Tested before the value is read, so a read-only attribute gives this error whatever the
    // record holds.
    if ((attribute.property & 2) == 0) return SCAN_E_NOT_SETTABLE;
    const auto* bytes = static_cast<const BYTE*>(record);
    if (Numeric(attribute.type)) {
      attribute.value = NumericValue(attribute.type, Word(record, kAttributeValue));
      return SCAN_SUCCESS;
    }
    uint16_t length = 0;
    const void* source = nullptr;
    std::memcpy(&length, bytes + kAttributeValue, sizeof length);
    // The pointer is read only when the used bytes cover it, up to 32 with 8-byte pointers.
    // Otherwise source stays null and the record is refused.
    if (UsedOf(record) >= kAttributePointer + sizeof source)
      std::memcpy(&source, bytes + kAttributePointer, sizeof source);
    // The limit counts units for text and bytes for an array. A null source is refused even with
    // length 0.
    if (source == nullptr || length > kMaxAttributeUnits) return SCAN_E_INVALID_ARGUMENT;
    if (attribute.type == 'S') {
      const auto* units = static_cast<const char16_t*>(source);
      // Stops at the first zero unit, so a length of 6 for "12345" with its terminator stores 5
      // units. The length VknGet returns can therefore be passed back unchanged.
      attribute.text.assign(units, std::find(units, units + length, u'\0'));
    } else {
      const auto* array = static_cast<const BYTE*>(source);
      // Zero bytes are part of an array and are kept; length 0 empties it.
      attribute.array.assign(array, array + length);
    }
    return SCAN_SUCCESS;
  });
}

}  // namespace Trevik
