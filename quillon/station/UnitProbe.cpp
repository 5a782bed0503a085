// The information queries of many slots in step, and what a report says.
#include "quillon/station/UnitProbe.h"

#include <span>

#include "platform/clock/Clock.h"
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

void DriveAll(const std::vector<CBridgePort*>& ports, std::span<const LatchStep> pattern) {
    for (const LatchStep& step : pattern) {
        for (CBridgePort* port : ports) {
            port->WriteLatch(step.setting);
        }
        SleepMs(step.waitMs);
    }
}

std::vector<UnitAnswer> QueryAll(const std::vector<CBridgePort*>& ports,
                                 std::span<const LatchStep> before) {
    std::vector<UnitAnswer> answers(ports.size());
    if (ports.empty()) {
        return answers;
    }
    DriveAll(ports, before);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        CReceptionBuffer buffer;
        if (!buffer.Ok()) {
            continue;
        }
        ports[i]->ReadWideText(buffer.Data());
        answers[i] = ParseUnitReport(buffer.Text());
    }
    DriveAll(ports, INFO_QUERY_AFTER_READ);
    return answers;
}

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

std::vector<UnitAnswer> AskUnits(const std::vector<CBridgePort*>& ports) {
    std::vector<UnitAnswer> answers = QueryAll(ports, INFO_QUERY_BEFORE_READ);
    std::vector<CBridgePort*> again;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (answers[i].model.empty()) {
            again.push_back(ports[i]);
            where.push_back(i);
        }
    }
    const std::vector<UnitAnswer> kqvtr = QueryAll(again, KQVTR_QUERY_BEFORE_READ);
    for (std::size_t i = 0; i < again.size(); ++i) {
        if (kqvtr[i].answered) {
            answers[where[i]] = kqvtr[i];
        }
    }
    return answers;
}

bool VersionIsNewer(const std::string& version, const std::string& than) {
    const std::vector<long> a = Parts(version);
    const std::vector<long> b = Parts(than);
    if (a.empty() || b.empty()) {
        return version > than;
    }
    return a > b;
}
