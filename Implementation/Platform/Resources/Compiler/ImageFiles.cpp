// Reading image sizes from bitmap and icon file headers.
#include "ImageFiles.h"

#include <fstream>
#include <vector>

namespace ResourceCompiler {
namespace {

// Returns at most count bytes from the start of the file. A shorter file gives just the bytes it
// has and one that cannot be opened gives none, so callers notice both by the size alone.
std::vector<uint8_t> ReadHead(const std::filesystem::path& file, size_t count) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(in ? count : static_cast<size_t>(in.gcount()));
  return bytes;
}

// Little-endian, built from the highest byte down: 0x20 0x01 with width 2 gives 0x0120, or 288.
// There is no bounds check, so callers compare the size first.
uint32_t Le(const std::vector<uint8_t>& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i > 0; --i) value = (value << 8) | bytes[at + i - 1];
  return value;
}

}  // namespace

bool ReadBitmapSize(const std::filesystem::path& file, ImageSize& size, std::string& error) {
  const std::vector<uint8_t> head = ReadHead(file, 30);
  // Set before the checks so that each early return carries the message; success clears it.
  error = file.filename().string() + " is not a bitmap (.bmp) file";
  // 26 bytes reach the end of the core header's depth field. The longer header's depth ends at
  // byte 30, hence the second size check below.
  if (head.size() < 26 || head[0] != 'B' || head[1] != 'M') return false;
  const uint32_t infoSize = Le(head, 14, 4);
  if (infoSize == 12) {  // the old core header: 16-bit sizes
    size.width = static_cast<int32_t>(Le(head, 18, 2));
    size.height = static_cast<int32_t>(Le(head, 20, 2));
    size.bitsPerPixel = static_cast<uint16_t>(Le(head, 24, 2));
  } else if (infoSize >= 40 && head.size() >= 30) {
    size.width = static_cast<int32_t>(Le(head, 18, 4));
    const auto height = static_cast<int32_t>(Le(head, 22, 4));
    // This value has no positive counterpart in 32 bits, so negating it would overflow.
    if (height == INT32_MIN) return false;
    size.height = height < 0 ? -height : height;  // negative: stored top row first
    size.bitsPerPixel = static_cast<uint16_t>(Le(head, 28, 2));
  } else {
    return false;
  }
  if (size.width <= 0 || size.height <= 0 || size.bitsPerPixel == 0) return false;
  error.clear();
  return true;
}

bool ReadIconSize(const std::filesystem::path& file, ImageSize& size, std::string& error) {
  const std::vector<uint8_t> head = ReadHead(file, 22);
  error = file.filename().string() + " is not an icon (.ico) file";
  if (head.size() < 22 || Le(head, 0, 2) != 0 || Le(head, 2, 2) != 1 || Le(head, 4, 2) == 0) return false;
  // The size is stored in one byte, where 0 stands for 256.
  size.width = head[6] == 0 ? 256 : head[6];
  size.height = head[7] == 0 ? 256 : head[7];
  size.bitsPerPixel = static_cast<uint16_t>(Le(head, 12, 2));
  error.clear();
  return true;
}

}  // namespace ResourceCompiler
