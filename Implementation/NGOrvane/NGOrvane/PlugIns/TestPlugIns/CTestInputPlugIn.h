// CTestInputPlugIn: the test input. It keeps the paths registered with it and, on a
// <Send/> request, fans a packet out to them as a real input does, from the calling
// thread or from a sending thread of its own.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CTestPlugIn.h"

class CTestInputPlugIn final : public CTestPlugIn {
public:
  explicit CTestInputPlugIn(bool refuses = false);
  ~CTestInputPlugIn() override;

  uint32_t Deinit() override;

protected:
  bool HandleRequest(CXmlNode* request, uint32_t& result) override;
  uint32_t OnPacket(DataPacket* packet) override;
  uint32_t OnRegister(uint8_t path, CXmlNode* stepElement) override;
  void OnUnregister(uint8_t path) override;

private:
  struct SendOrder {
    std::vector<uint8_t> data;  // the characters, in units of the encoding
    uint8_t encoding = EncodingUtf16;
    uint8_t source = SourceScanner;
    uint8_t device = 0;
    uint8_t codec = 0;
    uint8_t control = 0;
    int path = -1;  // -1: every registered path
    int count = 1;
  };
  static SendOrder ReadOrder(CXmlNode* request);
  // Sends the order; the results of the SendData calls in order.
  std::vector<uint32_t> Send(const SendOrder& order);
  void WaitForSender();

  std::mutex m_pathLock;  // held for a whole fan-out, so unregistering waits for it
  std::vector<uint8_t> m_paths;
  std::mutex m_senderLock;
  std::thread m_sender;
};
