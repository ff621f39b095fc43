// PlaySoundW of the virtual device: checks that the file is a RIFF WAVE file, works out
// how long it plays and records the sound in the device's feedback record.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "Devices/FeedbackRecorder.h"
#include "Devices/PlatformDevices.h"
#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Registry/PlatformRegistry.h"  // ERROR_INVALID_DATA
#include "Text/PlatformText.h"

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kMaxChunks = 64;  // a wave file's data chunk comes early

uint32_t Le32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

struct WaveInfo {
  bool valid = false;
  std::optional<uint64_t> durationMs;  // known when the format and the data chunk were found
};

class CHostFile {
public:
  explicit CHostFile(const std::string& path) : m_file(path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {}
  ~CHostFile() {
    if (m_file != nullptr) std::fclose(m_file);
  }
  CHostFile(const CHostFile&) = delete;
  CHostFile& operator=(const CHostFile&) = delete;
  std::FILE* Get() const { return m_file; }

private:
  std::FILE* m_file;
};

// Walks the RIFF chunks: "fmt " gives the bytes per second, "data" the length.
WaveInfo ReadWave(std::FILE* file) {
  WaveInfo info;
  unsigned char header[kHeaderBytes];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return info;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return info;
  info.valid = true;
  uint32_t bytesPerSecond = 0;
  for (size_t i = 0; i < kMaxChunks; ++i) {
    unsigned char chunk[kChunkHeaderBytes];
    if (std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk) break;
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      unsigned char format[16];
      if (std::fread(format, 1, sizeof format, file) != sizeof format) break;
      bytesPerSecond = Le32(format + 8);
      if (std::fseek(file, static_cast<long>(size - 16 + (size & 1u)), SEEK_CUR) != 0) break;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (bytesPerSecond != 0) info.durationMs = uint64_t{size} * 1000u / bytesPerSecond;
      break;
    } else if (std::fseek(file, static_cast<long>(size + (size & 1u)), SEEK_CUR) != 0) {
      break;
    }
  }
  return info;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

} // namespace

extern "C" BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  Platform::Devices::StartLedDriver();
  if (sound == nullptr) return TRUE;  // nothing plays, so nothing stops
  if ((flags & SND_FILENAME) == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const CHostFile file(Platform::DevicePathToHost(sound));
  if (file.Get() == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const WaveInfo wave = ReadWave(file.Get());
  if (!wave.valid) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const std::string path = Platform::ToUtf8(sound);
  if (wave.durationMs) {
    Platform::Devices::RecordFeedback(
        "sound", {{"duration", std::to_string(*wave.durationMs)}, {"flags", Hex(flags)}, {"file", path}});
  } else {
    Platform::Devices::RecordFeedback("sound", {{"flags", Hex(flags)}, {"file", path}});
  }
  if ((flags & SND_ASYNC) == 0 && wave.durationMs) Sleep(static_cast<DWORD>(*wave.durationMs));
  return TRUE;
}
