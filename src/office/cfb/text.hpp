#pragma once

// Text decoding shared by the binary readers: UTF-16LE and Windows-1252 to UTF-8.

#include <cstdint>
#include <string>

#include "office/cfb/bytes.hpp"

namespace lyrnox::office {

// The Unicode code point of a Windows-1252 byte (undefined bytes map to their C1 controls).
std::uint32_t cp1252_to_unicode(std::uint8_t b);

// UTF-16LE bytes to UTF-8; an odd last byte is dropped, unpaired surrogates become U+FFFD.
std::string utf16le_to_utf8(Bytes b);

// Windows-1252 bytes to UTF-8.
std::string cp1252_to_utf8(Bytes b);

}  // namespace lyrnox::office
