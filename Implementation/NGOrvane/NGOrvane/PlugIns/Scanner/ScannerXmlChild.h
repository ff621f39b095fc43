// CScannerXmlChild: a handle on one child of an element, found by name (ASCII case
// ignored, first match) and released with the object; empty when there is none. The
// scanner device reads its Device element through it.
//
//   const CScannerXmlChild size(device, "BufferSize");
//   if (size.HasText()) bufferSize = size.Int();
#pragma once

#include <cstdint>

#include "CXmlNode.h"

class CScannerXmlChild {
public:
  CScannerXmlChild(CXmlNode* parent, const char* name) {
    if (parent == nullptr) return;
    m_node = parent->CreateHandle();
    m_found = m_node != nullptr && parent->FindChild(m_node, name) != 0;
  }
  ~CScannerXmlChild() { ReleaseXmlNode(m_node); }
  CScannerXmlChild(const CScannerXmlChild&) = delete;
  CScannerXmlChild& operator=(const CScannerXmlChild&) = delete;

  explicit operator bool() const { return m_found; }
  // The child, or null when there is none.
  CXmlNode* Get() const { return m_found ? m_node : nullptr; }
  bool HasText() const { return m_found && m_node->GetValueLength() != 0; }
  bool HasChildren() const { return m_found && m_node->GetChildCount() > 0; }
  int32_t Int() const { return m_found ? m_node->GetValueInt() : 0; }

private:
  CXmlNode* m_node = nullptr;
  bool m_found = false;
};
