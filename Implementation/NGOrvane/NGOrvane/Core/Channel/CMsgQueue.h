// CMsgQueue: one end of a point-to-point message queue that carries whole XML documents
// between the engine and the control API object. The queue holds one message of at most
// 1024 bytes; a document travels as its compact text plus a NUL byte, cut front to back
// into messages of 1024 bytes, the last one ending in the NUL. Every message read or
// write waits at most 200 ms.
//
//   CMsgQueue commands;
//   commands.CreateReader(u"NGOVAPI_COMMAND_MESSAGE_QUEUE_NAME");
//   while (commands.Wait() == 0) {          // readable
//     CXmlNode* request = CreateXmlDocument();
//     if (commands.ReadDocument(request)) { ... }
//     ReleaseXmlNode(request);
//   }
//   commands.Close();
//
// The results are 1 or 0 (Wait: 0 when readable). A document that does not arrive whole
// and well formed (cut short, with a NUL inside, longer than kMaxDocumentBytes, or not
// XML) is refused: ReadDocument answers 0 and leaves the node as it was.
//
// One thread uses an object at a time, except that Close may come from another thread
// while Wait (or a read or write) is under way: the open end is guarded, so such a call
// finishes its current 200 ms step on the end and then finds the object closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Base/PlatformTypes.h"
#include "Kernel/PlatformKernel.h"

class CXmlNode;

class CMsgQueue {
public:
  static constexpr DWORD kMessageBytes = 1024;  // largest message, the read buffer
  static constexpr DWORD kTimeoutMs = 200;      // one message read or write
  // Largest document text with its NUL that is written or read; far above any command,
  // answer or notification, and a bound on what a peer can make the reader hold.
  static constexpr DWORD kMaxDocumentBytes = 64 * 1024;

  CMsgQueue();
  ~CMsgQueue();  // closes an end the owner left open
  CMsgQueue(const CMsgQueue&) = delete;
  CMsgQueue& operator=(const CMsgQueue&) = delete;

  // Named read or write end (created, or opened when the name exists). When an end is
  // already open nothing happens and the answer is 1.
  BOOL CreateReader(LPCWSTR name);
  BOOL CreateWriter(LPCWSTR name);
  // Write end of another process's unnamed queue: that process's identifier and the
  // queue's handle value there, both as the owner sent them.
  BOOL OpenWriter(DWORD sourceProcess, DWORD queue);
  // Read end of a new unnamed queue; its handle value goes to the writer's process.
  BOOL CreatePrivateReader();
  void Close();

  // The open end (null when none) and its value as it is handed to another process.
  HANDLE GetHandle() const;
  DWORD GetHandleValue() const;

  // Raw bytes as consecutive messages of at most 1024 bytes; 1 when all went out.
  BOOL Write(const void* bytes, DWORD length);
  // The node's compact text and its NUL; 0 for no node, no end or a document longer
  // than kMaxDocumentBytes (nothing is written then).
  BOOL WriteDocument(CXmlNode* node);
  // Gathers messages until one ends in NUL and parses the text into node (its content
  // is replaced); 1 only when a whole, well-formed document was taken in.
  BOOL ReadDocument(CXmlNode* node);
  // Waits in steps of 200 ms until the end is readable (0) or closed (non-zero);
  // WAIT_FAILED as the platform answers it; 1 when nothing is open.
  DWORD Wait();
  // Throws away every message waiting in the queue, without waiting for more.
  void Drain();

private:
  BOOL Create(LPCWSTR name, BOOL readAccess);
  MSGQUEUEOPTIONS Options(BOOL readAccess) const;
  // One message into a buffer of kMessageBytes; false when nothing is open or the read
  // failed or timed out.
  bool ReadMessage(unsigned char* buffer, DWORD timeout, DWORD& length);

  mutable std::mutex m_lock;  // guards m_queue against a Close from another thread
  // Set while a Close waits for the lock: Wait then gives the lock up for good instead of
  // taking it again at once (the mutex is not fair, so a waiting Close could starve).
  std::atomic<bool> m_closing{false};
  HANDLE m_queue;
  const DWORD m_timeout;
};
