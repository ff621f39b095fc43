// The scanners of the device as registry settings, one key each under
// HKEY_LOCAL_MACHINE\Platform\Devices\Scanner (values in Scanner/PlatformScanner.h).
#pragma once

#include <string>
#include <vector>

#include "Scanner/PlatformScanner.h"

namespace Platform::Scanner::Settings {

// The scanner's settings (its name as the key spells it); false when there is no key.
bool Read(std::u16string_view name, ScannerSetup* setup);
// Replaces the scanner's key with the setup's values. A registry error code.
DWORD Write(const ScannerSetup& setup);
// Sets one number of an existing scanner; ERROR_FILE_NOT_FOUND for an unknown scanner.
DWORD SetNumber(std::u16string_view name, const char16_t* valueName, DWORD value);
// Every scanner, in registry order.
std::vector<ScannerSetup> List();
// A name the device can hold: 1 to 11 characters, no backslash.
bool ValidName(std::u16string_view name);

}  // namespace Platform::Scanner::Settings
