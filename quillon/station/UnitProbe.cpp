// One port's information queries step by step, and what a report says.
#include "quillon/station/UnitProbe.h"

#include <iterator>
#include <vector>

#include "platform/text/WideText.h"
#include "quillon/app/ModelTable.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/link/BridgePort.h"
#include "quillon/protocol/GpioPatterns.h"
#include "quillon/protocol/Matching.h"
#include "quillon/protocol/Packets.h"
#include "quillon/protocol/Reception.h"
#include "quillon/protocol/WireTexts.h"

namespace {
// The KQ-VTR reports on select pattern 1 where the generic targets take pattern 2.
constexpr LatchStep KQVTR_QUERY_BEFORE_READ[] = {
    {LATCH_GPIO2_HIGH, 50}, {LATCH_SELECT_1, 25}, {LATCH_GPIO2_LOW, 100}};

// Splits a dotted version into numbers, "1.10.3" giving {1, 10, 3}. A part that is empty, not all
// ASCII digits, or longer than nine digits makes the whole result empty, so "1." and "" are
// rejected; the nine-digit limit keeps each part within what std::stol can read into a long.
std::vector<long> Parts(const std::string& version) {
    std::vector<long> parts;
    std::size_t at = 0;
    while (at <= version.size()) {
        const std::size_t dot = std::min(version.find('.', at), version.size());
        const std::string part = version.substr(at, dot - at);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
            part.size() > 9) {
            return {};
        }
        parts.push_back(std::stol(part));
        at = dot + 1;
    }
    return parts;
}
}  // namespace

// Model names are tried in modelTable order up to its null entry, and the first whose whole packet
// appears in the report wins. answered rests on the prefix alone, so it can be true while model
// stays empty.
UnitAnswer ParseUnitReport(std::u16string_view report) {
    UnitAnswer answer;
    answer.answered = Contains(report, INFO_PREFIX);
    for (int position = 0; modelTable[position] != nullptr; ++position) {
        const std::u16string findWhat =
            std::u16string(INFO_PREFIX) + modelTable[position] + std::u16string(INFO_MODEL_END);
        if (!Contains(report, findWhat)) {
            continue;
        }
        answer.model = ToUtf8(modelTable[position]);
        const bool kqvtr = modelTable[position] == KQVTR_MODEL_NAME;
        // The model's own packet doubles as the firmware prefix. Only the KQ-VTR passes the
        // database prefix, and any version the report lacks becomes "".
        const std::u16string_view prefixes[] = {INFO_BOOTLOADER, findWhat, INFO_DATABASE};
        const auto values = ParseVersions(report, std::span(prefixes, kqvtr ? 3 : 2));
        answer.versions.bootloader = values[0] ? ToUtf8(*values[0]) : "";
        answer.versions.firmware = values[1] ? ToUtf8(*values[1]) : "";
        if (kqvtr) {
            answer.versions.database = values[2] ? ToUtf8(*values[2]) : "";
        }
        break;
    }
    return answer;
}

// Due at once, so the first Advance at or after nowMicros performs step 0.
CUnitQuery::CUnitQuery(CBridgePort& port, std::int64_t nowMicros)
    : port(port), dueMicros(nowMicros) {}

std::span<const LatchStep> CUnitQuery::Before() const {
    return kqvtr ? std::span<const LatchStep>(KQVTR_QUERY_BEFORE_READ)
                 : std::span<const LatchStep>(INFO_QUERY_BEFORE_READ);
}

// Steps run in this order: before.size() latch writes, one read, then the after-read pattern. The
// return is the wait in milliseconds.
std::uint32_t CUnitQuery::Perform() {
    const std::span<const LatchStep> before = Before();
    if (step < before.size()) {
        port.WriteLatch(before[step].setting);
        return before[step].waitMs;
    }
    if (step == before.size()) {
        CReceptionBuffer buffer;
        // An unusable buffer skips the read and keeps the earlier answer.
        if (buffer.Ok()) {
            port.ReadWideText(buffer.Data());
            const UnitAnswer read = ParseUnitReport(buffer.Text());
            // The KQ-VTR's query replaces the first answer only when it brings one.
            if (!kqvtr || read.answered) {
                answer = read;
            }
        }
        // The read waits 0 ms, so the first after-read step follows in the same Advance call.
        return 0;
    }
    const LatchStep& after = INFO_QUERY_AFTER_READ[step - before.size() - 1];
    port.WriteLatch(after.setting);
    return after.waitMs;
}

// Each next due time counts from nowMicros, not from the old due time, so a late call does not
// bunch up missed waits.
bool CUnitQuery::Advance(std::int64_t nowMicros) {
    constexpr std::size_t AFTER_STEPS = std::size(INFO_QUERY_AFTER_READ);
    while (!done && nowMicros >= dueMicros) {
        dueMicros = nowMicros + Perform() * 1000LL;
        if (++step < Before().size() + 1 + AFTER_STEPS) {
            continue;
        }
        // If the generic query found no model, the KQ-VTR query restarts at step 0 once the last
        // after-read wait is over.
        if (!kqvtr && answer.model.empty()) {
            kqvtr = true;
            step = 0;
        } else {
            done = true;
        }
    }
    return done;
}

// "1.10" against "1.9" gives {1,10} > {1,9}. Lexicographic vector order also makes "1.0" newer
// than "1". Texts that are not dotted numbers fall back to std::string order.
bool VersionIsNewer(const std::string& version, const std::string& than) {
    const std::vector<long> a = Parts(version);
    const std::vector<long> b = Parts(than);
    if (a.empty() || b.empty()) {
        return version > than;
    }
    return a > b;
}
