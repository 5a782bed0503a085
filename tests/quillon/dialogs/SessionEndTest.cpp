// What the updater dialogs show and announce when a session ends: the version boxes read again
// after a failure (an erase may have ended the firmware), "unknown" where the target does not
// say, and the session's last log line told to a screen reader.
#include <string>
#include <vector>

#include "quillon/dialogs/UpdaterTexts.h"
#include "tests/quillon/dialogs/UpdaterFixture.h"

namespace {

// Each case pairs a target's switches and the file the user picks with the boxes read after the
// session ends and the single announcement expected.
struct EndCase {
    const char* name;
    std::string model;
    nlohmann::json switches;
    std::string file;                // answered in the chooser; empty: the chooser is cancelled
    std::vector<int> boxes;          // the version boxes of the dialog
    std::vector<std::string> shown;  // what each box shows once the session has ended
    std::string announced;           // empty: nothing
};

const std::string KM7_FILE = "Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05.kmx";
const std::string KQVTR_FILE = "Vellmar/Update Files/KQ-VTR/KQ-VTR-1.08.kmx";
const std::vector<int> TWO_BOXES = {IDC_BOOTLOADER_BOX, IDC_FIRMWARE_BOX};
const std::vector<int> THREE_BOXES = {IDC_BOOTLOADER_BOX, IDC_FIRMWARE_BOX, IDC_DATABASE_BOX};

// gtest prints a failing parameter by its case name instead of the struct's bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionEndTest : public UpdaterTest, public testing::WithParamInterface<EndCase> {
protected:
    // The user's script is queued before the dialog runs: pick or cancel the file, read every box
    // and the updater's shown versions, then press Escape. The KQ-VTR model runs a Ckqvtr dialog.
    // Every other model runs a Cymor dialog with modelName set from the case.
    void RunCase() {
        const EndCase& c = GetParam();
        Plug(SampleTarget(c.model, c.switches));
        if (c.file.empty()) {
            // With the chooser cancelled, clicking update starts no session. The one-second wait
            // comes before the boxes are read.
            backend.User().CancelChooser().Click(IDC_UPDATE_FIRMWARE).Wait(1000);
        } else {
            Update(SAMPLES + "/" + c.file);
        }
        backend.User().Do([this](CDialog& top) {
            for (int box : GetParam().boxes) {
                shown.push_back(ToUtf8(top.GetDlgItemText(box)));
            }
            // The shown versions are copied while the dialog is still up, and are checked after it
            // has closed.
            versions = Updater()->ShownVersions();
        });
        backend.User().PressEscape();
        if (c.model == "KQ-VTR") {
            Ckqvtr dialog;
            RunDialog(dialog);
        } else {
            Cymor dialog;
            dialog.modelName = FromUtf8(c.model);
            RunDialog(dialog);
        }
    }

    std::vector<std::string> shown;
    VersionSet versions;
};

// Announcements must be exactly the one expected line, or none when the case's text is empty.
TEST_P(SessionEndTest, BoxesShowTheTargetAndTheResultIsAnnounced) {
    const EndCase& c = GetParam();
    RunCase();
    EXPECT_EQ(shown, c.shown);
    std::vector<std::u16string> announced;
    for (const AnnouncementRecord& record : backend.Announcements()) {
        announced.push_back(record.text);
    }
    if (c.announced.empty()) {
        EXPECT_TRUE(announced.empty());
    } else {
        EXPECT_EQ(announced, std::vector<std::u16string>{FromUtf8(c.announced)});
    }
    // "unknown" is what a box shows, never a version the session's record keeps.
    EXPECT_NE(versions.firmware, "unknown");
}

// An erase followed by a transfer fault at record 40 leaves the firmware "unknown" while the
// bootloader still reads "r6". A sync error happens before any erase, so "1.04" remains. An unplug
// leaves both boxes "unknown". On KQ-VTR the database box keeps "0031". A cancelled chooser
// announces nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionEndTest,
    testing::Values(EndCase{"ErasedThenTransferError",
                            "KM7-HS21",
                            {{"erase_ms", 50}, {"record_fault", "error"}, {"record_fault_at", 40}},
                            KM7_FILE,
                            TWO_BOXES,
                            {"r6", "unknown"},
                            "Firmware transfer error"},
                    EndCase{"SyncErrorLeavesTheFirmware",
                            "KM7-HS21",
                            {{"no_sync_reply", true}},
                            KM7_FILE,
                            TWO_BOXES,
                            {"r6", "1.04"},
                            "Sync error"},
                    EndCase{"UnpluggedMidTransfer",
                            "KM7-HS21",
                            {{"erase_ms", 50}, {"record_fault", "unplug"}, {"record_fault_at", 40}},
                            KM7_FILE,
                            TWO_BOXES,
                            {"unknown", "unknown"},
                            "Bramlet communication error"},
                    EndCase{"KqvtrErasedThenTransferError",
                            "KQ-VTR",
                            {{"erase_ms", 50}, {"record_fault", "error"}, {"record_fault_at", 40}},
                            KQVTR_FILE,
                            THREE_BOXES,
                            {"B2", "unknown", "0031"},
                            "Firmware transfer error"},
                    EndCase{"Success",
                            "KM7-HS21",
                            {{"erase_ms", 50}},
                            KM7_FILE,
                            TWO_BOXES,
                            {"r6", "1.05"},
                            "Update Successful, OK to disconnect"},
                    EndCase{"ChooserCancelled",
                            "KM7-HS21",
                            nlohmann::json::object(),
                            "",
                            TWO_BOXES,
                            {"r6", "1.04"},
                            ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
