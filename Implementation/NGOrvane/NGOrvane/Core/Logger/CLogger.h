// CLogger: the engine's log, the logger service module ("NGOVLOGGER"). Every line of
// the engine and its plug-ins ends in CLogger::Log, from any thread. Lines go to
// "OVLog.txt" in the working folder TempPath (UTF-16LE behind a byte-order mark),
// each as the local time "yyyy/dd/MM hh:mm:ss", a blank, the level's prefix, the text
// and CR LF. The file is rotated to "OVLog.bak" when it grows beyond LogSize, and
// both are copied to the keeping folder LogPath when the engine stops or the settings
// change (and brought back from there when it starts).
//
//   CLogger logger;            // created by the built-in factory
//   logger.Init(0);            // settings from the defaults and the registry
//   logger.SetConfig(logElement);
//   logger.Log(LogWarning, u"Config: ...");
//   logger.Deinit();           // "Logger: Stopped", copies the log out
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "Base/PlatformTypes.h"
#include "IServiceModule.h"
#include "Kernel/PlatformKernel.h"
#include "LogSettings.h"

class CLogger : public IServiceModule {
public:
  CLogger();
  ~CLogger() override;
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

  uint32_t Init(uint32_t reserved) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override;
  uint32_t GetVersion() override;
  uint32_t GetType() override;
  uint32_t GetConfigDefinition(CXmlNode* element) override;
  uint32_t SetConfig(CXmlNode* element) override;
  uint32_t GetConfig(CXmlNode* element) override;
  // Log(argument as the level, data as the text).
  uint32_t Execute(uint32_t argument, const void* data) override;

  // Writes one line when level is 1 to 4 and at most LogLevel: 0 when it was written.
  uint32_t Log(uint32_t level, const WCHAR* text);

private:
  // Everything below runs under m_lock.
  // prefix and text between the time and the line end.
  uint32_t WriteLine(std::u16string_view prefix, std::u16string_view text, bool mayRotate);
  void OpenFile();
  void CloseFile();
  void Rotate();
  void CopyLogIn();  // CLoggerCopies.cpp
  void CopyLogOut();

  // Taken by every operation that touches the settings or the file. It lives as long
  // as the object, so a line that arrives after Deinit is refused, never a crash.
  CRITICAL_SECTION m_lock;
  std::unique_ptr<LogSettings> m_settings;  // null: not initialised
  bool m_configured = false;                // SetConfig has been given an element
};
