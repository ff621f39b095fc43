// CXmlNode operations on an element's name, value, user data and attributes: text,
// UTF-16, Base64, integer, number and truth-value forms. Copies into caller buffers
// never write past the size the caller gives.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "CXmlNode.h"
#include "XmlConvert.h"
#include "XmlNumbers.h"

namespace {

// The UTF-8 form of a UTF-16 text (null is the empty text): on the stack when short.
class Utf8Text {
public:
  // After a failed allocation Get still returns the empty text, so callers must check Ok first or
  // they would take the failure for an empty value.
  explicit Utf8Text(const WCHAR* text) {
    if (text == nullptr) {
      return;
    }
    const uint32_t size = Utf16ToUtf8Size(text);
    char* buffer = m_small;
    // Texts whose UTF-8 form takes up to 256 bytes stay in m_small and need no allocation.
    if (size > sizeof m_small) {
      m_heap.reset(new (std::nothrow) char[size]);
      buffer = m_heap.get();
      if (buffer == nullptr) {
        m_ok = false;
        return;
      }
    }
    Utf16ToUtf8(buffer, text);
    m_text = buffer;
  }
  // The pointer leads into this object or its heap block, so it is valid only as long as the
  // object lives.
  const char* Get() const { return m_text; }
  bool Ok() const { return m_ok; }

private:
  char m_small[256];
  std::unique_ptr<char[]> m_heap;
  const char* m_text = "";
  bool m_ok = true;
};

// Counts 16-bit units, not characters, so a surrogate pair counts as two. The text must not be
// null.
uint32_t Utf16Length(const WCHAR* text) {
  uint32_t length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return length;
}

// Empties a UTF-16 buffer of size bytes when a terminator fits.
void EmptyW(WCHAR* buffer, uint32_t size) {
  // The size is in bytes, so a buffer of a single byte cannot hold the terminator and is left
  // alone.
  if (buffer != nullptr && size >= sizeof(WCHAR)) {
    buffer[0] = 0;
  }
}

// Base64 values larger than this would overflow the encoded size.
constexpr uint32_t kMaxBinaryLength = (UINT32_MAX / 4 - 1) * 3;

}  // namespace

// Names and values.

uint32_t CXmlNode::GetNameLength() { return m_element != nullptr ? m_element->m_name.Length() : 0; }

// This is the element's stored text, not a copy; renaming the element can make the pointer
// invalid.
const char* CXmlNode::GetName() { return m_element != nullptr ? m_element->m_name.Get() : ""; }

const char* CXmlNode::SetName(const char* name) { return m_element != nullptr ? m_element->m_name.Set(name) : ""; }

int32_t CXmlNode::IsName(const char* name) {
  return (m_element != nullptr && XmlEqualNoCase(m_element->m_name.Get(), name)) ? 1 : 0;
}

uint32_t CXmlNode::GetValueLength() { return m_element != nullptr ? m_element->m_value.Length() : 0; }

const char* CXmlNode::GetValue() { return m_element != nullptr ? m_element->m_value.Get() : ""; }

// The size is in bytes, and the check may ask for more than the text really takes: a single
// character of 3 UTF-8 bytes needs a buffer of 3 * 2 + 2 = 8 bytes, though 4 are written. The sum
// is done in 64 bits so that a long value cannot wrap it. On failure the buffer is not touched.
int32_t CXmlNode::GetValueW(WCHAR* buffer, uint32_t size) {
  if (m_element == nullptr || buffer == nullptr) {
    return 0;
  }
  // Sized by the UTF-8 length: no text needs more UTF-16 bytes than 2 per UTF-8 byte.
  if (uint64_t{size} < uint64_t{m_element->m_value.Length()} * 2 + 2) {
    return 0;
  }
  Utf8ToUtf16(buffer, m_element->m_value.Get());
  return 1;
}

int32_t CXmlNode::GetValueA(char* buffer, uint32_t size) {
  if (m_element == nullptr || buffer == nullptr) {
    return 0;
  }
  const uint32_t length = m_element->m_value.Length();
  // The terminator needs a byte as well: a value of 5 bytes fits from size 6 on. A buffer that is
  // too small is left as it was.
  if (size <= length) {
    return 0;
  }
  std::memcpy(buffer, m_element->m_value.Get(), length + 1);
  return 1;
}

const char* CXmlNode::SetValueW(const WCHAR* value) {
  if (m_element == nullptr) {
    return "";
  }
  const Utf8Text text(value);
  // If the conversion ran out of memory, the old value stays and is returned, so the caller can
  // notice the failure only by comparing the text.
  return text.Ok() ? m_element->m_value.Set(text.Get()) : m_element->m_value.Get();
}

const char* CXmlNode::SetValue(const char* value) { return m_element != nullptr ? m_element->m_value.Set(value) : ""; }

int32_t CXmlNode::IsValueW(const WCHAR* value) {
  if (m_element == nullptr) {
    return 0;
  }
  const Utf8Text text(value);
  // A failed conversion counts as not equal.
  return (text.Ok() && XmlEqualNoCase(m_element->m_value.Get(), text.Get())) ? 1 : 0;
}

int32_t CXmlNode::IsValue(const char* value) {
  return (m_element != nullptr && XmlEqualNoCase(m_element->m_value.Get(), value)) ? 1 : 0;
}

// Stores the bytes as Base64 text. Null data or a length of 0 empties the value, whereas data that
// is too long or a failed allocation keeps the old value and returns it.
const char* CXmlNode::SetValueBinary(const void* data, uint32_t length) {
  if (m_element == nullptr) {
    return "";
  }
  if (data == nullptr || length == 0) {
    return m_element->m_value.Set("");
  }
  // At the limit of 3221225466 bytes the text takes 4294967288 characters, which with the
  // terminator still fits 32 bits.
  if (length > kMaxBinaryLength) {
    return m_element->m_value.Get();
  }
  const uint32_t size = Base64EncodedSize(length);
  std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
  if (text == nullptr) {
    return m_element->m_value.Get();
  }
  Base64Encode(data, length, text.get());
  // The size counts the terminator and the stored length must not: 3 bytes give 4 characters, so
  // size is 5 and the length is 4.
  return m_element->m_value.Set(text.get(), size - 1);
}

// On entry *size is the room in buffer, on return the number of bytes. With a valid value of 3
// bytes and *size 2 the call returns 0 and sets *size to 3, so the caller can enlarge the buffer
// and call again. A result of 1 with *size 0 stands for an empty value as well as for one that
// does not decode.
int32_t CXmlNode::GetValueBinary(void* buffer, uint32_t* size) {
  if (m_element == nullptr || size == nullptr) {
    return 0;
  }
  const char* value = m_element->m_value.Get();
  const uint32_t needed = Base64DecodedSize(value);
  if (*size >= needed) {
    // Base64Decode writes exactly needed bytes, or nothing when the text is bad.
    *size = needed == 0 ? 0 : Base64Decode(value, buffer);
    return 1;
  }
  // Too small: a value that does not decode counts as no bytes at all.
  std::unique_ptr<unsigned char[]> probe(new (std::nothrow) unsigned char[needed]);
  // The trial decode is what tells a short buffer from a bad value. If the probe cannot be
  // allocated, the needed size is reported without that check.
  if (probe != nullptr && Base64Decode(value, probe.get()) == 0) {
    *size = 0;
    return 1;
  }
  *size = needed;
  return 0;
}

// This is the size worked out for the text, not proof that it decodes; GetValueBinary may still
// report 0 bytes.
uint32_t CXmlNode::GetValueBinaryLength() {
  return m_element != nullptr ? Base64DecodedSize(m_element->m_value.Get()) : 0;
}

const char* CXmlNode::SetValueInt(int32_t value) {
  if (m_element == nullptr) {
    return "";
  }
  char text[xmlnumbers::kIntTextSize];
  // Set copies the characters, so the local buffer may go out of scope afterwards.
  return m_element->m_value.Set(xmlnumbers::FormatInt(value, text));
}

int32_t CXmlNode::GetValueInt() { return m_element != nullptr ? xmlnumbers::ReadInt(m_element->m_value.Get()) : 0; }

double CXmlNode::AddValueDouble(double value) {
  if (m_element == nullptr) {
    return 0.0;
  }
  // The sum is returned as computed and not read back from the text that SetValueDouble stores.
  const double sum = xmlnumbers::ReadDouble(m_element->m_value.Get()) + value;
  SetValueDouble(sum);
  return sum;
}

int32_t CXmlNode::AddValueInt(int32_t value) {
  if (m_element == nullptr) {
    return 0;
  }
  // AddClamped is used in place of a plain +, because overflow of signed integers is undefined in
  // C++.
  const int32_t sum = xmlnumbers::AddClamped(xmlnumbers::ReadInt(m_element->m_value.Get()), value);
  SetValueInt(sum);
  return sum;
}

const char* CXmlNode::SetValueDouble(double value) {
  if (m_element == nullptr) {
    return "";
  }
  char text[xmlnumbers::kDoubleTextSize];
  return m_element->m_value.Set(xmlnumbers::FormatDouble(value, text));
}

double CXmlNode::GetValueDouble() {
  return m_element != nullptr ? xmlnumbers::ReadDouble(m_element->m_value.Get()) : 0.0;
}

uint32_t CXmlNode::GetUserData() { return m_element != nullptr ? m_element->m_userData : 0; }

void CXmlNode::SetUserData(uint32_t data) {
  if (m_element != nullptr) {
    m_element->m_userData = data;
  }
}

// Attributes.

int32_t CXmlNode::GetAttributeCount() { return m_element != nullptr ? m_element->GetAttributeCount() : 0; }

// The pointer leads to an attribute that belongs to the element, so the caller must not free it.
void* CXmlNode::FindAttribute(const char* name) {
  return m_element != nullptr ? m_element->FindAttribute(name) : nullptr;
}

// Returns null, not an empty text, when there is no attribute, so a loop over indexes can tell the
// end from an empty name.
const char* CXmlNode::GetAttributeName(int32_t index) {
  const CXmlAttribute* attribute = m_element != nullptr ? m_element->GetAttributeAt(index) : nullptr;
  return attribute != nullptr ? attribute->m_name.Get() : nullptr;
}

const char* CXmlNode::GetAttributeValue(int32_t index) {
  const CXmlAttribute* attribute = m_element != nullptr ? m_element->GetAttributeAt(index) : nullptr;
  return attribute != nullptr ? attribute->m_value.Get() : nullptr;
}

const char* CXmlNode::GetAttribute(const char* name, const char* defaultValue) {
  return m_element != nullptr ? m_element->GetAttribute(name, defaultValue) : defaultValue;
}

int32_t CXmlNode::GetAttributeBool(const char* name, int32_t defaultValue) {
  // The null default tells a missing attribute from one that is present but empty; the other typed
  // getters below do the same.
  const char* value = GetAttribute(name, nullptr);
  if (value == nullptr) {
    // The default is passed back unchanged, while a stored value gives just 0 or 1.
    return defaultValue;
  }
  return xmlnumbers::ReadBool(value) ? 1 : 0;
}

int32_t CXmlNode::GetAttributeInt(const char* name, int32_t defaultValue) {
  const char* value = GetAttribute(name, nullptr);
  return value != nullptr ? xmlnumbers::ReadInt(value) : defaultValue;
}

double CXmlNode::GetAttributeDouble(const char* name, double defaultValue) {
  const char* value = GetAttribute(name, nullptr);
  return value != nullptr ? xmlnumbers::ReadDouble(value) : defaultValue;
}

int32_t CXmlNode::IsAttribute(const char* name, const char* value) {
  const char* stored = GetAttribute(name, nullptr);
  return (stored != nullptr && XmlEqualNoCase(stored, value)) ? 1 : 0;
}

// The default is used only when the attribute is missing, not when its value does not fit. The
// size is in bytes and, unlike in GetValueW, is compared with the exact converted size. Once
// element and buffer are known to exist, each failure leaves an empty text where a terminator
// fits.
int32_t CXmlNode::GetAttributeW(const char* name, WCHAR* buffer, uint32_t size, const WCHAR* defaultValue) {
  if (m_element == nullptr || buffer == nullptr) {
    return 0;
  }
  const CXmlAttribute* attribute = m_element->FindAttribute(name);
  if (attribute != nullptr) {
    if (Utf8ToUtf16Size(attribute->m_value.Get()) > size) {
      EmptyW(buffer, size);
      return 0;
    }
    Utf8ToUtf16(buffer, attribute->m_value.Get());
    return 1;
  }
  if (defaultValue == nullptr) {
    EmptyW(buffer, size);
    return 0;
  }
  const uint32_t length = Utf16Length(defaultValue);
  // A default of 3 units needs (3 + 1) * 2 = 8 bytes. The product is formed in 64 bits; once it is
  // known to fit size, the 32-bit length + 1 below cannot wrap.
  if ((uint64_t{length} + 1) * sizeof(WCHAR) > size) {
    EmptyW(buffer, size);
    return 0;
  }
  // memmove allows the caller to pass its own buffer as the default.
  std::memmove(buffer, defaultValue, (length + 1) * sizeof(WCHAR));
  return 1;
}

// A stored value that does not fit fails with an empty buffer, but a default that is too long is
// cut and counts as success: "abcdef" with size 4 gives "abc" and 1. With neither attribute nor
// default the result is 0 and the buffer keeps its contents, so check the result before reading
// it.
int32_t CXmlNode::GetAttributeA(const char* name, char* buffer, uint32_t size, const char* defaultValue) {
  if (m_element == nullptr || buffer == nullptr) {
    return 0;
  }
  const CXmlAttribute* attribute = m_element->FindAttribute(name);
  if (attribute != nullptr) {
    const uint32_t length = attribute->m_value.Length();
    if (size <= length) {
      if (size > 0) {
        buffer[0] = '\0';
      }
      return 0;
    }
    std::memcpy(buffer, attribute->m_value.Get(), length + 1);
    return 1;
  }
  if (defaultValue == nullptr) {
    return 0;
  }
  // The default is the caller's own text; it is still cut to the buffer rather than
  // written past it.
  if (size > 0) {
    // size - 1 leaves room for the terminator and cannot wrap, because size is known to be above 0
    // here.
    const size_t length = std::min<size_t>(std::strlen(defaultValue), size - 1);
    std::memmove(buffer, defaultValue, length);
    buffer[length] = '\0';
  }
  return 1;
}

int32_t CXmlNode::SetAttributeW(const char* name, const WCHAR* value, int32_t overwrite) {
  if (m_element == nullptr) {
    return 0;
  }
  // A null value is converted as the empty text, and a failed conversion leaves the attribute as
  // it was.
  const Utf8Text text(value);
  if (!text.Ok()) {
    return 0;
  }
  return SetAttribute(name, text.Get(), overwrite);
}

int32_t CXmlNode::SetAttribute(const char* name, const char* value, int32_t overwrite) {
  return (m_element != nullptr && m_element->SetAttribute(name, value, overwrite != 0)) ? 1 : 0;
}

int32_t CXmlNode::SetAttributeInt(const char* name, int32_t value, int32_t overwrite) {
  char text[xmlnumbers::kIntTextSize];
  return SetAttribute(name, xmlnumbers::FormatInt(value, text), overwrite);
}

int32_t CXmlNode::SetAttributeDouble(const char* name, double value, int32_t overwrite) {
  char text[xmlnumbers::kDoubleTextSize];
  return SetAttribute(name, xmlnumbers::FormatDouble(value, text), overwrite);
}

int32_t CXmlNode::SetAttributeBool(const char* name, int32_t value, int32_t overwrite) {
  return SetAttribute(name, value != 0 ? "1" : "0", overwrite);
}

// A missing attribute counts as 0 and is created with value. Without an element nothing can be
// stored and value itself comes back, whereas AddValueDouble returns 0.0 in that case.
double CXmlNode::AddAttributeDouble(const char* name, double value) {
  const char* stored = GetAttribute(name, nullptr);
  const double sum = stored != nullptr ? xmlnumbers::ReadDouble(stored) + value : value;
  SetAttributeDouble(name, sum, 1);
  return sum;
}

int32_t CXmlNode::AddAttributeInt(const char* name, int32_t value) {
  const char* stored = GetAttribute(name, nullptr);
  // The sum is complete before SetAttributeInt replaces the text that stored points to.
  const int32_t sum = stored != nullptr ? xmlnumbers::AddClamped(xmlnumbers::ReadInt(stored), value) : value;
  SetAttributeInt(name, sum, 1);
  return sum;
}

int32_t CXmlNode::RemoveAttribute(const char* name) {
  return (m_element != nullptr && m_element->RemoveAttribute(name)) ? 1 : 0;
}

void CXmlNode::RemoveAllAttributes() {
  if (m_element != nullptr) {
    m_element->RemoveAllAttributes();
  }
}

// The length is in UTF-8 bytes without the terminator, so GetAttributeA needs a buffer at least
// one byte larger. A result of 0 does not tell a missing attribute from an empty one.
uint32_t CXmlNode::GetAttributeLength(const char* name) {
  if (m_element == nullptr || name == nullptr) {
    return 0;
  }
  const CXmlAttribute* attribute = m_element->FindAttribute(name);
  return attribute != nullptr ? attribute->m_value.Length() : 0;
}
