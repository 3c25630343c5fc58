// CRC-32C (Castagnoli): reflected, initial value and final XOR all ones.
#pragma once

#include <cstdint>
#include <span>

namespace lexicon {

uint32_t crc32c(std::span<const uint8_t> bytes);

}  // namespace lexicon
