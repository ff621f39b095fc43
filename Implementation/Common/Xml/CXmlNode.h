// CXmlNode: a handle on an element of an XML tree, the library's whole interface.
// A handle never owns its element. Finding and creating operations store the element
// they reach in a caller's out handle (1 when an element was stored, 0 for null).
// The order of the virtual operations below is the contract with separately built
// plug-in libraries: never reorder, insert or remove one.
//
// Usual use:
//   CXmlNode* child = doc->CreateHandle();
//   if (doc->FindChild(child, "Profiles")) { ... child->GetAttribute("name", "") ... }
//   doc->ReleaseHandle(child);
//
// CXmlDocument is a CXmlNode that owns its root element and destroys the tree with itself.
// It also keeps what stopped its last parse (XmlLastParseFailure), for log lines.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "CXmlElement.h"
#include "XmlParseFailure.h"

class CXmlNode {
public:
  CXmlNode();
  explicit CXmlNode(CXmlElement* element);
  CXmlNode(const CXmlNode&) = delete;
  CXmlNode& operator=(const CXmlNode&) = delete;

  /* 0 */ virtual uint32_t GetNameLength();
  /* 1 */ virtual const char* GetName();
  /* 2 */ virtual const char* SetName(const char* name);
  /* 3 */ virtual int32_t IsName(const char* name);
  /* 4 */ virtual uint32_t GetValueLength();
  /* 5 */ virtual const char* GetValue();
  /* 6 */ virtual int32_t GetValueW(WCHAR* buffer, uint32_t size);
  /* 7 */ virtual int32_t GetValueA(char* buffer, uint32_t size);
  /* 8 */ virtual const char* SetValueW(const WCHAR* value);
  /* 9 */ virtual const char* SetValue(const char* value);
  /* 10 */ virtual int32_t IsValueW(const WCHAR* value);
  /* 11 */ virtual int32_t IsValue(const char* value);
  /* 12 */ virtual const char* SetValueBinary(const void* data, uint32_t length);
  /* 13 */ virtual int32_t GetValueBinary(void* buffer, uint32_t* size);
  /* 14 */ virtual uint32_t GetValueBinaryLength();
  /* 15 */ virtual const char* SetValueInt(int32_t value);
  /* 16 */ virtual int32_t GetValueInt();
  /* 17 */ virtual double AddValueDouble(double value);
  /* 18 */ virtual int32_t AddValueInt(int32_t value);
  /* 19 */ virtual const char* SetValueDouble(double value);
  /* 20 */ virtual double GetValueDouble();
  /* 21 */ virtual uint32_t GetDepth();
  /* 22 */ virtual int32_t IsRoot();
  /* 23 */ virtual int32_t IsValid();
  /* 24 */ virtual int32_t Detach(CXmlNode* out);
  /* 25 */ virtual int32_t GetParent(CXmlNode* out);
  /* 26 */ virtual int32_t GetRoot(CXmlNode* out);
  /* 27 */ virtual int32_t CreatePath(CXmlNode* out, const char* path);
  /* 28 */ virtual int32_t FindPath(CXmlNode* out, const char* path, const char* keyAttribute);
  /* 29 */ virtual const char* GetPathValue(const char* path, const char* defaultValue, const char* keyAttribute);
  /* 30 */ virtual int32_t SetPathValue(const char* path, const char* value, const char* keyAttribute);
  /* 31 */ virtual int32_t SortChildren(const char* keyAttribute, int32_t ascending, int32_t recursive);
  /* 32 */ virtual void ReverseChildren(int32_t recursive);
  /* 33 */ virtual int32_t Merge(CXmlNode* other, const char* keyAttribute);
  /* 34 */ virtual int32_t CopyContent(CXmlNode* other);
  /* 35 */ virtual int32_t Clear(int32_t attributesToo);
  /* 36 */ virtual int32_t ToString(char* buffer, int32_t size);
  /* 37 */ virtual uint32_t GetStringLength(int32_t countTerminator);
  /* 38 */ virtual int32_t WriteToFile(HANDLE file, int32_t declaration, int32_t indent, int32_t startTagOnly);
  /* 39 */ virtual int32_t SaveFile(const WCHAR* path, int32_t declaration, int32_t indent);
  /* 40 */ virtual int32_t ReformatFile(const WCHAR* path, int32_t declaration);
  /* 41 */ virtual int32_t ParseW(const WCHAR* text);
  /* 42 */ virtual int32_t Parse(const char* text);
  /* 43 */ virtual int32_t LoadFile(const WCHAR* path);
  /* 44 */ virtual int32_t ParseFragments(const char* const* fragments);
  /* 45 */ virtual int32_t GetStartTag(char* buffer, int32_t size);
  /* 46 */ virtual uint32_t GetStartTagLength(int32_t countTerminator);
  /* 47 */ virtual int32_t GetEndTag(char* buffer, int32_t size);
  /* 48 */ virtual uint32_t GetEndTagLength(int32_t countTerminator);
  /* 49 */ virtual int32_t GetChildCount();
  /* 50 */ virtual int32_t FindChild(CXmlNode* out, const char* name);
  /* 51 */ virtual int32_t GetChild(CXmlNode* out, int32_t index);
  /* 52 */ virtual int32_t FindChildPath(CXmlNode* out, const char* path);
  /* 53 */ virtual int32_t FindChildPathWithAttribute(CXmlNode* out, const char* path, const char* attribute,
                                                      const char* value);
  /* 54 */ virtual int32_t FindChildWithAttribute(CXmlNode* out, const char* name, const char* attribute,
                                                  const char* value);
  /* 55 */ virtual int32_t AddChild(CXmlNode* out, const char* name, const char* value);
  /* 56 */ virtual int32_t AddCopy(CXmlNode* out, CXmlNode* source);
  /* 57 */ virtual int32_t RemoveChild(CXmlNode* child);
  /* 58 */ virtual int32_t RemoveChildAt(int32_t index);
  /* 59 */ virtual void RemoveAllChildren();
  /* 60 */ virtual uint32_t GetUserData();
  /* 61 */ virtual void SetUserData(uint32_t data);
  /* 62 */ virtual int32_t GetAttributeCount();
  /* 63 */ virtual void* FindAttribute(const char* name);
  /* 64 */ virtual const char* GetAttributeName(int32_t index);
  /* 65 */ virtual const char* GetAttributeValue(int32_t index);
  /* 66 */ virtual const char* GetAttribute(const char* name, const char* defaultValue);
  /* 67 */ virtual int32_t GetAttributeBool(const char* name, int32_t defaultValue);
  /* 68 */ virtual int32_t GetAttributeInt(const char* name, int32_t defaultValue);
  /* 69 */ virtual double GetAttributeDouble(const char* name, double defaultValue);
  /* 70 */ virtual int32_t IsAttribute(const char* name, const char* value);
  /* 71 */ virtual int32_t GetAttributeW(const char* name, WCHAR* buffer, uint32_t size, const WCHAR* defaultValue);
  /* 72 */ virtual int32_t GetAttributeA(const char* name, char* buffer, uint32_t size, const char* defaultValue);
  /* 73 */ virtual int32_t SetAttributeW(const char* name, const WCHAR* value, int32_t overwrite);
  /* 74 */ virtual int32_t SetAttribute(const char* name, const char* value, int32_t overwrite);
  /* 75 */ virtual int32_t SetAttributeInt(const char* name, int32_t value, int32_t overwrite);
  /* 76 */ virtual int32_t SetAttributeDouble(const char* name, double value, int32_t overwrite);
  /* 77 */ virtual int32_t SetAttributeBool(const char* name, int32_t value, int32_t overwrite);
  /* 78 */ virtual double AddAttributeDouble(const char* name, double value);
  /* 79 */ virtual int32_t AddAttributeInt(const char* name, int32_t value);
  /* 80 */ virtual int32_t RemoveAttribute(const char* name);
  /* 81 */ virtual void RemoveAllAttributes();
  /* 82 */ virtual uint32_t GetAttributeLength(const char* name);
  /* 83 */ virtual int32_t CopyTo(CXmlNode* target);
  /* 84 */ virtual CXmlNode* CreateHandle();
  /* 85 */ virtual void ReleaseHandle(CXmlNode* node);
  /* 86 */ virtual ~CXmlNode();

  // Not part of the table: the element the handle stands for (null for none).
  CXmlElement* Element() const { return m_element; }
  void SetElement(CXmlElement* element) { m_element = element; }

protected:
  // Where a parse through this handle reports what stopped it: a document's own record,
  // null for other handles.
  XmlParseFailure* ParseFailureRecord();

  // Stores element in out (when out is given); returns 1 for an element, 0 for null.
  static int32_t Store(CXmlNode* out, CXmlElement* element);

  CXmlElement* m_element;
};

class CXmlDocument : public CXmlNode {
public:
  CXmlDocument();
  ~CXmlDocument() override;

  // What stopped the last Parse, ParseW, ParseFragments or LoadFile through this
  // document (Failed() false when it ran to the end or there was none yet).
  const XmlParseFailure& LastParseFailure() const { return m_lastParseFailure; }

private:
  friend class CXmlNode;
  XmlParseFailure m_lastParseFailure;

  // The tree the document owns. The handle part may be refilled by out arguments and
  // then stands for another element; the root stays the document's own.
  CXmlElement* m_root;
};

// A new document on the heap with an empty root, or null when memory is short.
CXmlNode* CreateXmlDocument();
// Destroys a handle or a document (for a document, with its tree); null does nothing.
void ReleaseXmlNode(CXmlNode* node);
// The last parse failure of node when it is a document (as CreateXmlDocument gives),
// null for other handles and for null.
const XmlParseFailure* XmlLastParseFailure(const CXmlNode* node);
