// CEngine: the empty-field capture modes. Mode 1 switches the inputs on only while an
// empty text field is in front (and off after each scan); mode 2 holds each final
// delivery until an empty field is in front, which sets the data paths' trigger. The checks run on the main thread, driven
// by the 1000 ms timer and by posted requests from the delivering threads.
#include "CDataPathManager.h"
#include "CEngine.h"
#include "CXmlNode.h"
#include "Text/PlatformText.h"

uint32_t CEngine::CaptureMode() { return m_paths != nullptr ? m_paths->GetCaptureMode() : 0; }

bool CEngine::InputsEnabled() { return m_paths != nullptr && m_paths->AreInputsEnabled(); }

void CEngine::SuspendAfterScan() {
  if (CaptureMode() == 1) Post(EngineMessage::SuspendInputs);
}

void CEngine::RequestTriggerCheck() {
  if (CaptureMode() == 2) Post(EngineMessage::CheckEmptyField);
}

void CEngine::RequestEmptyFieldCheck() {
  if (CaptureMode() == 1) {
    Post(EngineMessage::CheckEmptyField);
  } else if (!InputsEnabled()) {
    Post(EngineMessage::ResumeInputs);
  }
}

void CEngine::SuspendInputs() {
  if (m_paths == nullptr || CaptureMode() != 1) return;
  m_paths->SuspendInputs();
  OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::NoEmptyFields);
}

void CEngine::ResumeInputs() {
  if (m_paths == nullptr) return;
  const uint32_t mode = CaptureMode();
  if (mode == 2) Sleep(100);
  m_paths->ResumeInputs();
  m_paths->SetTrigger();
  if (mode == 2) {
    HWND window = m_window.load();
    if (window != nullptr) KillTimer(window, IDT_EMPTY_FIELD);
  }
}

void CEngine::SetSingleScanMode(bool on) {
  if (m_paths != nullptr && m_paths->GetState() == 1) m_paths->SetSingleScanMode(on);
}

void CEngine::OnEmptyFieldTimer() {
  HWND window = m_window.load();
  if (CaptureMode() == 0) {
    if (window != nullptr) KillTimer(window, IDT_EMPTY_FIELD);
    return;
  }
  HWND foreground = GetForegroundWindow();
  if (foreground != nullptr && CheckEmptyField(foreground) == 0 && CheckChildEmptyField(foreground) == 0) {
    if (CaptureMode() == 1 && InputsEnabled()) {
      Post(EngineMessage::SuspendInputs);
    } else {
      OnStatusChanged(OrvaneState::Idle, OrvaneStateReasonCode::NoEmptyFields);
    }
  }
  if (window != nullptr) SetTimer(window, IDT_EMPTY_FIELD, kEmptyFieldTimerMs, nullptr);
}

uint32_t CEngine::CheckEmptyField(HWND window) {
  WCHAR className[MAX_PATH] = {};
  if (GetClassNameW(window, className, MAX_PATH) == 0) return 0;
  if (lstrcmpiW(className, u"ATL:EDIT") == 0 || lstrcmpiW(className, u"EDIT") == 0) {
    WCHAR text[2] = {};
    if (IsWindowVisible(window) == 0 || GetWindowTextW(window, text, 2) != 0) return 0;
    if (CaptureMode() != 0 && !InputsEnabled()) {
      // The empty field takes the focus, then the inputs come on.
      SendMessageW(window, WM_LBUTTONDOWN, 0, 0);
      SendMessageW(window, WM_LBUTTONUP, 0, 0);
      Post(EngineMessage::ResumeInputs);
    } else if (CaptureMode() == 2 && m_paths != nullptr) {
      // Mode 2 keeps the inputs on: the empty field releases the held delivery.
      m_paths->SetTrigger();
    }
    return 1;
  }
  if (lstrcmpiW(className, u"IEMobile") == 0 || lstrcmpiW(className, u"IExplore") == 0) {
    CXmlDocument document;
    if (document.Parse("<IEGetEmptyFields></IEGetEmptyFields>") != 1) return 0;
    if (!InputsEnabled()) document.SetAttribute("Focus", "1", 1);
    IEngineApiServer* server = m_apiServer.load();
    if (server == nullptr) return 0;
    server->Notify(kApiNotifyEmptyFields, &document, window);
    return 1;
  }
  return 0;
}

uint32_t CEngine::CheckChildEmptyField(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (CheckEmptyField(child) != 0 || CheckChildEmptyField(child) != 0) return 1;
  }
  return 0;
}
