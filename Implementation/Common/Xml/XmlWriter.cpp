// XmlWriter: one walk over a subtree serves three sinks: a counter (lengths), a buffer
// (compact text) and a buffered file writer. The walk keeps its position in a heap stack
// of (element, child index) frames instead of recursing, so its C-stack use does not
// grow with the depth of the tree.
#include "XmlWriter.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "Files/PlatformFiles.h"

namespace {

// The entity each special byte becomes; null for bytes written as they are.
struct EscapeTable {
  std::array<const char*, 256> entity{};
  std::array<uint8_t, 256> length{};
  constexpr EscapeTable() {
    Set('&', "&amp;");
    Set('<', "&lt;");
    Set('>', "&gt;");
    Set('"', "&quot;");
    Set('\'', "&apos;");
  }
  constexpr void Set(char c, const char* text) {
    const auto index = static_cast<unsigned char>(c);
    entity[index] = text;
    uint8_t n = 0;
    while (text[n] != '\0') {
      ++n;
    }
    length[index] = n;
  }
};

constexpr EscapeTable kEscape;

inline bool IsSpecial(char c) { return kEscape.length[static_cast<unsigned char>(c)] != 0; }

// First special byte in [p, end), or end.
inline const char* FindSpecial(const char* p, const char* end) {
  while (p != end && !IsSpecial(*p)) {
    ++p;
  }
  return p;
}

// Calls putRun(pointer, length) for each run of plain bytes and putRun(entity, length)
// for each special byte, in order.
template <class PutRun> void ForEachEscapedPiece(const char* text, size_t length, PutRun&& putRun) {
  const char* p = text;
  const char* const end = text + length;
  while (p != end) {
    const char* special = FindSpecial(p, end);
    if (special != p) {
      putRun(p, static_cast<size_t>(special - p));
    }
    if (special == end) {
      break;
    }
    const auto index = static_cast<unsigned char>(*special);
    putRun(kEscape.entity[index], size_t{kEscape.length[index]});
    p = special + 1;
  }
}

const CXmlAttribute* AttributeAt(const CXmlElement& element, int32_t index) {
  return static_cast<const CXmlAttribute*>(element.m_attributes.GetAt(index));
}

// Stack of the walk: for each open element, the index of the child being written.
class CWalkStack {
public:
  struct Frame {
    const CXmlElement* element;
    int32_t next;
  };

  CWalkStack() : m_frames(m_inline), m_count(0), m_capacity(kInlineFrames), m_inline{} {}
  ~CWalkStack() {
    if (m_frames != m_inline) {
      std::free(m_frames);
    }
  }
  CWalkStack(const CWalkStack&) = delete;
  CWalkStack& operator=(const CWalkStack&) = delete;

  bool IsEmpty() const { return m_count == 0; }
  Frame& Top() { return m_frames[m_count - 1]; }
  void Pop() { --m_count; }
  bool Push(const CXmlElement* element) {
    if (m_count == m_capacity && !Grow()) {
      return false;
    }
    m_frames[m_count++] = Frame{element, 0};
    return true;
  }

private:
  static constexpr size_t kInlineFrames = 64;

  bool Grow() {
    const size_t capacity = m_capacity * 2;
    void* block = std::malloc(capacity * sizeof(Frame));
    if (block == nullptr) {
      return false;
    }
    std::memcpy(block, m_frames, m_count * sizeof(Frame));
    if (m_frames != m_inline) {
      std::free(m_frames);
    }
    m_frames = static_cast<Frame*>(block);
    m_capacity = capacity;
    return true;
  }

  Frame* m_frames;
  size_t m_count;
  size_t m_capacity;
  Frame m_inline[kInlineFrames];
};

// Sink that only counts bytes.
class CCountSink {
public:
  void Put(const char*, size_t length) { m_length += length; }
  void PutChar(char) { ++m_length; }
  void PutEscaped(const CXmlString& text) { m_length += XmlEscapedLength(text.Get(), text.Length()); }
  void PutIndent(uint32_t depth) { m_length += 1 + size_t{depth}; }
  size_t Length() const { return m_length; }

private:
  size_t m_length = 0;
};

// Sink that writes into a buffer the caller sized.
class CBufferSink {
public:
  explicit CBufferSink(char* out) : m_out(out) {}
  void Put(const char* data, size_t length) {
    std::memcpy(m_out, data, length);
    m_out += length;
  }
  void PutChar(char c) { *m_out++ = c; }
  void PutEscaped(const CXmlString& text) { m_out = XmlWriteEscaped(m_out, text.Get(), text.Length()); }
  void PutIndent(uint32_t depth) {
    *m_out++ = '\n';
    std::memset(m_out, '\t', depth);
    m_out += depth;
  }
  char* End() const { return m_out; }

private:
  char* m_out;
};

// Sink that collects output in a fixed buffer and writes it through WriteFile. After
// the first failed write nothing more is written, so the file never gets a gap.
class CFileSink {
public:
  explicit CFileSink(HANDLE file) : m_file(file) {}
  CFileSink(const CFileSink&) = delete;
  CFileSink& operator=(const CFileSink&) = delete;

  void Put(const char* data, size_t length) {
    if (length > kBufferSize - m_used) {
      Flush();
      if (length >= kBufferSize) {
        WriteThrough(data, length);
        return;
      }
    }
    std::memcpy(m_buffer + m_used, data, length);
    m_used += length;
  }
  void PutChar(char c) {
    if (m_used == kBufferSize) {
      Flush();
    }
    m_buffer[m_used++] = c;
  }
  void PutEscaped(const CXmlString& text) {
    ForEachEscapedPiece(text.Get(), text.Length(), [this](const char* p, size_t n) { Put(p, n); });
  }
  void PutIndent(uint32_t depth) {
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    PutChar('\n');
    while (depth > 0) {
      const uint32_t n = depth < sizeof kTabs - 1 ? depth : static_cast<uint32_t>(sizeof kTabs - 1);
      Put(kTabs, n);
      depth -= n;
    }
  }
  // Writes what is buffered; true when every write so far succeeded.
  bool Finish() {
    Flush();
    return m_ok;
  }

private:
  static constexpr size_t kBufferSize = 16384;
  static constexpr size_t kMaxWrite = size_t{1} << 30;

  void Flush() {
    WriteThrough(m_buffer, m_used);
    m_used = 0;
  }
  void WriteThrough(const char* data, size_t length) {
    while (m_ok && length > 0) {
      const DWORD piece = static_cast<DWORD>(length < kMaxWrite ? length : kMaxWrite);
      DWORD written = 0;
      if (!WriteFile(m_file, data, piece, &written, nullptr) || written != piece) {
        m_ok = false;
        return;
      }
      data += piece;
      length -= piece;
    }
  }

  HANDLE m_file;
  bool m_ok = true;
  size_t m_used = 0;
  char m_buffer[kBufferSize];
};

template <class Sink> void PutStartTag(Sink& sink, const CXmlElement& element, bool alwaysOpen) {
  sink.PutChar('<');
  sink.Put(element.m_name.Get(), element.m_name.Length());
  const int32_t count = element.GetAttributeCount();
  for (int32_t i = 0; i < count; ++i) {
    const CXmlAttribute* attribute = AttributeAt(element, i);
    sink.PutChar(' ');
    sink.Put(attribute->m_name.Get(), attribute->m_name.Length());
    sink.Put("='", 2);
    sink.PutEscaped(attribute->m_value);
    sink.PutChar('\'');
  }
  if (alwaysOpen || XmlHasContent(element)) {
    sink.PutChar('>');
  } else {
    sink.Put("/>", 2);
  }
}

template <class Sink> void PutEndTag(Sink& sink, const CXmlElement& element) {
  sink.Put("</", 2);
  sink.Put(element.m_name.Get(), element.m_name.Length());
  sink.PutChar('>');
}

// Writes the subtree of top (whose depth in its tree is topDepth). With indent, each
// element at depth d > 0 starts after a line feed and d tabs, and the end tag of an
// element with children after a line feed and its own depth in tabs.
template <class Sink> bool PutSubtree(Sink& sink, const CXmlElement& top, bool indent, uint32_t topDepth) {
  CWalkStack stack;
  const CXmlElement* element = &top;
  uint32_t depth = topDepth;
  for (;;) {
    if (indent && depth > 0) {
      sink.PutIndent(depth);
    }
    PutStartTag(sink, *element, false);
    if (XmlHasContent(*element)) {
      if (!element->m_value.IsEmpty()) {
        sink.PutEscaped(element->m_value);
      }
      if (element->GetChildCount() > 0) {
        if (!stack.Push(element)) {
          return false;
        }
        element = element->GetChildAt(0);
        ++depth;
        continue;
      }
      PutEndTag(sink, *element);
    }
    // The element is complete: move to the next sibling, closing finished parents.
    for (;;) {
      if (stack.IsEmpty()) {
        return true;
      }
      CWalkStack::Frame& frame = stack.Top();
      if (++frame.next < frame.element->GetChildCount()) {
        element = frame.element->GetChildAt(frame.next);
        break;
      }
      element = frame.element;
      stack.Pop();
      --depth;
      if (indent) {
        sink.PutIndent(depth);
      }
      PutEndTag(sink, *element);
    }
  }
}

}  // namespace

size_t XmlEscapedLength(const char* text, size_t length) {
  size_t extra = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t n = kEscape.length[static_cast<unsigned char>(text[i])];
    if (n != 0) {
      extra += n - 1U;
    }
  }
  return length + extra;
}

char* XmlWriteEscaped(char* out, const char* text, size_t length) {
  ForEachEscapedPiece(text, length, [&out](const char* p, size_t n) {
    std::memcpy(out, p, n);
    out += n;
  });
  return out;
}

bool XmlHasContent(const CXmlElement& element) { return element.GetChildCount() > 0 || !element.m_value.IsEmpty(); }

size_t XmlStartTagLength(const CXmlElement& element) {
  CCountSink sink;
  PutStartTag(sink, element, false);
  return sink.Length();
}

size_t XmlEndTagLength(const CXmlElement& element) {
  return XmlHasContent(element) ? element.m_name.Length() + size_t{3} : 0;
}

bool XmlCompactLength(const CXmlElement& element, size_t* length) {
  CCountSink sink;
  const bool ok = PutSubtree(sink, element, false, 0);
  *length = ok ? sink.Length() : 0;
  return ok;
}

void XmlWriteStartTag(char* out, const CXmlElement& element) {
  CBufferSink sink(out);
  PutStartTag(sink, element, false);
  *sink.End() = '\0';
}

void XmlWriteEndTag(char* out, const CXmlElement& element) {
  CBufferSink sink(out);
  if (XmlHasContent(element)) {
    PutEndTag(sink, element);
  }
  *sink.End() = '\0';
}

bool XmlWriteCompact(char* out, const CXmlElement& element) {
  CBufferSink sink(out);
  if (!PutSubtree(sink, element, false, 0)) {
    *out = '\0';
    return false;
  }
  *sink.End() = '\0';
  return true;
}

bool XmlWriteToFile(HANDLE file, const CXmlElement& element, bool declaration, bool indent, bool startTagOnly) {
  CFileSink sink(file);
  if (declaration) {
    sink.Put(kXmlDeclaration, kXmlDeclarationLength);
  }
  const uint32_t depth = element.GetDepth();
  bool ok = true;
  if (startTagOnly) {
    if (indent && depth > 0) {
      sink.PutIndent(depth);
    }
    PutStartTag(sink, element, true);
  } else {
    ok = PutSubtree(sink, element, indent, depth);
  }
  return sink.Finish() && ok;
}

int32_t XmlSaveFile(const CXmlElement& element, LPCWSTR path, bool declaration, bool indent) {
  HANDLE file = BeginAtomicFileW(path);
  if (file == nullptr || file == INVALID_HANDLE_VALUE) {
    return 0;
  }
  if (!XmlWriteToFile(file, element, declaration, indent, false)) {
    AbortAtomicFile(file);
    return 0;
  }
  return CommitAtomicFile(file) ? 1 : 0;
}
