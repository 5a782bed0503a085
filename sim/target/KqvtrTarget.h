// The simulated KQ-VTR module: the shared update protocol in KQ-VTR's forms. It reports boot
// loader, firmware and database versions on select pattern 1 only, and takes either a firmware
// image (":" records, after an erase in the same session) or a database image (">" records,
// without an erase).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/target/UpdateTarget.h"

class CKqvtrTarget final : public CUpdateTarget {
public:
    explicit CKqvtrTarget(TargetSettings settings);

    // Adds "database"; it changes only after a complete database update.
    void SaveState(nlohmann::json& targetObject) const override;

    const std::vector<std::uint8_t>& Database() const { return databaseImage.Bytes(); }
    std::uint32_t DatabaseBase() const { return databaseImage.Base(); }
    const std::string& DatabaseVersion() const { return database; }

private:
    bool ReportsOn(std::uint8_t select) const override;
    std::string ReportTail() const override;
    void AfterSyncAnswer(std::int64_t at, ISimTargetOutput& output) override;
    void AfterFileSize(std::int64_t now, ISimTargetOutput& output) override;
    const char* UpdateOk() const override;
    RecordStream StartTransfer() override;
    void OnUpdated() override;

    std::string database;
    CFirmwareImage databaseImage;
    bool receivingDatabase = false;
};
