// CMsgQueue: whole XML documents over one end of a point-to-point message queue. The
// wire form is the document's compact text and a NUL, cut into messages of 1024 bytes;
// the message that ends in NUL ends the document. What a reader gathers is checked as
// it arrives: a message never counts for more than the buffer it was read into, the
// text never grows past kMaxDocumentBytes, and only text that ends in its one NUL and
// parses whole reaches the caller's node.
#include "CMsgQueue.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CXmlElement.h"
#include "CXmlNode.h"
#include "XmlParser.h"

namespace {

// The queue options of every end: a record of 20 bytes, no pre-committed storage, a
// broken queue allowed, one message of at most 1024 bytes.
static_assert(sizeof(MSGQUEUEOPTIONS) == 20, "the queue options record is 20 bytes");
constexpr DWORD kQueueFlags = MSGQUEUE_NOPRECOMMIT | MSGQUEUE_ALLOW_BROKEN;
constexpr DWORD kQueueMessages = 1;

HANDLE HandleFromValue(DWORD value) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)); }

// True when text (length bytes, the last one the NUL) holds no other NUL.
bool EndsInItsOnlyNul(const char* text, size_t length) {
  return length > 0 && text[length - 1] == '\0' && std::memchr(text, '\0', length - 1) == nullptr;
}

// True when the text is one complete, well-formed document. Parsed into a scratch tree
// first, so a refused text never touches the caller's node.
bool IsWholeDocument(const char* text, size_t length) {
  CXmlElement scratch;
  CXmlParser parser(&scratch);
  const bool fed = parser.Feed(text, length, true);
  const int32_t finished = parser.Finish();
  return fed && finished == 1 && parser.BuiltElement();
}

// The text of one document as its messages arrive, never longer than the bound.
class CDocumentText {
public:
  // False once the text would pass the bound (it is then dropped) or memory ran out.
  bool Append(const unsigned char* bytes, DWORD length) {
    if (m_refused) return false;
    if (length > CMsgQueue::kMaxDocumentBytes - m_text.size()) return Refuse();
    try {
      m_text.insert(m_text.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
      return Refuse();
    }
    return true;
  }
  bool Refused() const { return m_refused; }
  const char* Data() const { return m_text.data(); }
  size_t Size() const { return m_text.size(); }

private:
  bool Refuse() {
    m_refused = true;
    std::vector<char>().swap(m_text);
    return false;
  }

  std::vector<char> m_text;
  bool m_refused = false;
};

}  // namespace

CMsgQueue::CMsgQueue() : m_queue(nullptr), m_timeout(kTimeoutMs) {}

CMsgQueue::~CMsgQueue() { Close(); }

MSGQUEUEOPTIONS CMsgQueue::Options(BOOL readAccess) const {
  return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), kQueueFlags, kQueueMessages, kMessageBytes, readAccess};
}

BOOL CMsgQueue::Create(LPCWSTR name, BOOL readAccess) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_queue != nullptr) return TRUE;
  MSGQUEUEOPTIONS options = Options(readAccess);
  m_queue = CreateMsgQueue(name, &options);
  return m_queue != nullptr ? TRUE : FALSE;
}

BOOL CMsgQueue::CreateReader(LPCWSTR name) { return Create(name, TRUE); }

BOOL CMsgQueue::CreateWriter(LPCWSTR name) { return Create(name, FALSE); }

BOOL CMsgQueue::CreatePrivateReader() { return Create(nullptr, TRUE); }

BOOL CMsgQueue::OpenWriter(DWORD sourceProcess, DWORD queue) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_queue != nullptr) return TRUE;
  // The owner's process identifier stands where the platform takes a process handle.
  MSGQUEUEOPTIONS options = Options(FALSE);
  m_queue = OpenMsgQueue(HandleFromValue(sourceProcess), HandleFromValue(queue), &options);
  return m_queue != nullptr ? TRUE : FALSE;
}

void CMsgQueue::Close() {
  m_closing = true;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue != nullptr) {
      CloseMsgQueue(m_queue);
      m_queue = nullptr;
    }
  }
  m_closing = false;
}

HANDLE CMsgQueue::GetHandle() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_queue;
}

DWORD CMsgQueue::GetHandleValue() const { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetHandle())); }

BOOL CMsgQueue::Write(const void* bytes, DWORD length) {
  if (GetHandle() == nullptr) return FALSE;
  if (length == 0) return TRUE;
  if (bytes == nullptr) return FALSE;
  const auto* next = static_cast<const unsigned char*>(bytes);
  for (DWORD left = length; left > 0;) {
    const DWORD piece = left < kMessageBytes ? left : kMessageBytes;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_queue == nullptr) return FALSE;
      // The platform takes the data without const; it only copies from it.
      if (!WriteMsgQueue(m_queue, const_cast<unsigned char*>(next), piece, m_timeout, 0)) return FALSE;
    }
    next += piece;
    left -= piece;
  }
  return TRUE;
}

BOOL CMsgQueue::WriteDocument(CXmlNode* node) {
  if (node == nullptr || GetHandle() == nullptr) return FALSE;
  const uint32_t size = node->GetStringLength(1);
  if (size == 0 || size > kMaxDocumentBytes) return FALSE;
  std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
  if (!text) return FALSE;
  if (node->ToString(text.get(), static_cast<int32_t>(size)) != 1) return FALSE;
  // Text with a NUL inside would end the document early at the reader: not sent.
  if (!EndsInItsOnlyNul(text.get(), size)) return FALSE;
  return Write(text.get(), size);
}

bool CMsgQueue::ReadMessage(unsigned char* buffer, DWORD timeout, DWORD& length) {
  length = 0;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_queue == nullptr) return false;
  DWORD read = 0;
  DWORD flags = 0;
  if (!ReadMsgQueue(m_queue, buffer, kMessageBytes, &read, timeout, &flags)) return false;
  if (read > kMessageBytes) return false;  // never trust a length past the buffer
  length = read;
  return true;
}

BOOL CMsgQueue::ReadDocument(CXmlNode* node) {
  if (node == nullptr || GetHandle() == nullptr) return FALSE;
  CDocumentText text;
  bool complete = false;
  unsigned char buffer[kMessageBytes];
  DWORD length = 0;
  // A read that fails or times out, or an empty message, ends the document as it is.
  while (ReadMessage(buffer, m_timeout, length) && length > 0) {
    // Past the bound the rest of the document is still taken from the queue (and
    // dropped), so the next read starts at the next document.
    text.Append(buffer, length);
    if (buffer[length - 1] == 0) {
      complete = true;
      break;
    }
  }
  if (!complete || text.Refused() || !EndsInItsOnlyNul(text.Data(), text.Size())) return FALSE;
  if (!IsWholeDocument(text.Data(), text.Size() - 1)) return FALSE;
  return node->Parse(text.Data()) == 1 ? TRUE : FALSE;
}

DWORD CMsgQueue::Wait() {
  DWORD result = 1;  // nothing open
  for (;;) {
    // Being closed by another thread: the time-out of the last step stands.
    if (m_closing) return result;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Closed by another thread since the last step: the time-out stands.
      if (m_queue == nullptr) return result;
      result = WaitForSingleObject(m_queue, m_timeout);
    }
    if (result != WAIT_TIMEOUT) return result;  // 0 readable, or WAIT_FAILED
  }
}

void CMsgQueue::Drain() {
  unsigned char scratch[kMessageBytes];
  DWORD length = 0;
  while (ReadMessage(scratch, 0, length)) {}
}
