// What the KQ-VTR target does its own way: the report, the early erase answer, the optional line
// feed after "ok", and the choice between a firmware and a database transfer.
#include "sim/target/KqvtrTarget.h"

#include <utility>

#include "sim/target/IntelHexRecord.h"
#include "sim/target/TargetTexts.h"

CKqvtrTarget::CKqvtrTarget(TargetSettings settings)
    : CUpdateTarget(std::move(settings)), database(Settings().database) {}

bool CKqvtrTarget::ReportsOn(std::uint8_t select) const {
    return select == SELECT_PATTERN_1;
}

std::string CKqvtrTarget::ReportTail() const {
    return REPORT_DATABASE + database + "]";
}

void CKqvtrTarget::AfterSyncAnswer(std::int64_t at, ISimTargetOutput& output) {
    if (Settings().earlyEraseReply) {
        Deliver(RES_ERASE_OK, at, output);
    }
}

void CKqvtrTarget::AfterFileSize(std::int64_t now, ISimTargetOutput& output) {
    if (Settings().okBeforeStart) {
        Deliver(UpdateOk(), now + Settings().replyMicros, output);
    }
}

const char* CKqvtrTarget::UpdateOk() const {
    return Settings().okLineFeed ? RES_UPDATE_OK_LINE : RES_UPDATE_OK;
}

RecordStream CKqvtrTarget::StartTransfer() {
    // The host erases before firmware only; a database overwrites in place.
    receivingDatabase = !ErasedInSession();
    if (!receivingDatabase) {
        return FirmwareStream();
    }
    return {DATABASE_START_CODE, &databaseImage, RES_UPDATE_DATABASE_CHECKSUM};
}

void CKqvtrTarget::OnUpdated() {
    if (receivingDatabase) {
        database = databaseImage.Version().value_or(database);
    } else {
        TakeFirmwareVersion();
    }
}

void CKqvtrTarget::SaveState(nlohmann::json& targetObject) const {
    CUpdateTarget::SaveState(targetObject);
    targetObject["database"] = database;
}
