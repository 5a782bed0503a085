// The simulated interface module of every model that speaks the generic update protocol: it
// reports its versions on select pattern 1 or 2 and rebuilds the firmware image it receives.
#pragma once

#include <utility>

#include "sim/target/UpdateTarget.h"

class CGenericTarget final : public CUpdateTarget {
public:
    explicit CGenericTarget(TargetSettings settings) : CUpdateTarget(std::move(settings)) {}

private:
    bool ReportsOn(std::uint8_t select) const override;
    std::string ReportTail() const override { return ""; }
    void AfterSyncAnswer(std::int64_t, ISimTargetOutput&) override {}
    void AfterFileSize(std::int64_t, ISimTargetOutput&) override {}
    const char* UpdateOk() const override;
    RecordStream StartTransfer() override { return FirmwareStream(); }
    void OnUpdated() override { TakeFirmwareVersion(); }
};
