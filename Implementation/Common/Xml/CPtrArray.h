// CPtrArray: the growable pointer array of the XML tree (children and attributes).
// Five pointers fit in the inline slots; beyond that the storage grows by about a quarter
// at a time to multiples of 32: ((capacity + capacity / 4) | 31) + 1.
#pragma once

#include <cstdint>

class CPtrArray {
public:
  static constexpr int32_t kInlineSlots = 5;

  CPtrArray();
  // Inline, as trees destroy two arrays per element.
  ~CPtrArray() {
    if (m_data != m_inline) {
      delete[] m_data;
    }
  }
  CPtrArray(const CPtrArray&) = delete;
  CPtrArray& operator=(const CPtrArray&) = delete;

  int32_t GetCount() const { return m_count; }
  int32_t GetCapacity() const { return m_capacity; }
  void* GetAt(int32_t index) const { return m_data[index]; }
  void SetAt(int32_t index, void* pointer) { m_data[index] = pointer; }
  void** GetData() const { return m_data; }

  // Appends; returns 1 when the storage is present, 0 when growing failed. Inline while
  // there is room, as the parser appends once per element and attribute.
  int32_t Add(void* pointer) {
    if (m_count < m_capacity) {
      m_data[m_count++] = pointer;
      return 1;
    }
    return GrowAndAdd(pointer);
  }
  // Removes the pointer at index, moving the later ones forward; returns it.
  void* RemoveAt(int32_t index);
  // First index of pointer, or -1.
  int32_t Find(const void* pointer) const;
  void Swap(int32_t a, int32_t b);
  // Sets the count to 0 and frees a heap block.
  void RemoveAll() {
    m_count = 0;
    if (m_data != m_inline) {
      delete[] m_data;
      m_data = m_inline;
      m_capacity = kInlineSlots;
    }
  }

private:
  int32_t GrowAndAdd(void* pointer);

  void** m_data;
  int32_t m_capacity;
  int32_t m_count;
  void* m_inline[kInlineSlots];
};
