// Fuzzes the reading of registry text: whatever a file holds, the registry read from it
// writes back as text that reads again whole and writes again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Registry/RegText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<size_t> bad;
  Platform::CRegistryTree tree;
  Platform::ApplyRegChanges(Platform::ParseRegText(text, &bad), &tree);
  const std::string written = Platform::WriteRegText(tree);

  std::vector<size_t> badAgain;
  Platform::CRegistryTree again;
  Platform::ApplyRegChanges(Platform::ParseRegText(written, &badAgain), &again);
  if (!badAgain.empty() || Platform::WriteRegText(again) != written) std::abort();
  return 0;
}
