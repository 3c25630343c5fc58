// Constants of the word-list file shared by its reader and its writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lexicon::format {

inline constexpr uint64_t kVersion = 3;
inline constexpr size_t kHeaderSize = 16;  // format version, map type
inline constexpr size_t kFooterSize = 20;  // key count, root address, masked checksum
inline constexpr size_t kEmptyFileSize = kHeaderSize + kFooterSize;

// Input bytes a one-transition node can encode in its state byte: code c stands for byte c - 1 of this
// table; only the first 63 fit in the 6-bit code.
inline constexpr std::string_view kCommonInputs = "te/oasripcnw.hlm-du012g=:bf3y5&_4v9678k%?xCDASFIBEjPTzRNM+LOqHGW";
inline constexpr unsigned kCodableInputs = 63;

// Node kinds, in the top two bits of the state byte.
inline constexpr uint8_t kKindNextNode = 0b11;
inline constexpr uint8_t kKindSingle = 0b10;
inline constexpr uint8_t kMultiFinalBit = 0x40;

// Multi-transition nodes with more transitions than this carry a 256-byte input index.
inline constexpr unsigned kIndexThreshold = 32;
inline constexpr uint8_t kNoIndexedTransition = 255;

// The checksum is CRC-32C masked like this so that a checksum over data holding checksums stays useful.
inline uint32_t mask_checksum(uint32_t crc) { return ((crc >> 15) | (crc << 17)) + 0xA282EAD8u; }

}  // namespace lexicon::format
