// The checked reading of a scanner label record: header words within the filled size,
// data and segments within the allocated block.
#include "ScannerLabelRecord.h"

#include <cstring>

#include "Scanner/ScannerApi.h"

namespace {

// Turns a raw label block into a view without copying: the constructor keeps a pointer to the
// caller's block, and the view's data and segment pointers lead into it, so the block must outlive
// both. Parse reads the header through Word, whose refusal leaves the preset value in place as the
// default. It then bounds the main data and walks the segments of multipart labels.
constexpr uint32_t kMacroPdf = 71;
constexpr uint32_t kMacroMicroPdf = 75;

}  // namespace

CScannerLabelRecord::CScannerLabelRecord(const void* block, size_t blockBytes, bool textBuffer)
    : m_block(static_cast<const uint8_t*>(block)),
      m_blockBytes(block != nullptr ? blockBytes : 0),
      m_textBuffer(textBuffer) {
  uint32_t filled = 0;
  // A null or too short block leaves the filled size at 0, so Word refuses every offset.
  if (m_blockBytes >= SCAN_OFFSET_USED + 4) std::memcpy(&filled, m_block + SCAN_OFFSET_USED, 4);
  m_filled = filled;
}

bool CScannerLabelRecord::Word(size_t offset, uint32_t* value) const {
  if (offset + 4 > m_filled || offset + 4 > m_blockBytes) return false;
  std::memcpy(value, m_block + offset, 4);
  return true;
}

bool CScannerLabelRecord::Parse(ScannerLabelView* label, const char16_t** reason) const {
  *label = ScannerLabelView{};
  const char16_t* unused = nullptr;
  if (reason == nullptr) reason = &unused;
  if (m_blockBytes < SCAN_OFFSET_USED + 4) {
    *reason = u"no record";
    return false;
  }
  if (m_filled > m_blockBytes) {
    *reason = u"filled size beyond the buffer";
    return false;
  }

  uint32_t type = 255;
  Word(SCAN_LABEL_OFFSET_TYPE, &type);
  uint32_t dataOffset = SCAN_LABEL_DEFAULT_DATA_OFFSET;
  Word(SCAN_LABEL_OFFSET_DATA, &dataOffset);
  uint32_t units = 0;
  Word(SCAN_LABEL_OFFSET_LENGTH, &units);
  label->Type = type;
  label->Units = units;

  const size_t unitBytes = m_textBuffer ? 2 : 1;
  const size_t dataBytes = size_t{units} * unitBytes;
  // Testing the offset first keeps the subtraction from wrapping. In a 100-byte block with data at
  // 80, 10 text units (20 bytes) fit and 11 (22 bytes) are refused.
  if (dataOffset > m_blockBytes || dataBytes > m_blockBytes - dataOffset) {
    *reason = u"label data outside the buffer";
    return false;
  }
  label->Data = m_block + dataOffset;

  uint32_t multipart = 0;
  Word(SCAN_LABEL_OFFSET_MULTIPART, &multipart);
  if (multipart == 0 || type == kMacroPdf || type == kMacroMicroPdf) return true;

  uint32_t count = 0;
  uint32_t offset = 0;
  if (!Word(SCAN_LABEL_OFFSET_SEGMENT_COUNT, &count) || !Word(SCAN_LABEL_OFFSET_SEGMENTS, &offset)) {
    *reason = u"segment count or offset outside the filled record";
    return false;
  }
  // Every segment takes at least its three header bytes, which bounds the count.
  if (offset > m_blockBytes || count > (m_blockBytes - offset) / SCAN_SEGMENT_HEADER) {
    *reason = u"segments outside the buffer";
    return false;
  }
  label->Joined = true;
  label->Segments.reserve(count);
  size_t at = offset;
  for (uint32_t i = 0; i < count; ++i) {
    // The count check allowed for headers only, and the data of earlier segments has since used up
    // room. The position never passes the block size, so the subtraction cannot wrap.
    if (SCAN_SEGMENT_HEADER > m_blockBytes - at) {
      *reason = u"segments outside the buffer";
      return false;
    }
    // Unlike the header words, the length is stored high byte first: 0x01 0x2C is 300.
    const auto length = static_cast<uint16_t>((m_block[at + 1] << 8) | m_block[at + 2]);
    at += SCAN_SEGMENT_HEADER;
    if (length > m_blockBytes - at) {
      *reason = u"segments outside the buffer";
      return false;
    }
    label->Segments.push_back(ScannerLabelSegment{m_block + at, length});
    label->SegmentBytes += length;
    at += length;
  }
  return true;
}
