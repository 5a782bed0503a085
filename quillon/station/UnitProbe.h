// Asking the target behind an open dongle whether a unit is there and what it is: the generic
// information query first, then the KQ-VTR's when the first did not answer as a model. The query
// is driven step by step on the clock, so that the station's loop never sleeps in it and a new
// dongle's first request does not wait for other slots' queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "quillon/history/SessionRecord.h"
#include "quillon/protocol/GpioPatterns.h"

class CBridgePort;

struct UnitAnswer {
    bool answered = false;  // the target reported anything at all
    std::string model;      // the model whose packet the report holds; empty when none
    VersionSet versions;    // database only for the KQ-VTR
};

// The model and versions a report names; answered when the text holds any packet.
UnitAnswer ParseUnitReport(std::u16string_view report);

// One port's information queries. The port must stay open while the query runs.
class CUnitQuery {
public:
    CUnitQuery(CBridgePort& port, std::int64_t nowMicros);

    // Drives every step due by now; true once the answer is complete.
    bool Advance(std::int64_t nowMicros);
    // When the next step is due.
    std::int64_t DueMicros() const { return dueMicros; }
    const UnitAnswer& Answer() const { return answer; }

private:
    // The pattern before the read of the query under way.
    std::span<const LatchStep> Before() const;
    // Performs the step at `step`; the time to wait after it.
    std::uint32_t Perform();

    CBridgePort& port;
    bool kqvtr = false;    // the second query is under way
    std::size_t step = 0;  // within the query under way: before-pattern, read, after-pattern
    std::int64_t dueMicros;
    bool done = false;
    UnitAnswer answer;
};

// Whether a version text is newer than another: dotted numbers compare part by part as numbers
// ("1.10" > "1.9", "0033" > "0032"); texts that are not numbers compare as text.
bool VersionIsNewer(const std::string& version, const std::string& than);
