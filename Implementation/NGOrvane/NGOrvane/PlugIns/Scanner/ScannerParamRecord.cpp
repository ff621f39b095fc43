// The size-headed parameter records of the scanner driver library: size words, the
// check of the library's bytes in use, and field access bounded by them.
#include "ScannerParamRecord.h"

#include <algorithm>
#include <cstring>

#include "Scanner/ScannerApi.h"

namespace {

// Holds a record as a byte vector that starts with its allocated and used sizes. The library fills
// it through Data(), and Check must run before fields are read, since it bounds the used size and
// clears what lies past it. Later reads depend on that size, and covering writes raise it.
constexpr size_t kHeader = 8;

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

void Write32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  if (offset + 4 <= bytes.size()) std::memcpy(bytes.data() + offset, &value, 4);
}

}  // namespace

CScannerParamRecord::CScannerParamRecord(DWORD allocated) : m_bytes(std::max<size_t>(allocated, kHeader), 0) {
  Write32(m_bytes, SCAN_OFFSET_ALLOCATED, static_cast<uint32_t>(m_bytes.size()));
  Write32(m_bytes, SCAN_OFFSET_USED, kHeader);
}

size_t CScannerParamRecord::Used() const {
  const size_t used = Read32(m_bytes, SCAN_OFFSET_USED);
  // The clamp needs a vector of at least 8 bytes, which the constructor ensures. With 40
  // allocated, a used size of 60 counts as 40 and 3 as 8.
  return std::clamp(used, kHeader, m_bytes.size());
}

void CScannerParamRecord::Check() {
  const size_t used = Used();
  Write32(m_bytes, SCAN_OFFSET_ALLOCATED, static_cast<uint32_t>(m_bytes.size()));
  Write32(m_bytes, SCAN_OFFSET_USED, static_cast<uint32_t>(used));
  std::fill(m_bytes.begin() + static_cast<std::ptrdiff_t>(used), m_bytes.end(), uint8_t{0});
}

void CScannerParamRecord::ClearFields() { std::fill(m_bytes.begin() + kHeader, m_bytes.end(), uint8_t{0}); }

uint32_t CScannerParamRecord::Word(size_t offset) const { return Covers(offset) ? Read32(m_bytes, offset) : 0; }

uint8_t CScannerParamRecord::Byte(size_t offset) const { return Covers(offset, 1) ? m_bytes[offset] : 0; }

bool CScannerParamRecord::Put(size_t offset, uint32_t value, bool cover) {
  return PutBytes(offset, &value, sizeof value, cover);
}

bool CScannerParamRecord::PutBytes(size_t offset, const void* data, size_t size, bool cover) {
  // Offsets below 8 are refused so that a field write cannot overwrite the size words.
  if (offset < kHeader || offset > m_bytes.size() || size > m_bytes.size() - offset) return false;
  if (size != 0) std::memcpy(m_bytes.data() + offset, data, size);
  if (cover) Cover(offset, size);
  return true;
}

void CScannerParamRecord::Cover(size_t offset, size_t size) {
  const size_t end = std::min(offset + size, m_bytes.size());
  // The size only grows here. In a 40-byte record with 12 used, covering 4 bytes at 20 makes it 24
  // and brings bytes 12 to 19 into use too.
  if (end > Used()) Write32(m_bytes, SCAN_OFFSET_USED, static_cast<uint32_t>(end));
}

size_t CScannerParamRecord::CountFrom(size_t base) const {
  const size_t used = Used();
  // A partial last word is not counted: 30 used from base 16 gives 3.
  return used > base ? (used - base) / 4 : 0;
}
