// CQueuedPacket: copying a packet's header and data for the queue.
#include "CQueuedPacket.h"

#include <cstring>
#include <new>

size_t CQueuedPacket::DataBytes(const DataPacket& packet) {
  // Computed in size_t: twice a 32-bit length does not fit 32 bits.
  const size_t unit = packet.PacketEncoding == EncodingBytes ? 1u : 2u;
  return static_cast<size_t>(packet.DataLength) * unit;
}

std::unique_ptr<CQueuedPacket> CQueuedPacket::Copy(const DataPacket& packet) {
  const size_t size = DataBytes(packet);
  if (size > 0 && packet.Data == nullptr) return nullptr;
  std::unique_ptr<CQueuedPacket> copy(new (std::nothrow) CQueuedPacket());
  if (copy == nullptr) return nullptr;
  copy->m_header = packet;
  copy->m_header.Data = nullptr;
  if (size > 0) {
    copy->m_data.reset(new (std::nothrow) uint8_t[size]);
    if (copy->m_data == nullptr) return nullptr;
    std::memcpy(copy->m_data.get(), packet.Data, size);
  }
  copy->m_size = size;
  return copy;
}

DataPacket CQueuedPacket::Header() const {
  DataPacket header = m_header;
  header.Data = m_data.get();
  return header;
}
