// IDataIteratorEngine: what the output macros read from the engine ("\m04" the queue
// step's last length, "\m74" the current profile's name). The engine object installs
// one for the process while its data-path and configuration managers exist; the
// macros read it from the delivering thread, so both calls must be safe from any
// thread. Without one, "\m04" gives 0 and "\m74" "CURRENT PROFILE UNKNOWN".
//
//   SetDataIteratorEngine(&engine);  ...  SetDataIteratorEngine(nullptr);
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

class IDataIteratorEngine {
public:
  // CDataPathManager::GetQueueStepValue(path): the queue step's last DataLength, or 0.
  virtual uint32_t GetQueueStepValue(uint32_t path) = 0;
  // CConfigManager::GetProfileName: at most size - 1 characters, always terminated.
  // false when there is no configuration manager.
  virtual bool GetProfileName(WCHAR* buffer, uint32_t size) = 0;

protected:
  IDataIteratorEngine() = default;
  ~IDataIteratorEngine() = default;
  IDataIteratorEngine(const IDataIteratorEngine&) = default;
  IDataIteratorEngine& operator=(const IDataIteratorEngine&) = default;
};

// Installs the process's engine for the macros (null: none) and answers the previous
// one. The engine must stay valid while it is installed and deliveries may run.
IDataIteratorEngine* SetDataIteratorEngine(IDataIteratorEngine* engine);
IDataIteratorEngine* GetDataIteratorEngine();
