// CTestProcessPlugIn: the test process step. For each packet of a path it serves it
// sends on a new UTF-16 packet: the "prefix" attribute of its step element followed by
// the data, with the header fields of the packet it received.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "CTestPlugIn.h"

class CTestProcessPlugIn final : public CTestPlugIn {
public:
  CTestProcessPlugIn();

protected:
  uint32_t OnPacket(DataPacket* packet) override;
  uint32_t OnRegister(uint8_t path, CXmlNode* stepElement) override;
  void OnUnregister(uint8_t path) override;

private:
  std::mutex m_lock;
  std::map<uint8_t, std::u16string> m_prefixes;  // per registered path
};
