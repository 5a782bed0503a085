// The updater dialogs' update file check, file information and record transfer.
#include "platform/clock/Clock.h"
#include "platform/text/WideText.h"
#include "quillon/dialogs/UpdateFileCheck.h"
#include "quillon/dialogs/UpdaterDialog.h"
#include "quillon/dialogs/UpdaterTexts.h"
#include "quillon/link/BridgePort.h"
#include "quillon/protocol/Reception.h"
#include "quillon/protocol/RecordTransfer.h"
#include "quillon/protocol/WireTexts.h"

namespace {
constexpr unsigned FILE_INFO_WAIT_MS = 100;
constexpr int BLOCK_WANTED = 0;
}  // namespace

int CUpdaterDialog::ValidateUpdateFile(const SessionForm& form) {
    if (!HasExtension(filePath, form.file.extension)) {
        return Refuse(form.file.wrongExtension);
    }
    if (IsLinkReady() == -1) {
        return Refuse(MSG_LINK_ERROR);
    }
    // A fresh information query; a mismatch is caught by the sync.
    CheckTarget();
    if (!updateFile.Open(ToUtf8(filePath))) {
        fileLength = 0;
        return Refuse(MSG_OPEN_ERROR);
    }
    updateFile.SeekToBegin();
    fileLength = updateFile.GetLength();
    if (FileMatchesModel() == -1) {
        fileLength = 0;
        updateFile.Close();
        return Refuse(MSG_NOT_COMPATIBLE);
    }
    // The whole file is read once more before the target is touched, so that no target is
    // erased for a file that cannot arrive whole.
    if (const auto damage = DamageRefusal(updateFile, form.file)) {
        fileLength = 0;
        updateFile.Close();
        return Refuse(*damage);
    }
    return 1;
}

int CUpdaterDialog::FileMatchesModel() {
    return FindLineContaining(updateFile, ModelName()) ? 1 : -1;
}

int CUpdaterDialog::SendUpdateFileInfo(const SessionForm& form) {
    bridgePort.WriteWideText(
        (std::u16string(INFO_FILE_NAME) + filePath + std::u16string(INFO_END)).c_str());
    const std::uint64_t size = RecordPartSize(updateFile, form.file.records.recordMark, fileLength);
    bridgePort.WriteWideText(
        (std::u16string(INFO_FILE_SIZE) + HexSizeText(size) + std::u16string(INFO_END)).c_str());
    SleepMs(FILE_INFO_WAIT_MS);
    return 0;
}

int CUpdaterDialog::PollTransfer(const SessionForm& form) {
    // The bar shows the state before this poll's block.
    progressBar.SetPos(ProgressPercent(bytesConsumed, fileLength));
    CReceptionBuffer buffer;
    if (!buffer.Ok()) {
        return MemoryFailure();
    }
    const auto sendStart = [this] {
        bridgePort.WriteText(CMD_UPDATE_START);
        startSent = 1;
        return NOTHING_USABLE;
    };
    if (startSent == 0 && !form.transfer.readBeforeStart) {
        return sendStart();
    }
    std::u16string info;
    const int result = ReadCompleted(bridgePort, buffer, info) > 0
                           ? MatchReply(info, form.transfer.replies, NOTHING_USABLE)
                           : NOTHING_USABLE;
    if (result != BLOCK_WANTED && result != NOTHING_USABLE) {
        return result;
    }
    // An acknowledgement read before the start command went out asks for no block.
    if (startSent == 0) {
        return sendStart();
    }
    if (result == BLOCK_WANTED && !SendBlock(form)) {
        return TRANSFER_FAILED;
    }
    return result;
}

bool CUpdaterDialog::SendBlock(const SessionForm& form) {
    return SendRecordBlock(updateFile, form.file.records.recordMark, BlockSize(), bytesConsumed,
                           [](const std::u16string& packet) {
                               return WriteWholePacket(bridgePort, packet);
                           }) >= 0;
}
