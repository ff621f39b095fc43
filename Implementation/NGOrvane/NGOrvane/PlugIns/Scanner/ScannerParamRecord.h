// CScannerParamRecord: one size-headed parameter record exchanged with the scanner
// driver library. The allocated size is the record's own and is written before every
// call; after a Get, Check() takes the library's bytes in use, held to 8..allocated,
// and clears every byte past them, so no field the library did not fill is read or
// sent back. A field counts only when the bytes in use cover it.
//
//   CScannerParamRecord record(SCAN_READER_PARAMS_SIZE);
//   if (library.CallGetReaderParams(handle, record.Data()) == SCAN_SUCCESS) {
//     record.Check();
//     if (record.Covers(SCAN_READER_OFFSET_TYPE)) type = record.Word(SCAN_READER_OFFSET_TYPE);
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Base/PlatformTypes.h"

class CScannerParamRecord {
public:
  // A clear record of the given allocated size with 8 bytes in use.
  explicit CScannerParamRecord(DWORD allocated);

  void* Data() { return m_bytes.data(); }
  size_t Allocated() const { return m_bytes.size(); }
  size_t Used() const;
  // Takes the bytes in use the library wrote (held to 8..allocated, the allocated size
  // written back) and clears the bytes past them.
  void Check();
  // Clears every byte but the two size words.
  void ClearFields();

  bool Covers(size_t offset, size_t size = 4) const { return offset + size <= Used(); }
  // The word at offset, 0 when the bytes in use do not cover it.
  uint32_t Word(size_t offset) const;
  uint8_t Byte(size_t offset) const;
  // Writes the word when the record holds it; cover raises the bytes in use over it.
  // False when the allocated size does not hold it.
  bool Put(size_t offset, uint32_t value, bool cover = true);
  bool PutBytes(size_t offset, const void* data, size_t size, bool cover = true);
  // Raises the bytes in use to cover offset + size (within the allocated size).
  void Cover(size_t offset, size_t size);
  // How many 32-bit parameters from base the bytes in use cover.
  size_t CountFrom(size_t base) const;

private:
  std::vector<uint8_t> m_bytes;
};
