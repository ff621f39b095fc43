// Label buffers of the stand-in scanner driver library: allocation, and filling the
// label record on a read.
#include "Scanner/Trevik/LabelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Text/PlatformText.h"

namespace Trevik {
namespace {

// Hands out zeroed blocks of a fixed header and a data area, and later writes a scanned label into
// them. Allocation records each block's address in a map with its text flag and data size, and
// deallocation removes it. The other calls look the address up first, so a pointer that is not in
// the map is refused without being read. One mutex guards the map and stays held through a whole
// fill, which keeps a block from being freed while it is written.
constexpr DWORD kMaxDataArea = 16u * 1024u * 1024u;
constexpr size_t kHeader = SCAN_LABEL_DEFAULT_DATA_OFFSET;

// Kept outside the block, so a caller that overwrites header words cannot change the limit a fill
// checks against.
struct Block {
  bool text;
  DWORD dataArea;
};

std::mutex g_lock;
std::unordered_map<void*, Block>& Blocks() {
  static std::unordered_map<void*, Block> blocks;  // freed when the library is unloaded
  return blocks;
}

void PutWord(unsigned char* record, size_t offset, DWORD value) { std::memcpy(record + offset, &value, sizeof value); }

// A negative value means no override and leaves the filled word; 0 is a real override.
void Override(unsigned char* record, size_t offset, int64_t value) {
  if (value >= 0) PutWord(record, offset, static_cast<DWORD>(value));
}

}  // namespace

void* AllocateLabelBuffer(BOOL text, DWORD size) {
  if (size == 0) {
    SetLastError(SCAN_E_INVALID_ARGUMENT);
    return nullptr;
  }
  // Testing the size first keeps the sum with the header small, and calloc makes the fields not
  // set below start at 0.
  void* memory = size <= kMaxDataArea ? std::calloc(1, kHeader + size) : nullptr;
  if (memory == nullptr) {
    SetLastError(SCAN_E_CONNECTION_LOST);
    return nullptr;
  }
  auto* record = static_cast<unsigned char*>(memory);
  PutWord(record, SCAN_OFFSET_ALLOCATED, static_cast<DWORD>(kHeader + size));
  PutWord(record, SCAN_OFFSET_USED, 8);
  PutWord(record, SCAN_LABEL_OFFSET_DATA_AREA, size);
  PutWord(record, SCAN_LABEL_OFFSET_DATA, static_cast<DWORD>(kHeader));
  PutWord(record, SCAN_LABEL_OFFSET_TEXT_FLAG, text != 0 ? 1 : 0);
  std::lock_guard<std::mutex> lock(g_lock);
  Blocks()[memory] = Block{text != 0, size};
  return memory;
}

DWORD DeallocateLabelBuffer(void* buffer) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Erasing comes before the free, so a second call with the same address finds no entry and frees
  // nothing.
  if (buffer == nullptr || Blocks().erase(buffer) == 0) return SCAN_E_INVALID_ARGUMENT;
  std::free(buffer);
  return SCAN_SUCCESS;
}

bool IsLabelBuffer(void* buffer) {
  std::lock_guard<std::mutex> lock(g_lock);
  return buffer != nullptr && Blocks().count(buffer) != 0;
}

DWORD FillLabelBuffer(void* buffer, const Platform::Scanner::ScannerLabel& label) {
  std::lock_guard<std::mutex> lock(g_lock);
  const auto found = buffer != nullptr ? Blocks().find(buffer) : Blocks().end();
  if (found == Blocks().end()) return SCAN_E_INVALID_ARGUMENT;
  const Block block = found->second;
  auto* record = static_cast<unsigned char*>(buffer);

  std::u16string units;
  const void* data = label.data.data();
  size_t dataBytes = label.data.size();
  size_t length = label.data.size();
  // Length counts UTF-16 units here but dataBytes counts bytes: "ABC" gives 3 and 6, against 3 and
  // 3 in a binary block.
  if (block.text) {
    units = Platform::ToUtf16(label.data);
    data = units.data();
    dataBytes = units.size() * sizeof(char16_t);
    length = units.size();
  }
  size_t total = dataBytes;
  for (const std::string& segment : label.segments) total += SCAN_SEGMENT_HEADER + segment.size();

  // Clears what an earlier read left in the header, before the size check, so a label that is too
  // large leaves an empty record and not the previous label's words.
  std::memset(record + SCAN_OFFSET_USED, 0, kHeader - SCAN_OFFSET_USED);
  PutWord(record, SCAN_OFFSET_USED, 8);
  PutWord(record, SCAN_LABEL_OFFSET_DATA_AREA, block.dataArea);
  PutWord(record, SCAN_LABEL_OFFSET_DATA, static_cast<DWORD>(kHeader));
  PutWord(record, SCAN_LABEL_OFFSET_TEXT_FLAG, block.text ? 1 : 0);
  if (total > block.dataArea) return SCAN_E_LABEL_TOO_LARGE;

  unsigned char* cursor = record + kHeader;
  if (dataBytes != 0) std::memcpy(cursor, data, dataBytes);
  cursor += dataBytes;
  for (const std::string& segment : label.segments) {
    // A zero byte, then the size with its high byte first: 300 bytes give 0, 1, 44.
    cursor[0] = 0;
    cursor[1] = static_cast<unsigned char>(segment.size() >> 8);
    cursor[2] = static_cast<unsigned char>(segment.size() & 0xFF);
    if (!segment.empty()) std::memcpy(cursor + SCAN_SEGMENT_HEADER, segment.data(), segment.size());
    cursor += SCAN_SEGMENT_HEADER + segment.size();
  }
  PutWord(record, SCAN_OFFSET_USED, static_cast<DWORD>(kHeader + total));
  PutWord(record, SCAN_LABEL_OFFSET_LENGTH, static_cast<DWORD>(length));
  PutWord(record, SCAN_LABEL_OFFSET_TYPE, label.type);
  PutWord(record, SCAN_LABEL_OFFSET_MULTIPART, label.segments.empty() ? 0 : 1);
  PutWord(record, SCAN_LABEL_OFFSET_SEGMENT_COUNT, static_cast<DWORD>(label.segments.size()));
  PutWord(record, SCAN_LABEL_OFFSET_SEGMENTS, static_cast<DWORD>(kHeader + dataBytes));

  // Overrides come last, or the words above would replace them. They change header words only, not
  // the copied data.
  Override(record, SCAN_OFFSET_USED, label.usedSize);
  Override(record, SCAN_LABEL_OFFSET_LENGTH, label.length);
  Override(record, SCAN_LABEL_OFFSET_DATA, label.dataOffset);
  Override(record, SCAN_LABEL_OFFSET_SEGMENT_COUNT, label.segmentCount);
  Override(record, SCAN_LABEL_OFFSET_SEGMENTS, label.segmentOffset);
  return SCAN_SUCCESS;
}

}  // namespace Trevik
