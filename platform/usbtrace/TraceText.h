// The text of trace lines: escaping, the host's text of complemented link bytes, and hex. Shared by
// the simulator's trace and the USB trace, so the two read alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Escapes text for one trace line: \n, \r and \\ by name, other bytes outside 0x20-0x7E as \xNN.
std::string EscapeTraceText(std::string_view text);

// As EscapeTraceText, and a space as \x20 as well: a value that stands among other fields.
std::string EscapeTraceField(std::string_view text);

// The host's text of link bytes: the link sends every byte complemented, so each is complemented
// back.
std::string HostText(std::span<const std::uint8_t> wire);

// Upper-case hex digits, two per byte, without separators; empty for no bytes.
std::string HexText(std::span<const std::uint8_t> bytes);
