// CXmlString: short text inline, longer text in an exactly sized heap copy whose pointer
// sits (copied with memcpy) in the first pointer-sized bytes of the storage. A heap copy
// also records its capacity right after the pointer so that appends (the parser delivers
// character data in pieces) grow geometrically instead of copying on every piece.
#include "CXmlString.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kCapacityOffset = sizeof(char*);
static_assert(kCapacityOffset + sizeof(uint32_t) < CXmlString::kStorageSize - 1,
              "pointer and capacity must leave the heap flag byte free");

char* AllocateText(uint32_t capacity) { return new (std::nothrow) char[static_cast<size_t>(capacity) + 1]; }

}  // namespace

void CXmlString::FreeOwnHeap() { delete[] HeapPointer(); }

char* CXmlString::HeapPointer() const {
  char* pointer = nullptr;
  std::memcpy(&pointer, m_storage, sizeof pointer);
  return pointer;
}

void CXmlString::SetHeapPointer(char* pointer) { std::memcpy(m_storage, &pointer, sizeof pointer); }

void CXmlString::FreeHeap() {
  if (OwnsHeap()) {
    delete[] HeapPointer();
  }
  if (IsHeap()) {
    std::memset(m_storage, 0, sizeof m_storage);
  }
}

void CXmlString::Lend(char* text, uint32_t length) {
  SetHeapPointer(text);
  std::memcpy(m_storage + kCapacityOffset, &length, sizeof length);
  m_storage[kStorageSize - 1] = kLentStorage;
  m_length = length;
}

const char* CXmlString::Get() const { return IsHeap() ? HeapPointer() : m_storage; }

const char* CXmlString::Set(const char* text) {
  return Set(text, text == nullptr ? 0U : static_cast<uint32_t>(std::strlen(text)));
}

const char* CXmlString::Set(const char* text, uint32_t length) {
  if (text == nullptr) {
    length = 0;
    text = "";
  }
  if (length == m_length) {
    // Same byte length: overwrite in place (memmove, the text may be our own).
    char* target = IsHeap() ? HeapPointer() : m_storage;
    std::memmove(target, text, length);
    target[length] = '\0';
    return target;
  }
  if (length > kInlineMax) {
    char* copy = AllocateText(length);
    if (copy == nullptr) {
      return Get();  // out of memory: the old text stays
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    FreeHeap();
    SetHeapPointer(copy);
    std::memcpy(m_storage + kCapacityOffset, &length, sizeof length);
    m_storage[kStorageSize - 1] = kOwnHeap;
    m_length = length;
    return copy;
  }
  // Inline. The text may lie in our own inline storage (memmove handles the overlap) or
  // in our heap copy, which is freed only after the copy.
  char* oldHeap = OwnsHeap() ? HeapPointer() : nullptr;
  std::memmove(m_storage, text, length);
  m_storage[length] = '\0';
  m_storage[kStorageSize - 1] = 0;
  m_length = length;
  delete[] oldHeap;
  return m_storage;
}

const char* CXmlString::Append(const char* text, uint32_t length) {
  if (text == nullptr || length == 0) {
    return Get();
  }
  if (length > UINT32_MAX - 1 - m_length) {
    return Get();  // the sum would not fit the length field
  }
  const uint32_t newLength = m_length + length;
  if (!IsHeap() && newLength <= kInlineMax) {
    std::memmove(m_storage + m_length, text, length);
    m_storage[newLength] = '\0';
    m_length = newLength;
    return m_storage;
  }
  uint32_t capacity = 0;
  if (IsHeap()) {
    std::memcpy(&capacity, m_storage + kCapacityOffset, sizeof capacity);
  }
  if (IsHeap() && newLength <= capacity) {
    char* target = HeapPointer();
    std::memmove(target + m_length, text, length);
    target[newLength] = '\0';
    m_length = newLength;
    return target;
  }
  uint32_t newCapacity = newLength;
  if (IsHeap() && capacity <= (UINT32_MAX - 1) / 2 && capacity * 2 > newLength) {
    newCapacity = capacity * 2;
  }
  char* copy = AllocateText(newCapacity);
  if (copy == nullptr) {
    return Get();
  }
  std::memcpy(copy, Get(), m_length);
  std::memcpy(copy + m_length, text, length);  // text cannot overlap the new block
  copy[newLength] = '\0';
  FreeHeap();
  SetHeapPointer(copy);
  std::memcpy(m_storage + kCapacityOffset, &newCapacity, sizeof newCapacity);
  m_storage[kStorageSize - 1] = kOwnHeap;
  m_length = newLength;
  return copy;
}
