// Reading, writing, creating and freeing FeedbackSettings records.
#include "FeedbackSettingsIo.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "CXmlNode.h"

namespace {

// In milliseconds, used when the LED is enabled but its element has no "Time".
constexpr uint16_t kDefaultLedTime = 1000;

// A handle on one child of an element, released with the object.
class CChild {
public:
  // A handle is created whether or not the child exists, so the object can hold one and still
  // count as not found. Test it before using the arrow or Get. The parent must outlive it.
  CChild(CXmlNode* parent, const char* name) : m_parent(parent), m_node(parent->CreateHandle()) {
    m_found = m_node != nullptr && parent->FindChild(m_node, name) != 0;
  }
  ~CChild() {
    if (m_node != nullptr) m_parent->ReleaseHandle(m_node);
  }
  CChild(const CChild&) = delete;
  CChild& operator=(const CChild&) = delete;

  explicit operator bool() const { return m_found; }
  CXmlNode* operator->() const { return m_node; }
  CXmlNode* Get() const { return m_node; }

private:
  CXmlNode* m_parent;
  CXmlNode* m_node;
  bool m_found = false;
};

// The integer value of a child; fallback when there is no such child.
int32_t ChildInt(CXmlNode* element, const char* name, int32_t fallback) {
  const CChild child(element, name);
  return child ? child->GetValueInt() : fallback;
}

// Tells a missing child from one whose value is 0, which ChildInt alone cannot do.
bool HasChild(CXmlNode* element, const char* name) { return static_cast<bool>(CChild(element, name)); }

// 16-bit fields take the nearest value a 16-bit field holds, never a wrapped one.
uint16_t To16(int32_t value) {
  // For example 70000 becomes 65535 and -5 becomes 0.
  return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, std::numeric_limits<uint16_t>::max()));
}

// The element's text as an owned UTF-16 copy; null for an empty text.
WCHAR* CopyValue(CXmlNode* node) {
  // The caller owns the copy and frees it with delete[]. Null also stands for a failed allocation
  // or conversion.
  const uint32_t length = node->GetValueLength();
  if (length == 0) return nullptr;
  // No UTF-8 text needs more UTF-16 units than it has bytes.
  auto* copy = new (std::nothrow) WCHAR[size_t{length} + 1];
  if (copy == nullptr) return nullptr;
  // The size is passed in bytes and includes the final 0: a text of 9 bytes gets 10 units, thus 20
  // bytes.
  if (node->GetValueW(copy, (length + 1) * static_cast<uint32_t>(sizeof(WCHAR))) == 0) {
    delete[] copy;
    return nullptr;
  }
  return copy;
}

// The text is freed before the assignment, which would otherwise overwrite the only pointer to it.
// WaveFile must therefore be null or come from new[].
void ClearRecord(FeedbackSettings& record) {
  delete[] record.WaveFile;
  record = FeedbackSettings{};
}

void AddValue(CXmlNode* parent, const char* name, int32_t value) {
  CXmlNode* child = parent->CreateHandle();
  if (child == nullptr) return;
  // The value is set only if the child was added; the handle is released either way.
  if (parent->AddChild(child, name, nullptr)) child->SetValueInt(value);
  parent->ReleaseHandle(child);
}

void AddText(CXmlNode* parent, const char* name, const WCHAR* value) {
  CXmlNode* child = parent->CreateHandle();
  if (child == nullptr) return;
  // A null text still leaves an empty element, so the part keeps its "File" child.
  if (parent->AddChild(child, name, nullptr) && value != nullptr) child->SetValueW(value);
  parent->ReleaseHandle(child);
}

// Appends a part with its Enabled child; part receives the handle for the rest.
bool AddPart(CXmlNode* element, CXmlNode* part, const char* name, bool enabled) {
  if (!element->AddChild(part, name, nullptr)) return false;
  AddValue(part, "Enabled", enabled ? 1 : 0);
  return true;
}

}  // namespace

// Overwrites the holder without freeing what it held. If memory runs out the holder becomes null,
// which the other functions here accept.
void NewFeedbackSettings(FeedbackSettings** holder) {
  if (holder == nullptr) return;
  *holder = new (std::nothrow) FeedbackSettings{};
}

// The text goes first, as it can be reached only through the record. The holder is then set to
// null, so a second call does nothing.
void DeleteFeedbackSettings(FeedbackSettings** holder) {
  if (holder == nullptr || *holder == nullptr) return;
  delete[](*holder)->WaveFile;
  delete *holder;
  *holder = nullptr;
}

// Starts from a cleared record, so parts missing from the element end up without a flag and with
// zero values. A null element just clears the record.
void ReadFeedbackSettings(FeedbackSettings** holder, CXmlNode* element) {
  if (holder == nullptr || *holder == nullptr) return;
  FeedbackSettings& record = **holder;
  ClearRecord(record);
  if (element == nullptr) return;

  if (const CChild beeper(element, "Beeper"); beeper) {
    // A beeper without an "Enabled" child counts as on; the other three parts count as off.
    if (ChildInt(beeper.Get(), "Enabled", 1) != 0) record.Flags |= FeedbackBeeper;
    record.BeeperFreq = static_cast<uint32_t>(ChildInt(beeper.Get(), "Freq", 0));
    record.BeeperTime = static_cast<uint32_t>(ChildInt(beeper.Get(), "Time", 0));
    record.BeeperVolume = static_cast<uint32_t>(ChildInt(beeper.Get(), "Volume", 0));
  }
  if (const CChild led(element, "LED"); led) {
    const bool on = HasChild(led.Get(), "Enabled") && ChildInt(led.Get(), "Enabled", 0) != 0;
    if (on) record.Flags |= FeedbackLED;
    // A given time is kept even if it is 0 or the LED is off. The default applies only to an
    // enabled LED without one.
    if (HasChild(led.Get(), "Time"))
      record.LedTime = To16(ChildInt(led.Get(), "Time", 0));
    else if (on)
      record.LedTime = kDefaultLedTime;
    const int32_t colour = ChildInt(led.Get(), "LEDColor", 0);
    if (colour != 0) record.LedColor = To16(colour);
  }
  if (const CChild wave(element, "WaveFile"); wave) {
    if (ChildInt(wave.Get(), "Enabled", 0) != 0) record.Flags |= FeedbackWaveFile;
    // Without a file name the pointer stays null, and the feedback module then plays its default
    // sound.
    if (const CChild file(wave.Get(), "File"); file) record.WaveFile = CopyValue(file.Get());
  }
  if (const CChild vibrator(element, "Vibrator"); vibrator) {
    if (ChildInt(vibrator.Get(), "Enabled", 0) != 0) record.Flags |= FeedbackVibrator;
    record.VibratorTime = static_cast<uint32_t>(ChildInt(vibrator.Get(), "Time", 0));
  }
}

// Appends all four parts, disabled ones too, with "Enabled" 0 and their values. Children already
// in the element are kept, so it should be empty beforehand. One handle serves the parts in turn,
// each AddPart pointing it at the new one.
void WriteFeedbackSettings(FeedbackSettings** holder, CXmlNode* element) {
  if (holder == nullptr || *holder == nullptr || element == nullptr) return;
  const FeedbackSettings& record = **holder;
  CXmlNode* part = element->CreateHandle();
  if (part == nullptr) return;
  if (AddPart(element, part, "Beeper", (record.Flags & FeedbackBeeper) != 0)) {
    AddValue(part, "Freq", static_cast<int32_t>(record.BeeperFreq));
    AddValue(part, "Time", static_cast<int32_t>(record.BeeperTime));
  }
  if (AddPart(element, part, "LED", (record.Flags & FeedbackLED) != 0)) AddValue(part, "Time", record.LedTime);
  if (AddPart(element, part, "WaveFile", (record.Flags & FeedbackWaveFile) != 0))
    AddText(part, "File", record.WaveFile);
  if (AddPart(element, part, "Vibrator", (record.Flags & FeedbackVibrator) != 0))
    AddValue(part, "Time", static_cast<int32_t>(record.VibratorTime));
  element->ReleaseHandle(part);
}
