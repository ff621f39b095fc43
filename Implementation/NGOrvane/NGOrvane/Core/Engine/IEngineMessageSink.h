// IEngineMessageSink: what the engine window's procedure asks of the engine object for
// each EngineMessage, WM_TIMER and WM_DESTROY. CEngine implements it; tests of the window
// procedure use a recording fake. Every call comes from the main thread.
#pragma once

#include <cstdint>

class IEngineMessageSink {
public:
  virtual uint32_t OnConfigChanged() = 0;
  virtual uint32_t SetAutoProfileSwitching(uint32_t value) = 0;
  virtual uint32_t LoadProfileForForeground() = 0;
  virtual uint32_t UpdateDefinition(int32_t routerIndex) = 0;
  virtual uint32_t StartConfigWatcher() = 0;
  virtual uint32_t Enable(uint32_t persist) = 0;
  virtual uint32_t Disable(uint32_t persist) = 0;
  virtual void SuspendInputs() = 0;
  virtual void ResumeInputs() = 0;
  virtual void OnEmptyFieldTimer() = 0;
  virtual void SetSingleScanMode(bool on) = 0;
  // Shut-down: the closing flag is set first, then Deinit runs.
  virtual void SetClosing() = 0;
  virtual uint32_t Deinit() = 0;

protected:
  IEngineMessageSink() = default;
  ~IEngineMessageSink() = default;
  IEngineMessageSink(const IEngineMessageSink&) = default;
  IEngineMessageSink& operator=(const IEngineMessageSink&) = default;
};
