// Escaping control characters for terminals and log lines.
#include "platform/text/ControlEscape.h"

namespace {
constexpr unsigned char DELETE = 0x7F;
constexpr unsigned char C1_FIRST = 0x80;
constexpr unsigned char C1_LAST = 0x9F;
// The UTF-8 lead byte of U+0080-U+00BF: C1 controls are C2 80 to C2 9F.
constexpr unsigned char C1_LEAD = 0xC2;

bool IsControl(unsigned char code) {
    return code < 0x20 || code == DELETE || (code >= C1_FIRST && code <= C1_LAST);
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at the start of text, or 0 when there is none.
std::size_t CharacterLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            return 0;
        }
    }
    return length;
}

constexpr char DIGITS[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char code) {
    out += "\\x";
    out += DIGITS[code >> 4];
    out += DIGITS[code & 0x0F];
}

void AppendUnicodeEscaped(std::string& out, unsigned char code) {
    out += "\\u00";
    out += DIGITS[code >> 4];
    out += DIGITS[code & 0x0F];
}
}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        std::size_t taken = CharacterLength(text);
        if (taken == 2 && byte == C1_LEAD && IsControl(static_cast<unsigned char>(text[1]))) {
            AppendEscaped(shown, static_cast<unsigned char>(text[1]));
        } else if (taken <= 1 && IsControl(byte)) {
            // An ASCII control, or a byte that starts no character where a terminal reading
            // 8-bit text would take it for a C1 control.
            AppendEscaped(shown, byte);
            taken = 1;
        } else {
            // Other bytes that start no character are harmless and stay.
            taken = taken == 0 ? 1 : taken;
            shown.append(text.substr(0, taken));
        }
        text.remove_prefix(taken);
    }
    return shown;
}

std::string EscapeJsonControls(std::string_view json) {
    std::string safe;
    safe.reserve(json.size());
    // In valid UTF-8 a C1 control is C2 followed by 80-9F; with the structure in ASCII, such bytes
    // and DEL stand only inside strings, where an escape means the same character.
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        if (byte == DELETE) {
            AppendUnicodeEscaped(safe, byte);
        } else if (byte == C1_LEAD && next >= C1_FIRST && next <= C1_LAST) {
            AppendUnicodeEscaped(safe, next);
            ++i;
        } else {
            safe += json[i];
        }
    }
    return safe;
}
