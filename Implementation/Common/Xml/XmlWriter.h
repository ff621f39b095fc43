// XmlWriter: the text form of an XML subtree. Lengths, the compact one-line form written
// into a caller's buffer, and the file form (optional declaration line, optional tab
// indentation) written through a file handle. Every walk over a subtree is a loop with
// its own heap stack, so trees of any depth are written in constant C-stack space.
//
// Escaping maps "&" "<" ">" '"' "'" to their five predefined entities; text without any
// of them is written unchanged and its stored length is its escaped length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/PlatformTypes.h"
#include "CXmlElement.h"

// The declaration line written at the head of files: 38 bytes and a line feed.
inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
inline constexpr size_t kXmlDeclarationLength = sizeof kXmlDeclaration - 1;

// Length of text once escaped.
size_t XmlEscapedLength(const char* text, size_t length);
// Writes text escaped (no terminator); returns the end of what was written.
char* XmlWriteEscaped(char* out, const char* text, size_t length);

// True when the element is written with an end tag (it has children or a value).
bool XmlHasContent(const CXmlElement& element);

// Lengths without a terminator. XmlCompactLength returns false (length 0) only when
// memory for the walk ran out.
size_t XmlStartTagLength(const CXmlElement& element);
size_t XmlEndTagLength(const CXmlElement& element);  // 0 for an element without content
bool XmlCompactLength(const CXmlElement& element, size_t* length);

// Writers into a buffer the caller sized with the lengths above plus one; each writes a
// terminating NUL. XmlWriteCompact returns false only when memory for the walk ran out
// (the buffer then holds an empty text).
void XmlWriteStartTag(char* out, const CXmlElement& element);
void XmlWriteEndTag(char* out, const CXmlElement& element);
bool XmlWriteCompact(char* out, const CXmlElement& element);

// Writes the subtree into an open file at its current position. With indent, every
// element below the file's first line starts on a line of its own after one tab per
// ancestor (counted in the whole tree); with startTagOnly only the element's start tag
// is written and it always ends in ">". Returns false when any write failed.
bool XmlWriteToFile(HANDLE file, const CXmlElement& element, bool declaration, bool indent, bool startTagOnly);

// Creates or replaces the file at a device path with the subtree, whole or not at all:
// the text goes to a temporary file that replaces the target only when every byte was
// written. Returns 1, or 0 with the old file (if any) unchanged.
int32_t XmlSaveFile(const CXmlElement& element, LPCWSTR path, bool declaration, bool indent);
