// Silvar32.dll of the virtual device: the maker's notification library. Its objects
// (LEDs, the beeper, the vibrator) come from the device setting
//   HKEY_LOCAL_MACHINE\Platform\Devices\Notify  "Objects"  REG_SZ
//   "<type>,<LED number>,<name>;..."  (type 0 LED, 1 beeper, 2 vibrator), by default
//   "0,0,Green Decode LED;0,1,Red Scan LED;1,0,Beeper;2,0,Vibrator",
// read when the library is first used after loading. Playing a beeper or vibrator
// cycle records a "beep" or "vibrate" event in the device's feedback record.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Devices/DeviceSettings.h"
#include "Devices/DevicesHooks.h"
#include "Devices/Silvar32/NotifyApi.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "Text/PlatformText.h"

namespace {

// With this text the beeper is object 2 and the vibrator object 3, since an object's index is its
// position among the entries that Load accepts.
constexpr const char16_t* kDefaultObjects = u"0,0,Green Decode LED;0,1,Red Scan LED;1,0,Beeper;2,0,Vibrator";
constexpr DWORD kDefaultBeepFrequency = 2000;
constexpr DWORD kDefaultBeepDuration = 100;
constexpr DWORD kDefaultVibrateDuration = 500;

// One device object and the cycle it will play. The cycle set here lasts until the next
// SetCycleInfo, so SetState can play it again and again.
struct NotifyObject {
  DWORD type = NotifyObjectLed;
  DWORD ledNumber = 0;
  std::u16string name;
  NotifyCycleRecord cycle{};
};

// Behind the HANDLE of an enumeration; next is the position that the following FindNext delivers.
struct FindState {
  size_t next = 0;
};

// The library's state in this process.
class CNotifyDevice {
public:
  // The function-local static is built on the first call, even when several threads arrive at
  // once, and all the exported entries share it.
  static CNotifyDevice& Get() {
    static CNotifyDevice device;
    return device;
  }

  // Checks the arguments before it takes the lock or loads anything, then delivers object 0 and
  // opens an enumeration that the caller ends with FindClose.
  DWORD FindFirst(NotifyFindRecord* record, HANDLE* find) {
    if (record == nullptr || find == nullptr || record->size != sizeof(NotifyFindRecord))
      return NOTIFY_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(m_lock);
    Load();
    // With no objects nothing has been allocated yet, so *find stays as it was and there is
    // nothing to close.
    if (m_objects.empty()) return NOTIFY_E_NO_MORE_OBJECTS;
    auto* state = new FindState;
    m_finds.insert(state);
    Fill(0, *record);
    state->next = 1;
    *find = state;
    return NOTIFY_SUCCESS;
  }

  // With the four default objects FindFirst gives object 0, three calls here give 1 to 3, and the
  // fourth answers NOTIFY_E_NO_MORE_OBJECTS. The handle stays open after that until FindClose.
  DWORD FindNext(NotifyFindRecord* record, HANDLE find) {
    if (record == nullptr || record->size != sizeof(NotifyFindRecord)) return NOTIFY_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(m_lock);
    auto* state = static_cast<FindState*>(find);
    // The handle is only compared as a pointer value here; it must be found in the set before
    // state is dereferenced, so a closed, null or foreign handle is refused.
    if (m_finds.count(state) == 0) return NOTIFY_E_INVALID_HANDLE;
    if (state->next >= m_objects.size()) return NOTIFY_E_NO_MORE_OBJECTS;
    Fill(state->next++, *record);
    return NOTIFY_SUCCESS;
  }

  DWORD FindClose(HANDLE find) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto* state = static_cast<FindState*>(find);
    // Erasing first makes a second close of the same handle answer an error rather than delete
    // twice.
    if (m_finds.erase(state) == 0) return NOTIFY_E_INVALID_HANDLE;
    delete state;
    return NOTIFY_SUCCESS;
  }

  // The caller's size and version words are checked before the whole record is overwritten with
  // the object's stored cycle.
  DWORD GetCycleInfo(LONG index, NotifyCycleRecord* record) {
    if (record == nullptr || record->words[NotifyCycleSize] != sizeof(NotifyCycleRecord) ||
        record->words[NotifyCycleVersion] != NOTIFY_CYCLE_VERSION)
      return NOTIFY_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(m_lock);
    NotifyObject* object = Object(index);
    if (object == nullptr) return NOTIFY_E_INVALID_PARAMETER;
    *record = object->cycle;
    return NOTIFY_SUCCESS;
  }

  // Replaces the whole stored cycle and plays nothing. Words that the caller did not first fetch
  // with GetCycleInfo would overwrite the stored ones too, which is why callers read, change and
  // write back.
  DWORD SetCycleInfo(LONG index, const NotifyCycleRecord* record) {
    if (record == nullptr || record->words[NotifyCycleSize] != sizeof(NotifyCycleRecord) ||
        record->words[NotifyCycleVersion] != NOTIFY_CYCLE_VERSION)
      return NOTIFY_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(m_lock);
    NotifyObject* object = Object(index);
    if (object == nullptr) return NOTIFY_E_INVALID_PARAMETER;
    object->cycle = *record;
    object->cycle.words[NotifyCycleObjectType] = object->type;  // the object's own, whatever was passed
    return NOTIFY_SUCCESS;
  }

  // The index is checked before the state, so a bad index fails even for NOTIFY_STATE_OFF.
  DWORD SetState(LONG index, DWORD state) {
    std::lock_guard<std::mutex> lock(m_lock);
    NotifyObject* object = Object(index);
    if (object == nullptr) return NOTIFY_E_INVALID_PARAMETER;
    // A cycle is only recorded, not kept running, so switching off has nothing to undo and
    // succeeds for every object type, LEDs included.
    if (state == NOTIFY_STATE_OFF) return NOTIFY_SUCCESS;
    if (state != NOTIFY_STATE_CYCLE) return NOTIFY_E_INVALID_PARAMETER;
    const DWORD* words = object->cycle.words;
    using Platform::Devices::RecordFeedback;
    // The type decides how the words are read: word 3 is the frequency of a beeper but the
    // duration of a vibrator.
    switch (object->type) {
      case NotifyObjectBeeper:
        RecordFeedback("beep", {{"duration", std::to_string(words[NotifyCycleBeeperDuration])},
                                {"freq", std::to_string(words[NotifyCycleBeeperFrequency])},
                                {"volume", std::to_string(words[NotifyCycleBeeperVolume])}});
        return NOTIFY_SUCCESS;
      case NotifyObjectVibrator:
        RecordFeedback("vibrate", {{"duration", std::to_string(words[NotifyCycleVibratorDuration])}});
        return NOTIFY_SUCCESS;
      default: return NOTIFY_E_NOT_SUPPORTED;  // the LEDs are lit through the LED driver
    }
  }

private:
  CNotifyDevice() = default;

  // Called with m_lock held. The list is built once and not changed in length afterwards, so
  // indexes stay the same for the life of the process's copy of the library.
  void Load() {
    if (m_loaded) return;
    // Set before reading, so a setting that yields no objects is not read again on each call.
    m_loaded = true;
    const std::u16string text = Platform::ReadDeviceSettingText(u"Devices\\Notify", u"Objects", kDefaultObjects);
    for (const std::u16string& entry : Platform::Devices::SplitSetting(text, u';')) {
      const size_t first = entry.find(u',');
      // For "0,1,Red Scan LED" first is 1 and second is 3, which gives type 0, LED number 1 and
      // the name from position 4 on. Only the first two commas separate, so a name may contain
      // commas.
      const size_t second = first == std::u16string::npos ? first : entry.find(u',', first + 1);
      // A skipped entry takes no index: the objects after it move down by one.
      if (second == std::u16string::npos) continue;
      NotifyObject object;
      object.type = static_cast<DWORD>(wtolW(entry.substr(0, first).c_str()));
      object.ledNumber = static_cast<DWORD>(wtolW(entry.substr(first + 1, second - first - 1).c_str()));
      object.name = entry.substr(second + 1);
      // A negative type becomes a large DWORD in the cast above and is dropped here as well.
      if (object.type > NotifyObjectVibrator) continue;
      // Size and version are stored as well because GetCycleInfo copies the whole record over the
      // caller's, and the caller hands those words back to SetCycleInfo, which checks them.
      object.cycle.words[NotifyCycleSize] = sizeof(NotifyCycleRecord);
      object.cycle.words[NotifyCycleVersion] = NOTIFY_CYCLE_VERSION;
      object.cycle.words[NotifyCycleObjectType] = object.type;
      // A beeper starts as 92, 8, 1, 2000, 0, 100, its volume left at 0, and a vibrator as 92, 8,
      // 2, 500. An LED has no words of its own.
      if (object.type == NotifyObjectBeeper) {
        object.cycle.words[NotifyCycleBeeperFrequency] = kDefaultBeepFrequency;
        object.cycle.words[NotifyCycleBeeperDuration] = kDefaultBeepDuration;
      } else if (object.type == NotifyObjectVibrator) {
        object.cycle.words[NotifyCycleVibratorDuration] = kDefaultVibrateDuration;
      }
      m_objects.push_back(std::move(object));
    }
  }

  // Called with m_lock held, which is not recursive, so neither this nor Load may lock it. Loading
  // here lets a caller use an index without enumerating first. The pointer is meant for use under
  // the same lock.
  NotifyObject* Object(LONG index) {
    Load();
    // The sign is tested before the cast, which would turn -1 into a huge position.
    if (index < 0 || static_cast<size_t>(index) >= m_objects.size()) return nullptr;
    return &m_objects[static_cast<size_t>(index)];
  }

  // The position must be in range; both callers check that first. A name too long for the record's
  // MAX_PATH characters is cut and still terminated.
  void Fill(size_t position, NotifyFindRecord& record) const {
    const NotifyObject& object = m_objects[position];
    StringCchCopyW(record.name, MAX_PATH, object.name.c_str());
    record.type = object.type;
    record.ledNumber = object.ledNumber;
  }

  std::mutex m_lock;
  bool m_loaded = false;
  std::vector<NotifyObject> m_objects;
  // The open enumerations, each owned by this set from FindFirst until FindClose.
  std::set<FindState*> m_finds;
};

}  // namespace

extern "C" ORVANE_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // The maker's libraries run on the device's drivers, so loading one brings them up.
  if (reason == DLL_PROCESS_ATTACH) Platform::Devices::StartLedDriver();
  return TRUE;
}

// The entries below only forward to the shared device. C linkage keeps their names unmangled, as
// the lookup by name needs.
extern "C" ORVANE_EXPORT DWORD NOTIFY_FindFirst(NotifyFindRecord* record, HANDLE* find) {
  return CNotifyDevice::Get().FindFirst(record, find);
}

extern "C" ORVANE_EXPORT DWORD NOTIFY_FindNext(NotifyFindRecord* record, HANDLE find) {
  return CNotifyDevice::Get().FindNext(record, find);
}

extern "C" ORVANE_EXPORT DWORD NOTIFY_FindClose(HANDLE find) { return CNotifyDevice::Get().FindClose(find); }

extern "C" ORVANE_EXPORT DWORD NOTIFY_GetCycleInfo(LONG index, NotifyCycleRecord* record) {
  return CNotifyDevice::Get().GetCycleInfo(index, record);
}

extern "C" ORVANE_EXPORT DWORD NOTIFY_SetCycleInfo(LONG index, const NotifyCycleRecord* record) {
  return CNotifyDevice::Get().SetCycleInfo(index, record);
}

extern "C" ORVANE_EXPORT DWORD NOTIFY_SetState(LONG index, DWORD state) {
  return CNotifyDevice::Get().SetState(index, state);
}
