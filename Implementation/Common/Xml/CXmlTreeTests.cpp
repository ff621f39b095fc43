// Tests of the XML tree: the inline/heap text field, the pointer array's growth, handles
// and documents, child searches, backslash and dotted paths, edits, copies, merging,
// sorting and reversing, and trees far deeper than the C stack could recurse.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Xml.h"

namespace {

// Builds children from a compact shape: "a(x,y),b" gives children a (holding x and y) and b.
void AddShape(CXmlElement* parent, const std::string& shape) {
  // The top of the stack is the element that receives the next children. The bottom entry is
  // parent itself and stays there as long as the shape's parentheses balance.
  std::vector<CXmlElement*> stack{parent};
  std::string name;
  CXmlElement* last = nullptr;
  // Adds the pending name as a child of the stack's top. With no name pending it does nothing,
  // which is what lets "a(x),b" work: the comma after ')' finds an empty name. A shape therefore
  // cannot describe a child without a name.
  auto flush = [&] {
    if (!name.empty()) {
      last = stack.back()->AddChild(name.c_str(), "");
      name.clear();
    }
  };
  for (char c : shape) {
    if (c == '(') {
      flush();
      // The flush just before made last the element named in front of the parenthesis, so that
      // element becomes the new parent. A '(' needs a name before it, or an older element or null
      // would be pushed.
      stack.push_back(last);
    } else if (c == ')') {
      flush();
      // Must follow the flush: the name before ')' still belongs to the element being closed.
      stack.pop_back();
    } else if (c == ',') {
      flush();
    } else {
      name += c;
    }
  }
  // The last name has no delimiter after it, so it is still pending here.
  flush();
}

// The inverse of AddShape, for comparing whole subtrees in one assertion.
std::string Shape(const CXmlElement* element) {
  // Writes names alone; values, attributes and user data do not show and need checks of their own.
  // It recurses once per level, so it suits the small trees here and not the chain of the deep
  // test.
  std::string text;
  for (int32_t i = 0; i < element->GetChildCount(); ++i) {
    const CXmlElement* child = element->GetChildAt(i);
    if (i > 0) {
      text += ',';
    }
    text += child->m_name.Get();
    // A childless element gets no parentheses, while a child without a name shows as nothing or as
    // a bare "(x)".
    if (child->GetChildCount() > 0) {
      text += '(' + Shape(child) + ')';
    }
  }
  return text;
}

// Gives each test a fresh document and handles that need no cleanup. m_handles is declared after
// m_doc, so the handles are destroyed before the document whose elements they stand for.
class XmlTree : public ::testing::Test {
protected:
  CXmlElement* Root() { return m_doc.Element(); }
  CXmlNode* Handle() {
    // The vector owns the handle. The plain pointer returned stays valid when the vector grows,
    // because growth moves the unique_ptrs and not the handles they point to.
    m_handles.emplace_back(m_doc.CreateHandle());
    return m_handles.back().get();
  }
  CXmlDocument m_doc;
  std::vector<std::unique_ptr<CXmlNode>> m_handles;
};

// The limit lies between 27 and 28 bytes: with 27, the terminator falls into the last storage
// byte, whose zero also says "not on the heap"; with 28 there is no room left for it.
TEST(XmlString, InlineUpTo27BytesThenHeap) {
  struct Case {
    size_t length;
    bool heap;
  } const cases[] = {{0, false}, {1, false}, {27, false}, {28, true}, {300, true}};
  for (const Case& c : cases) {
    CXmlString s;
    const std::string text(c.length, 'x');
    EXPECT_STREQ(s.Set(text.c_str()), text.c_str()) << c.length;
    EXPECT_EQ(s.Length(), c.length);
    EXPECT_EQ(s.IsHeap(), c.heap) << c.length;
    // After the 28 and 300 byte cases this also checks the way back: storing null has to drop the
    // heap copy and clear the flag.
    s.Set(nullptr);
    EXPECT_STREQ(s.Get(), "");
    EXPECT_FALSE(s.IsHeap());
  }
}

TEST(XmlString, SameLengthReusesStorageAndOwnTextIsSafe) {
  CXmlString s;
  const char* heap = s.Set(std::string(28, 'a').c_str());
  // An unchanged pointer shows that text of the same length overwrites the old heap copy instead
  // of allocating another.
  EXPECT_EQ(s.Set(std::string(28, 'b').c_str()), heap);
  EXPECT_EQ(s.Get(), std::string(28, 'b'));
  // Assigning from the string's own text, shorter and same length, inline and heap.
  s.Set(s.Get() + 20);
  // 28 - 20 = 8 bytes remain, so the text moves from the heap to inline storage while its source
  // is the heap copy being given up. The bytes have to be copied before that copy is freed.
  EXPECT_STREQ(s.Get(), "bbbbbbbb");
  // Source and target now overlap inside the object, shifted by one byte, so the copy has to
  // tolerate overlap.
  s.Set(s.Get() + 1);
  EXPECT_STREQ(s.Get(), "bbbbbbb");
  s.Set(s.Get(), 7);
  EXPECT_STREQ(s.Get(), "bbbbbbb");
}

// The pieces "0;" to "9;" make 20 bytes, then "10;" and "11;" lead to 26 and "12;" to 29. The step
// onto the heap thus happens in the middle of an append, and the inline text has to move along.
TEST(XmlString, AppendCrossesIntoHeapAndKeepsText) {
  CXmlString s;
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string piece = std::to_string(i) + ";";
    s.Append(piece.c_str(), static_cast<uint32_t>(piece.size()));
    expected += piece;
    ASSERT_EQ(s.Get(), expected);
    ASSERT_EQ(s.IsHeap(), expected.size() > CXmlString::kInlineMax);
  }
  // A shorter text brings a string that has grown on the heap back to inline storage.
  s.Set("short");
  EXPECT_FALSE(s.IsHeap());
  EXPECT_STREQ(s.Get(), "short");
}

TEST(XmlPtrArray, GrowsByAQuarterToMultiplesOf32) {
  CPtrArray array;
  EXPECT_EQ(array.GetCapacity(), 5);
  std::vector<int32_t> seen{array.GetCapacity()};
  // The integers serve as distinct addresses; their values are never set or read.
  int values[400];
  for (int& value : values) {
    ASSERT_EQ(array.Add(&value), 1);
    // Records a capacity when it changes, so seen ends up as the list of growth steps.
    if (array.GetCapacity() != seen.back()) {
      seen.push_back(array.GetCapacity());
    }
  }
  // The steps fit the needed count plus a quarter of it, rounded up to a multiple of 32: the 129th
  // entry gives 129 + 32 = 161, hence 192, and the 257th gives 257 + 64 = 321, hence 352.
  EXPECT_EQ(seen, (std::vector<int32_t>{5, 32, 64, 96, 128, 192, 256, 352, 448}));
  // Each growth moves the entries to new slots; none may get lost or change its place.
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(array.GetAt(i), &values[i]);
  }
}

TEST(XmlPtrArray, RemoveFindSwap) {
  CPtrArray array;
  // Seven entries exceed the five slots a new array has, so the operations below run on grown
  // storage.
  int v[7];
  for (int& x : v) {
    array.Add(&x);
  }
  // Removal closes the gap and keeps the order: v[3] moves to index 2 and v[6] from index 6 to 5,
  // which the next checks rely on.
  EXPECT_EQ(array.RemoveAt(2), &v[2]);
  EXPECT_EQ(array.GetCount(), 6);
  EXPECT_EQ(array.GetAt(2), &v[3]);
  EXPECT_EQ(array.Find(&v[6]), 5);
  EXPECT_EQ(array.Find(&v[2]), -1);
  array.Swap(0, 5);
  EXPECT_EQ(array.GetAt(0), &v[6]);
  EXPECT_EQ(array.GetAt(5), &v[0]);
  array.RemoveAll();
  EXPECT_EQ(array.GetCount(), 0);
  // RemoveAll also gives up the grown slots, so the array is back at its initial capacity and not
  // just empty.
  EXPECT_EQ(array.GetCapacity(), CPtrArray::kInlineSlots);
}

// Negative indexes count from the end: with three children -1 is c, -3 is a and -4 is out of
// range. INT32_MIN is included because it has no positive counterpart, so negating it would
// overflow.
TEST_F(XmlTree, GetChildIndexes) {
  AddShape(Root(), "a,b,c");
  struct Case {
    int32_t index;
    const char* name;  // null: no child
  } const cases[] = {{0, "a"},
                     {2, "c"},
                     {-1, "c"},
                     {-3, "a"},
                     {3, nullptr},
                     {-4, nullptr},
                     {INT32_MIN, nullptr},
                     {INT32_MAX, nullptr}};
  CXmlNode* child = Handle();
  for (const Case& c : cases) {
    // Starts each case from a non-null element, so that a failed search has to clear the handle to
    // pass.
    child->SetElement(Root());
    const int32_t found = m_doc.GetChild(child, c.index);
    EXPECT_EQ(found, c.name != nullptr ? 1 : 0) << c.index;
    if (c.name != nullptr) {
      EXPECT_STREQ(child->GetName(), c.name);
    } else {
      EXPECT_EQ(child->Element(), nullptr);
    }
  }
}

TEST_F(XmlTree, RootParentDepthAndDetach) {
  AddShape(Root(), "a(b(c))");
  CXmlNode* c = Handle();
  ASSERT_EQ(m_doc.FindChildPath(c, "a\\b\\c"), 1);
  // The root has depth 0, so a, b and c have 1, 2 and 3.
  EXPECT_EQ(c->GetDepth(), 3U);
  EXPECT_EQ(c->IsRoot(), 0);
  CXmlNode* top = Handle();
  EXPECT_EQ(c->GetRoot(top), 1);
  EXPECT_EQ(top->Element(), Root());
  EXPECT_EQ(m_doc.GetRoot(top), 1);
  EXPECT_EQ(top->Element(), Root());
  EXPECT_EQ(m_doc.IsRoot(), 1);
  // The root has no parent: the call fails and also clears its out handle, which stood for the
  // root until now.
  EXPECT_EQ(m_doc.GetParent(top), 0);
  EXPECT_EQ(top->Element(), nullptr);

  CXmlNode* b = Handle();
  ASSERT_EQ(c->GetParent(b), 1);
  CXmlNode* former = Handle();
  // Detaching b hands back its former parent a and makes b a root of its own, with c still below
  // it. That is why the depth of c drops from 3 to 1.
  EXPECT_EQ(b->Detach(former), 1);
  EXPECT_STREQ(former->GetName(), "a");
  EXPECT_EQ(former->GetChildCount(), 0);
  EXPECT_EQ(b->IsRoot(), 1);
  EXPECT_EQ(c->GetDepth(), 1U);
  // b has no parent any more, so a second detach fails and clears the out handle. The document's
  // own root fails in the same way below.
  EXPECT_EQ(b->Detach(former), 0);
  EXPECT_EQ(former->Element(), nullptr);
  EXPECT_EQ(m_doc.Detach(former), 0);
  // b and c stand for elements of this subtree, so nothing may use them after this line.
  delete b->Element();  // a detached subtree belongs to whoever detached it
}

// Destroying subtrees must leave the user data of every element that stays untouched.
TEST_F(XmlTree, RemovingSubtreesKeepsTheUserDataOfWhatStays) {
  AddShape(Root(), "a(b(c,d),e),f(g)");
  // Root, a and b get different numbers, so a value that ends up in the wrong element is noticed.
  Root()->m_userData = 7;
  CXmlElement* a = Root()->GetChildAt(0);
  a->m_userData = 11;
  a->GetChildAt(0)->m_userData = 13;  // b, removed with its children
  ASSERT_TRUE(a->RemoveChildAt(0));
  EXPECT_EQ(Shape(Root()), "a(e),f(g)");
  EXPECT_EQ(a->m_userData, 11U);
  // The removals run through three calls: by index, all children, and by pointer. The pointer a
  // must not be used after the next line.
  Root()->GetChildAt(1)->RemoveAllChildren();
  Root()->RemoveChild(a);
  EXPECT_EQ(Shape(Root()), "f");
  Root()->RemoveAllChildren();
  EXPECT_EQ(Root()->m_userData, 7U);
  EXPECT_EQ(m_doc.Parse("<r><x/><y><z/></y></r>"), 1);
  EXPECT_EQ(m_doc.Parse("<s/>"), 1);  // the target is reused: its old children go
  // Parsing replaces the children of the root but keeps the root element itself, together with its
  // user data.
  EXPECT_EQ(Root()->m_userData, 7U);
}

TEST_F(XmlTree, HandlesShareTheElementAndNeverOwnIt) {
  AddShape(Root(), "a");
  CXmlNode* one = Handle();
  CXmlNode* two = Handle();
  // Child names match without regard to case, so both handles reach the same element, and a value
  // written through one is read through the other.
  m_doc.FindChild(one, "A");
  m_doc.FindChild(two, "a");
  one->SetValue("seen");
  EXPECT_STREQ(two->GetValue(), "seen");
  // Releasing a handle must leave its element alone; the child count at the end confirms it.
  m_doc.ReleaseHandle(one->CreateHandle());
  // The temporary is gone at the end of this statement, so the new handle must not depend on it.
  CXmlNode* fresh = CXmlNode().CreateHandle();  // also from a handle without element
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->IsValid(), 0);
  m_doc.ReleaseHandle(fresh);
  m_doc.ReleaseHandle(nullptr);
  ReleaseXmlNode(nullptr);
  EXPECT_EQ(m_doc.GetChildCount(), 1);
}

TEST(XmlDocument, ReleaseDestroysTheTree) {
  CXmlNode* doc = CreateXmlDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->IsRoot(), 1);
  EXPECT_EQ(doc->AddChild(nullptr, "a", "x"), 1);
  doc->ReleaseHandle(doc);  // the sanitizer build reports a leak if the tree survived
  CXmlNode* other = CreateXmlDocument();
  // Name and value of 100 bytes live on the heap, so the strings' own memory has to be freed with
  // the tree too.
  other->AddChild(nullptr, std::string(100, 'n').c_str(), std::string(100, 'v').c_str());
  ReleaseXmlNode(other);
}

// A document whose handle was refilled by an out argument still destroys its own tree
// and only that: the element of another tree it stands for stays (the sanitizer build
// reports the use after free or the leak of the tree).
TEST(XmlDocument, RefilledHandleStillOwnsItsRoot) {
  CXmlDocument other;
  other.AddChild(nullptr, "o", "");
  CXmlNode* o = other.CreateHandle();
  // The unary plus turns each lambda into a plain function pointer. Without it every lambda has
  // its own type and no common list type could be deduced.
  auto refills = {
      +[](CXmlNode* doc, CXmlNode* found) { return found->GetParent(doc); },  // another tree
      +[](CXmlNode* doc, CXmlNode*) { return doc->GetChild(doc, 0); },        // its own child
      +[](CXmlNode* doc, CXmlNode*) { return doc->AddChild(doc, "b", ""); },
      +[](CXmlNode* doc, CXmlNode* found) { return found->CopyTo(doc); },  // a copy in itself
  };
  for (auto refill : refills) {
    ASSERT_EQ(other.FindChild(o, "o"), 1);
    CXmlNode* doc = CreateXmlDocument();
    ASSERT_NE(doc, nullptr);
    doc->AddChild(nullptr, "a", std::string(100, 'v').c_str());
    // From here doc stands for an element other than its original root, yet releasing it has to
    // destroy the tree it was created with.
    EXPECT_EQ(refill(doc, o), 1);
    ReleaseXmlNode(doc);
    // Reads the other tree after the release, which would touch freed memory if the first refill
    // had made doc destroy that tree.
    EXPECT_STREQ(o->GetName(), "o");
    EXPECT_EQ(other.GetChildCount(), 1);
  }
  other.ReleaseHandle(o);
}

TEST(XmlHandle, WithoutElementAnswersHarmlessly) {
  CXmlNode empty;
  CXmlElement before;
  CXmlNode out(&before);  // must be overwritten with null
  EXPECT_EQ(empty.IsValid(), 0);
  EXPECT_STREQ(empty.GetName(), "");
  EXPECT_EQ(empty.FindChild(&out, "a"), 0);
  EXPECT_EQ(out.Element(), nullptr);
  EXPECT_EQ(empty.AddChild(nullptr, "a", ""), 0);
  EXPECT_EQ(empty.GetAttributeInt("a", 7), 7);
  EXPECT_EQ(empty.SortChildren(nullptr, 1, 1), 0);
}

// Empty parts from leading, doubled or trailing backslashes are skipped, so a path of backslashes
// alone stays at the start. Each part must be a direct child of the element before it: "b\c" fails
// because the b that holds c lies below a, not below the root.
TEST_F(XmlTree, BackslashPaths) {
  AddShape(Root(), "a(x,b(c)),b");
  struct Case {
    const char* path;
    const char* reached;  // name of the element reached, "" for the root, null for none
  } const cases[] = {{"a\\b", "b"}, {"a\\\\b\\", "b"}, {"\\A\\B\\C", "c"}, {"", ""},
                     {"\\\\", ""},  {"a\\c", nullptr}, {"b\\c", nullptr}};
  CXmlNode* out = Handle();
  for (const Case& c : cases) {
    EXPECT_EQ(m_doc.FindChildPath(out, c.path), c.reached != nullptr ? 1 : 0) << c.path;
    if (c.reached == nullptr) {
      EXPECT_EQ(out->Element(), nullptr) << c.path;
    } else {
      EXPECT_STREQ(out->GetName(), c.reached) << c.path;
    }
  }
}

TEST_F(XmlTree, BackslashPathOf259BytesAtMost) {
  // A path of 130 levels of "n\" is 260 bytes; one less fits.
  CXmlElement* e = Root();
  for (int i = 0; i < 130; ++i) {
    e = e->AddChild("n", "");
  }
  std::string path;
  for (int i = 0; i < 130; ++i) {
    path += "n\\";
  }
  CXmlNode* out = Handle();
  out->SetElement(Root());
  // All 130 levels exist, so the failure comes from the length alone. Dropping the final backslash
  // names the same elements in 259 bytes and succeeds.
  EXPECT_EQ(m_doc.FindChildPath(out, path.c_str()), 0);
  EXPECT_EQ(out->Element(), nullptr);
  path.pop_back();
  EXPECT_EQ(m_doc.FindChildPath(out, path.c_str()), 1);
  EXPECT_EQ(out->Element(), e);
  path += std::string(5000, '\\');
  EXPECT_EQ(m_doc.FindChildPathWithAttribute(out, path.c_str(), "id", "1"), 0);
}

// The last path part gives a name, and the attribute then chooses among the siblings of that name.
// For id 2 the first such item wins, at index 1; "other" has the same id but the wrong name.
TEST_F(XmlTree, BackslashPathWithAttributePicksAmongSiblings) {
  AddShape(Root(), "cfg(item,item,other,item)");
  CXmlNode* cfg = Handle();
  m_doc.FindChild(cfg, "cfg");
  const char* ids[] = {"1", "2", "2", "3"};
  for (int32_t i = 0; i < 4; ++i) {
    cfg->Element()->GetChildAt(i)->SetAttribute("id", ids[i], true);
  }
  CXmlNode* out = Handle();
  EXPECT_EQ(m_doc.FindChildPathWithAttribute(out, "cfg\\item", "ID", "3"), 1);
  EXPECT_EQ(out->Element(), cfg->Element()->GetChildAt(3));
  EXPECT_EQ(m_doc.FindChildPathWithAttribute(out, "cfg\\item", "id", "2"), 1);
  EXPECT_EQ(out->Element(), cfg->Element()->GetChildAt(1));
  EXPECT_EQ(m_doc.FindChildPathWithAttribute(out, "cfg\\item", "id", "4"), 0);
  // An empty attribute name or a null value finds nothing, even though the path itself exists.
  EXPECT_EQ(m_doc.FindChildPathWithAttribute(out, "cfg\\item", "", "1"), 0);
  EXPECT_EQ(m_doc.FindChildPathWithAttribute(out, "cfg\\item", "id", nullptr), 0);
  EXPECT_EQ(m_doc.FindChildPathWithAttribute(out, "cfg", "id", "1"), 0);  // no match on cfg
  CXmlNode* first = Handle();
  cfg->GetChild(first, 0);
  // An empty path stays at first, whose id is 1, and the search among its siblings still reaches
  // index 1.
  EXPECT_EQ(first->FindChildPathWithAttribute(out, "", "id", "2"), 1);  // any name
  EXPECT_EQ(out->Element(), cfg->Element()->GetChildAt(1));
  EXPECT_EQ(m_doc.FindChildPathWithAttribute(out, "", "id", "1"), 0);  // root: no parent
}

TEST_F(XmlTree, DottedPaths) {
  CXmlNode* out = Handle();
  EXPECT_EQ(m_doc.CreatePath(out, "a.b.c"), 1);
  EXPECT_EQ(out->GetDepth(), 3U);
  CXmlElement* c = out->Element();
  // Existing elements are reused whatever their case, and the trailing dot adds no level, so the
  // result is the same c and the shape stays as it was.
  EXPECT_EQ(m_doc.CreatePath(out, "A.B.C."), 1);
  EXPECT_EQ(out->Element(), c);
  EXPECT_EQ(Shape(Root()), "a(b(c))");
  EXPECT_EQ(m_doc.CreatePath(out, ""), 1);
  EXPECT_EQ(out->Element(), Root());
  EXPECT_EQ(m_doc.CreatePath(out, "a..x"), 1);  // two dots: a child with an empty name
  EXPECT_EQ(Shape(Root()), "a(b(c),(x))");

  EXPECT_EQ(m_doc.SetPathValue("a.b.c", "v", nullptr), 1);
  EXPECT_STREQ(m_doc.GetPathValue("a.b.c", "dflt", nullptr), "v");
  const char* dflt = "dflt";
  EXPECT_EQ(m_doc.GetPathValue("a.q", dflt, nullptr), dflt);
  // Setting a value through a path does not create what is missing, unlike CreatePath; the shape
  // checked next is unchanged.
  EXPECT_EQ(m_doc.SetPathValue("a.q", "v", nullptr), 0);
  EXPECT_EQ(Shape(Root()), "a(b(c),(x))");
  EXPECT_EQ(m_doc.FindPath(out, nullptr, nullptr), 1);
  EXPECT_EQ(out->Element(), Root());
}

TEST_F(XmlTree, DottedPathWithKeyAttributeIgnoresNames) {
  AddShape(Root(), "p(q),r(s,t)");
  Root()->GetChildAt(0)->SetAttribute("id", "b", true);
  Root()->GetChildAt(1)->SetAttribute("id", "a", true);
  Root()->GetChildAt(1)->GetChildAt(1)->SetAttribute("id", "B", true);
  CXmlNode* out = Handle();
  // With a key attribute, each part is compared with that attribute's value: "a" picks r, whose id
  // is a, and "b" picks t, whose id is B. For "b.b" the first part picks p, but its child q has no
  // id.
  EXPECT_EQ(m_doc.FindPath(out, "a.b", "id"), 1);
  EXPECT_STREQ(out->GetName(), "t");
  EXPECT_EQ(m_doc.FindPath(out, "b.b", "id"), 0);
  EXPECT_EQ(out->Element(), nullptr);
}

TEST_F(XmlTree, AddRemoveClear) {
  AddShape(Root(), "a,b,c");
  Root()->SetAttribute("k", "v", true);
  m_doc.SetValue("text");
  EXPECT_EQ(m_doc.RemoveChildAt(-1), 1);
  // Two children are left after the removal of c, so index 2 is out of range.
  EXPECT_EQ(m_doc.RemoveChildAt(2), 0);
  EXPECT_EQ(Shape(Root()), "a,b");
  CXmlNode* a = Handle();
  m_doc.FindChild(a, "a");
  CXmlNode* stranger = Handle();
  a->AddChild(stranger, "s", "");
  EXPECT_EQ(m_doc.RemoveChild(stranger), 0);  // a grandchild, not a child
  EXPECT_EQ(m_doc.RemoveChild(a), 1);
  EXPECT_EQ(Shape(Root()), "b");
  // Clear(0) drops children and value and keeps the attributes; Clear(1) drops the attributes as
  // well.
  EXPECT_EQ(m_doc.Clear(0), 1);
  EXPECT_EQ(m_doc.GetChildCount(), 0);
  EXPECT_STREQ(m_doc.GetValue(), "");
  EXPECT_EQ(m_doc.GetAttributeCount(), 1);
  EXPECT_EQ(m_doc.Clear(1), 1);
  EXPECT_EQ(m_doc.GetAttributeCount(), 0);
}

TEST_F(XmlTree, CopiesAreDeepAndCopyToMovesTheTarget) {
  AddShape(Root(), "a(b(c),d)");
  CXmlNode* a = Handle();
  m_doc.FindChild(a, "a");
  a->SetUserData(42);
  a->SetAttribute("x", "1", true);
  CXmlNode* copy = Handle();
  // The source is also the new parent, so the copy must not include itself, or it would never end.
  // The expected shape has one copy, holding just what a held before the call.
  EXPECT_EQ(a->AddCopy(copy, a), 1);  // a copy of itself as its own last child
  EXPECT_EQ(Shape(Root()), "a(b(c),d,a(b(c),d))");
  EXPECT_EQ(copy->GetUserData(), 42U);
  EXPECT_STREQ(copy->GetAttribute("x", nullptr), "1");

  CXmlNode* target = Handle();
  m_doc.FindChildPath(target, "a\\d");
  CXmlNode* b = Handle();
  a->FindChild(b, "b");
  // The copy becomes a child of d, and target then moves from d to that copy: a has depth 1, d 2
  // and the new b 3.
  EXPECT_EQ(b->CopyTo(target), 1);
  EXPECT_STREQ(target->GetName(), "b");
  EXPECT_EQ(target->GetDepth(), 3U);
  EXPECT_EQ(Shape(Root()), "a(b(c),d(b(c)),a(b(c),d))");
  EXPECT_EQ(b->CopyTo(nullptr), 0);
}

TEST_F(XmlTree, CopyContent) {
  CXmlNode* target = Handle();
  CXmlNode* source = Handle();
  m_doc.AddChild(target, "A", "old");
  target->SetAttribute("keep", "1", true);
  target->SetAttribute("over", "1", true);
  target->AddChild(nullptr, "child", "");
  m_doc.AddChild(source, "a", "");
  source->SetAttribute("OVER", "2", true);
  source->SetAttribute("new", "3", true);
  // "A" and "a" count as the same name, so the content is taken over: the empty value replaces
  // "old", OVER updates over, new is added and keep stays, which makes three attributes. Children
  // are not part of it.
  EXPECT_EQ(target->CopyContent(source), 1);
  EXPECT_STREQ(target->GetName(), "A");
  EXPECT_STREQ(target->GetValue(), "");
  EXPECT_EQ(target->GetAttributeCount(), 3);
  EXPECT_STREQ(target->GetAttribute("over", nullptr), "2");
  EXPECT_STREQ(target->GetAttribute("new", nullptr), "3");
  EXPECT_EQ(target->GetChildCount(), 1);

  source->SetName("B");
  source->SetValue("changed");
  // Different names refuse the copy and leave the target unchanged, while a target without a name
  // accepts it and takes over the source's name.
  EXPECT_EQ(target->CopyContent(source), 0);
  EXPECT_STREQ(target->GetValue(), "");
  CXmlNode* unnamed = Handle();
  m_doc.AddChild(unnamed, "", "");
  EXPECT_EQ(unnamed->CopyContent(source), 1);
  EXPECT_STREQ(unnamed->GetName(), "B");
  EXPECT_EQ(target->CopyContent(target), 1);
}

TEST_F(XmlTree, MergeUpdatesMatchesAndAppendsTheRest) {
  AddShape(Root(), "keep,set(x)");
  Root()->GetChildAt(1)->m_value.Set("full");
  CXmlDocument other;
  AddShape(other.Element(), "SET(x(deep),y),new");
  other.Element()->GetChildAt(0)->SetAttribute("a", "1", true);
  // SET matches set and x matches x, so these are updated in place under the target's spelling;
  // deep, y and new have no match and are appended; keep is not mentioned and stays.
  EXPECT_EQ(m_doc.Merge(&other, nullptr), 1);
  EXPECT_EQ(Shape(Root()), "keep,set(x(deep),y),new");
  EXPECT_STREQ(Root()->GetChildAt(1)->m_value.Get(), "");  // empty value replaces
  EXPECT_STREQ(Root()->GetChildAt(1)->GetAttribute("a", nullptr), "1");
  EXPECT_EQ(m_doc.Merge(&other, nullptr), 1);  // merging again changes nothing
  EXPECT_EQ(Shape(Root()), "keep,set(x(deep),y),new");
}

// All elements are named p, so the key attribute decides. "TWO" updates "two" and replaces its
// spelling, the element without the attribute pairs with the empty key, and "three" finds no
// partner and becomes the fourth child.
TEST_F(XmlTree, MergeWithKeyAttribute) {
  AddShape(Root(), "p,p,p");
  Root()->GetChildAt(0)->SetAttribute("name", "one", true);
  Root()->GetChildAt(1)->SetAttribute("name", "two", true);
  Root()->GetChildAt(2)->SetAttribute("name", "", true);
  CXmlDocument other;
  AddShape(other.Element(), "p,p,p");
  other.Element()->GetChildAt(0)->SetAttribute("name", "TWO", true);
  other.Element()->GetChildAt(0)->m_value.Set("2");
  other.Element()->GetChildAt(1)->SetAttribute("name", "three", true);
  other.Element()->GetChildAt(2)->m_value.Set("unkeyed");  // matches the empty key
  m_doc.Merge(&other, "name");
  ASSERT_EQ(m_doc.GetChildCount(), 4);
  EXPECT_STREQ(Root()->GetChildAt(1)->m_value.Get(), "2");
  EXPECT_STREQ(Root()->GetChildAt(1)->GetAttribute("name", nullptr), "TWO");
  EXPECT_STREQ(Root()->GetChildAt(2)->m_value.Get(), "unkeyed");
  EXPECT_STREQ(Root()->GetChildAt(3)->GetAttribute("name", nullptr), "three");
}

TEST_F(XmlTree, MergeOfOverlappingTreesEnds) {
  AddShape(Root(), "a(a(b))");
  CXmlNode* inner = Handle();
  m_doc.FindChild(inner, "a");
  // The source is a child of the target. Its inner a matches the root's a, and the b below it has
  // no match among that one's children, so it is appended there.
  EXPECT_EQ(m_doc.Merge(inner, nullptr), 1);
  EXPECT_EQ(Shape(Root()), "a(a(b),b)");
  // Now the target lies inside the source. The outer a matches the inner one, which then receives
  // a copy of itself, a(b), as it was before the copy; its b matches already.
  EXPECT_EQ(inner->Merge(&m_doc, nullptr), 1);
  EXPECT_EQ(m_doc.Merge(&m_doc, nullptr), 1);
  EXPECT_EQ(Shape(Root()), "a(a(b,a(b)),b)");
}

TEST_F(XmlTree, SortSelectsTheSmallestKey) {
  AddShape(Root(), "b,c,a");
  EXPECT_EQ(m_doc.SortChildren(nullptr, 1, 0), 1);
  EXPECT_EQ(Shape(Root()), "a,b,c");
  // The result tells whether the order changed: children already in order, or no children at all,
  // give 0.
  EXPECT_EQ(m_doc.SortChildren(nullptr, 1, 0), 0);
  EXPECT_EQ(m_doc.SortChildren(nullptr, 0, 0), 1);
  EXPECT_EQ(Shape(Root()), "c,b,a");
  m_doc.RemoveAllChildren();
  EXPECT_EQ(m_doc.SortChildren(nullptr, 1, 0), 0);

  // Equal keys: b (first), b (second), a end as a, second b, first b.
  AddShape(Root(), "first,second,third");
  const char* keys[] = {"b", "b", "a"};
  for (int32_t i = 0; i < 3; ++i) {
    Root()->GetChildAt(i)->SetAttribute("k", keys[i], true);
  }
  // The smallest key is swapped into the first place, so third and first trade positions. The two
  // remaining keys are equal and are not swapped, hence second stays before first: equal keys do
  // not keep their original order.
  EXPECT_EQ(m_doc.SortChildren("k", 1, 0), 1);
  EXPECT_EQ(Shape(Root()), "third,second,first");
}

TEST_F(XmlTree, SortComparesBytesAndRecursesOnce) {
  AddShape(Root(), "x(b,a,B),A(z,y)");
  // Capital letters have smaller byte values than small ones, so B comes before a and A before x.
  // The last argument extends the sort to the children's own children.
  EXPECT_EQ(m_doc.SortChildren(nullptr, 1, 1), 1);
  EXPECT_EQ(Shape(Root()), "A(y,z),x(B,a,b)");
  CXmlNode* x = Handle();
  m_doc.FindChild(x, "x");
  EXPECT_EQ(m_doc.SortChildren(nullptr, 1, 1), 0);
  // With 0 just the top level turns around; with 1 the nested levels do too, which shows in the
  // second expected shape.
  m_doc.ReverseChildren(0);
  EXPECT_EQ(Shape(Root()), "x(B,a,b),A(y,z)");
  m_doc.ReverseChildren(1);
  EXPECT_EQ(Shape(Root()), "A(z,y),x(b,a,B)");
}

// A chain far deeper than any recursion over the C stack could go.
TEST(XmlDeepTree, HundredThousandLevels) {
  constexpr uint32_t kDepth = 100000;
  CXmlDocument doc;
  CXmlElement* leaf = doc.Element();
  // Names alternate between b and a down the chain, so the walk at the end notices a missing or
  // exchanged level.
  for (uint32_t i = 0; i < kDepth; ++i) {
    CXmlElement* next = leaf->AddChild(i % 2 == 0 ? "b" : "a", "");
    leaf->AddChild("z", "");  // a sibling at every level for sorting and reversing
    leaf = next;
  }
  CXmlNode deepest(leaf);
  EXPECT_EQ(deepest.GetDepth(), kDepth);

  CXmlNode copyHandle(nullptr);
  // The document is copied into itself, so the root now holds the chain twice and the sort and
  // reversal below work on both.
  EXPECT_EQ(doc.AddCopy(&copyHandle, &doc), 1);  // deep copy of the whole chain
  EXPECT_EQ(doc.SortChildren(nullptr, 0, 1), 1);
  doc.ReverseChildren(1);
  CXmlDocument merged;
  EXPECT_EQ(merged.Merge(&doc, nullptr), 1);
  CXmlNode target(merged.Element());
  // After the sort and the reversal, deepest still stands for the same bottom element, which is
  // copied below the merged root.
  EXPECT_EQ(deepest.CopyTo(&target), 1);

  // Walk down the copy: every level still holds its two children.
  const CXmlElement* e = copyHandle.Element();
  uint32_t levels = 0;
  // The bottom element of the chain has no children and ends the loop. Searching by name keeps the
  // walk independent of the order of the two siblings.
  while (e->GetChildCount() == 2) {
    e = e->FindChild(levels % 2 == 0 ? "b" : "a");
    ASSERT_NE(e, nullptr) << levels;
    ++levels;
  }
  EXPECT_EQ(levels, kDepth);
}

}  // namespace
