// GetAdaptersInfo: the network adapters of the virtual device and their IPv4
// addresses, from the device's "Adapters" setting or, without it, the host's own
// interfaces.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceInfo/PlatformDeviceInfo.h"
#include "Registry/PlatformRegistry.h"
#include "Text/PlatformText.h"

namespace {

// Addresses holds at least one entry in every finished adapter. GetAdaptersInfo relies on this
// when it reads the first entry and subtracts 1 from the size.
struct Adapter {
  std::string Name;
  std::vector<std::string> Addresses;
};

// Empty pieces are kept: "a;" gives "a" and "", and an empty text gives one empty piece. The <= in
// the loop produces that last piece.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<Adapter> AdaptersFromSetting(const std::string& setting) {
  std::vector<Adapter> adapters;
  if (setting.empty()) return adapters;
  for (const std::string& entry : Split(setting, ';')) {
    Adapter adapter;
    adapter.Name = "ETH" + std::to_string(adapters.size() + 1);
    for (const std::string& address : Split(entry, ',')) {
      if (!address.empty()) adapter.Addresses.push_back(address);
    }
    if (adapter.Addresses.empty()) adapter.Addresses.emplace_back("0.0.0.0");
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

// getifaddrs lists one entry per address, so entries with the same interface name are gathered
// into one adapter.
std::vector<Adapter> HostAdapters() {
  std::vector<Adapter> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    sockaddr_in address{};
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) continue;
    const std::string name = entry->ifa_name != nullptr ? entry->ifa_name : "";
    Adapter* adapter = nullptr;
    for (Adapter& known : adapters) {
      if (known.Name == name) adapter = &known;
    }
    if (adapter == nullptr) {
      adapters.push_back(Adapter{name, {}});
      // Taken after push_back, which may move the elements. The pointer is used only until the
      // next entry is looked up.
      adapter = &adapters.back();
    }
    adapter->Addresses.emplace_back(text);
  }
  freeifaddrs(list);
  return adapters;
}

// The marker separates a missing setting, which falls back to the host, from an empty one, which
// means a device without adapters.
std::vector<Adapter> DeviceAdapters() {
  constexpr const char16_t* kUnset = u"\x1F";  // no setting text can be this
  const std::u16string setting = Platform::ReadDeviceSettingText(u"Network", u"Adapters", kUnset);
  if (setting == kUnset) return HostAdapters();
  return AdaptersFromSetting(Platform::ToUtf8(setting));
}

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N> void CopyField(char (&field)[N], const std::string& text) {
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

// Callers usually call twice: a null or too small buffer yields the needed size and
// ERROR_BUFFER_OVERFLOW, and the second call fills it. All list pointers point into the caller's
// buffer, so it must not be moved while they are in use.
extern "C" DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  const std::vector<Adapter> adapters = DeviceAdapters();
  if (adapters.empty()) return ERROR_NO_DATA;
  size_t extraAddresses = 0;
  // The first address sits inside the record itself, so an adapter with three addresses needs two
  // extra nodes.
  for (const Adapter& adapter : adapters) extraAddresses += adapter.Addresses.size() - 1;
  const size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + extraAddresses * sizeof(IP_ADDR_STRING);
  if (needed > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
  if (info == nullptr || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  // Zeroing also ends every address list, as only the links set below become non-null.
  std::memset(info, 0, needed);
  // The extra nodes start right behind the last record. This pointer runs on across all adapters,
  // so no two of them share a node.
  IP_ADDR_STRING* extra = reinterpret_cast<IP_ADDR_STRING*>(info + adapters.size());
  for (size_t index = 0; index < adapters.size(); ++index) {
    IP_ADAPTER_INFO& record = info[index];
    const Adapter& adapter = adapters[index];
    record.Next = index + 1 < adapters.size() ? &info[index + 1] : nullptr;
    record.ComboIndex = static_cast<DWORD>(index + 1);
    record.Index = static_cast<DWORD>(index + 1);
    record.Type = 6;  // Ethernet
    CopyField(record.AdapterName, adapter.Name);
    CopyField(record.Description, adapter.Name);
    IP_ADDR_STRING* last = &record.IpAddressList;
    CopyField(last->IpAddress.String, adapter.Addresses[0]);
    CopyField(last->IpMask.String, "255.255.255.0");
    record.CurrentIpAddress = &record.IpAddressList;
    for (size_t more = 1; more < adapter.Addresses.size(); ++more) {
      CopyField(extra->IpAddress.String, adapter.Addresses[more]);
      CopyField(extra->IpMask.String, "255.255.255.0");
      // Links the new node behind the previous one, starting from the one inside the record, which
      // keeps the order of the addresses.
      last->Next = extra;
      last = extra++;
    }
    CopyField(record.GatewayList.IpAddress.String, "0.0.0.0");
  }
  return ERROR_SUCCESS;
}
