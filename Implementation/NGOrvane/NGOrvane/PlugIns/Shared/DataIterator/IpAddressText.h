// Pieces of an IPv4 address text for the "\m2x" output macros: its octets, with or
// without leading zeros, and the whole address with every octet three digits wide.
#pragma once

#include <string>

// The text between the (n-1)-th and the n-th dot (or the end); empty when the address
// has fewer octets. n counts from 1.
std::u16string IpOctet(const std::u16string& address, unsigned n);
// Puts '0' characters in front of a text shorter than three characters.
std::u16string PadOctet(std::u16string octet);
// An address of exactly 15 characters unchanged, a shorter one rebuilt with every
// octet padded to three digits, a longer one the empty text.
std::u16string PaddedIpAddress(const std::u16string& address);
