// IServiceModule: the operations of the logger and the feedback module. Execute is the
// module's work: the logger's Log(level, text) or the feedback module's
// DoFeedback(settings) with argument 0. The declaration order is part of the contract.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

class CXmlNode;

class IServiceModule {
public:
  virtual uint32_t Init(uint32_t reserved) = 0;
  virtual uint32_t Deinit() = 0;
  virtual const WCHAR* GetName() = 0;
  virtual uint32_t GetVersion() = 0;
  virtual uint32_t GetType() = 0;
  virtual uint32_t GetConfigDefinition(CXmlNode* element) = 0;
  virtual uint32_t SetConfig(CXmlNode* element) = 0;
  virtual uint32_t GetConfig(CXmlNode* element) = 0;
  // Logger: argument = log level, data = UTF-16 text. Feedback: data = FeedbackSettings.
  virtual uint32_t Execute(uint32_t argument, const void* data) = 0;
  virtual ~IServiceModule() = default;
  virtual uint32_t Spare() { return 0; }
};
