// CXmlElement: the tree's element. Destroying and deep copying walk the tree with loops
// over the parent links, never by recursion, so a tree of any depth is handled in
// constant stack space. Parsed and copied elements take one allocation each: the
// element, its attributes and their long texts share a block, which saves most of the
// allocations (and frees) of a tree.
#include "CXmlElement.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Copies name, value, user data and attributes (not children) of source into target.
void CopyOwnContent(CXmlElement& target, const CXmlElement& source) {
  target.m_name.Set(source.m_name.Get(), source.m_name.Length());
  target.m_value.Set(source.m_value.Get(), source.m_value.Length());
  target.m_userData = source.m_userData;
  for (int32_t i = 0; i < source.GetAttributeCount(); ++i) {
    const CXmlAttribute* attribute = source.GetAttributeAt(i);
    target.AppendAttribute(attribute->m_name.Get(), attribute->m_value.Get());
  }
}

// A new element with the own content of source, in one block when it has few attributes;
// null when memory is short.
CXmlElement* NewCopyOfContent(const CXmlElement& source) {
  constexpr int32_t kBlockAttributes = 8;
  const int32_t count = source.GetAttributeCount();
  if (count > kBlockAttributes) {
    auto* copy = new (std::nothrow) CXmlElement();
    if (copy != nullptr) {
      CopyOwnContent(*copy, source);
    }
    return copy;
  }
  const char* texts[2 * kBlockAttributes];
  uint32_t lengths[2 * kBlockAttributes];
  for (int32_t i = 0; i < count; ++i) {
    const CXmlAttribute* attribute = source.GetAttributeAt(i);
    texts[2 * i] = attribute->m_name.Get();
    lengths[2 * i] = attribute->m_name.Length();
    texts[2 * i + 1] = attribute->m_value.Get();
    lengths[2 * i + 1] = attribute->m_value.Length();
  }
  CXmlElement* copy =
      CXmlElement::CreateWithAttributes(source.m_name.Get(), source.m_name.Length(), texts, lengths, count);
  if (copy != nullptr) {
    copy->m_value.Set(source.m_value.Get(), source.m_value.Length());
    copy->m_userData = source.m_userData;
  }
  return copy;
}

}  // namespace

bool XmlEqualNoCase(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a == nullptr ? "" : a);
  const auto* y = reinterpret_cast<const unsigned char*>(b == nullptr ? "" : b);
  for (;; ++x, ++y) {
    if (LowerAscii(*x) != LowerAscii(*y)) {
      return false;
    }
    if (*x == 0) {
      return true;
    }
  }
}

CXmlElement::CXmlElement() : m_userData(0), m_blockAttributes(0), m_parent(nullptr) {}

CXmlElement::CXmlElement(const char* name) : CXmlElement() { m_name.Set(name); }

CXmlElement::CXmlElement(const CXmlElement& other) : CXmlElement() {
  CopyOwnContent(*this, other);
  // Walk the source depth first; the copy's child count says which source child is next.
  const CXmlElement* source = &other;
  CXmlElement* copy = this;
  for (;;) {
    const int32_t next = copy->GetChildCount();
    if (next < source->GetChildCount()) {
      const CXmlElement* sourceChild = source->GetChildAt(next);
      CXmlElement* copyChild = copy->AppendChild(NewCopyOfContent(*sourceChild));
      if (copyChild == nullptr) {
        return;  // out of memory: the copy stays partial
      }
      source = sourceChild;
      copy = copyChild;
      continue;
    }
    if (copy == this) {
      return;
    }
    source = source->m_parent;
    copy = copy->m_parent;
  }
}

CXmlElement* CXmlElement::CreateWithAttributes(const char* name, uint32_t nameLength, const char* const* texts,
                                               const uint32_t* lengths, int32_t count) {
  const auto lentSize = [](uint32_t length) {
    return length > CXmlString::kInlineMax ? size_t{length} + 1 : size_t{0};
  };
  const auto attributeCount = static_cast<size_t>(count < 0 ? 0 : count);
  size_t size = sizeof(CXmlElement) + sizeof(CXmlAttribute) * attributeCount + lentSize(nameLength);
  for (size_t i = 0; i < 2 * attributeCount; ++i) {
    size += lentSize(lengths[i]);
  }
  void* block = ::operator new(size, std::nothrow);
  if (block == nullptr) {
    return nullptr;
  }
  auto* element = ::new (block) CXmlElement();
  char* next = static_cast<char*>(block) + sizeof(CXmlElement);
  auto* attributes = reinterpret_cast<CXmlAttribute*>(next);
  next += sizeof(CXmlAttribute) * attributeCount;
  const auto store = [&next](CXmlString& target, const char* text, uint32_t length) {
    if (length <= CXmlString::kInlineMax) {
      target.InitInline(text, length);
      return;
    }
    std::memcpy(next, text, length);
    next[length] = '\0';
    target.Lend(next, length);
    next += length + 1;
  };
  store(element->m_name, name, nameLength);
  element->m_blockAttributes = static_cast<uint32_t>(attributeCount);
  for (size_t i = 0; i < attributeCount; ++i) {
    auto* attribute = ::new (attributes + i) CXmlAttribute();
    store(attribute->m_name, texts[2 * i], lengths[2 * i]);
    store(attribute->m_value, texts[2 * i + 1], lengths[2 * i + 1]);
    if (element->m_attributes.Add(attribute) == 0) {
      attribute->~CXmlAttribute();  // the list could not grow: the attribute is dropped
    }
  }
  return element;
}

void* CXmlElement::operator new(size_t size) { return ::operator new(size); }

void* CXmlElement::operator new(size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}

void CXmlElement::operator delete(void* block) noexcept { ::operator delete(block); }

bool CXmlElement::InBlock(const CXmlAttribute* attribute) const {
  if (m_blockAttributes == 0) {
    return false;
  }
  const auto first = reinterpret_cast<uintptr_t>(this + 1);
  const auto at = reinterpret_cast<uintptr_t>(attribute);
  return at >= first && at < first + sizeof(CXmlAttribute) * m_blockAttributes;
}

void CXmlElement::DestroyAttribute(CXmlAttribute* attribute) {
  if (InBlock(attribute)) {
    attribute->~CXmlAttribute();
  } else {
    delete attribute;
  }
}

CXmlElement::~CXmlElement() {
  RemoveAllChildren();
  RemoveAllAttributes();
}

CXmlElement* CXmlElement::GetChildAt(int32_t index) const { return static_cast<CXmlElement*>(m_children.GetAt(index)); }

CXmlElement* CXmlElement::GetChild(int32_t index) const {
  const int32_t count = GetChildCount();
  if (index < 0) {
    index += count;
  }
  if (index < 0 || index >= count) {
    return nullptr;
  }
  return GetChildAt(index);
}

CXmlElement* CXmlElement::FindChild(const char* name) const {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CXmlElement* child = GetChildAt(i);
    if (XmlEqualNoCase(child->m_name.Get(), name)) {
      return child;
    }
  }
  return nullptr;
}

CXmlElement* CXmlElement::FindChildWithAttribute(const char* name, const char* attribute, const char* value) const {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CXmlElement* child = GetChildAt(i);
    if (name != nullptr && !XmlEqualNoCase(child->m_name.Get(), name)) {
      continue;
    }
    const CXmlAttribute* found = child->FindAttribute(attribute);
    if (found != nullptr && XmlEqualNoCase(found->m_value.Get(), value)) {
      return child;
    }
  }
  return nullptr;
}

CXmlElement* CXmlElement::AddChild(const char* name, const char* value) {
  auto* child = new (std::nothrow) CXmlElement(name);
  if (child == nullptr) {
    return nullptr;
  }
  child->m_value.Set(value);
  return AppendChild(child);
}

CXmlElement* CXmlElement::AppendChild(CXmlElement* child) {
  if (child == nullptr) {
    return nullptr;
  }
  if (m_children.Add(child) == 0) {
    delete child;  // ownership was handed over; the list could not take it
    return nullptr;
  }
  child->m_parent = this;
  return child;
}

bool CXmlElement::RemoveChild(CXmlElement* child) {
  const int32_t index = m_children.Find(child);
  if (index < 0) {
    return false;
  }
  return RemoveChildAt(index);
}

bool CXmlElement::RemoveChildAt(int32_t index) {
  const int32_t count = GetChildCount();
  if (index < 0) {
    index += count;
  }
  if (index < 0 || index >= count) {
    return false;
  }
  auto* child = static_cast<CXmlElement*>(m_children.RemoveAt(index));
  child->m_parent = nullptr;
  delete child;
  return true;
}

void CXmlElement::RemoveAllChildren() {
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    DestroySubtree(GetChildAt(i));
  }
  m_children.RemoveAll();
}

void CXmlElement::DestroySubtree(CXmlElement* top) {
  // Post-order walk over the parent links, last child first, so that memory goes back
  // to the allocator in about the reverse of the order it was taken; measured with
  // glibc, the forward order made it hand the whole tree back to the system and fault
  // it in again on the next parse. An element being destroyed has no use left for its
  // user data, so that word holds how many of its children are still to be visited;
  // children arrays are neither shifted nor freed until their element goes.
  CXmlElement* current = top;
  current->m_userData = static_cast<uint32_t>(current->GetChildCount());
  for (;;) {
    const auto next = current->m_userData;
    if (next > 0) {
      current->m_userData = next - 1;
      current = current->GetChildAt(static_cast<int32_t>(next - 1));
      current->m_userData = static_cast<uint32_t>(current->GetChildCount());
      continue;
    }
    CXmlElement* parent = current->m_parent;
    current->m_children.RemoveAll();  // its children are gone; the destructor need not walk
    current->m_parent = nullptr;
    const bool last = current == top;
    delete current;
    if (last) {
      return;
    }
    current = parent;
  }
}

CXmlElement* CXmlElement::DetachFromParent() {
  CXmlElement* parent = m_parent;
  if (parent != nullptr) {
    parent->m_children.RemoveAt(parent->m_children.Find(this));
    m_parent = nullptr;
  }
  return parent;
}

CXmlAttribute* CXmlElement::GetAttributeAt(int32_t index) const {
  if (index < 0 || index >= GetAttributeCount()) {
    return nullptr;
  }
  return static_cast<CXmlAttribute*>(m_attributes.GetAt(index));
}

CXmlAttribute* CXmlElement::FindAttribute(const char* name) const {
  for (int32_t i = 0; i < GetAttributeCount(); ++i) {
    auto* attribute = static_cast<CXmlAttribute*>(m_attributes.GetAt(i));
    if (XmlEqualNoCase(attribute->m_name.Get(), name)) {
      return attribute;
    }
  }
  return nullptr;
}

const char* CXmlElement::GetAttribute(const char* name, const char* defaultValue) const {
  const CXmlAttribute* attribute = FindAttribute(name);
  return attribute != nullptr ? attribute->m_value.Get() : defaultValue;
}

bool CXmlElement::SetAttribute(const char* name, const char* value, bool overwrite) {
  CXmlAttribute* attribute = FindAttribute(name);
  if (attribute != nullptr) {
    if (!overwrite) {
      return false;
    }
    attribute->m_value.Set(value);
    return true;
  }
  AppendAttribute(name, value);
  return true;
}

void CXmlElement::AppendAttribute(const char* name, const char* value) {
  AppendAttribute(name, name == nullptr ? 0U : static_cast<uint32_t>(std::strlen(name)), value,
                  value == nullptr ? 0U : static_cast<uint32_t>(std::strlen(value)));
}

void CXmlElement::AppendAttribute(const char* name, uint32_t nameLength, const char* value, uint32_t valueLength) {
  auto* attribute = new (std::nothrow) CXmlAttribute();
  if (attribute == nullptr) {
    return;
  }
  attribute->m_name.Set(name, nameLength);
  attribute->m_value.Set(value, valueLength);
  if (m_attributes.Add(attribute) == 0) {
    delete attribute;
  }
}

bool CXmlElement::RemoveAttribute(const char* name) {
  CXmlAttribute* attribute = FindAttribute(name);
  if (attribute == nullptr) {
    return false;
  }
  m_attributes.RemoveAt(m_attributes.Find(attribute));
  DestroyAttribute(attribute);
  return true;
}

void CXmlElement::RemoveAllAttributes() {
  for (int32_t i = GetAttributeCount() - 1; i >= 0; --i) {
    DestroyAttribute(static_cast<CXmlAttribute*>(m_attributes.GetAt(i)));
  }
  m_attributes.RemoveAll();
}

uint32_t CXmlElement::GetDepth() const {
  uint32_t depth = 0;
  for (const CXmlElement* e = m_parent; e != nullptr; e = e->m_parent) {
    ++depth;
  }
  return depth;
}

CXmlElement* CXmlElement::GetRoot() {
  CXmlElement* e = this;
  while (e->m_parent != nullptr) {
    e = e->m_parent;
  }
  return e;
}
