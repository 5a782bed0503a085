// Reading the identities out of udev rule lines, without throwing on whatever a file holds.
#include "platform/usbpath/UdevRule.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/usbpath/BridgeUsbIds.h"

namespace {

constexpr std::array<std::string_view, 2> VENDOR_KEYS = {"ATTR{idVendor}", "ATTRS{idVendor}"};
constexpr std::array<std::string_view, 2> PRODUCT_KEYS = {"ATTR{idProduct}", "ATTRS{idProduct}"};
constexpr std::string_view MATCH_OPERATOR = "==";
constexpr char QUOTE = '"';
constexpr char ALTERNATIVE = '|';
constexpr char COMMENT = '#';
constexpr char CONTINUATION = '\\';
constexpr std::size_t MAX_ID_DIGITS = 4;
constexpr std::string_view BLANKS = " \t\r";

// The rules' logical lines: a backslash at the end of a line joins the next one.
std::vector<std::string> LogicalLines(std::string_view rules) {
    std::vector<std::string> lines;
    std::string pending;
    while (!rules.empty()) {
        const std::size_t end = rules.find('\n');
        std::string_view line = rules.substr(0, end);
        rules.remove_prefix(end == std::string_view::npos ? rules.size() : end + 1);
        while (!line.empty() && BLANKS.find(line.back()) != std::string_view::npos) {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.back() == CONTINUATION) {
            line.remove_suffix(1);
            pending += line;
            continue;
        }
        pending += line;
        lines.push_back(std::move(pending));
        pending.clear();
    }
    if (!pending.empty()) {
        lines.push_back(std::move(pending));
    }
    return lines;
}

bool StartsKey(std::string_view line, std::size_t at) {
    return at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t' || line[at - 1] == ',';
}

// The quoted value of key=="value" on the line; nothing when the key is not matched so.
std::optional<std::string_view> MatchedValue(std::string_view line, std::string_view key) {
    for (std::size_t at = line.find(key); at != std::string_view::npos;
         at = line.find(key, at + 1)) {
        if (!StartsKey(line, at)) {
            continue;
        }
        std::string_view rest = line.substr(at + key.size());
        rest.remove_prefix(std::min(rest.find_first_not_of(BLANKS), rest.size()));
        if (!rest.starts_with(MATCH_OPERATOR)) {
            continue;
        }
        rest.remove_prefix(MATCH_OPERATOR.size());
        rest.remove_prefix(std::min(rest.find_first_not_of(BLANKS), rest.size()));
        if (rest.empty() || rest.front() != QUOTE) {
            continue;
        }
        rest.remove_prefix(1);
        const std::size_t close = rest.find(QUOTE);
        if (close == std::string_view::npos) {
            continue;
        }
        return rest.substr(0, close);
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::string_view> MatchedValue(std::string_view line,
                                             const std::array<std::string_view, N>& keys) {
    for (const std::string_view key : keys) {
        if (const auto value = MatchedValue(line, key)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> UsbIdNumber(std::string_view text) {
    if (text.empty() || text.size() > MAX_ID_DIGITS) {
        return std::nullopt;
    }
    std::uint16_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Each alternative of "p|q|..." that names one identity.
std::vector<std::uint16_t> UsbIdNumbers(std::string_view alternatives) {
    std::vector<std::uint16_t> numbers;
    while (true) {
        const std::size_t bar = alternatives.find(ALTERNATIVE);
        if (const auto number = UsbIdNumber(alternatives.substr(0, bar))) {
            numbers.push_back(*number);
        }
        if (bar == std::string_view::npos) {
            return numbers;
        }
        alternatives.remove_prefix(bar + 1);
    }
}

std::string Hex4(std::uint16_t value) {
    char text[sizeof "ffff"];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

UsbIdPairs GrantedUsbIds(std::string_view rules) {
    UsbIdPairs granted;
    for (const std::string& line : LogicalLines(rules)) {
        const std::size_t first = line.find_first_not_of(BLANKS);
        if (first == std::string::npos || line[first] == COMMENT) {
            continue;
        }
        const auto vendors = MatchedValue(line, VENDOR_KEYS);
        const auto products = MatchedValue(line, PRODUCT_KEYS);
        if (!vendors || !products) {
            continue;
        }
        for (const std::uint16_t vid : UsbIdNumbers(*vendors)) {
            for (const std::uint16_t pid : UsbIdNumbers(*products)) {
                granted.insert({vid, pid});
            }
        }
    }
    return granted;
}

UsbIdPairs LookedForUsbIds() {
    UsbIdPairs ids;
    for (const UsbId& id : BRIDGE_USB_IDS) {
        ids.insert({id.vid, id.pid});
    }
    return ids;
}

std::string UsbIdPairsText(const UsbIdPairs& ids) {
    std::string text;
    std::optional<std::uint16_t> vendor;
    for (const auto& [vid, pid] : ids) {
        if (!text.empty()) {
            text += ", ";
        }
        if (vendor != vid) {
            text += Hex4(vid) + ":";
            vendor = vid;
        }
        text += Hex4(pid);
    }
    return text;
}
