// Escaping, link-byte decoding and hex for trace lines.
#include "platform/usbtrace/TraceText.h"

#include <cstdio>

namespace {

std::string Escape(std::string_view text, bool spaceToo) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\\') {
            escaped += "\\\\";
        } else if (byte < 0x20 || byte > 0x7E || (spaceToo && c == ' ')) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string EscapeTraceText(std::string_view text) {
    return Escape(text, false);
}

std::string EscapeTraceField(std::string_view text) {
    return Escape(text, true);
}

std::string HostText(std::span<const std::uint8_t> wire) {
    std::string text(wire.size(), '\0');
    for (std::size_t i = 0; i < wire.size(); ++i) {
        text[i] = static_cast<char>(~wire[i]);
    }
    return text;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 0x0F];
    }
    return hex;
}
