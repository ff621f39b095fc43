// Character conversions of the XML library: UTF-8 (up to six bytes per code point),
// UTF-16 and Base64 (standard alphabet, "=" fill, no line breaks). All functions work on
// caller buffers sized with the matching size function and allocate nothing.
//
// UTF-8 decoding checks continuation bytes and always advances: an invalid or cut
// sequence yields U+FFFD and consumes only the bytes that belong to it. UTF-16 surrogate
// pairs are written as one four-byte UTF-8 sequence, and code points above U+FFFF become
// surrogate pairs, so converted text always re-parses.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

// Bytes of the UTF-8 form of code point (1 to 6; 0 above 0x7FFFFFFF); writes them when out is given.
uint32_t Utf8EncodeChar(uint32_t codePoint, char* out);
// Bytes the sequence at text occupies (at least 1 unless text is at its NUL, then 0);
// stores the code point (U+FFFD for an invalid sequence) when codePoint is given.
uint32_t Utf8DecodeChar(const char* text, uint32_t* codePoint);

// UTF-16 units written, without the terminator; with a buffer, the units and a 0.
uint32_t Utf8ToUtf16(WCHAR* out, const char* text);
// The same, returning the output buffer.
WCHAR* Utf8ToUtf16Buffer(WCHAR* out, const char* text);
// Bytes the UTF-16 form needs including its terminator.
uint32_t Utf8ToUtf16Size(const char* text);
// Bytes the UTF-8 form needs including its terminator.
uint32_t Utf16ToUtf8Size(const WCHAR* text);
// Writes the UTF-8 form and a NUL; returns out.
char* Utf16ToUtf8(char* out, const WCHAR* text);

// Bytes the Base64 text of count bytes needs including its NUL.
uint32_t Base64EncodedSize(uint32_t count);
// Writes the Base64 text and a NUL; returns 1.
int32_t Base64Encode(const void* data, uint32_t count, char* out);
// The same with the output first; returns out.
char* Base64EncodeTo(char* out, const void* data, uint32_t count);
// Bytes the text decodes to.
uint32_t Base64DecodedSize(const char* text);
// Bytes written; 0 on failure.
uint32_t Base64Decode(const char* text, void* out);
// The same with the output first; stores the count through count (when given); returns out.
void* Base64DecodeTo(void* out, const char* text, uint32_t* count);
