// OVChannelPeer.exe, the other process of the channel's cross-process tests. The first
// word of its command line says what it does:
//   echo IN OUT              reads documents from queue IN and writes each back to queue
//                            OUT (a refused one as "<refused/>"); sets event IN_ready once
//                            both ends are open; a document named "quit" ends it with 0
//   notify PID QUEUE BYTES   opens a write end of process PID's queue QUEUE and writes a
//                            test document of BYTES text bytes; 2 when the open fails, 3
//                            when the write fails
//   hold-reader NAME         opens a read end of queue NAME, sets event NAME_ready, never
//                            reads and never ends by itself
//   write-partial NAME       writes one full message without the document's end, then ends
#include <cstdlib>
#include <string>

#include "CMsgQueue.h"
#include "CXmlNode.h"
#include "ChannelTestDocuments.h"
#include "Kernel/PlatformKernel.h"
#include "Process/PlatformProcess.h"

namespace {

std::u16string Word(const std::u16string& line, size_t index) {
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    while (start < line.size() && line[start] == u' ') ++start;
    size_t end = start;
    while (end < line.size() && line[end] != u' ') ++end;
    if (i == index) return line.substr(start, end - start);
    if (end >= line.size()) return std::u16string();
    start = end;
  }
}

unsigned long Number(const std::u16string& word) {
  return std::strtoul(std::string(word.begin(), word.end()).c_str(), nullptr, 10);
}

void SetReady(const std::u16string& name) {
  const std::u16string ready = name + u"_ready";
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
  SetEvent(event);
  CloseHandle(event);
}

int Echo(const std::u16string& in, const std::u16string& out) {
  CMsgQueue reader;
  CMsgQueue writer;
  if (!reader.CreateReader(in.c_str()) || !writer.CreateWriter(out.c_str())) return 2;
  SetReady(in);
  for (;;) {
    const DWORD waited = reader.Wait();
    if (waited == WAIT_FAILED) return 3;
    if (waited != 0) continue;
    CXmlDocument request;
    if (!reader.ReadDocument(&request)) {
      CXmlDocument refused;
      refused.Parse("<refused/>");
      if (!writer.WriteDocument(&refused)) return 4;
      continue;
    }
    if (request.IsName("quit")) break;
    if (!writer.WriteDocument(&request)) return 4;
  }
  reader.Close();
  writer.Close();
  return 0;
}

int Notify(DWORD process, DWORD queue, size_t bytes) {
  CXmlDocument document;
  if (!ChannelTest::MakeDocument(document, bytes)) return 5;
  CMsgQueue writer;
  if (!writer.OpenWriter(process, queue)) return 2;
  const BOOL written = writer.WriteDocument(&document);
  writer.Close();
  return written ? 0 : 3;
}

[[noreturn]] void HoldReader(const std::u16string& name) {
  CMsgQueue reader;
  if (!reader.CreateReader(name.c_str())) std::exit(2);
  SetReady(name);
  for (;;) Sleep(1000);
}

int WritePartial(const std::u16string& name) {
  CMsgQueue writer;
  if (!writer.CreateWriter(name.c_str())) return 2;
  const std::string message(CMsgQueue::kMessageBytes, 'x');
  const BOOL written = writer.Write(message.data(), CMsgQueue::kMessageBytes);
  writer.Close();
  return written ? 0 : 3;
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const std::u16string line = commandLine != nullptr ? commandLine : u"";
  const std::u16string verb = Word(line, 0);
  if (verb == u"echo") return Echo(Word(line, 1), Word(line, 2));
  if (verb == u"notify")
    return Notify(static_cast<DWORD>(Number(Word(line, 1))), static_cast<DWORD>(Number(Word(line, 2))),
                  Number(Word(line, 3)));
  if (verb == u"hold-reader") HoldReader(Word(line, 1));
  if (verb == u"write-partial") return WritePartial(Word(line, 1));
  return 99;
}
