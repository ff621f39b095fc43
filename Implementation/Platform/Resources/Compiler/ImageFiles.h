// Reads the size of the image files a resource file names: Windows bitmap (.bmp) files
// for bitmaps and icon (.ico) files for icons (the size of the first image).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ResourceCompiler {

struct ImageSize {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitsPerPixel = 0;
};

// False with a message when the file cannot be read or is not such an image.
bool ReadBitmapSize(const std::filesystem::path& file, ImageSize& size, std::string& error);
bool ReadIconSize(const std::filesystem::path& file, ImageSize& size, std::string& error);

}  // namespace ResourceCompiler
