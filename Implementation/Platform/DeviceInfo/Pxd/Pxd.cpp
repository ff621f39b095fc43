// PXD.DLL of the virtual device: the maker's OEM library. The device setting
//   HKEY_LOCAL_MACHINE\Platform\DeviceInfo  "OemVersion"  REG_SZ  "1.5.42"
// gives major, minor and build number; an empty or malformed text makes both entries
// fail, as on a device whose OEM record cannot be read.
#include <string>

#include "DeviceInfo/Pxd/OemApi.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"

namespace {

struct OemVersion {
  DWORD Part[3] = {0, 0, 0};
};

// "major.minor.build", decimal; false for anything else or a part past its range.
bool ReadOemVersion(OemVersion* version) {
  const std::u16string text = Platform::ReadDeviceSettingText(u"DeviceInfo", u"OemVersion", u"1.5.42");
  size_t part = 0;
  bool digit = false;
  for (const char16_t c : text) {
    if (c == u'.') {
      if (!digit || ++part > 2) return false;
      digit = false;
    } else if (c >= u'0' && c <= u'9') {
      const DWORD limit = part < 2 ? 0xFFFFu : 0x7FFFFFFFu;
      const DWORD next = version->Part[part] * 10 + static_cast<DWORD>(c - u'0');
      if (version->Part[part] > limit / 10 || next > limit) return false;
      version->Part[part] = next;
      digit = true;
    } else {
      return false;
    }
  }
  return digit && part == 2;
}

}  // namespace

extern "C" ORVANE_EXPORT BOOL PXD_GetOemVersionNumber(WORD* major, WORD* minor) {
  OemVersion version;
  if (major == nullptr || minor == nullptr || !ReadOemVersion(&version)) return FALSE;
  *major = static_cast<WORD>(version.Part[0]);
  *minor = static_cast<WORD>(version.Part[1]);
  return TRUE;
}

extern "C" ORVANE_EXPORT BOOL PXD_GetOemBuildNumber(DWORD* build) {
  OemVersion version;
  if (build == nullptr || !ReadOemVersion(&version)) return FALSE;
  *build = version.Part[2];
  return TRUE;
}
