// CXmlHandle: an owned CXmlNode handle (the handle, never the element it points at).
// The data-path manager keeps such handles on elements of the active profile, which
// the configuration manager owns and keeps until the next profile is loaded.
#pragma once

#include <memory>

#include "CXmlNode.h"

struct CXmlHandleRelease {
  void operator()(CXmlNode* node) const { ReleaseXmlNode(node); }
};
using CXmlHandle = std::unique_ptr<CXmlNode, CXmlHandleRelease>;

// A new handle on the element that node stands for; empty for a null or empty node.
inline CXmlHandle MakeXmlHandle(CXmlNode* node) {
  if (node == nullptr || node->Element() == nullptr) return CXmlHandle();
  return CXmlHandle(new (std::nothrow) CXmlNode(node->Element()));
}
