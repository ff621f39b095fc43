// CPtrArray: pointers in five inline slots, then in a heap block that grows to
// ((capacity + capacity / 4) | 31) + 1 entries each time it is full.
#include "CPtrArray.h"

#include <cstring>
#include <new>

// The inline slots are written before they are read (only the first m_count are), so
// they are left uninitialised: zeroing them cost measurable time per parsed element.
CPtrArray::CPtrArray() : m_data(m_inline), m_capacity(kInlineSlots), m_count(0) {}

int32_t CPtrArray::GrowAndAdd(void* pointer) {
  const int64_t grown = ((int64_t{m_capacity} + m_capacity / 4) | 31) + 1;
  if (grown > INT32_MAX) {
    return 0;
  }
  void** block = new (std::nothrow) void*[static_cast<size_t>(grown)];
  if (block == nullptr) {
    return 0;
  }
  std::memcpy(block, m_data, sizeof(void*) * static_cast<size_t>(m_count));
  if (m_data != m_inline) {
    delete[] m_data;
  }
  m_data = block;
  m_capacity = static_cast<int32_t>(grown);
  m_data[m_count++] = pointer;
  return 1;
}

void* CPtrArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= m_count) {
    return nullptr;
  }
  void* removed = m_data[index];
  std::memmove(m_data + index, m_data + index + 1, sizeof(void*) * static_cast<size_t>(m_count - index - 1));
  --m_count;
  return removed;
}

int32_t CPtrArray::Find(const void* pointer) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_data[i] == pointer) {
      return i;
    }
  }
  return -1;
}

void CPtrArray::Swap(int32_t a, int32_t b) {
  if (a != b) {
    void* keep = m_data[a];
    m_data[a] = m_data[b];
    m_data[b] = keep;
  }
}
