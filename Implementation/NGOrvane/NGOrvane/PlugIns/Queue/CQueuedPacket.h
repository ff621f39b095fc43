// CQueuedPacket: a packet that waits in a data path's queue. The producer's header and
// data are valid only while it sends, so the queue keeps a copy of both: the header,
// and the DataLength characters in units of the packet's encoding.
//
//   std::unique_ptr<CQueuedPacket> copy = CQueuedPacket::Copy(*packet);  // null: no memory
//   DataPacket out = copy->Header();  // Data points into the copy while it lives
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "DataPacket.h"

class CQueuedPacket {
public:
  // A copy of the packet's header and data; null when memory is short, or when the
  // packet claims data but has none.
  static std::unique_ptr<CQueuedPacket> Copy(const DataPacket& packet);

  // Bytes of data a packet carries: DataLength for one-byte text, twice that otherwise.
  static size_t DataBytes(const DataPacket& packet);

  // The copied header with Data pointing at the copied bytes (null for no data).
  DataPacket Header() const;
  size_t Size() const { return m_size; }

private:
  CQueuedPacket() = default;

  DataPacket m_header;
  std::unique_ptr<uint8_t[]> m_data;
  size_t m_size = 0;
};
