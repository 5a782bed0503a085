// The update protocol every simulated target model shares: latch decoding, packet framing, the
// command table, file information, the record transfer with block acknowledgement, the fault
// switches and the erased firmware. A model states what it does differently through the hooks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimTarget.h"
#include "sim/target/FirmwareImage.h"
#include "sim/target/TargetSettings.h"

// Select patterns (GPIO1, GPIO0) at a fall of GPIO2.
constexpr std::uint8_t SELECT_PATTERN_1 = 0x01;  // GPIO1 low, GPIO0 high: report, then listen
constexpr std::uint8_t SELECT_PATTERN_2 = 0x02;  // GPIO1 high, GPIO0 low: report only

// Where the records of one transfer go.
struct RecordStream {
    // Packets opening with it are records; any other packet counts towards the block only.
    char startCode;
    CFirmwareImage* image;
    // The answer to a record whose bytes do not sum to zero.
    const char* checksumReply;
};

class CUpdateTarget : public ISimTarget {
public:
    void OnLatch(std::uint8_t latch, std::int64_t now, ISimTargetOutput& output) final;
    void OnHostByte(char byte, std::int64_t now, ISimTargetOutput& output) final;
    // Writes "bootloader" and "firmware"; the firmware is the new version after an update, and
    // empty between an erase and the next complete firmware update.
    void SaveState(nlohmann::json& targetObject) const override;

    // What tests and tools inspect after a session.
    const std::vector<std::uint8_t>& Image() const { return firmwareImage.Bytes(); }
    std::uint32_t ImageBase() const { return firmwareImage.Base(); }
    const std::string& FirmwareVersion() const { return firmware; }
    const std::string& AnnouncedFileName() const { return fileName; }
    const std::string& AnnouncedFileSize() const { return fileSize; }
    int RecordsPerBlock() const { return recordsPerBlock; }
    int PacketsReceived() const { return packetCount; }
    bool IsPowered() const;
    bool IsListening() const { return listening; }

protected:
    explicit CUpdateTarget(TargetSettings settings);

    // What differs between models.
    // Whether a fall of GPIO2 with this select pattern asks for a report.
    virtual bool ReportsOn(std::uint8_t select) const = 0;
    // The packets a report carries after the boot loader and firmware packets.
    virtual std::string ReportTail() const = 0;
    // Called after the sync answer went out for `at`, so a model can follow it up.
    virtual void AfterSyncAnswer(std::int64_t at, ISimTargetOutput& output) = 0;
    // Called when the file size line has been received, so a model can answer it.
    virtual void AfterFileSize(std::int64_t now, ISimTargetOutput& output) = 0;
    // The answer to the update start and to every full block (unless blocks answer "next").
    virtual const char* UpdateOk() const = 0;
    // Chooses the stream of a transfer that starts now.
    virtual RecordStream StartTransfer() = 0;
    // A transfer that reached its end record has been ended by the host: take the new version.
    virtual void OnUpdated() = 0;

    // For the models.
    const TargetSettings& Settings() const { return settings; }
    bool ErasedInSession() const { return erasedInSession; }
    RecordStream FirmwareStream();
    // The firmware version from the received firmware image; without a tag, the version from
    // before the first erase (or the current one when there was no erase).
    void TakeFirmwareVersion();
    // Puts a message on the wire, in two pieces when replies are split.
    void Deliver(const std::string& text, std::int64_t at, ISimTargetOutput& output);

private:
    enum class Transfer { IDLE, RECEIVING, COMPLETE, STOPPED };

    void Report(std::int64_t now, ISimTargetOutput& output);
    void StartSession();
    void HandlePacket(const std::string& packet, std::int64_t now, ISimTargetOutput& output);
    bool HandleCommand(const std::string& packet, std::int64_t now, ISimTargetOutput& output);
    bool HandleFileInfo(const std::string& packet, std::int64_t now, ISimTargetOutput& output);
    void OnSync(std::int64_t now, ISimTargetOutput& output);
    void OnErase(std::int64_t now, ISimTargetOutput& output);
    void OnUpdateStart(std::int64_t now, ISimTargetOutput& output);
    void OnUpdateEnd(std::int64_t now, ISimTargetOutput& output);
    void OnRecordPacket(const std::string& content, std::int64_t now, ISimTargetOutput& output);
    bool InjectRecordFault(std::int64_t now, ISimTargetOutput& output);
    // Takes one record into the stream's image; false (after answering) when it is refused.
    bool TakeRecord(const std::string& content, std::int64_t now, ISimTargetOutput& output);
    void Fail(const std::string& reply, std::int64_t now, ISimTargetOutput& output);
    bool UnplugsAt(UnplugPoint point, std::int64_t now, ISimTargetOutput& output);

    TargetSettings settings;
    std::string firmware;  // empty while erased
    // Set by an erase, until a complete update: what a tagless image gives back.
    std::optional<std::string> versionBeforeErase;
    CFirmwareImage firmwareImage;
    int recordsPerBlock;
    std::uint8_t latch;
    bool listening = false;
    std::string packet;
    bool inPacket = false;

    // Session state, fresh with every sync preamble.
    std::string fileName;
    std::string fileSize;
    bool erasedInSession = false;
    Transfer transfer = Transfer::IDLE;
    RecordStream stream{};
    bool updated = false;
    int packetCount = 0;
    int packetsInBlock = 0;
};
