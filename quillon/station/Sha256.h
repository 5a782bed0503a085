// SHA-256 (FIPS 180-4) of bytes held in memory, as lower-case hex: how a profile pins its files.
#pragma once

#include <cstdint>
#include <span>
#include <string>

std::string Sha256Hex(std::span<const std::uint8_t> bytes);
