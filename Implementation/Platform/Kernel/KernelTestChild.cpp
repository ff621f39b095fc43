// Helper program of the kernel tests: one command per run, acting on the device that
// ORVANE_DEVICE_ROOT names, so the tests can meet another process through kernel objects.
//
//   set-event NAME                      open the event and set it
//   wait-event NAME MS                  create-or-open the event and wait for it (exit 0, or 1 on time-out)
//   hold-mutex NAME READY               own a new mutex, set event READY, sleep until killed
//   hold-objects NAME READY             create event NAME, mutex NAME_m and queue NAME_q, set READY, sleep
//   hold-reader NAME READY              create a read end of queue NAME (1 x 1024), set READY, sleep
//   read-document NAME BYTES            read a document of BYTES pattern bytes from queue NAME (exit 0 if whole)
//   write-private PID HANDLE TEXT       open a write end of PID's queue HANDLE and write TEXT
//   echo-server PREFIX                  answer commands as the control API server does until "quit"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/PlatformKernel.h"

namespace {

std::u16string Wide(const char* text) {
  std::string narrow = text;
  return std::u16string(narrow.begin(), narrow.end());
}

MSGQUEUEOPTIONS Options(bool read) { return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), 3, 1, 1024, read ? TRUE : FALSE}; }

void SetReady(const char* name) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str());
  SetEvent(ready);
}

[[noreturn]] void SleepForever() {
  for (;;) pause();
}

int ReadDocument(const char* name, size_t bytes) {
  MSGQUEUEOPTIONS options = Options(true);
  HANDLE queue = CreateMsgQueue(Wide(name).c_str(), &options);
  if (queue == nullptr) return 2;
  std::vector<unsigned char> document;
  unsigned char buffer[1024];
  for (;;) {
    DWORD read = 0;
    DWORD flags = 0;
    if (!ReadMsgQueue(queue, buffer, sizeof(buffer), &read, 5000, &flags)) return 3;
    document.insert(document.end(), buffer, buffer + read);
    if (read == 0 || buffer[read - 1] == 0) break;
  }
  if (document.size() != bytes) return 4;
  for (size_t i = 0; i + 1 < bytes; ++i)
    if (document[i] != static_cast<unsigned char>('A' + i % 23)) return 5;
  return document[bytes - 1] == 0 ? 0 : 6;
}

// Commands arrive on PREFIX_cmd; each answer goes to PREFIX_rsp and sets PREFIX_evt.
int EchoServer(const char* prefix) {
  std::string base = prefix;
  MSGQUEUEOPTIONS readOptions = Options(true);
  MSGQUEUEOPTIONS writeOptions = Options(false);
  HANDLE commands = CreateMsgQueue(Wide((base + "_cmd").c_str()).c_str(), &readOptions);
  HANDLE answers = CreateMsgQueue(Wide((base + "_rsp").c_str()).c_str(), &writeOptions);
  HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, Wide((base + "_evt").c_str()).c_str());
  HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide((base + "_mtx").c_str()).c_str());
  if (commands == nullptr || answers == nullptr || answered == nullptr || mutex == nullptr) return 2;
  SetReady((base + "_ready").c_str());
  char buffer[1024];
  for (;;) {
    if (WaitForSingleObject(commands, INFINITE) != WAIT_OBJECT_0) return 3;
    DWORD read = 0;
    DWORD flags = 0;
    if (!ReadMsgQueue(commands, buffer, sizeof(buffer), &read, 200, &flags)) continue;
    if (read == 5 && std::memcmp(buffer, "quit", 5) == 0) return 0;
    if (!WriteMsgQueue(answers, buffer, read, 200, 0)) return 4;
    SetEvent(answered);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string command = argv[1];
  if (command == "set-event" && argc == 3) {
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(argv[2]).c_str());
    return event != nullptr && SetEvent(event) ? 0 : 2;
  }
  if (command == "wait-event" && argc == 4) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, Wide(argv[2]).c_str());
    DWORD result = WaitForSingleObject(event, static_cast<DWORD>(std::atoi(argv[3])));
    return result == WAIT_OBJECT_0 ? 0 : result == WAIT_TIMEOUT ? 1 : 2;
  }
  if (command == "hold-mutex" && argc == 4) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, Wide(argv[2]).c_str());
    if (mutex == nullptr) return 2;
    SetReady(argv[3]);
    SleepForever();
  }
  if (command == "hold-objects" && argc == 4) {
    std::string name = argv[2];
    MSGQUEUEOPTIONS options = Options(true);
    if (CreateEventW(nullptr, TRUE, FALSE, Wide(name.c_str()).c_str()) == nullptr) return 2;
    if (CreateMutexW(nullptr, FALSE, Wide((name + "_m").c_str()).c_str()) == nullptr) return 3;
    if (CreateMsgQueue(Wide((name + "_q").c_str()).c_str(), &options) == nullptr) return 4;
    SetReady(argv[3]);
    SleepForever();
  }
  if (command == "hold-reader" && argc == 4) {
    MSGQUEUEOPTIONS options = Options(true);
    if (CreateMsgQueue(Wide(argv[2]).c_str(), &options) == nullptr) return 2;
    SetReady(argv[3]);
    SleepForever();
  }
  if (command == "read-document" && argc == 4) return ReadDocument(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (command == "write-private" && argc == 5) {
    MSGQUEUEOPTIONS options = Options(false);
    HANDLE source = reinterpret_cast<HANDLE>(std::strtoul(argv[2], nullptr, 10));
    HANDLE value = reinterpret_cast<HANDLE>(std::strtoul(argv[3], nullptr, 10));
    HANDLE queue = OpenMsgQueue(source, value, &options);
    if (queue == nullptr) return 2;
    const size_t length = std::strlen(argv[4]) + 1;
    return WriteMsgQueue(queue, argv[4], static_cast<DWORD>(length), 1000, 0) ? 0 : 3;
  }
  if (command == "echo-server" && argc == 3) return EchoServer(argv[2]);
  return 100;
}
