// CXmlNode: handle creation and release, documents, and moving between an element and
// its parent or root. A handle without element answers every operation harmlessly.
#include "CXmlNode.h"

#include <new>

CXmlNode::CXmlNode() : m_element(nullptr) {}

CXmlNode::CXmlNode(CXmlElement* element) : m_element(element) {}

CXmlNode::~CXmlNode() = default;

// Writes out even when element is null, so a failed lookup empties the caller's handle instead of
// leaving its old element there.
int32_t CXmlNode::Store(CXmlNode* out, CXmlElement* element) {
  if (out != nullptr) {
    out->m_element = element;
  }
  return element != nullptr ? 1 : 0;
}

CXmlNode* CXmlNode::CreateHandle() { return new (std::nothrow) CXmlNode(); }

void CXmlNode::ReleaseHandle(CXmlNode* node) { delete node; }

int32_t CXmlNode::IsValid() { return m_element != nullptr ? 1 : 0; }

int32_t CXmlNode::IsRoot() { return (m_element != nullptr && m_element->m_parent == nullptr) ? 1 : 0; }

// Counts parent links, so a root and an empty handle both give 0; IsValid tells them apart.
uint32_t CXmlNode::GetDepth() { return m_element != nullptr ? m_element->GetDepth() : 0; }

int32_t CXmlNode::GetParent(CXmlNode* out) { return Store(out, m_element != nullptr ? m_element->m_parent : nullptr); }

int32_t CXmlNode::GetRoot(CXmlNode* out) { return Store(out, m_element != nullptr ? m_element->GetRoot() : nullptr); }

// out receives the former parent, not the detached element, so detaching a root returns 0. This
// handle keeps the detached element, which no parent will destroy any more.
int32_t CXmlNode::Detach(CXmlNode* out) {
  return Store(out, m_element != nullptr ? m_element->DetachFromParent() : nullptr);
}

// The base is initialised before m_root, so m_element already holds the new root when it is
// copied.
CXmlDocument::CXmlDocument() : CXmlNode(new (std::nothrow) CXmlElement()), m_root(m_element) {}

CXmlDocument::~CXmlDocument() {
  delete m_root;
  m_root = nullptr;
  m_element = nullptr;
}

CXmlNode* CreateXmlDocument() {
  auto* document = new (std::nothrow) CXmlDocument();
  // A null element here means the root's allocation failed.
  if (document != nullptr && document->Element() == nullptr) {
    delete document;
    return nullptr;
  }
  return document;
}

// The virtual destructor lets this delete run ~CXmlDocument for a document.
void ReleaseXmlNode(CXmlNode* node) { delete node; }

XmlParseFailure* CXmlNode::ParseFailureRecord() {
  auto* document = dynamic_cast<CXmlDocument*>(this);
  return document != nullptr ? &document->m_lastParseFailure : nullptr;
}

const XmlParseFailure* XmlLastParseFailure(const CXmlNode* node) {
  // dynamic_cast of a null node gives null, so null needs no check of its own.
  const auto* document = dynamic_cast<const CXmlDocument*>(node);
  return document != nullptr ? &document->LastParseFailure() : nullptr;
}
