// The shared update protocol: latch decoding, the report, the command table, the record transfer
// with block acknowledgement, and the fault switches.
#include "sim/target/UpdateTarget.h"

#include <array>
#include <utility>

#include "sim/target/IntelHexRecord.h"
#include "sim/target/TargetBlockSize.h"
#include "sim/target/TargetTexts.h"

namespace {

// GPIO latch bits as the target sees them.
constexpr std::uint8_t SELECT_LINES = 0x03;    // GPIO1, GPIO0
constexpr std::uint8_t ATTENTION_LINE = 0x04;  // GPIO2: a fall asks for a report
constexpr std::uint8_t POWER_LINE = 0x08;      // GPIO3: low powers the target
// The bridge's latch before the host first drives it: every line high, target unpowered.
constexpr std::uint8_t LATCH_AT_START = 0xFF;

// A host packet longer than this is noise: the host never writes more than 4095 bytes at once.
constexpr std::size_t PACKET_LIMIT = 4096;

struct FaultReply {
    RecordFault fault;
    const char* reply;
};

constexpr std::array<FaultReply, 4> FAULT_REPLIES{{
    {RecordFault::BAD_PARSE, RES_UPDATE_BAD_PARSE},
    {RecordFault::INNER, RES_UPDATE_INNER},
    {RecordFault::OUTER, RES_UPDATE_OUTER},
    {RecordFault::ERROR_REPLY, RES_UPDATE_ERROR},
}};

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The payload of "[info<name>payload]".
std::string Payload(const std::string& packet, const char* prefix) {
    std::size_t start = std::char_traits<char>::length(prefix);
    return packet.substr(start, packet.size() - start - 1);
}

}  // namespace

CUpdateTarget::CUpdateTarget(TargetSettings settings)
    : settings(std::move(settings)),
      firmware(this->settings.firmware),
      recordsPerBlock(this->settings.blockSize > 0
                          ? this->settings.blockSize
                          : TargetRecordsPerBlock(this->settings.model, this->settings.bootloader)),
      latch(LATCH_AT_START) {}

bool CUpdateTarget::IsPowered() const {
    return (latch & POWER_LINE) == 0;
}

void CUpdateTarget::OnLatch(std::uint8_t newLatch, std::int64_t now, ISimTargetOutput& output) {
    bool wasPowered = IsPowered();
    bool attentionFell = (latch & ATTENTION_LINE) != 0 && (newLatch & ATTENTION_LINE) == 0;
    latch = newLatch;
    if (!IsPowered()) {
        // Losing power drops whatever the target was doing.
        listening = false;
        inPacket = false;
        if (wasPowered) {
            StartSession();
        }
        return;
    }
    std::uint8_t select = latch & SELECT_LINES;
    if (attentionFell && ReportsOn(select)) {
        Report(now, output);
    }
    bool nowListening = select == SELECT_PATTERN_1 && (latch & ATTENTION_LINE) == 0;
    if (nowListening && !listening) {
        StartSession();
    }
    listening = nowListening;
}

void CUpdateTarget::Report(std::int64_t now, ISimTargetOutput& output) {
    std::int64_t at = now + settings.replyMicros;
    if (settings.leadingZeros > 0) {
        output.SendRaw(std::string(static_cast<std::size_t>(settings.leadingZeros), '\0'), at);
    }
    Deliver(REPORT_BOOTLOADER + settings.bootloader + "]" + REPORT_MODEL + settings.reportedModel +
                ">" + firmware + "]" + ReportTail(),
            at, output);
}

void CUpdateTarget::StartSession() {
    inPacket = false;
    fileName.clear();
    fileSize.clear();
    erasedInSession = false;
    transfer = Transfer::IDLE;
    updated = false;
    packetCount = 0;
    packetsInBlock = 0;
}

void CUpdateTarget::OnHostByte(char byte, std::int64_t now, ISimTargetOutput& output) {
    if (!listening || transfer == Transfer::STOPPED) {
        return;
    }
    if (byte == '[') {
        packet.assign(1, byte);
        inPacket = true;
        return;
    }
    if (!inPacket) {
        return;  // line feeds and anything else between packets
    }
    packet.push_back(byte);
    if (byte == ']') {
        inPacket = false;
        HandlePacket(packet, now, output);
    } else if (packet.size() >= PACKET_LIMIT) {
        inPacket = false;
    }
}

void CUpdateTarget::HandlePacket(const std::string& text, std::int64_t now,
                                 ISimTargetOutput& output) {
    if (HandleCommand(text, now, output) || HandleFileInfo(text, now, output)) {
        return;
    }
    if (transfer == Transfer::RECEIVING) {
        OnRecordPacket(text.substr(1, text.size() - 2), now, output);
    }
}

bool CUpdateTarget::HandleCommand(const std::string& text, std::int64_t now,
                                  ISimTargetOutput& output) {
    using Handler = void (CUpdateTarget::*)(std::int64_t, ISimTargetOutput&);
    struct Command {
        const char* text;
        Handler handler;
    };
    static constexpr std::array<Command, 4> COMMANDS{{
        {CMD_SYNC, &CUpdateTarget::OnSync},
        {CMD_ERASE, &CUpdateTarget::OnErase},
        {CMD_UPDATE_START, &CUpdateTarget::OnUpdateStart},
        {CMD_UPDATE_END, &CUpdateTarget::OnUpdateEnd},
    }};
    for (const Command& command : COMMANDS) {
        if (text == command.text) {
            (this->*command.handler)(now, output);
            return true;
        }
    }
    return false;
}

bool CUpdateTarget::HandleFileInfo(const std::string& text, std::int64_t now,
                                   ISimTargetOutput& output) {
    if (StartsWith(text, INFO_FILE_NAME)) {
        fileName = Payload(text, INFO_FILE_NAME);
        return true;
    }
    if (StartsWith(text, INFO_FILE_SIZE)) {
        fileSize = Payload(text, INFO_FILE_SIZE);
        AfterFileSize(now, output);
        return true;
    }
    return false;
}

void CUpdateTarget::OnSync(std::int64_t now, ISimTargetOutput& output) {
    if (UnplugsAt(UnplugPoint::SYNC, now, output) || settings.noSyncReply) {
        return;
    }
    std::int64_t at =
        now + (settings.lateSyncReply ? LATE_SYNC_REPLY_MICROS : settings.replyMicros);
    Deliver(RES_SYNC_OK, at, output);
    AfterSyncAnswer(at, output);
}

void CUpdateTarget::OnErase(std::int64_t now, ISimTargetOutput& output) {
    if (UnplugsAt(UnplugPoint::ERASE, now, output)) {
        return;
    }
    // The flash is erased whether or not the erase is ever confirmed, and stays erased across
    // sessions and power cycles: no firmware to report until an update completes.
    if (!versionBeforeErase) {
        versionBeforeErase = firmware;
    }
    firmware.clear();
    erasedInSession = true;
    if (settings.eraseNeverConfirmed) {
        return;
    }
    Deliver(RES_ERASE_OK, now + settings.eraseMicros, output);
}

void CUpdateTarget::OnUpdateStart(std::int64_t now, ISimTargetOutput& output) {
    if (UnplugsAt(UnplugPoint::START, now, output)) {
        return;
    }
    stream = StartTransfer();
    stream.image->Clear();
    transfer = Transfer::RECEIVING;
    updated = false;
    packetCount = 0;
    packetsInBlock = 0;
    Deliver(UpdateOk(), now + settings.replyMicros, output);
}

void CUpdateTarget::OnUpdateEnd(std::int64_t now, ISimTargetOutput& output) {
    if (UnplugsAt(UnplugPoint::END, now, output) || settings.endNeverConfirmed) {
        return;
    }
    if (transfer == Transfer::COMPLETE && !updated) {
        updated = true;
        OnUpdated();
    }
    Deliver(RES_UPDATE_END, now + settings.replyMicros, output);
}

void CUpdateTarget::OnRecordPacket(const std::string& content, std::int64_t now,
                                   ISimTargetOutput& output) {
    ++packetCount;
    ++packetsInBlock;
    if (InjectRecordFault(now, output)) {
        return;
    }
    // Packets that are not records of this stream (the host forwards a file's last line
    // whatever it holds) count towards the block but carry nothing.
    if (!content.empty() && content.front() == stream.startCode &&
        !TakeRecord(content, now, output)) {
        return;
    }
    if (transfer == Transfer::COMPLETE) {
        Deliver(RES_UPDATE_COMPLETE, now + settings.replyMicros, output);
        return;
    }
    if (packetsInBlock >= recordsPerBlock) {
        packetsInBlock = 0;
        Deliver(settings.blockReplyNext ? RES_UPDATE_NEXT : UpdateOk(), now + settings.replyMicros,
                output);
    }
}

bool CUpdateTarget::InjectRecordFault(std::int64_t now, ISimTargetOutput& output) {
    if (settings.recordFault == RecordFault::NONE || packetCount != settings.recordFaultAt) {
        return false;
    }
    transfer = Transfer::STOPPED;
    if (settings.recordFault == RecordFault::UNPLUG) {
        output.Unplug(now);
    }
    for (const FaultReply& entry : FAULT_REPLIES) {
        if (entry.fault == settings.recordFault) {
            Deliver(entry.reply, now + settings.replyMicros, output);
        }
    }
    return true;
}

bool CUpdateTarget::TakeRecord(const std::string& content, std::int64_t now,
                               ISimTargetOutput& output) {
    HexRecord record;
    switch (ParseHexRecord(content, record, stream.startCode)) {
        case HexParse::MALFORMED:
            Fail(RES_UPDATE_BAD_PARSE, now, output);
            return false;
        case HexParse::BAD_CHECKSUM:
            Fail(stream.checksumReply, now, output);
            return false;
        case HexParse::OK:
            break;
    }
    if (!stream.image->Apply(record)) {
        Fail(RES_UPDATE_BAD_PARSE, now, output);
        return false;
    }
    if (record.type == HEX_END_OF_FILE) {
        transfer = Transfer::COMPLETE;
    }
    return true;
}

void CUpdateTarget::Fail(const std::string& reply, std::int64_t now, ISimTargetOutput& output) {
    transfer = Transfer::STOPPED;
    Deliver(reply, now + settings.replyMicros, output);
}

bool CUpdateTarget::UnplugsAt(UnplugPoint point, std::int64_t now, ISimTargetOutput& output) {
    if (settings.unplugAt != point) {
        return false;
    }
    output.Unplug(now);
    return true;
}

RecordStream CUpdateTarget::FirmwareStream() {
    return {HEX_START_CODE, &firmwareImage, RES_UPDATE_FIRMWARE_CHECKSUM};
}

void CUpdateTarget::TakeFirmwareVersion() {
    firmware = firmwareImage.Version().value_or(versionBeforeErase.value_or(firmware));
    versionBeforeErase.reset();
}

void CUpdateTarget::Deliver(const std::string& text, std::int64_t at, ISimTargetOutput& output) {
    if (!settings.splitReplies || text.size() < 2) {
        output.Send(text, at);
        return;
    }
    // Cut inside the first packet, so the first piece holds no "]" and the host must read again.
    std::size_t close = text.find(']');
    std::size_t cut = (close == std::string::npos ? text.size() : close) / 2;
    if (cut == 0) {
        cut = 1;
    }
    output.Send(text.substr(0, cut), at);
    output.Send(text.substr(cut), at + settings.splitGapMicros);
}

void CUpdateTarget::SaveState(nlohmann::json& targetObject) const {
    targetObject["bootloader"] = settings.bootloader;
    targetObject["firmware"] = firmware;
}
