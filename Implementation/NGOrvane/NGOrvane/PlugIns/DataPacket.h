// DataPacket: one unit of captured data travelling along a data path. The producer owns
// the header and the data; both stay valid only during the synchronous SendData chain
// (the queue step copies them). The data need not end in NUL.
#pragma once

#include <cstdint>

enum PacketSource : uint8_t {
  SourceScanner = 0,
  SourceSerial = 1,
  SourceMSR = 2,
  SourceUnset = 255,
};

enum PacketEncodingValue : uint8_t {
  EncodingBytes = 0,  // one byte per character
  EncodingUtf16 = 1,  // one 16-bit code unit per character
};

// Bit of ControlCode: the outputs honour their backslash sequences even with Escape off.
constexpr uint8_t ControlEscapes = 0x01;

struct DataPacket {
  uint8_t DataPath = 255;     // 255 until an input assigns it
  uint8_t DataPathIndex = 0;  // the step that sent the packet; advanced on every hand-over
  uint8_t Source = SourceUnset;
  uint8_t Device = 0;
  uint8_t Codec = 0;
  uint8_t PacketEncoding : 4 = EncodingUtf16;  // low 4 bits
  uint8_t ControlCode : 4 = 0;                 // high 4 bits
  uint8_t Reserved[2] = {0, 0};
  uint32_t DataLength = 0;  // characters, in units of PacketEncoding
  const void* Data = nullptr;
};
