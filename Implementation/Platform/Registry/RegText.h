// The registry's text form, as the device file and the console's merge files hold it:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Halbrek\Orvane\Config\Log]
//   "LogPath"="\\Temp"
//   "LogLevel"=dword:00000003
//   @="the default value"
//   "Raw"=hex:01,02,03
//   "List"=hex(7):41,00,00,00,00,00
//
// Strings escape "\" and '"' with a backslash. A text value is written as a quoted string
// only when that gives back its exact bytes (UTF-16 ending in one terminator, no control
// characters); any other value is written as hex(type) so that nothing is lost. Reading
// is lenient where a person editing by hand expects it: the short root names (HKLM, ...),
// a lone backslash in a string, CR LF line ends, a missing header line, and text saved
// as UTF-16 (little or big endian, with a byte order mark or starting with an ASCII
// character). It is always written as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Registry/CRegistryTree.h"

namespace Platform {

std::string WriteRegText(const CRegistryTree& tree);

// One change that a text file asks for.
struct RegTextChange {
  enum class Kind { OpenKey, DeleteKey, SetValue, DeleteValue };
  Kind kind = Kind::OpenKey;
  RegRoot root = RegRoot::LocalMachine;
  std::vector<std::u16string> path;
  std::u16string valueName;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Reads the text into changes; the numbers (from 1) of the lines that are not understood
// go to badLines, and those lines yield no change.
std::vector<RegTextChange> ParseRegText(std::string_view text, std::vector<size_t>* badLines);

// Applies changes in order. A "[Key]" creates the key; "[-Key]" deletes it with its subkeys.
void ApplyRegChanges(const std::vector<RegTextChange>& changes, CRegistryTree* tree);

}  // namespace Platform
