// The feedback service module: finding the feedback devices, playing a request and
// describing the feedback settings the device supports.
#include "CFeedbackModule.h"

#include <cctype>
#include <initializer_list>
#include <string>
#include <utility>

#include "CCriticalSectionScope.h"
#include "CXmlNode.h"
#include "Devices/PlatformDevices.h"
#include "EngineUtilities.h"
#include "FeedbackDeviceModel.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

namespace {

// Serves twice: PlayWaveFile plays this file when a request names none, and GetConfigDefinition
// offers it as the default of the "File" setting.
constexpr const WCHAR* kDefaultWaveFile = FileNames::kDecodeWavePath;
constexpr DWORD kMicrosecondsPerMs = 1000;

// A cycle record with size and version filled in and every other word 0. Beep and Vibrate start
// from one, let GetCycleInfo fill it, then overwrite only the words they own, so the device's
// other cycle values pass through SetCycleInfo.
NotifyCycleRecord NewCycleRecord() {
  NotifyCycleRecord record{};
  record.words[NotifyCycleSize] = sizeof(NotifyCycleRecord);
  record.words[NotifyCycleVersion] = NOTIFY_CYCLE_VERSION;
  return record;
}

// Lets the LED names be matched whatever their case. The text must end with a 0, which
// FindNotificationObjects ensures before it calls this.
std::u16string LowerCase(const WCHAR* text) {
  std::u16string lower;
  for (; *text != 0; ++text) lower.push_back(CharLowerW1(*text));
  return lower;
}

bool Contains(const std::u16string& text, const char16_t* word) { return text.find(word) != std::u16string::npos; }

// FileExists searches the file's folder. A sound played for every label is first
// looked up by its path alone; only a path that names no file that way (a pattern) is
// searched for.
bool WaveFileExists(const WCHAR* path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES || FileExists(path);
}

// Appends a child with text attributes; the child stays in out for more.
bool AddChild(CXmlNode* parent, CXmlNode* out, const char* name,
              std::initializer_list<std::pair<const char*, const char*>> attributes) {
  // The attribute loop runs only once out refers to the new child. Attributes keep the order of
  // the list, and the definition's text shows that order.
  if (!parent->AddChild(out, name, nullptr)) return false;
  for (const auto& [attribute, text] : attributes) out->SetAttribute(attribute, text, 1);
  return true;
}

// An "Enabled" child: a bool setting off by default.
void AddEnabled(CXmlNode* part, CXmlNode* child) {
  AddChild(part, child, "Enabled", {{"type", "bool"}, {"default", "0"}});
}

// An integer setting: "type" "integer", then the numbers in the order given.
void AddInteger(CXmlNode* part, CXmlNode* child, const char* name,
                std::initializer_list<std::pair<const char*, int32_t>> numbers) {
  // When the child cannot be added the numbers are dropped, since the handle would still refer to
  // whatever it named before.
  if (!AddChild(part, child, name, {{"type", "integer"}})) return;
  for (const auto& [attribute, number] : numbers) child->SetAttributeInt(attribute, number, 1);
}

// A scoped handle for building a definition.
class CNodeHandle {
public:
  // The handle may be null when the owner cannot create one, so Get must be checked before use.
  // The owner has to outlive this object, because the destructor gives the handle back to it.
  explicit CNodeHandle(CXmlNode* owner) : m_owner(owner), m_node(owner->CreateHandle()) {}
  ~CNodeHandle() {
    if (m_node != nullptr) m_owner->ReleaseHandle(m_node);
  }
  // Not copyable: two copies would release the same handle twice.
  CNodeHandle(const CNodeHandle&) = delete;
  CNodeHandle& operator=(const CNodeHandle&) = delete;
  CXmlNode* Get() const { return m_node; }

private:
  CXmlNode* m_owner;
  CXmlNode* m_node;
};

}  // namespace

// The lock comes first, since every later request needs it, and the notification library is loaded
// before FindNotificationObjects asks it for its objects. Hardware is looked up here and nowhere
// else, so a library or LED that appears later is not noticed by this object.
CFeedbackModule::CFeedbackModule() {
  InitializeCriticalSection(&m_lock);
  m_notify.Load();
  m_volume.Load();
  // The event is used only as a sign that the LED driver is there; nothing waits on it. Without it
  // m_ledCount stays 0, and both LightLed and the definition leave the LEDs out.
  m_ledEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, NLED_APIS_READY_EVENT_NAME);
  if (m_ledEvent != nullptr) {
    NLED_COUNT_INFO count{};
    if (NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count)) m_ledCount = count.cLeds;
  }
  FindNotificationObjects();
}

CFeedbackModule::~CFeedbackModule() {
  if (m_ledEvent != nullptr) CloseHandle(m_ledEvent);
  DeleteCriticalSection(&m_lock);
}

// Walks the library's object list once and keeps what the play methods need: list positions for
// beeper and vibrator, driver numbers for the LEDs. If the search cannot start, the indexes stay
// -1 and the LED numbers keep their defaults, 0 for green and 1 for red.
void CFeedbackModule::FindNotificationObjects() {
  NotifyFindRecord record{};
  record.size = sizeof record;
  HANDLE find = nullptr;
  if (m_notify.FindFirst(&record, &find) != NOTIFY_SUCCESS) return;
  LONG position = 0;
  do {
    record.name[MAX_PATH - 1] = 0;  // a name that fills the record still ends
    switch (record.type) {
      case NotifyObjectVibrator:
        // The first object of a kind wins. For the types vibrator, vibrator, beeper the vibrator
        // index is 0 and the beeper index 2.
        if (m_vibratorIndex < 0) m_vibratorIndex = position;
        break;
      case NotifyObjectBeeper:
        if (m_beeperIndex < 0) m_beeperIndex = position;
        break;
      case NotifyObjectLed: {
        const std::u16string name = LowerCase(record.name);
        // Green is tested first, so a name with words of both groups counts as green. Unlike the
        // beeper, a later matching LED replaces an earlier one. "Decode light" with LED number 7
        // makes m_greenLed 7.
        if (Contains(name, u"green") || Contains(name, u"decode"))
          m_greenLed = record.ledNumber;
        else if (Contains(name, u"red") || Contains(name, u"scan"))
          m_redLed = record.ledNumber;
        break;
      }
      default: break;
    }
    // Counts every object, LEDs and unknown types included, because the position is the index that
    // the cycle and state calls take.
    ++position;
  } while (m_notify.FindNext(&record, find) == NOTIFY_SUCCESS);
  m_notify.FindClose(find);
}

// The constructor has already done the loading. Init does not load the libraries again after a
// Deinit.
uint32_t CFeedbackModule::Init(uint32_t) {
  CCriticalSectionScope hold(m_lock);
  return 0;
}

uint32_t CFeedbackModule::Deinit() {
  // Under the lock: a request on another thread never runs into an unloaded library.
  CCriticalSectionScope hold(m_lock);
  m_notify.Unload();
  m_volume.Unload();
  return 0;
}

const WCHAR* CFeedbackModule::GetName() { return nullptr; }

uint32_t CFeedbackModule::GetVersion() { return OrvaneModuleVersion; }

uint32_t CFeedbackModule::GetType() { return KindLogger; }  // both service modules answer 2

uint32_t CFeedbackModule::SetConfig(CXmlNode*) { return 0; }

// Only names the element; no settings are written, as the module keeps none between requests.
uint32_t CFeedbackModule::GetConfig(CXmlNode* element) {
  if (element != nullptr) element->SetName("Feedback");
  return 0;
}

uint32_t CFeedbackModule::Execute(uint32_t, const void* data) {
  return DoFeedback(static_cast<const FeedbackSettings*>(data));
}

// The lock is held across all four parts, so the parts of two requests never mix. The answer tells
// only whether the request had a flag: 0 comes back even if every part was skipped.
uint32_t CFeedbackModule::DoFeedback(const FeedbackSettings* settings) {
  CCriticalSectionScope hold(m_lock);
  if (settings == nullptr || settings->Flags == 0) return 1;
  if ((settings->Flags & FeedbackBeeper) != 0) Beep(*settings);
  if ((settings->Flags & FeedbackLED) != 0) LightLed(*settings);
  if ((settings->Flags & FeedbackVibrator) != 0) Vibrate(*settings);
  if ((settings->Flags & FeedbackWaveFile) != 0) PlayWaveFile(*settings);
  return 0;
}

// The cycle is written before the state is set, because the state starts the cycle as it then
// stands. Volume is taken from the request only if the audio library answers. The level it reports
// is not used, and without an answer the volume is 0.
void CFeedbackModule::Beep(const FeedbackSettings& settings) {
  if (m_beeperIndex < 0 || settings.BeeperFreq == 0 || settings.BeeperTime == 0) return;
  NotifyCycleRecord cycle = NewCycleRecord();
  if (m_notify.GetCycleInfo(m_beeperIndex, &cycle) != NOTIFY_SUCCESS) return;
  DWORD current = 0;
  cycle.words[NotifyCycleBeeperVolume] =
      m_volume.GetBeeperVolume(&current) == AUDIO_SUCCESS ? settings.BeeperVolume : 0;
  cycle.words[NotifyCycleBeeperFrequency] = settings.BeeperFreq;
  cycle.words[NotifyCycleBeeperDuration] = settings.BeeperTime;
  m_notify.SetCycleInfo(m_beeperIndex, &cycle);
  m_notify.SetState(m_beeperIndex, NOTIFY_STATE_CYCLE);
}

void CFeedbackModule::LightLed(const FeedbackSettings& settings) {
  // LedColor has two meanings here, 0 for green and 1 for red; a larger value lights nothing.
  if (m_ledCount < 1 || m_ledEvent == nullptr || settings.LedColor > 1) return;
  // One blink of LedTime: lit for the whole cycle, once.
  const LONG onTime = static_cast<LONG>(settings.LedTime * kMicrosecondsPerMs);
  // On-time equals cycle time, so the off-time is 0, and one meta cycle on with none off ends it
  // after a single blink. A LedTime of 250 gives 250000 microseconds for both.
  NLED_SETTINGS_INFO led{settings.LedColor == 0 ? m_greenLed : m_redLed, NLED_BLINK, onTime, onTime, 0, 1, 0};
  NLedSetDevice(NLED_SETTINGS_INFO_ID, &led);
}

void CFeedbackModule::Vibrate(const FeedbackSettings& settings) {
  if (settings.VibratorTime == 0) return;
  NotifyCycleRecord cycle = NewCycleRecord();
  m_notify.GetCycleInfo(m_vibratorIndex, &cycle);  // its result does not matter: the duration is set below
  // Set after GetCycleInfo, which would otherwise overwrite it.
  cycle.words[NotifyCycleVibratorDuration] = settings.VibratorTime;
  m_notify.SetCycleInfo(m_vibratorIndex, &cycle);
  m_notify.SetState(m_vibratorIndex, NOTIFY_STATE_CYCLE);
}

void CFeedbackModule::PlayWaveFile(const FeedbackSettings& settings) {
  WCHAR fallback[MAX_PATH];
  const WCHAR* path = settings.WaveFile;
  // Only a null path selects the default file; a path that is given but unusable plays nothing.
  if (path == nullptr) {
    if (!GetAppPath(kDefaultWaveFile, fallback)) return;
    path = fallback;
  }
  // The match is case-sensitive and accepts ".wav" anywhere in the path, so "Own.WAV2" is refused
  // even if the file exists.
  if (std::u16string_view(path).find(u".wav") == std::u16string_view::npos || !WaveFileExists(path)) return;
  PlaySoundW(path, nullptr, SND_FILENAME | SND_ASYNC);
}

// Rebuilds the element's children from what the constructor found, so old children are lost even
// when no part is added. Two handles serve the whole build: p moves from part to part and c from
// setting to setting within the current part, so a part must be finished before the next begins.
uint32_t CFeedbackModule::GetConfigDefinition(CXmlNode* element) {
  if (element == nullptr) return 1;
  CCriticalSectionScope hold(m_lock);
  element->RemoveAllChildren();
  const CNodeHandle part(element);
  const CNodeHandle child(element);
  if (part.Get() == nullptr || child.Get() == nullptr) return 0;
  CXmlNode* p = part.Get();
  CXmlNode* c = child.Get();

  if (m_beeperIndex >= 0 && FeedbackModelNumber() != kModelWithoutBeeperSetting && AddChild(element, p, "Beeper", {})) {
    DWORD levels = 0;
    // Levels count from 0, so 4 levels give a highest volume of 3. When the audio library gives no
    // answer the maximum is -1.
    const int32_t maxVolume =
        m_volume.GetBeeperVolumeLevels(&levels) == AUDIO_SUCCESS ? static_cast<int32_t>(levels) - 1 : -1;
    AddEnabled(p, c);
    AddInteger(p, c, "Freq", {{"min", 0}, {"max", 5000}, {"default", 3000}});
    AddInteger(p, c, "Time", {{"min", 0}, {"max", 5000}, {"default", 100}});
    AddInteger(p, c, "Volume", {{"min", 0}, {"max", maxVolume}, {"default", 0}});
  }
  if (m_ledCount >= 1 && AddChild(element, p, "LED", {{"enabled", "1"}})) {
    AddEnabled(p, c);
    AddInteger(p, c, "Time", {{"min", 0}, {"max", 5000}, {"default", 1000}});
    // A choice of colour is offered only when there are at least two LEDs to choose from.
    if (m_ledCount >= 2) AddInteger(p, c, "LEDColor", {{"default", 0}, {"min", 0}, {"max", 1}});
  }
  if (AddChild(element, p, "WaveFile", {{"enabled", "1"}})) {
    AddEnabled(p, c);
    WCHAR wave[MAX_PATH] = {};
    if (!GetAppPath(kDefaultWaveFile, wave)) wave[0] = 0;
    if (AddChild(p, c, "File", {{"type", "file"}, {"filetype", "wav"}})) c->SetAttributeW("default", wave, 1);
  }
  if (m_vibratorIndex >= 0 && AddChild(element, p, "Vibrator", {{"enabled", "1"}})) {
    AddEnabled(p, c);
    AddInteger(p, c, "Time", {{"default", 500}, {"min", 0}, {"max", 5000}});
  }
  return 0;
}
