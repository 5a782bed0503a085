// A run of quillon-cli in this process as main runs it, on the simulated Bramlet and the virtual
// clock, with the history in a temporary state folder and the outputs captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bridgeconfig/SimBridgeConfig.h"
#include "platform/clock/Clock.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/cli/CliCommands.h"
#include "quillon/cli/CliOptions.h"
#include "tests/quillon/cli/SampleFiles.h"
#include "tests/quillon/history/TempStateHome.h"
#include "tests/support/TempDir.h"

inline nlohmann::json Dongle(const std::string& serial, const std::string& model) {
    return {{"serial", serial}, {"target", {{"model", model}, {"firmware", "1.04"}}}};
}

class CliRunTest : public testing::Test {
protected:
    void SetUp() override { InstallClock(&clock); }
    void TearDown() override {
        InstallUsbBridge(nullptr);
        InstallClock(nullptr);
    }

    void Plug(const nlohmann::json& dongles) {
        CTempDir::Write(StatePath(), nlohmann::json{{"dongles", dongles}}.dump());
        library = std::make_unique<CSimUsbBridge>(StatePath());
        InstallUsbBridge(library.get());
    }

    // Parses the arguments and runs the command; the outputs of earlier runs are dropped.
    int Run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        std::vector<const char*> argv = {"quillon-cli"};
        for (const std::string& arg : args) {
            argv.push_back(arg.c_str());
        }
        CliOptions options;
        const int parsed =
            ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, out, err);
        if (parsed >= 0) {
            return parsed;
        }
        return RunCommand(
            options, [this] { return std::make_unique<CSimBridgeConfig>(StatePath()); }, out, err,
            false);
    }

    // Standard output read as one JSON value: fails the test when anything else is there.
    nlohmann::json OutJson() const {
        nlohmann::json value = nlohmann::json::parse(out.str(), nullptr, false);
        EXPECT_FALSE(value.is_discarded()) << out.str();
        return value;
    }

    std::string StatePath() const { return dir.File("state.json"); }
    nlohmann::json State() const { return nlohmann::json::parse(CTempDir::Read(StatePath())); }

    CTempDir dir;
    CTempStateHome stateHome;
    CVirtualClock clock{1'000'000};
    std::unique_ptr<CSimUsbBridge> library;
    std::ostringstream out;
    std::ostringstream err;
};
