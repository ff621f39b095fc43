// CScannerLabelRecord: a checked view of one label record as the scanner library fills
// its label buffer. Header words count only when the record's filled size covers them
// (otherwise the caller's fallback applies); label data and segments must lie inside
// the allocated block. Parse answers false, with the reason, for a record whose filled
// size, data, segment count or segments fall outside; nothing is read past the block.
//
//   CScannerLabelRecord record(buffer, blockBytes, textBuffer);
//   ScannerLabel label;
//   if (!record.Parse(&label, &reason)) { ...log reason, deliver nothing... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ScannerLabelSegment {
  const uint8_t* Data = nullptr;
  uint16_t Length = 0;
};

struct ScannerLabelView {
  uint32_t Type = 255;            // label type (decoder code)
  const uint8_t* Data = nullptr;  // the main label data inside the block
  uint32_t Units = 0;             // UTF-16 units (text buffer) or bytes
  bool Joined = false;            // segments follow the main data
  std::vector<ScannerLabelSegment> Segments;
  size_t SegmentBytes = 0;  // the segments' data together
};

class CScannerLabelRecord {
public:
  // blockBytes: the bytes of the block that belong to the record (header and data area).
  CScannerLabelRecord(const void* block, size_t blockBytes, bool textBuffer);

  // The view of the label; false with a short English reason when the record is refused.
  bool Parse(ScannerLabelView* label, const char16_t** reason) const;

  // The 32-bit little-endian word at offset when the filled size and the block cover it.
  bool Word(size_t offset, uint32_t* value) const;

private:
  const uint8_t* m_block;
  size_t m_blockBytes;
  bool m_textBuffer;
  size_t m_filled = 0;
};
