// XmlParser: builds a tree from XML text through Expat. The parse replaces the content
// of a target element: the text's first element reuses the target (its children and
// attributes are dropped, its value emptied, its name replaced; its user data and place
// in its tree stay), later elements become children of the element open at the time.
// Character data goes into the open element's value as Expat delivers it.
//
// Documents with a document type declaration are refused when it starts, before any
// element, so entities are never defined or expanded from a DTD; the predefined
// entities and character references work as usual.
//
// Use: construct on the target, Feed() the pieces (the last one marked final), Finish().
// Each thread keeps one idle Expat parser for its next parse.
// The result is 1 when every element that was opened was closed again up to the
// target's parent (also when nothing was built at all), else 0. Apart from the result,
// the parser keeps what stopped it (Expat's error and position) for log lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/PlatformTypes.h"
#include "CXmlElement.h"
#include "XmlParseFailure.h"

struct XML_ParserStruct;

class CXmlParser {
public:
  explicit CXmlParser(CXmlElement* target);
  ~CXmlParser();
  CXmlParser(const CXmlParser&) = delete;
  CXmlParser& operator=(const CXmlParser&) = delete;

  // Hands a piece of text over; false once the parser has stopped (an error in the
  // text, a refused document, or memory ran out), after which further pieces are ignored.
  bool Feed(const char* data, size_t length, bool final);
  // Hands over the file from its current position in growing pieces until a read gives
  // no bytes, then an empty final piece.
  void FeedFile(HANDLE file);
  // Gives the still open elements the text they received and returns the result.
  int32_t Finish();
  // True when the parse reached the text's first element.
  bool BuiltElement() const { return m_built; }
  // What stopped the parse; nothing (Failed() false) while it has not stopped early.
  const XmlParseFailure& Failure() const { return m_failure; }

private:
  static void OnStartElement(void* data, const char* name, const char** attributes);
  static void OnEndElement(void* data, const char* name);
  static void OnCharacterData(void* data, const char* text, int length);
  static void OnStartDoctype(void* data, const char* name, const char* systemId, const char* publicId,
                             int hasInternalSubset);

  void StartElement(const char* name, const char** attributes);
  void EndElement();
  void CharacterData(const char* text, size_t length);
  void Stop(bool failed);
  // Keeps the first reason only: Expat reports a stop from a callback as an abort.
  void Record(int32_t code, const char* text);
  void RecordExpatError();
  bool PushLevel();
  void TakeLevelText(CXmlElement* element, size_t start);

  XML_ParserStruct* m_parser;
  CXmlElement* m_target;
  CXmlElement* m_current;  // the element the next content goes into
  int32_t m_depth;         // open elements
  bool m_built;
  bool m_stopped;
  bool m_failed;  // memory ran out: the result is 0
  bool m_finished;
  size_t m_inputBytes;  // text handed to Expat so far
  XmlParseFailure m_failure;

  // Character data is gathered here and stored once per element when it ends. The text
  // of every open element sits in one buffer, innermost last: m_levels holds, for each
  // open element (outermost first), where its text starts.
  char* m_text;
  size_t m_textLength;
  size_t m_textCapacity;
  size_t* m_levels;
  size_t m_levelCount;
  size_t m_levelCapacity;

  // The attributes of the start tag in hand that are kept: name and value of each in
  // turn, with their byte lengths.
  const char** m_attributeTexts;
  size_t m_attributeTextCapacity;
  uint32_t* m_attributeLengths;
  size_t m_attributeLengthCapacity;
};

// One-call forms of the parse operations on a target element. failure (when given)
// receives what stopped the parse, or nothing when it ran to the end.
int32_t XmlParseText(CXmlElement* target, const char* text, size_t length, XmlParseFailure* failure = nullptr);
int32_t XmlParseFragments(CXmlElement* target, const char* const* fragments, XmlParseFailure* failure = nullptr);
// Opens an existing file with read sharing; 0 with the target unchanged when that fails.
// built (when given) tells whether the file held an element.
int32_t XmlLoadFile(CXmlElement* target, LPCWSTR path, bool* built, XmlParseFailure* failure = nullptr);
