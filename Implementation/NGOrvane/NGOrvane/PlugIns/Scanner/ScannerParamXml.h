// Small XML steps of the scanner's driver parameters and definition: finding, adding
// and walking children through owned handles (CXmlHandle), and integer values.
//
//   ScannerParamXml::ForEachChild(params, "Param", [&](CXmlNode* param) { ... });
//   CXmlHandle decoder = ScannerParamXml::Add(decoders, "Decoder");
#pragma once

#include <cstdint>
#include <utility>

#include "CXmlNode.h"
#include "XmlHandle.h"

namespace ScannerParamXml {

// An empty owned handle of the node's tree (null for a null node).
inline CXmlHandle NewHandle(CXmlNode* node) { return CXmlHandle(node != nullptr ? node->CreateHandle() : nullptr); }

// The first child of that name, or an empty handle.
inline CXmlHandle Find(CXmlNode* parent, const char* name) {
  CXmlHandle child = NewHandle(parent);
  if (child && parent->FindChild(child.get(), name) == 0) child.reset();
  return child;
}

// A new last child of that name, or an empty handle.
inline CXmlHandle Add(CXmlNode* parent, const char* name) {
  CXmlHandle child = NewHandle(parent);
  if (child && parent->AddChild(child.get(), name, nullptr) == 0) child.reset();
  return child;
}

inline CXmlHandle FindOrAdd(CXmlNode* parent, const char* name) {
  CXmlHandle child = Find(parent, name);
  return child ? std::move(child) : Add(parent, name);
}

// Adds a child whose text is the integer.
inline void AddInt(CXmlNode* parent, const char* name, int32_t value) {
  if (CXmlHandle child = Add(parent, name)) child->SetValueInt(value);
}

// Removes the first child of that name; true when there was one.
inline bool Remove(CXmlNode* parent, const char* name) {
  CXmlHandle child = Find(parent, name);
  return child && parent->RemoveChild(child.get()) != 0;
}

// Calls visit(child, index) for every child (of that name when name is given), in order.
template <typename Visit> void ForEachChild(CXmlNode* parent, const char* name, Visit visit) {
  if (parent == nullptr) return;
  CXmlHandle child = NewHandle(parent);
  if (!child) return;
  const int32_t count = parent->GetChildCount();
  int32_t index = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (parent->GetChild(child.get(), i) == 0) continue;
    if (name != nullptr && child->IsName(name) == 0) continue;
    visit(child.get(), index++);
  }
}

// The first child of that name whose value attribute, read as a decimal number, is value.
inline CXmlHandle FindTyped(CXmlNode* parent, const char* name, uint32_t value) {
  CXmlHandle found;
  ForEachChild(parent, name, [&](CXmlNode* child, int32_t) {
    if (found || child->GetAttribute("value", nullptr) == nullptr) return;
    if (static_cast<uint32_t>(child->GetAttributeInt("value", 0)) == value) found = MakeXmlHandle(child);
  });
  return found;
}

// The first child of that name whose id attribute, read as a number, is id.
inline CXmlHandle FindById(CXmlNode* parent, const char* name, int32_t id) {
  CXmlHandle found;
  ForEachChild(parent, name, [&](CXmlNode* child, int32_t) {
    if (found || child->GetAttribute("id", nullptr) == nullptr) return;
    if (child->GetAttributeInt("id", 0) == id) found = MakeXmlHandle(child);
  });
  return found;
}

}  // namespace ScannerParamXml
