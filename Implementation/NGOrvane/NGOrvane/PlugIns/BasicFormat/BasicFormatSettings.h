// BasicFormatSettings: what one data path asks of the basic format step (prefix,
// suffix, how the data is written, TAB and CR, feedback), read from the step's element
// of the profile's data path.
//
//   BasicFormatSettings settings;
//   settings.Read(stepElement);            // null element: the defaults
//   if (settings.SendEnter != 0) ...
#pragma once

#include <cstdint>
#include <string>

#include "FeedbackSettings.h"

class CXmlNode;

// An owned FeedbackSettings record, made and freed through the engine's feedback
// functions. Get() may be null when memory ran out.
class CFeedbackRecord {
public:
  CFeedbackRecord();
  ~CFeedbackRecord();
  CFeedbackRecord(const CFeedbackRecord&) = delete;
  CFeedbackRecord& operator=(const CFeedbackRecord&) = delete;
  CFeedbackRecord(CFeedbackRecord&& other) noexcept;
  CFeedbackRecord& operator=(CFeedbackRecord&& other) noexcept;

  const FeedbackSettings* Get() const { return m_record; }
  // Clears the record and fills it from a feedback element (null: stays clear).
  void Read(CXmlNode* element);

private:
  FeedbackSettings* m_record = nullptr;
};

// How the data of a packet is written.
enum BasicFormatSendData : uint32_t {
  SendDataNone = 0,
  SendDataUnchanged = 1,
  SendDataUpper = 2,
  SendDataLower = 3,
};

struct BasicFormatSettings {
  CFeedbackRecord OnReceive;
  CFeedbackRecord OnSend;
  uint32_t HexBytes = 0;  // SendAsHex 1: two lower-case digits of each character's low byte
  uint32_t HexUnits = 0;  // SendAsHex 2 (kept as 2): four upper-case digits of each character
  uint32_t SendData = SendDataUnchanged;
  std::u16string Prefix;
  std::u16string Suffix;
  uint32_t SendTab = 0;
  uint32_t SendEnter = 1;

  // Resets every field to its default, then reads the children of the step element:
  // Prefix, Suffix (non-empty values only), SendData (above 3 becomes 1, empty is
  // ignored), SendAsHex, SendTab, SendEnter and Feedback/OnReceive, Feedback/OnSend.
  void Read(CXmlNode* stepElement);
};
