// Octets and padded forms of IPv4 address texts.
#include "IpAddressText.h"

std::u16string IpOctet(const std::u16string& address, unsigned n) {
  size_t start = 0;
  for (unsigned dot = 1; dot < n; ++dot) {
    const size_t found = address.find(u'.', start);
    if (found == std::u16string::npos) return {};
    start = found + 1;
  }
  const size_t end = address.find(u'.', start);
  return address.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

std::u16string PadOctet(std::u16string octet) {
  if (octet.size() < 3) octet.insert(0, 3 - octet.size(), u'0');
  return octet;
}

std::u16string PaddedIpAddress(const std::u16string& address) {
  // Four octets of three digits plus three dots make 15 characters, so a well-formed address of
  // this length is already padded.
  if (address.size() == 15) return address;
  if (address.size() > 15) return {};
  std::u16string padded;
  size_t start = 0;
  for (;;) {
    const size_t end = address.find(u'.', start);
    padded += PadOctet(address.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) break;
    padded += u'.';
    start = end + 1;
  }
  return padded;
}
