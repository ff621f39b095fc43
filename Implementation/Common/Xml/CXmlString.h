// CXmlString: the text field of the XML tree (names, values, attribute names and values).
// Text of up to 27 bytes lives inside the object; longer text lives in a heap copy whose
// pointer is kept in the first pointer-sized bytes of the storage. The last storage byte
// is the heap flag (and the terminator of 27-byte inline text). Text outside the object
// is either its own heap copy or, for parsed elements, lent storage in the element's own
// block of memory, which the string never frees.
#pragma once

#include <cstdint>
#include <cstring>

class CXmlString {
public:
  static constexpr uint32_t kStorageSize = 28;
  static constexpr uint32_t kInlineMax = kStorageSize - 1;

  // Only the empty text's terminator and the heap flag need a value; bytes past the
  // terminator are never read.
  CXmlString() : m_length(0) {
    m_storage[0] = '\0';
    m_storage[kStorageSize - 1] = 0;
  }
  // Inline, as trees destroy several strings per element.
  ~CXmlString() {
    if (OwnsHeap()) {
      FreeOwnHeap();
    }
  }
  CXmlString(const CXmlString&) = delete;
  CXmlString& operator=(const CXmlString&) = delete;

  // Stores a copy of text (null stores the empty text); returns the stored text.
  const char* Set(const char* text);
  // Stores length bytes of text (which need not end in NUL).
  const char* Set(const char* text, uint32_t length);
  // Appends length bytes.
  const char* Append(const char* text, uint32_t length);
  // The NUL-terminated text; never null.
  const char* Get() const;
  uint32_t Length() const { return m_length; }
  bool IsEmpty() const { return m_length == 0; }
  bool IsHeap() const { return m_storage[kStorageSize - 1] != 0; }
  // Points an empty inline string at text (length bytes and a NUL) in storage that lives
  // as long as the string and is not freed by it. A later change of length moves the
  // text into a heap copy of its own.
  void Lend(char* text, uint32_t length);
  // Stores length (at most kInlineMax) bytes into a string that is still empty and
  // inline, as a new element's strings are: no checks, no allocation.
  void InitInline(const char* text, uint32_t length) {
    std::memcpy(m_storage, text, length);
    m_storage[length] = '\0';
    m_length = length;
  }

private:
  static constexpr char kOwnHeap = 1;
  static constexpr char kLentStorage = 2;

  bool OwnsHeap() const { return m_storage[kStorageSize - 1] == kOwnHeap; }
  char* HeapPointer() const;
  void SetHeapPointer(char* pointer);
  void FreeHeap();
  void FreeOwnHeap();

  uint32_t m_length;
  char m_storage[kStorageSize];
};
