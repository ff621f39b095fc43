// CXmlElement: one element of an XML tree, with its name, text value, ordered attributes,
// ordered children, its parent and one user-data word. An element owns its children and
// attributes; names compare ignoring ASCII case. Code built with the library may call
// these element-level operations directly; they match the like-named CXmlNode operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "CPtrArray.h"
#include "CXmlString.h"

class CXmlAttribute {
public:
  CXmlString m_name;
  CXmlString m_value;
};

class CXmlElement {
public:
  CXmlElement();
  explicit CXmlElement(const char* name);
  // Deep copy: name, value, user data, attributes and children; the copy has no parent.
  explicit CXmlElement(const CXmlElement& other);
  CXmlElement& operator=(const CXmlElement&) = delete;
  ~CXmlElement();

  // Children.
  int32_t GetChildCount() const { return m_children.GetCount(); }
  CXmlElement* GetChildAt(int32_t index) const;  // no range check
  CXmlElement* GetChild(int32_t index) const;    // negative counts from the end; null outside
  CXmlElement* FindChild(const char* name) const;
  CXmlElement* FindChildWithAttribute(const char* name, const char* attribute, const char* value) const;
  CXmlElement* AddChild(const char* name, const char* value);
  CXmlElement* AppendChild(CXmlElement* child);  // takes ownership, sets the parent
  bool RemoveChild(CXmlElement* child);          // destroys it
  bool RemoveChildAt(int32_t index);
  void RemoveAllChildren();
  CXmlElement* DetachFromParent();  // returns the former parent

  // Attributes.
  int32_t GetAttributeCount() const { return m_attributes.GetCount(); }
  CXmlAttribute* GetAttributeAt(int32_t index) const;  // null outside 0..count-1
  CXmlAttribute* FindAttribute(const char* name) const;
  const char* GetAttribute(const char* name, const char* defaultValue) const;
  // overwrite: replace an existing value or append; otherwise append only when absent.
  bool SetAttribute(const char* name, const char* value, bool overwrite);
  // Appends without looking for an existing attribute; the caller ensures the name is new.
  void AppendAttribute(const char* name, const char* value);
  // The same with the byte lengths of name and value given.
  void AppendAttribute(const char* name, uint32_t nameLength, const char* value, uint32_t valueLength);
  bool RemoveAttribute(const char* name);
  void RemoveAllAttributes();

  // A new element with its name and count attributes (texts holds name and value of
  // each in turn, lengths their byte lengths), allocated in one block with its attributes
  // and the texts too long for inline storage; null when memory is short. The caller
  // ensures the names differ ignoring case. Such an element is destroyed with delete.
  static CXmlElement* CreateWithAttributes(const char* name, uint32_t nameLength, const char* const* texts,
                                           const uint32_t* lengths, int32_t count);
  // Elements of either kind go back to the allocator as a whole block.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;

  uint32_t GetDepth() const;
  // Destroys top (which must have been allocated with new) with all its descendants,
  // in constant stack space. The caller has already taken it out of its parent's list.
  static void DestroySubtree(CXmlElement* top);
  CXmlElement* GetRoot();

  CXmlString m_name;
  CXmlString m_value;
  uint32_t m_userData;

private:
  // Attributes constructed in the element's own block, right after the element; they are
  // destroyed in place, never deleted.
  bool InBlock(const CXmlAttribute* attribute) const;
  void DestroyAttribute(CXmlAttribute* attribute);
  uint32_t m_blockAttributes;

public:
  CXmlElement* m_parent;
  CPtrArray m_children;    // CXmlElement*
  CPtrArray m_attributes;  // CXmlAttribute*
};

// ASCII case-insensitive byte comparison of two NUL-terminated texts (null = empty).
bool XmlEqualNoCase(const char* a, const char* b);
