// IPlugInHost: what a plug-in may call on its host (the engine's Router for it). The
// declaration order is the contract with separately built plug-in libraries.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "DataPacket.h"
#include "FeedbackSettings.h"

enum NotifyEvent : uint32_t {
  NotifyDefinitionChanged = 1,
  NotifyDeviceCount = 2,  // size 4, data points at the number of ready devices
};

class IPlugInHost {
public:
  // Hands the packet to the step after DataPathIndex of path DataPath; the next step's
  // ProcessData result, or 1 when the packet is dropped.
  virtual uint32_t SendData(DataPacket* packet) = 0;
  virtual uint32_t PlayFeedback(const FeedbackSettings* settings) = 0;           // always 1
  virtual uint32_t Log(uint32_t level, const WCHAR* text) = 0;                   // always 1
  virtual uint32_t Notify(uint32_t event, uint32_t size, const void* data) = 0;  // always 0
  virtual ~IPlugInHost() = default;
  // Index of the Router serving step `step` of path `path`, -1 when out of range.
  virtual int32_t GetStepRouter(uint32_t path, uint32_t step) = 0;
};
