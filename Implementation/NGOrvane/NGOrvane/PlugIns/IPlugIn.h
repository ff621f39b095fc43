// IPlugIn: the operations of every input, process, queue and output plug-in. Results are
// 0 for success and 1 for failure unless noted. The declaration order is the contract
// with separately built plug-in libraries: never reorder, insert or remove an operation.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "DataPacket.h"

class CXmlNode;
class IPlugInHost;

class IPlugIn {
public:
  virtual uint32_t Init(IPlugInHost* host) = 0;
  virtual uint32_t Deinit() = 0;
  virtual const WCHAR* GetName() = 0;
  virtual uint32_t GetVersion() = 0;
  virtual uint32_t GetType() = 0;  // KindInput, KindOutput or KindProcess
  virtual uint32_t GetConfigDefinition(CXmlNode* element) = 0;
  virtual uint32_t SetConfig(CXmlNode* element) = 0;
  virtual uint32_t GetConfig(CXmlNode* element) = 0;
  virtual uint32_t RegisterDataPath(uint8_t path, CXmlNode* stepElement) = 0;
  virtual uint32_t UnregisterDataPath(uint8_t path) = 0;
  virtual uint32_t ProcessData(DataPacket* packet) = 0;
  virtual uint32_t Spare() { return 0; }
  virtual ~IPlugIn() = default;
  // Queue plug-in only: DataLength of the packet the path's queue sent on last.
  virtual uint32_t GetLastDataLength(uint8_t path) {
    (void)path;
    return 0;
  }
};
