// Runs the updater dialogs through the headless backend on the virtual clock against one
// simulated dongle, recording what the dialog shows and what crossed the wire. UpdaterTest
// holds what both dialogs' tests share; CymorTest and KqvtrTest run their own dialog.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/text/WideText.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/Cymor.h"
#include "quillon/link/BridgePort.h"
#include "quillon/protocol/GenericTarget.h"
#include "sim/target/GenericTarget.h"
#include "sim/target/KqvtrTarget.h"
#include "tests/quillon/history/TempStateHome.h"
#include "tests/support/ScriptChecks.h"
#include "tests/support/TempDir.h"

inline const std::string SAMPLES = QUILLON_SAMPLES_DIR;

// The log of a session as a pattern: its time stamps vary.
inline const std::string STAMP = R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \d{4}\n)";
inline const std::string START_LINES = "Start Update: " + STAMP + "\r\nDo not disconnect\r\n";
inline const std::string END_LINES =
    "End Update: " + STAMP + "\r\nUpdate Successful, OK to disconnect\r\n";
// The latch write that makes the target report, and the one that leaves the lines idle at the
// end of a session.
inline constexpr const char* SELECT_2 = "03 02";
inline const std::string IDLE_SELECT = "03 03";
inline const std::string KM7_FIRMWARE = "KM7-HS21-1.05.kmx";
inline const std::string SUCCESS = "Update Successful, OK to disconnect";

inline int Count(const std::vector<std::string>& items, const std::string& item) {
    return static_cast<int>(std::count(items.begin(), items.end(), item));
}

inline std::string Escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([\[\]().*+?])"), R"(\$&)");
}

inline bool LogMatches(const std::string& log, const std::string& pattern) {
    return std::regex_match(log, std::regex(pattern));
}

inline std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool IsUpdater(const CDialog& dialog) {
    return dynamic_cast<const CUpdaterDialog*>(&dialog) != nullptr;
}

// The last text of every control of the updater, and the progress positions in order.
class CUpdaterRecorder final : public IHeadlessObserver {
public:
    void ControlTextChanged(const CDialog& dialog, int controlId,
                            std::u16string_view text) override {
        if (IsUpdater(dialog)) {
            texts[controlId] = ToUtf8(text);
        }
    }
    void ProgressChanged(const CDialog& dialog, int controlId, int pos, int, int) override {
        if (IsUpdater(dialog) && controlId == IDC_PROGRESS_BAR) {
            progress.push_back(pos);
        }
    }
    std::string Text(int id) const {
        const auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }

    std::map<int, std::string> texts;
    std::vector<int> progress;
};

class UpdaterTest : public testing::Test {
public:
    // The model's sample state, with extra keys.
    static nlohmann::json SampleTarget(const std::string& model,
                                       const nlohmann::json& extra = nlohmann::json::object()) {
        std::ifstream in(SAMPLES + "/sim/" + model + ".json");
        nlohmann::json target = nlohmann::json::parse(in)["dongles"][0]["target"];
        target.update(extra);
        return target;
    }

protected:
    void SetUp() override {
        InstallClock(&clock);
        InstallUiBackend(&backend);
        backend.SetObserver(&recorder);
        recordsPerBlock = 0;
        bootloaderVersion.clear();
    }

    void TearDown() override {
        ExpectScriptPlayedOut(backend.User());
        bridgePort.Close();
        InstallUsbBridge(nullptr);
        InstallUiBackend(nullptr);
        InstallClock(nullptr);
    }

    // Plugs in one dongle whose target is described by target (simulator state keys) and
    // connects it, as the main window's Connect does.
    void Plug(const nlohmann::json& target) {
        const nlohmann::json state = {
            {"dongles", {{{"serial", "0020001234"}, {"target", target}}}}};
        CTempDir::Write(StatePath(), state.dump());
        library = std::make_unique<CSimUsbBridge>(StatePath(), TracePath());
        InstallUsbBridge(library.get());
        ASSERT_EQ(bridgePort.Open(1), PORT_OK);
    }

    static std::string SampleFile(const std::string& model, const std::string& name) {
        return SAMPLES + "/Vellmar/UpdateFiles/" + model + "/" + name;
    }
    static std::string KqvtrFile(const std::string& name) {
        return SAMPLES + "/Vellmar/Update Files/KQ-VTR/" + name;
    }

    // Runs the dialog with the user script already queued; returns DoModal's result. The script
    // is checked when the test ends.
    int RunDialog(CDialog& dialog) {
        const int result = dialog.DoModal();
        EXPECT_FALSE(backend.LimitHit()) << backend.LimitReason();
        return result;
    }

    // Clicks an update button with path as the chooser's answer and waits for the session's end.
    CScriptedUser& Update(const std::string& path, int button = IDC_UPDATE_FIRMWARE) {
        return backend.User().AnswerChooser(FromUtf8(path)).Click(button).WaitUntil([this] {
            return SessionOver();
        });
    }

    // Two attempts that are no session: the chooser cancelled, then a firmware file refused.
    void CancelThenPickARefusedFile() {
        backend.User()
            .CancelChooser()
            .Click(IDC_UPDATE_FIRMWARE)
            .Wait(1000)
            .AnswerChooser(FromUtf8(dir.Put("firmware.hex", "KM7-HS21\r\n:00000001FF\r\n")))
            .Click(IDC_UPDATE_FIRMWARE)
            .Wait(1000)
            .PressEscape();
    }

    const CUpdaterDialog* Updater() const {
        return dynamic_cast<const CUpdaterDialog*>(backend.TopDialog());
    }
    bool SessionOver() const { return Updater() == nullptr || Updater()->busy == 0; }

    template <class TargetClass>
    TargetClass& TargetAs() {
        library->Bramlet().Update();
        return dynamic_cast<TargetClass&>(library->Bramlet().Target(0));
    }

    std::string Log() const { return recorder.Text(IDC_LOG_BOX); }

    // What the host wrote, one entry per write, and the latch writes, from the trace.
    std::vector<std::string> Trace(const std::string& event) const {
        std::ifstream in(TracePath());
        std::vector<std::string> details;
        for (std::string line; std::getline(in, line);) {
            const std::string marker = " " + event + " ";
            const auto at = line.find(marker);
            if (at != std::string::npos) {
                details.push_back(line.substr(at + marker.size()));
            }
        }
        return details;
    }
    int CountWrites(const std::string& text) const {
        int count = 0;
        for (const std::string& tx : Trace("tx")) {
            count += tx == text ? 1 : 0;
        }
        return count;
    }

    std::string StatePath() const { return dir.File("state.json"); }
    std::string TracePath() const { return dir.File("trace.txt"); }

    CTempDir dir;
    CTempStateHome stateHome;  // every session ends in the history
    CVirtualClock clock{1'000'000};
    CHeadlessBackend backend;
    CUpdaterRecorder recorder;
    std::unique_ptr<CSimUsbBridge> library;
};

class CymorTest : public UpdaterTest {
protected:
    int Run(const std::u16string& model) {
        Cymor dialog;
        dialog.modelName = model;
        return RunDialog(dialog);
    }
    CGenericTarget& Target() { return TargetAs<CGenericTarget>(); }
};

class KqvtrTest : public UpdaterTest {
protected:
    int Run() {
        Ckqvtr dialog;
        return RunDialog(dialog);
    }
    CKqvtrTarget& Target() { return TargetAs<CKqvtrTarget>(); }
};
