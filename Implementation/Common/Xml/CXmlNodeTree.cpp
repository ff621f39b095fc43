// CXmlNode operations on an element's children: searches by name, attribute, backslash
// and dotted paths, adding, copying and removing children, copying content, merging,
// sorting and reversing. Whole-subtree walks keep their place on a heap stack, so a
// tree of any depth is handled without deep recursion.
#include <cstdlib>
#include <cstring>
#include <new>

#include "CXmlNode.h"

namespace {

// A backslash path holds at most this many bytes.
constexpr size_t kMaxBackslashPath = 259;

// A growable stack of plain records that reports a failed allocation instead of throwing.
template <typename T> class WorkStack {
public:
  WorkStack() = default;
  // Copying is off because the destructor frees m_items: two stacks holding the same block would
  // free it twice.
  WorkStack(const WorkStack&) = delete;
  WorkStack& operator=(const WorkStack&) = delete;
  ~WorkStack() { std::free(m_items); }

  // The first push allocates room for 64 items and each later growth doubles it (128, 256 and so
  // on). A false result leaves the stack as it was, since m_items is replaced only after realloc
  // succeeds. Growth may move the block, so a reference taken from Top must not be used after a
  // Push, and item must not refer into this stack.
  bool Push(const T& item) {
    if (m_count == m_capacity) {
      const size_t capacity = m_capacity == 0 ? 64 : m_capacity * 2;
      // realloc moves the items as raw bytes, so T has to be trivially copyable; the Frame structs
      // used below hold only pointers and an int32_t.
      void* grown = std::realloc(m_items, capacity * sizeof(T));
      if (grown == nullptr) {
        return false;
      }
      m_items = static_cast<T*>(grown);
      m_capacity = capacity;
    }
    m_items[m_count++] = item;
    return true;
  }
  bool Empty() const { return m_count == 0; }
  // Neither Top nor Pop checks for an empty stack, so the walks test Empty before each use.
  T& Top() { return m_items[m_count - 1]; }
  void Pop() { --m_count; }

private:
  T* m_items = nullptr;
  size_t m_count = 0;
  size_t m_capacity = 0;
};

// Only A to Z change, whatever the locale. Bytes of multi-byte UTF-8 characters come back as they
// are, so accented letters match only byte for byte.
unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// text equals the length bytes at segment, ignoring ASCII case.
bool EqualSegment(const CXmlString& text, const char* segment, size_t length) {
  // The length has to be compared separately because segment usually lies inside a longer path and
  // has no terminator of its own.
  if (text.Length() != length) {
    return false;
  }
  const char* s = text.Get();
  for (size_t i = 0; i < length; ++i) {
    if (LowerAscii(static_cast<unsigned char>(s[i])) != LowerAscii(static_cast<unsigned char>(segment[i]))) {
      return false;
    }
  }
  return true;
}

// When several children share the name, the first one in child order wins.
CXmlElement* FindChildSegment(const CXmlElement* parent, const char* segment, size_t length) {
  for (int32_t i = 0; i < parent->GetChildCount(); ++i) {
    CXmlElement* child = parent->GetChildAt(i);
    if (EqualSegment(child->m_name, segment, length)) {
      return child;
    }
  }
  return nullptr;
}

// Works like FindChildSegment, but compares the segment with the value of the key attribute. The
// child's name plays no part, and children without the attribute are passed over.
CXmlElement* FindChildByKey(const CXmlElement* parent, const char* key, const char* segment, size_t length) {
  for (int32_t i = 0; i < parent->GetChildCount(); ++i) {
    CXmlElement* child = parent->GetChildAt(i);
    const CXmlAttribute* attribute = child->FindAttribute(key);
    if (attribute != nullptr && EqualSegment(attribute->m_value, segment, length)) {
      return child;
    }
  }
  return nullptr;
}

// The new element takes the segment's spelling as its name. Null means that the allocation or
// AppendChild failed.
CXmlElement* AddChildSegment(CXmlElement* parent, const char* segment, size_t length) {
  auto* child = new (std::nothrow) CXmlElement();
  if (child == nullptr) {
    return nullptr;
  }
  child->m_name.Set(segment, static_cast<uint32_t>(length));
  return parent->AppendChild(child);
}

// Calls visit(segment, length) for each segment of a dotted path until it returns null;
// a trailing "." adds no segment. Returns the element the last call returned.
template <typename Visit> CXmlElement* WalkDottedPath(CXmlElement* start, const char* path, Visit visit) {
  CXmlElement* current = start;
  if (path == nullptr) {
    return current;
  }
  // For "a.b." visit gets "a" and then "b"; p then stands on the terminator and the loop ends. In
  // "a..b" the two dots enclose an empty segment, which is passed to visit with length 0. An empty
  // path makes no call and returns start, just as a null path does.
  for (const char* p = path; current != nullptr;) {
    const char* dot = std::strchr(p, '.');
    if (dot == nullptr) {
      if (*p != '\0') {
        current = visit(current, p, std::strlen(p));
      }
      break;
    }
    current = visit(current, p, static_cast<size_t>(dot - p));
    p = dot + 1;
  }
  return current;
}

// The last field points into the caller's path, so it is usable only while that text lives and
// only together with lastLength. It can be set even though reached is null: for "a\x" with no
// child x it still marks "a". Callers therefore have to test reached first.
struct BackslashResult {
  CXmlElement* reached = nullptr;  // null when a segment is missing or the path too long
  const char* last = nullptr;      // the last segment, null for a path without segments
  size_t lastLength = 0;
};

// Leading, doubled and trailing backslashes are skipped, so "\a\\b\" and "a\b" reach the same
// element, and a path without segments reaches start itself. The walk does not backtrack: it
// follows the first matching child at each level, so "a\b" fails when the first a has no b, even
// if a second a has one.
BackslashResult WalkBackslashPath(CXmlElement* start, const char* path) {
  BackslashResult result;
  if (path == nullptr) {
    result.reached = start;
    return result;
  }
  // strlen leaves out the terminator, so a path of 259 bytes is accepted and one of 260 ends with
  // reached still null.
  if (std::strlen(path) > kMaxBackslashPath) {
    return result;
  }
  CXmlElement* current = start;
  for (const char* p = path; *p != '\0';) {
    if (*p == '\\') {
      ++p;
      continue;
    }
    const char* end = std::strchr(p, '\\');
    const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    current = FindChildSegment(current, p, length);
    if (current == nullptr) {
      return result;
    }
    result.last = p;
    result.lastLength = length;
    // p now stands on a backslash or on the terminator, and the head of the loop deals with both.
    p += length;
  }
  result.reached = current;
  return result;
}

// Takes the other element's name (when this one has none), value and attributes.
bool CopyContentOf(CXmlElement& target, const CXmlElement& source) {
  if (!source.m_name.IsEmpty()) {
    if (target.m_name.IsEmpty()) {
      target.m_name.Set(source.m_name.Get(), source.m_name.Length());
    } else if (!XmlEqualNoCase(target.m_name.Get(), source.m_name.Get())) {
      // A name conflict is found before anything is written, so a false result means the target is
      // unchanged.
      return false;
    }
  }
  target.m_value.Set(source.m_value.Get(), source.m_value.Length());
  // Attributes of the same name are overwritten, while those that only the target has stay in
  // place.
  for (int32_t i = 0; i < source.GetAttributeCount(); ++i) {
    const CXmlAttribute* attribute = source.GetAttributeAt(i);
    target.SetAttribute(attribute->m_name.Get(), attribute->m_value.Get(), true);
  }
  return true;
}

// The child of target that the merge of source into target updates, or null.
CXmlElement* FindMergeMatch(const CXmlElement* target, const CXmlElement* source, const char* key) {
  const char* sourceKey = key != nullptr ? source->GetAttribute(key, "") : nullptr;
  for (int32_t i = 0; i < target->GetChildCount(); ++i) {
    CXmlElement* child = target->GetChildAt(i);
    if (!XmlEqualNoCase(child->m_name.Get(), source->m_name.Get())) {
      continue;
    }
    // Without a key the first child of the same name is the match. With a key the name and the key
    // value must both agree, ignoring case, and a child of target that lacks the key attribute is
    // not a match.
    if (key == nullptr) {
      return child;
    }
    const CXmlAttribute* childKey = child->FindAttribute(key);
    if (childKey != nullptr && XmlEqualNoCase(childKey->m_value.Get(), sourceKey)) {
      return child;
    }
  }
  return nullptr;
}

// Follows the m_parent links upwards from element, so the cost grows with its depth and not with
// the size of the tree.
bool IsAncestorOrSelf(const CXmlElement* ancestor, const CXmlElement* element) {
  for (; element != nullptr; element = element->m_parent) {
    if (element == ancestor) {
      return true;
    }
  }
  return false;
}

// Walks source depth first, pairing each of its elements with one in target: an existing match is
// updated, otherwise a new child is added. Only what lies below the two starting elements is
// merged; their own values and attributes are left alone. The two trees must not overlap, because
// the child counts are read again at each step and additions would be walked too.
void MergeInto(CXmlElement* target, const CXmlElement* source, const char* key) {
  struct Frame {
    const CXmlElement* source;
    CXmlElement* target;
    int32_t next;
  };
  WorkStack<Frame> stack;
  if (!stack.Push({source, target, 0})) {
    return;
  }
  while (!stack.Empty()) {
    // This reference dies with the Push at the end of the loop body, which may move the stack.
    // That is why next is advanced beforehand and the push uses only the local pointers from and
    // into.
    Frame& frame = stack.Top();
    if (frame.next >= frame.source->GetChildCount()) {
      stack.Pop();
      continue;
    }
    const CXmlElement* from = frame.source->GetChildAt(frame.next++);
    // Children added earlier in this merge are searched as well. Without a key, two source
    // children named "item" therefore end up in one target child, which holds the value of the
    // second.
    CXmlElement* into = FindMergeMatch(frame.target, from, key);
    if (into == nullptr) {
      into = frame.target->AddChild(from->m_name.Get(), "");
      if (into == nullptr) {
        return;  // out of memory: what was merged so far stays
      }
    }
    // The result can be ignored: into either matched the name of from or was just created with it,
    // so the names cannot conflict.
    CopyContentOf(*into, *from);
    if (from->GetChildCount() > 0 && !stack.Push({from, into, 0})) {
      return;
    }
  }
}

const char* SortKey(const CXmlElement* child, const char* key) {
  return key != nullptr ? child->GetAttribute(key, "") : child->m_name.Get();
}

// Selection sort of one element's children; true when a swap happened.
bool SortOne(CXmlElement* element, const char* key, bool ascending) {
  bool swapped = false;
  const int32_t count = element->GetChildCount();
  // Each pass finds the best remaining child and swaps it into place i. Equal keys can change
  // their relative order: names b1, b2, a1 sorted by a key with values "b", "b", "a" become a1,
  // b2, b1.
  for (int32_t i = 0; i < count; ++i) {
    int32_t best = i;
    const char* bestKey = SortKey(element->GetChildAt(i), key);
    for (int32_t j = i + 1; j < count; ++j) {
      const char* candidate = SortKey(element->GetChildAt(j), key);
      // The comparison is by bytes and respects case, unlike the name searches: "B" sorts before
      // "a", and "10" before "9".
      const int order = std::strcmp(candidate, bestKey);
      if (ascending ? order < 0 : order > 0) {
        best = j;
        bestKey = candidate;
      }
    }
    if (best != i) {
      element->m_children.Swap(i, best);
      swapped = true;
    }
  }
  return swapped;
}

void ReverseOne(CXmlElement* element) {
  // The ends are swapped inwards, so an odd middle child stays put. With no children j starts at
  // -1 and the loop does not run.
  for (int32_t i = 0, j = element->GetChildCount() - 1; i < j; ++i, --j) {
    element->m_children.Swap(i, j);
  }
}

// Calls change(e) on every element below root (not root itself), each before its own
// children are visited, so the children are walked in their new order.
template <typename Change> void ForEachDescendant(CXmlElement* root, Change change) {
  struct Frame {
    CXmlElement* element;
    int32_t next;
  };
  WorkStack<Frame> stack;
  if (!stack.Push({root, 0})) {
    return;
  }
  while (!stack.Empty()) {
    // As in MergeInto, the reference must not be used after the Push below.
    Frame& frame = stack.Top();
    if (frame.next >= frame.element->GetChildCount()) {
      stack.Pop();
      continue;
    }
    CXmlElement* child = frame.element->GetChildAt(frame.next++);
    change(child);
    if (child->GetChildCount() > 0 && !stack.Push({child, 0})) {
      // Out of memory ends the walk without a report; elements not reached yet keep their old
      // order.
      return;
    }
  }
}

}  // namespace

// Dotted paths.

int32_t CXmlNode::CreatePath(CXmlNode* out, const char* path) {
  if (m_element == nullptr) {
    return Store(out, nullptr);
  }
  // Each missing segment is created under the element reached so far. With "a.b.c" and only a
  // present, a is found, then b and c are added. If an allocation fails halfway, the elements
  // already added stay in the tree.
  return Store(out, WalkDottedPath(m_element, path, [](CXmlElement* at, const char* segment, size_t length) {
                 CXmlElement* child = FindChildSegment(at, segment, length);
                 return child != nullptr ? child : AddChildSegment(at, segment, length);
               }));
}

// With a key attribute the segments name attribute values instead of elements: for the path "x.y"
// and the key "id", it looks for a child whose id is "x" and below that for one whose id is "y".
int32_t CXmlNode::FindPath(CXmlNode* out, const char* path, const char* keyAttribute) {
  if (m_element == nullptr) {
    return Store(out, nullptr);
  }
  return Store(out,
               WalkDottedPath(m_element, path, [keyAttribute](CXmlElement* at, const char* segment, size_t length) {
                 return keyAttribute != nullptr ? FindChildByKey(at, keyAttribute, segment, length)
                                                : FindChildSegment(at, segment, length);
               }));
}

// The result is the element's own stored text or the caller's default pointer, not a copy, so
// changing the value can make it invalid.
const char* CXmlNode::GetPathValue(const char* path, const char* defaultValue, const char* keyAttribute) {
  CXmlNode found;
  return FindPath(&found, path, keyAttribute) != 0 ? found.m_element->m_value.Get() : defaultValue;
}

// Missing elements are not created here; the call returns 0 and changes nothing. CreatePath is the
// one that adds them.
int32_t CXmlNode::SetPathValue(const char* path, const char* value, const char* keyAttribute) {
  CXmlNode found;
  if (FindPath(&found, path, keyAttribute) == 0) {
    return 0;
  }
  found.m_element->m_value.Set(value);
  return 1;
}

// Reordering.

int32_t CXmlNode::SortChildren(const char* keyAttribute, int32_t ascending, int32_t recursive) {
  if (m_element == nullptr) {
    return 0;
  }
  const bool up = ascending != 0;
  // The result tells whether the order changed anywhere: 0 means no swap was made, not that the
  // call failed.
  bool swapped = SortOne(m_element, keyAttribute, up);
  if (recursive != 0) {
    ForEachDescendant(m_element, [&](CXmlElement* element) {
      if (SortOne(element, keyAttribute, up)) {
        swapped = true;
      }
    });
  }
  return swapped ? 1 : 0;
}

// Without recursive only the direct children change places, and the order inside each of them
// stays.
void CXmlNode::ReverseChildren(int32_t recursive) {
  if (m_element == nullptr) {
    return;
  }
  ReverseOne(m_element);
  if (recursive != 0) {
    ForEachDescendant(m_element, ReverseOne);
  }
}

// Combining trees.

int32_t CXmlNode::Merge(CXmlNode* other, const char* keyAttribute) {
  if (m_element == nullptr || other == nullptr || other->m_element == nullptr) {
    return 0;
  }
  const CXmlElement* source = other->m_element;
  if (IsAncestorOrSelf(source, m_element) || IsAncestorOrSelf(m_element, source)) {
    // The trees overlap: merge from a copy so the walk never sees its own additions.
    CXmlElement* copy = new (std::nothrow) CXmlElement(*source);
    if (copy == nullptr) {
      return 0;
    }
    MergeInto(m_element, copy, keyAttribute);
    delete copy;
    // The result is 1 once the merge has started, even if MergeInto stopped early for lack of
    // memory.
    return 1;
  }
  MergeInto(m_element, source, keyAttribute);
  return 1;
}

// Copies this one element's data but no children. It returns 0 and changes nothing when both names
// are set and differ.
int32_t CXmlNode::CopyContent(CXmlNode* other) {
  if (m_element == nullptr || other == nullptr || other->m_element == nullptr) {
    return 0;
  }
  return CopyContentOf(*m_element, *other->m_element) ? 1 : 0;
}

// The element itself stays in its tree and keeps its name.
int32_t CXmlNode::Clear(int32_t attributesToo) {
  if (m_element == nullptr) {
    return 0;
  }
  m_element->RemoveAllChildren();
  if (attributesToo != 0) {
    m_element->RemoveAllAttributes();
  }
  m_element->m_value.Set("");
  return 1;
}

// Children.

int32_t CXmlNode::GetChildCount() { return m_element != nullptr ? m_element->GetChildCount() : 0; }

int32_t CXmlNode::FindChild(CXmlNode* out, const char* name) {
  return Store(out, m_element != nullptr ? m_element->FindChild(name) : nullptr);
}

int32_t CXmlNode::GetChild(CXmlNode* out, int32_t index) {
  return Store(out, m_element != nullptr ? m_element->GetChild(index) : nullptr);
}

// A null path, or one made only of backslashes, gives the node's own element.
int32_t CXmlNode::FindChildPath(CXmlNode* out, const char* path) {
  if (m_element == nullptr) {
    return Store(out, nullptr);
  }
  return Store(out, WalkBackslashPath(m_element, path).reached);
}

int32_t CXmlNode::FindChildPathWithAttribute(CXmlNode* out, const char* path, const char* attribute,
                                             const char* value) {
  if (m_element == nullptr) {
    return Store(out, nullptr);
  }
  // The walk serves to find the right parent and the last segment's name. For "a\b" it reaches the
  // first b, and the loop then tests the b children of a, including that first one.
  const BackslashResult walk = WalkBackslashPath(m_element, path);
  if (walk.reached == nullptr || attribute == nullptr || *attribute == '\0' || value == nullptr ||
      walk.reached->m_parent == nullptr) {
    return Store(out, nullptr);
  }
  // The path leads to a family of same-named siblings; the attribute picks one of them.
  const CXmlElement* parent = walk.reached->m_parent;
  for (int32_t i = 0; i < parent->GetChildCount(); ++i) {
    CXmlElement* sibling = parent->GetChildAt(i);
    // For a path without segments last is null, so the node's own siblings are tested whatever
    // their names are.
    if (walk.last != nullptr && !EqualSegment(sibling->m_name, walk.last, walk.lastLength)) {
      continue;
    }
    const CXmlAttribute* found = sibling->FindAttribute(attribute);
    if (found != nullptr && XmlEqualNoCase(found->m_value.Get(), value)) {
      return Store(out, sibling);
    }
  }
  return Store(out, nullptr);
}

int32_t CXmlNode::FindChildWithAttribute(CXmlNode* out, const char* name, const char* attribute, const char* value) {
  return Store(out, m_element != nullptr ? m_element->FindChildWithAttribute(name, attribute, value) : nullptr);
}

int32_t CXmlNode::AddChild(CXmlNode* out, const char* name, const char* value) {
  return Store(out, m_element != nullptr ? m_element->AddChild(name, value) : nullptr);
}

int32_t CXmlNode::AddCopy(CXmlNode* out, CXmlNode* source) {
  if (m_element == nullptr || source == nullptr || source->m_element == nullptr) {
    return Store(out, nullptr);
  }
  // The copy is complete before it is linked in, so copying an ancestor is safe.
  CXmlElement* copy = new (std::nothrow) CXmlElement(*source->m_element);
  return Store(out, copy != nullptr ? m_element->AppendChild(copy) : nullptr);
}

// The child handle itself is not reset here, so after a success it must not be used to reach the
// removed element.
int32_t CXmlNode::RemoveChild(CXmlNode* child) {
  if (m_element == nullptr || child == nullptr || child->m_element == nullptr) {
    return 0;
  }
  return m_element->RemoveChild(child->m_element) ? 1 : 0;
}

int32_t CXmlNode::RemoveChildAt(int32_t index) {
  return (m_element != nullptr && m_element->RemoveChildAt(index)) ? 1 : 0;
}

void CXmlNode::RemoveAllChildren() {
  if (m_element != nullptr) {
    m_element->RemoveAllChildren();
  }
}

// Appends a deep copy of this element below the target's element; this node keeps its own.
int32_t CXmlNode::CopyTo(CXmlNode* target) {
  if (m_element == nullptr || target == nullptr || target->m_element == nullptr) {
    return 0;
  }
  CXmlElement* copy = new (std::nothrow) CXmlElement(*m_element);
  if (copy == nullptr || target->m_element->AppendChild(copy) == nullptr) {
    return 0;
  }
  // The target handle moves on to the new copy. A second CopyTo with the same target therefore
  // places its copy inside the first one, not beside it.
  target->m_element = copy;
  return 1;
}
