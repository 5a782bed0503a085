// Telling a dongle that left the bus from a target that is merely quiet: a poll that reads
// nothing looks the same in both cases, but a dongle that is gone fails every request.
#pragma once

#include <cstdint>

class CBridgePort;

// Latch reads in a row that must fail before the dongle counts as gone, and the pause between
// them: one failed request is a hiccup of the bus, an unplugged dongle keeps failing.
constexpr int DONGLE_LOST_AFTER_FAILED_READS = 3;
constexpr std::uint32_t DONGLE_LOST_RETRY_MS = 15;

// True when the port is closed, or the dongle failed DONGLE_LOST_AFTER_FAILED_READS latch reads
// in a row over DONGLE_LOST_RETRY_MS pauses (30 ms).
bool DongleLost(CBridgePort& port);
