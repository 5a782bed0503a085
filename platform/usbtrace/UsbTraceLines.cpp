// The USB trace's line formats.
#include "platform/usbtrace/UsbTraceLines.h"

#include <algorithm>

#include "platform/text/WideText.h"
#include "platform/usbtrace/TraceText.h"

namespace {

struct ResultWord {
    TraceResult result;
    const char* word;
};
constexpr ResultWord RESULT_WORDS[] = {
    {TraceResult::OK, "ok"},         {TraceResult::TIMEOUT, "timeout"},
    {TraceResult::GONE, "gone"},     {TraceResult::STALL, "stall"},
    {TraceResult::ACCESS, "access"}, {TraceResult::BUSY, "busy"},
    {TraceResult::FAILED, "failed"}, {TraceResult::REENUMERATED, "reenumerated"},
};

constexpr const char* ARROW = " -> ";
constexpr const char* NO_BYTES = "-";
constexpr std::uint8_t DIRECTION_IN = 0x80;

// Two and four upper-case hex digits.
std::string Hex8(std::uint8_t value) {
    return HexText(std::span(&value, 1));
}
std::string Hex16(std::uint16_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value & 0xFF)};
    return HexText(bytes);
}

// value in decimal, at least three digits, as usbfs names its nodes.
std::string ThreeDigits(unsigned value) {
    const std::string digits = std::to_string(value);
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

std::string Id(std::uint16_t vid, std::uint16_t pid) {
    return Hex16(vid) + ":" + Hex16(pid);
}

// "TT RR VVVV IIII <wLength>"
std::string RequestText(const TraceSetup& setup) {
    return Hex8(setup.requestType) + " " + Hex8(setup.request) + " " + Hex16(setup.value) + " " +
           Hex16(setup.index) + " " + std::to_string(setup.length);
}

std::string Outcome(TraceResult result) {
    return ARROW + std::string(TraceResultWord(result));
}

// The request, its data sent, its result and its data received, as control and ask lines end.
std::string TransferText(const TraceSetup& setup, std::span<const std::uint8_t> data,
                         std::size_t moved, TraceResult result) {
    std::string text = RequestText(setup);
    const bool in = (setup.requestType & DIRECTION_IN) != 0;
    if (!in && !data.empty()) {
        text += " " + HexText(data);
    }
    text += Outcome(result);
    if (in && moved > 0) {
        text += " " + HexText(data.first(std::min(moved, data.size())));
    } else if (!in && result == TraceResult::OK && moved != data.size()) {
        text += " sent " + std::to_string(moved);
    }
    return text;
}

std::string FieldText(std::u16string_view text) {
    return EscapeTraceField(ToUtf8(text));
}

}  // namespace

const char* TraceResultWord(TraceResult result) {
    for (const ResultWord& entry : RESULT_WORDS) {
        if (entry.result == result) {
            return entry.word;
        }
    }
    return "failed";
}

std::string EnumerateLine(TraceResult result, std::size_t count) {
    return "enumerate" + Outcome(result) + " " + std::to_string(count);
}

std::string DeviceLine(std::string_view place, std::uint16_t vid, std::uint16_t pid,
                       std::uint8_t bus, std::uint8_t address) {
    return "device " + std::string(place) + " " + Id(vid, pid) + " /dev/bus/usb/" +
           ThreeDigits(bus) + "/" + ThreeDigits(address);
}

std::string ListLine(TraceResult result, std::size_t count) {
    return "list" + Outcome(result) + " " + std::to_string(count);
}

std::string BridgeLine(std::string_view place, std::uint16_t vid, std::uint16_t pid,
                       std::optional<std::uint8_t> part,
                       const std::optional<std::u16string>& product,
                       const std::optional<std::u16string>& serial) {
    std::string line = "bridge " + std::string(place) + " " + Id(vid, pid);
    if (part) {
        line += " part=" + Hex8(*part);
    }
    if (product) {
        line += " product=" + FieldText(*product);
    }
    if (serial) {
        line += " serial=" + FieldText(*serial);
    }
    return line;
}

std::string StringLine(std::string_view place, std::uint8_t index, TraceResult result,
                       std::u16string_view text) {
    std::string line =
        "string " + std::string(place) + " " + std::to_string(index) + Outcome(result);
    if (result == TraceResult::OK) {
        line += " " + EscapeTraceText(ToUtf8(text));
    }
    return line;
}

std::string AskLine(std::string_view place, const TraceSetup& setup,
                    std::span<const std::uint8_t> data, std::size_t moved, TraceResult result) {
    return "ask " + std::string(place) + " " + TransferText(setup, data, moved, result);
}

std::string OpenLine(std::string_view place, std::optional<std::uint8_t> claimed,
                     TraceResult result) {
    std::string line = "open " + std::string(place);
    if (claimed) {
        line += " claim " + std::to_string(*claimed);
    }
    return line + Outcome(result);
}

std::string CloseLine() {
    return "close";
}

std::string ControlLine(const TraceSetup& setup, std::span<const std::uint8_t> data,
                        std::size_t moved, TraceResult result) {
    return "control " + TransferText(setup, data, moved, result);
}

std::string LatchLine(const TraceSetup& setup, TraceResult result) {
    return "latch " + Hex8(static_cast<std::uint8_t>(setup.index & 0xFF)) + " " +
           Hex8(static_cast<std::uint8_t>(setup.index >> 8)) + " " + RequestText(setup) +
           Outcome(result);
}

std::string FlushLine(const TraceSetup& setup, TraceResult result) {
    return "flush " + RequestText(setup) + Outcome(result);
}

std::string BulkLine(TraceBulk direction, std::span<const std::uint8_t> data, std::size_t moved,
                     std::size_t length, TraceResult result) {
    std::string line = direction == TraceBulk::TX ? "tx" : "rx";
    if (!data.empty()) {
        line += " " + EscapeTraceText(HostText(data));
    }
    line += Outcome(result) + " " + std::to_string(moved) + "/" + std::to_string(length) + " ";
    line += data.empty() ? NO_BYTES : HexText(data);
    return line;
}

std::string ResetLine(TraceResult result) {
    return "reset" + Outcome(result);
}
