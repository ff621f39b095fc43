// CEngine: the engine's status and reason, and the announcement of every change to the
// API clients, the home-screen item and the log.
#include "CCriticalSectionScope.h"
#include "CDataPathManager.h"
#include "CEngine.h"
#include "CXmlNode.h"
#include "EngineUtilities.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

namespace {

// GetStatus itself produces just Idle, Ready and Disabled, so everything not listed here can share
// the word Idle. StatusWordForChange gets its value from callers and has to tell more states
// apart.
const WCHAR* StatusWordForQuery(OrvaneState status) {
  switch (status) {
    case OrvaneState::Disabled: return u"Disable";
    case OrvaneState::Ready: return u"Ready";
    default: return u"Idle";
  }
}

const WCHAR* ReasonText(OrvaneStateReasonCode reason) {
  switch (reason) {
    case OrvaneStateReasonCode::ReadyReason: return u"Reason code Ready";
    case OrvaneStateReasonCode::NoInputDevices: return u"No Input devices";
    case OrvaneStateReasonCode::ProfileDisabled: return u"Profile disabled";
    case OrvaneStateReasonCode::NoEmptyFields: return u"No empty field";
    case OrvaneStateReasonCode::DisabledInConfiguration: return u"Disabled in config";
    case OrvaneStateReasonCode::DisabledViaApplication: return u"Disabled via API";
    default: return u"Unknown";
  }
}

const WCHAR* StatusWordForChange(OrvaneState status) {
  switch (status) {
    case OrvaneState::Stopped: return u"Stop";
    case OrvaneState::Ready: return u"Ready";
    case OrvaneState::Disabled: return u"Disable";
    case OrvaneState::Idle: return u"Idle";
    default: return u"Unknown";
  }
}

}  // namespace

// Works the status out afresh from the managers instead of returning the last announced one. The
// checks run from general to particular: a disabled configuration answers Disabled even while
// paths run, and without a main document, a profile or a path manager the result stays Idle with
// Undefined.
OrvaneState CEngine::GetStatus(OrvaneStateReasonCode* reasonOut) {
  OrvaneState status = OrvaneState::Idle;
  OrvaneStateReasonCode reason = OrvaneStateReasonCode::Undefined;
  {
    // The managers stay alive while they are asked (the command thread asks while the
    // main thread may be shutting down).
    CCriticalSectionScope hold(m_managerLock);
    if (m_config != nullptr && m_config->HasMainDocument()) {
      if (m_config->IsEnabled() == 0) {
        status = OrvaneState::Disabled;
        reason = m_config->IsDisabledViaApi() ? OrvaneStateReasonCode::DisabledViaApplication
                                              : OrvaneStateReasonCode::DisabledInConfiguration;
      } else if (m_config->HasProfileDocument() && m_paths != nullptr) {
        if (m_paths->GetState() == 1) {
          if (m_paths->GetCaptureMode() == 1) {
            // In capture mode 1 the status stays Idle and the reason is the last one announced.
            // GetLastReason takes m_statusLock while m_managerLock is held, so code holding
            // m_statusLock must not go on to take m_managerLock, or two threads can block each
            // other.
            reason = GetLastReason();
          } else if (m_paths->HasActiveInput()) {
            status = OrvaneState::Ready;
            reason = OrvaneStateReasonCode::ReadyReason;
          } else {
            reason = OrvaneStateReasonCode::NoInputDevices;
          }
        } else {
          reason = OrvaneStateReasonCode::ProfileDisabled;
        }
      }
    }
  }
  if (reasonOut != nullptr) *reasonOut = reason;
  if (m_logger.load() != nullptr) {
    if (reasonOut != nullptr) {
      LogFormat(LogMessage, u"GetStatus returned : %s Reason code : %s", StatusWordForQuery(status),
                ReasonText(reason));
    } else {
      LogFormat(LogMessage, u"GetStatus returned : %s", StatusWordForQuery(status));
    }
  }
  return status;
}

void CEngine::OnStatusChanged(OrvaneState status, OrvaneStateReasonCode reason) {
  // Leaves before the log line too, and the last status and reason stay as they were.
  if (m_buildConfigRun.load()) return;
  if (!m_closing.load()) {
    // One announcement at a time, so the clients and the home screen see the changes in
    // the order the last status records them.
    CCriticalSectionScope hold(m_statusLock);
    IEngineApiServer* server = m_apiServer.load();
    // A repeat of the last pair is not sent again, but the same status with another reason is:
    // Idle with ProfileDisabled, then Idle with NoInputDevices, makes two notifications.
    if (server != nullptr && (status != m_lastStatus || reason != m_lastReason)) {
      CXmlDocument document;
      if (document.Parse("<status />") == 1) {
        document.SetAttributeInt("currentstatus", static_cast<int32_t>(status), 1);
        // Undefined is left out instead of being sent as a number: Ready with Undefined carries
        // currentstatus 1 alone, Disabled with DisabledInConfiguration carries 2 and reasoncode 7.
        if (reason != OrvaneStateReasonCode::Undefined) {
          document.SetAttributeInt("reasoncode", static_cast<int32_t>(reason), 1);
        }
        server->Notify(kApiNotifyStatus, &document, nullptr);
      }
    }
    // Recorded even when no server is set, so a server set later hears of the next change, not of
    // the present state.
    m_lastStatus = status;
    m_lastReason = reason;
    WCHAR folder[MAX_PATH];
    IHomeScreenStatus* item = m_homeScreen.load();
    // Unlike the clients, the item is set again for a repeated status.
    if (item != nullptr && GetAppPath(u"", folder)) item->SetStatus(static_cast<uint32_t>(status), folder);
  }
  // Outside the closing check, so a change during shutdown still reaches the log.
  LogFormat(LogMessage, u"%s%s", u"Orvane status changed to : ", StatusWordForChange(status));
}

OrvaneState CEngine::GetLastStatus() {
  CCriticalSectionScope hold(m_statusLock);
  return m_lastStatus;
}

OrvaneStateReasonCode CEngine::GetLastReason() {
  CCriticalSectionScope hold(m_statusLock);
  return m_lastReason;
}
