// The lines of the USB trace, each without its leading "<ms> ". Where they overlap the simulator's
// trace they keep its form (open, close, flush, latch, tx, rx) and add the raw request and its
// result after " -> ". Fields are separated by single spaces; hex is upper case without
// separators; texts are escaped as the simulator escapes them (EscapeTraceText), and a text that
// stands among other fields has its spaces escaped too (EscapeTraceField).
//
//   enumerate -> <result> <count>               the devices attached, then one line each:
//   device <place> <VID>:<PID> <node>           e.g. device 1-2 10C4:EA60 /dev/bus/usb/001/005
//   list -> <result> <count>                    the bridge chips listed, then one line each:
//   bridge <place> <VID>:<PID>[ part=<PP>][ product=<text>][ serial=<text>]
//   string <place> <index> -> <result>[ <text>]
//   ask <place> <TT> <RR> <VVVV> <IIII> <wLength> -> <result>[ <in>]
//   open <place>[ claim <interface>] -> <result>
//   close
//   control <TT> <RR> <VVVV> <IIII> <wLength>[ <out>] -> <result>[ <in>| sent <n>]
//   latch <mask> <state> <TT> <RR> <VVVV> <IIII> <wLength> -> <result>
//   flush <TT> <RR> <VVVV> <IIII> <wLength> -> <result>
//   tx[ <text>] -> <result> <moved>/<length> <hex>
//   rx[ <text>] -> <result> <moved>/<length> <hex>
//   reset -> <result>
//
// <place> is the bus and port path ("1-2.4"); TT RR VVVV IIII are bmRequestType, bRequest, wValue
// and wIndex; <out> the data sent, <in> the data received (left out when none came); " sent <n>"
// follows a request that succeeded with fewer bytes sent than wLength. A latch line's state is the
// byte sent (the simulator's value under the mask). tx and rx carry the host's text of the bulk
// data (complemented back) and end with three fields, so a reader splits them from the right: the
// result, bytes moved of those sent or asked for, and the raw bytes ("-" for none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Outcome of one request, as both transport seams report it.
enum class TraceResult { OK, TIMEOUT, GONE, STALL, ACCESS, BUSY, FAILED, REENUMERATED };

// "ok", "timeout", "gone", "stall", "access", "busy", "failed", "reenumerated".
const char* TraceResultWord(TraceResult result);

struct TraceSetup {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

enum class TraceBulk { TX, RX };

std::string EnumerateLine(TraceResult result, std::size_t count);
std::string DeviceLine(std::string_view place, std::uint16_t vid, std::uint16_t pid,
                       std::uint8_t bus, std::uint8_t address);
std::string ListLine(TraceResult result, std::size_t count);
std::string BridgeLine(std::string_view place, std::uint16_t vid, std::uint16_t pid,
                       std::optional<std::uint8_t> part,
                       const std::optional<std::u16string>& product,
                       const std::optional<std::u16string>& serial);
std::string StringLine(std::string_view place, std::uint8_t index, TraceResult result,
                       std::u16string_view text);
// data: the data stage (received bytes are the first `moved`).
std::string AskLine(std::string_view place, const TraceSetup& setup,
                    std::span<const std::uint8_t> data, std::size_t moved, TraceResult result);
std::string OpenLine(std::string_view place, std::optional<std::uint8_t> claimed,
                     TraceResult result);
std::string CloseLine();
std::string ControlLine(const TraceSetup& setup, std::span<const std::uint8_t> data,
                        std::size_t moved, TraceResult result);
// The CP210x latch write: mask in the low byte of wIndex, state in the high byte.
std::string LatchLine(const TraceSetup& setup, TraceResult result);
std::string FlushLine(const TraceSetup& setup, TraceResult result);
// data: tx, the bytes sent; rx, the bytes received. length: the bytes sent or asked for.
std::string BulkLine(TraceBulk direction, std::span<const std::uint8_t> data, std::size_t moved,
                     std::size_t length, TraceResult result);
std::string ResetLine(TraceResult result);
