// The USB trace for bug reports through real libusb against an emulated CP210x: what quillon-cli
// writes with --trace or QUILLON_USB_TRACE for a session and for a dongle update, checked against
// what the chip received, and a trace file that cannot be opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/usblink/UsbBridgeFactory.h"
#include "platform/usbtrace/TraceText.h"
#include "platform/usbtrace/UsbTrace.h"
#include "quillon/link/BridgePort.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The port configuration block of a CP2103 that holds the fixed record 54 CE FF CB 54 CE 00.
constexpr std::array<std::uint8_t, CP210X_PORT_CONFIG_SIZE> FIXED_PORT_BLOCK = {
    0x54, 0xCE, 0, 0, 0xFF, 0xCB, 0, 0, 0, 0, 0x54, 0xCE, 0x00};

// One trace line: its time and the rest.
struct TraceLine {
    long ms = 0;
    std::string text;
};

// Every line of the file, each checked against the trace's grammar.
std::vector<TraceLine> ReadTrace(const std::string& path) {
    static const std::regex LINE(
        "(\\d+) ((enumerate|device|list|bridge|string|ask|open|close|control|latch|flush|tx|rx|"
        "reset)( .*)?)");
    std::istringstream text(CTempDir::Read(path));
    std::vector<TraceLine> lines;
    for (std::string line; std::getline(text, line);) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, LINE)) << line;
        if (!match.empty()) {
            lines.push_back({std::stol(match[1]), match[2]});
        }
    }
    return lines;
}

std::string Words(const std::vector<TraceLine>& lines) {
    std::string all;
    for (const TraceLine& line : lines) {
        all += std::to_string(line.ms) + " " + line.text + "\n";
    }
    return all;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Each expected line (its start) appears, in this order.
void ExpectInOrder(const std::vector<TraceLine>& lines, const std::vector<std::string>& starts) {
    auto at = lines.begin();
    for (const std::string& start : starts) {
        at = std::find_if(at, lines.end(),
                          [&](const TraceLine& line) { return StartsWith(line.text, start); });
        ASSERT_NE(at, lines.end()) << "missing, or out of order: " << start << "\n" << Words(lines);
        ++at;
    }
}

// "TT RR VVVV IIII" and the data sent, as both a trace line and the chip's record show a request.
std::string RequestOf(const ReceivedControl& control) {
    char setup[20];
    std::snprintf(setup, sizeof setup, "%02X %02X %04X %04X", control.requestType, control.request,
                  control.value, control.index);
    return control.data.empty() ? setup : setup + (" " + HexText(control.data));
}

// The vendor requests of the control, ask, latch and flush lines, in their order.
std::vector<std::string> TracedVendorRequests(const std::vector<TraceLine>& lines) {
    std::vector<std::string> requests;
    for (const TraceLine& line : lines) {
        std::istringstream words(line.text);
        std::string event;
        std::string skip;
        words >> event;
        if (event == "ask") {
            words >> skip;  // the place
        } else if (event == "latch") {
            words >> skip >> skip;  // mask and state
        } else if (event != "control" && event != "flush") {
            continue;
        }
        std::string type, request, value, index, length, data;
        words >> type >> request >> value >> index >> length >> data;
        if ((std::stoi(type, nullptr, 16) & 0x60) != 0x40) {
            continue;  // a standard request: a descriptor read
        }
        std::string traced = type;
        for (const std::string* word : {&request, &value, &index, &data}) {
            if (*word != "->") {
                traced += " " + *word;
            }
        }
        requests.push_back(traced);
    }
    return requests;
}

std::vector<std::string> ReceivedVendorRequests(const CEmulatedCp210x& chip) {
    std::vector<std::string> requests;
    for (const ReceivedControl& control : chip.VendorControls()) {
        requests.push_back(RequestOf(control));
    }
    return requests;
}

// The raw bytes of the tx or rx lines, one after another.
std::string BulkBytes(const std::vector<TraceLine>& lines, const std::string& event) {
    std::string bytes;
    for (const TraceLine& line : lines) {
        if (StartsWith(line.text, event + " ")) {
            const std::string last = line.text.substr(line.text.rfind(' ') + 1);
            bytes += last == "-" ? "" : last;
        }
    }
    return bytes;
}

class UsbTraceOnEmulatedChip : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("BRAMLET_SIMULATOR");
        unsetenv(USB_TRACE_ENV);
    }

    CUsbTestbed bus;
    CTempDir dir;
    const std::string tracePath = dir.File("usb.trace");
};

// A CBridgePort session in this process: the port's setup, the latch, the bytes both ways.
TEST_F(UsbTraceOnEmulatedChip, SessionOfTheLinkLibrary) {
    CEmulatedCp210x& chip = bus.Plug();
    {
        const auto library =
            CreateUsbBridgeLibrary(std::make_shared<CUsbTrace>(tracePath, std::cerr));
        InstallUsbBridge(library.get());
        ASSERT_EQ(bridgePort.GetDeviceCount(), 1);
        ASSERT_EQ(bridgePort.Open(1), PORT_OK);
        ASSERT_EQ(bridgePort.WriteText("Hi\x7F"), PORT_OK);
        chip.SendToHost({0x00, 0x00, 0xB0, 0xB4});  // two raw zeros, then "OK"
        std::uint8_t reply[PORT_WORK_BUFFER_SIZE] = {};
        ASSERT_EQ(bridgePort.ReadBytes(reply), 2);
        ASSERT_EQ(bridgePort.Close(), PORT_OK);
        InstallUsbBridge(nullptr);
    }
    const std::vector<TraceLine> lines = ReadTrace(tracePath);
    ExpectInOrder(lines, {
                             "enumerate -> ok 1",
                             "device 1-2 10C4:EA60 " + bus.NodeOf(chip),
                             "ask 1-2 C0 FF 370B 0000 1 -> ok 04",
                             "open 1-2 claim 0 -> ok",
                             "control C0 FF 370B 0000 1 -> ok 04",
                             "control 41 00 0001 0000 0 -> ok",
                             "flush 41 12 000F 0000 0 -> ok",
                             "control 41 1E 0000 0000 4 00E10000 -> ok",
                             "control 41 03 0800 0000 0 -> ok",
                             "control 41 13 0000 0000 16 " + std::string(32, '0') + " -> ok",
                             "latch 08 00 40 FF 37E1 0008 0 -> ok",
                             "tx Hi\\x7F -> ok 3/3 B79680",
                             "rx \\xFF\\xFFOK -> ok 4/4096 0000B0B4",
                             "latch 03 03 40 FF 37E1 0303 0 -> ok",
                             "flush 41 12 000F 0000 0 -> ok",
                             "control 41 00 0000 0000 0 -> ok",
                             "close",
                         });
    EXPECT_EQ(TracedVendorRequests(lines), ReceivedVendorRequests(chip));
}

struct NamingCase {
    const char* name;
    bool option;  // --trace FILE, else QUILLON_USB_TRACE=FILE
};

class UsbTraceOfInfoRun : public UsbTraceOnEmulatedChip,
                          public testing::WithParamInterface<NamingCase> {};

// No target answers behind the emulated chip, so the run fails after Go; the trace still shows
// the dongle opened, the UART set up, the latch driven, the target's silence and the close.
TEST_P(UsbTraceOfInfoRun, ShowsTheSessionAsTheChipReceivedIt) {
    Cp210xSetup current;
    current.identity.serial = "0020000001";  // no configuration update asked for: on to Go
    const CEmulatedCp210x& chip = bus.Plug(current);
    std::vector<std::string> command = {QUILLON_CLI_PATH, "info", "--model", "KM7-HS21"};
    std::vector<std::pair<std::string, std::optional<std::string>>> environment = {
        {"XDG_STATE_HOME", dir.File("state")}};
    if (GetParam().option) {
        command.insert(command.begin() + 1, {"--trace", tracePath});
    } else {
        environment.push_back({USB_TRACE_ENV, tracePath});
    }
    const ProgramRun run = RunProgram({command, dir.Path().string(), environment});
    EXPECT_EQ(run.errors.find("USB trace"), std::string::npos) << run.errors;

    const std::vector<TraceLine> lines = ReadTrace(tracePath);
    ExpectInOrder(lines, {
                             "device 1-2 10C4:EA60 " + bus.NodeOf(chip),
                             "open 1-2 claim 0 -> ok",
                             "control 41 1E 0000 0000 4 00E10000 -> ok",
                             "control 41 03 0800 0000 0 -> ok",
                             "latch 08 00 40 FF 37E1 0008 0 -> ok",
                             "string 1-2 3 -> ok 0020000001",
                             "rx -> timeout 0/4096 -",
                             "close",
                         });
    EXPECT_EQ(TracedVendorRequests(lines), ReceivedVendorRequests(chip));
    EXPECT_EQ(BulkBytes(lines, "tx"), HexText(chip.ReceivedFromHost()));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(lines[i - 1].ms, lines[i].ms) << "times count up";
    }
}

INSTANTIATE_TEST_SUITE_P(Naming, UsbTraceOfInfoRun,
                         testing::Values(NamingCase{"Option", true},
                                         NamingCase{"Environment", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The product string of a factory CP2103 as a field of a trace line.
const std::string OLD_PRODUCT = "CP2103\\x20USB\\x20to\\x20UART\\x20Bridge\\x20Controller";

// The dongle update: the listing, the chip read, each write as the chip received it, the reset,
// and the chip found and read again.
TEST_F(UsbTraceOnEmulatedChip, DongleUpdateShowsTheConfigurationRequests) {
    Cp210xSetup setup;
    setup.partNumber = 0x03;
    setup.identity.product = "CP2103 USB to UART Bridge Controller";
    setup.portConfig = FIXED_PORT_BLOCK;
    const CEmulatedCp210x& chip = bus.Plug(setup);

    const ProgramRun run = RunProgram({{QUILLON_CLI_PATH, "--trace", tracePath, "dongle-update",
                                        "--params", SAMPLE_PARAMETERS_PATH},
                                       dir.Path().string(),
                                       {{"XDG_STATE_HOME", dir.File("state")}}});
    ASSERT_EQ(run.exitStatus, 0) << run.output << run.errors;

    const std::vector<TraceLine> lines = ReadTrace(tracePath);
    ExpectInOrder(lines,
                  {
                      "list -> ok 1",
                      "bridge 1-2 10C4:EA60 part=03 product=" + OLD_PRODUCT + " serial=0010000001",
                      "open 1-2 -> ok",
                      "control C0 FF 370B 0000 1 -> ok 03",
                      "control 80 06 0100 0000 18 -> ok 12011001000000",
                      "control 80 06 0200 0000 9 -> ok 0902",
                      "control C0 FF 370C 0000 13 -> ok 54CE0000FFCB0000000054CE00",
                      "control 40 FF 3706 0032 0 -> ok",
                      "control 40 FF 3707 0200 0 -> ok",
                      "control 40 FF 3703 0000 16 10034200720061006D006C0065007400 -> ok",
                      "control 40 FF 3702 EA61 0 -> ok",
                      "control 40 FF 3704 0000 22 ",
                      "reset -> reenumerated",
                      "close",
                      "list -> ok 1",
                      "bridge 1-2 10C4:EA61 part=03 product=Bramlet serial=0020000100",
                      "open 1-2 -> ok",
                      "close",
                  });
    std::vector<std::string> writes;
    for (const std::string& request : ReceivedVendorRequests(chip)) {
        if (StartsWith(request, "40 ")) {
            writes.push_back(request);
        }
    }
    std::vector<std::string> tracedWrites;
    for (const std::string& request : TracedVendorRequests(lines)) {
        if (StartsWith(request, "40 ")) {
            tracedWrites.push_back(request);
        }
    }
    EXPECT_EQ(tracedWrites, writes);
}

// The trace is for a bug report: a file it cannot write costs one line and never the run.
TEST_F(UsbTraceOnEmulatedChip, FileThatCannotBeOpenedLeavesTheRunAsItWas) {
    bus.Plug();
    const ProgramStart plain = {{QUILLON_CLI_PATH, "list"}, dir.Path().string()};
    ProgramStart traced = plain;
    traced.command.insert(traced.command.begin() + 1, {"--trace", dir.File("missing/usb.trace")});
    const ProgramRun expected = RunProgram(plain);
    const ProgramRun run = RunProgram(traced);
    EXPECT_EQ(run.exitStatus, expected.exitStatus);
    EXPECT_EQ(run.output, expected.output);
    EXPECT_EQ(run.errors, expected.errors + "USB trace: cannot open " +
                              dir.File("missing/usb.trace") +
                              " (No such file or directory); going on without a trace\n");
}

}  // namespace
