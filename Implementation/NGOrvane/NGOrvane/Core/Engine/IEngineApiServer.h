// The engine's outlets for its status: the control API server (notifications to the API
// clients, the profile bound to the foreground application, start and stop) and the
// home-screen status item. The engine works without them: until a server or an item is
// attached (CEngine::SetApiServer, SetHomeScreenItem) nothing is sent.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

class CXmlNode;

class IEngineApiServer {
public:
  virtual ~IEngineApiServer() = default;
  // Creates the named objects and starts the command and notification threads.
  virtual void Start() = 0;
  // Stops and joins both threads.
  virtual void Stop() = 0;
  // Queues a copy of the document for the registered clients: kind 0 status (no
  // window), kind 1 empty-field query for the browser window. The caller keeps its
  // document. Any thread.
  virtual void Notify(uint32_t kind, CXmlNode* document, HWND window) = 0;
  // The profile text bound to the foreground application; buffer null asks for the
  // size (wide characters with the terminator). Non-zero when a text is bound.
  virtual uint32_t GetAssociatedProfile(WCHAR* buffer, uint32_t* size) = 0;
};

// Notification kinds of IEngineApiServer::Notify.
inline constexpr uint32_t kApiNotifyStatus = 0;
inline constexpr uint32_t kApiNotifyEmptyFields = 1;

class IHomeScreenStatus {
public:
  virtual ~IHomeScreenStatus() = default;
  // Shows the status (an OrvaneState value) with the icons of the program folder.
  virtual void SetStatus(uint32_t status, const WCHAR* programFolder) = 0;
};
