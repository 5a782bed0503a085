// The simulated configuration library over a state file: the device list, values stored until
// the reset writes them, the part number and the parts never written, fault switches, unplugging
// while open, and the start-up choice.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/bridgeconfig/SimBridgeConfig.h"
#include "sim/SimulatorSwitch.h"
#include "tests/support/TempDir.h"

namespace {

using Json = nlohmann::json;

const Json DONGLES = Json::parse(R"({"dongles": [
    {"serial": "0010000001", "product": "First"},
    {"serial": "0010000002", "attached": false},
    {"serial": "0010000003", "product": "Third", "vid": 4292, "pid": 60000, "power": 50,
     "version": 256, "port_config": "00000000000000", "serial_readable": false,
     "target": {"model": "KM7-HS21", "firmware": "1.2"}}
]})");

class SimBridgeConfigTest : public testing::Test {
protected:
    void SetUp() override { Save(DONGLES); }

    void Save(const Json& document) const { std::ofstream(path) << document.dump(2); }
    Json Load() const {
        std::ifstream in(path);
        return Json::parse(in);
    }
    BridgeConfigHandle OpenLast(CSimBridgeConfig& library) const {
        BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
        EXPECT_EQ(library.Open(1, &handle), CONFIG_SUCCESS);
        return handle;
    }
    // Stores a whole new configuration in the open chip.
    static void StoreNewValues(CSimBridgeConfig& library, BridgeConfigHandle handle) {
        EXPECT_EQ(library.SetVid(handle, 0x1234), CONFIG_SUCCESS);
        EXPECT_EQ(library.SetPid(handle, 0xABCD), CONFIG_SUCCESS);
        EXPECT_EQ(library.SetProductString(handle, "Bramlet2", 8, true), CONFIG_SUCCESS);
        EXPECT_EQ(library.SetSerialNumber(handle, "0020000042", 10, true), CONFIG_SUCCESS);
        EXPECT_EQ(library.SetMaxPower(handle, 44), CONFIG_SUCCESS);
        EXPECT_EQ(library.SetDeviceVersion(handle, 0x010A), CONFIG_SUCCESS);
        const BridgePortConfig port{0xCE54, 0xCBFF, 0xCE54, 0x00};
        EXPECT_EQ(library.SetPortConfig(handle, &port), CONFIG_SUCCESS);
    }

    CTempDir dir;
    std::string path = (dir.Path() / "state.json").string();
};

TEST_F(SimBridgeConfigTest, ListsAttachedDonglesInFileOrder) {
    CSimBridgeConfig library(path);
    std::uint32_t count = 0;
    ASSERT_EQ(library.GetNumDevices(&count), CONFIG_SUCCESS);
    EXPECT_EQ(count, 2u);
    char text[CONFIG_PRODUCT_STRING_SIZE] = {};
    ASSERT_EQ(library.GetProductString(1, text, CONFIG_RETURN_SERIAL_NUMBER), CONFIG_SUCCESS);
    EXPECT_STREQ(text, "0010000003");
    ASSERT_EQ(library.GetProductString(1, text, CONFIG_RETURN_DESCRIPTION), CONFIG_SUCCESS);
    EXPECT_STREQ(text, "Third");
    EXPECT_EQ(library.GetProductString(2, text, CONFIG_RETURN_DESCRIPTION),
              CONFIG_DEVICE_NOT_FOUND);
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(library.Open(2, &handle), CONFIG_DEVICE_NOT_FOUND);
    EXPECT_EQ(handle, INVALID_CONFIG_HANDLE);
}

// Kept to a place, the library reaches no other dongle by index and takes no claim of one, so
// another program can still claim it.
TEST_F(SimBridgeConfigTest, KeptToAPlaceNoOtherDongleIsClaimed) {
    CSimBridgeConfig library(path);
    CSimBridgeConfig other(path);
    library.KeepToPlace("sim:3");  // the second dongle listed: the file's second is unplugged
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(library.HoldDongle(0), CONFIG_DEVICE_NOT_FOUND);
    EXPECT_EQ(library.Open(0, &handle), CONFIG_DEVICE_NOT_FOUND);
    EXPECT_EQ(handle, INVALID_CONFIG_HANDLE);
    EXPECT_EQ(library.HeldPlace(), std::nullopt);
    EXPECT_EQ(other.HoldDongle(0), CONFIG_SUCCESS) << "the first dongle's claim stays free";
    other.ReleaseDongle();

    ASSERT_EQ(library.HoldDongle(1), CONFIG_SUCCESS);
    EXPECT_EQ(library.HeldPlace(), "sim:3");
    library.ReleaseDongle();
}

// The dongle's claim, shared with the link: the tool holds it across its Closes and its Reset, so
// another program (here a second library on the file) cannot take the dongle between them.
TEST_F(SimBridgeConfigTest, HeldDongleStaysClaimedAcrossCloseAndResetUntilReleased) {
    CSimBridgeConfig library(path);
    CSimBridgeConfig other(path);
    ASSERT_EQ(library.HoldDongle(1), CONFIG_SUCCESS);
    BridgeConfigHandle handle = OpenLast(library);
    StoreNewValues(library, handle);
    EXPECT_EQ(library.Reset(handle), CONFIG_SUCCESS);
    EXPECT_EQ(library.Close(handle), CONFIG_SUCCESS);

    BridgeConfigHandle refused = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(other.Open(1, &refused), CONFIG_DEVICE_IO_FAILED);
    EXPECT_EQ(other.OpenRefusedInUse(), "in use by another program");  // this process holds it
    EXPECT_EQ(other.HoldDongle(1), CONFIG_DEVICE_IO_FAILED);
    BridgeConfigHandle first = INVALID_CONFIG_HANDLE;
    EXPECT_EQ(other.Open(0, &first), CONFIG_SUCCESS) << "the other dongle is free meanwhile";
    EXPECT_EQ(other.OpenRefusedInUse(), std::nullopt);
    handle = OpenLast(library);  // read again after the reset, still under the claim
    EXPECT_EQ(library.Close(handle), CONFIG_SUCCESS);

    library.ReleaseDongle();
    EXPECT_EQ(other.Open(1, &refused), CONFIG_SUCCESS);
}

// A dongle whose "locked" key is true reads as a locked chip and takes no write; the others are
// unlocked.
TEST_F(SimBridgeConfigTest, LockedDongleReadsLockedAndTakesNoWrite) {
    Json dongles = DONGLES;
    dongles["dongles"][0]["locked"] = true;
    Save(dongles);
    CSimBridgeConfig library(path);
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    ASSERT_EQ(library.Open(0, &handle), CONFIG_SUCCESS);
    std::uint8_t lock = 0;
    ASSERT_EQ(library.GetLockByte(handle, &lock), CONFIG_SUCCESS);
    EXPECT_EQ(lock, 0xF0);
    EXPECT_EQ(library.SetVid(handle, 0x1234), CONFIG_COMMAND_FAILED);
    EXPECT_EQ(library.Reset(handle), CONFIG_SUCCESS);
    EXPECT_EQ(Load()["dongles"][0].value("vid", SIM_DEFAULT_VID), SIM_DEFAULT_VID);
    EXPECT_EQ(library.Close(handle), CONFIG_SUCCESS);

    handle = OpenLast(library);
    ASSERT_EQ(library.GetLockByte(handle, &lock), CONFIG_SUCCESS);
    EXPECT_EQ(lock, CONFIG_UNLOCKED);
}

TEST_F(SimBridgeConfigTest, ResetWritesStoredValuesIntoTheDonglesEntry) {
    CSimBridgeConfig library(path);
    const BridgeConfigHandle handle = OpenLast(library);
    StoreNewValues(library, handle);

    // Until the reset the chip still shows its old configuration, on the bus and in the file.
    std::uint16_t vid = 0;
    ASSERT_EQ(library.GetDeviceVid(handle, &vid), CONFIG_SUCCESS);
    EXPECT_EQ(vid, 0x10C4);
    EXPECT_EQ(Load(), DONGLES);

    ASSERT_EQ(library.Reset(handle), CONFIG_SUCCESS);
    ASSERT_EQ(library.Close(handle), CONFIG_SUCCESS);
    Json expected = DONGLES;
    Json& entry = expected["dongles"][2];
    entry["vid"] = 0x1234;
    entry["pid"] = 0xABCD;
    entry["product"] = "Bramlet2";
    entry["serial"] = "0020000042";
    entry["power"] = 44;
    entry["version"] = 0x010A;
    entry["port_config"] = "54CEFFCB54CE00";
    entry["attached"] = true;
    EXPECT_EQ(Load(), expected);
}

TEST_F(SimBridgeConfigTest, CloseWithoutResetLeavesTheFileAlone) {
    CSimBridgeConfig library(path);
    const BridgeConfigHandle handle = OpenLast(library);
    StoreNewValues(library, handle);
    EXPECT_EQ(library.Close(handle), CONFIG_SUCCESS);
    EXPECT_EQ(library.Close(handle), CONFIG_INVALID_HANDLE);
    EXPECT_EQ(Load(), DONGLES);
}

TEST_F(SimBridgeConfigTest, DongleChangedWhileOpenFailsAndIsNotOverwritten) {
    CSimBridgeConfig library(path);
    const BridgeConfigHandle handle = OpenLast(library);
    StoreNewValues(library, handle);
    Json swapped = DONGLES;
    swapped["dongles"][2]["serial"] = "0019999999";
    Save(swapped);
    EXPECT_EQ(library.SetVid(handle, 0x1111), CONFIG_DEVICE_IO_FAILED);
    EXPECT_EQ(library.Reset(handle), CONFIG_DEVICE_IO_FAILED);
    EXPECT_EQ(Load(), swapped);
}

TEST_F(SimBridgeConfigTest, TextsBeyondTheChipsLimitsAreRefused) {
    CSimBridgeConfig library(path);
    const BridgeConfigHandle handle = OpenLast(library);
    const std::string longText(127, 'A');
    EXPECT_EQ(library.SetSerialNumber(handle, longText.c_str(), 64, true),
              CONFIG_INVALID_PARAMETER);
    EXPECT_EQ(library.SetProductString(handle, longText.c_str(), 127, true),
              CONFIG_INVALID_PARAMETER);
    EXPECT_EQ(library.SetSerialNumber(handle, longText.c_str(), 63, true), CONFIG_SUCCESS);
    EXPECT_EQ(library.SetProductString(handle, longText.c_str(), 126, true), CONFIG_SUCCESS);
}

TEST_F(SimBridgeConfigTest, PartNumberComesFromTheEntryOrStandsForACp2103) {
    const std::pair<Json, std::uint8_t> cases[] = {
        {Json(), PART_CP2103},
        {Json(PART_CP2104), PART_CP2104},
        {Json(PART_CP2102N_QFN20), PART_CP2102N_QFN20},
        {Json("4"), PART_CP2103},
        {Json(256), PART_CP2103},
    };
    for (const auto& [key, expected] : cases) {
        Json document = DONGLES;
        if (!key.is_null()) {
            document["dongles"][2][SIM_KEY_PART_NUMBER] = key;
        }
        Save(document);
        CSimBridgeConfig library(path);
        const BridgeConfigHandle handle = OpenLast(library);
        std::uint8_t part = 0;
        EXPECT_EQ(library.GetPartNumber(handle, &part), CONFIG_SUCCESS) << key;
        EXPECT_EQ(part, expected) << key;
    }
}

TEST_F(SimBridgeConfigTest, PartNeverWrittenKeepsItsConfiguration) {
    Json document = DONGLES;
    document["dongles"][2][SIM_KEY_PART_NUMBER] = PART_CP2104;
    Save(document);
    CSimBridgeConfig library(path);
    const BridgeConfigHandle handle = OpenLast(library);
    const BridgePortConfig port{0xCE54, 0xCBFF, 0xCE54, 0x00};
    const int statuses[] = {
        library.SetVid(handle, 0x1234),
        library.SetPid(handle, 0xABCD),
        library.SetProductString(handle, "Bramlet2", 8, true),
        library.SetSerialNumber(handle, "0020000042", 10, true),
        library.SetMaxPower(handle, 44),
        library.SetDeviceVersion(handle, 0x010A),
        library.SetPortConfig(handle, &port),
    };
    for (const int status : statuses) {
        EXPECT_EQ(status, CONFIG_FUNCTION_NOT_SUPPORTED);
    }
    ASSERT_EQ(library.Reset(handle), CONFIG_SUCCESS);
    const SimDongleConfig after = ParseDongle(Load()["dongles"][2]);
    const SimDongleConfig before = ParseDongle(document["dongles"][2]);
    EXPECT_EQ(after.vid, before.vid);
    EXPECT_EQ(after.pid, before.pid);
    EXPECT_EQ(after.product, before.product);
    EXPECT_EQ(after.serial, before.serial);
    EXPECT_EQ(after.power, before.power);
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.portConfig, before.portConfig);
}

struct FaultCase {
    const char* operation;
    Json fault;
    // Statuses of count, open, set serial number and reset, in that order.
    std::array<int, 4> statuses;
    const char* serialAfter;
};

// Test names show the case, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.operation;
}

const FaultCase FAULT_CASES[] = {
    {"GetNumDevices", CONFIG_DEVICE_NOT_FOUND, {CONFIG_DEVICE_NOT_FOUND, 0, 0, 0}, "0020000042"},
    // Later calls get the handle as the failed open left it.
    {"Open", CONFIG_DEVICE_IO_FAILED, {0, CONFIG_DEVICE_IO_FAILED, 1, 1}, "0010000003"},
    {"SetSerialNumber",
     CONFIG_INVALID_PARAMETER,
     {0, 0, CONFIG_INVALID_PARAMETER, 0},
     "0010000003"},
    {"Reset", CONFIG_COMMAND_FAILED, {0, 0, 0, CONFIG_COMMAND_FAILED}, "0010000003"},
    // A write the chip acknowledges and drops.
    {"SetSerialNumber", SIM_FAULT_SILENT, {0, 0, 0, 0}, "0010000003"},
    // Only Set operations can drop a value; elsewhere the word is no fault.
    {"Reset", SIM_FAULT_SILENT, {0, 0, 0, 0}, "0020000042"},
};

class SimBridgeConfigFaultTest : public SimBridgeConfigTest,
                                 public testing::WithParamInterface<FaultCase> {};

// The switched operation returns its status and has no effect; the others work as before.
TEST_P(SimBridgeConfigFaultTest, SwitchedOperationFailsWithItsStatus) {
    const FaultCase& c = GetParam();
    Json document = DONGLES;
    document[SIM_KEY_CONFIG_FAULTS][c.operation] = c.fault;
    Save(document);
    CSimBridgeConfig library(path);

    std::uint32_t count = 0;
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    std::array<int, 4> statuses{};
    statuses[0] = library.GetNumDevices(&count);
    statuses[1] = library.Open(1, &handle);
    statuses[2] = library.SetSerialNumber(handle, "0020000042", 10, true);
    statuses[3] = library.Reset(handle);
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(Load()["dongles"][2]["serial"], c.serialAfter);
}

INSTANTIATE_TEST_SUITE_P(Switches, SimBridgeConfigFaultTest, testing::ValuesIn(FAULT_CASES),
                         [](const auto& info) {
                             return std::string(info.param.operation) +
                                    (info.param.fault.is_string() ? "Silent" : "");
                         });

// A CP2102 board is not a device, wherever it stands in the file: the Bramlet keeps its index
// and the board is only named by the survey.
TEST_F(SimBridgeConfigTest, BridgeThatIsNotABramletIsOnlySurveyed) {
    Save(Json::parse(R"({"dongles": [
        {"serial": "board", "part_number": 2},
        {"serial": "0010000002"},
        {"serial": "other board", "part_number": 5}
    ]})"));
    CSimBridgeConfig library(path);
    std::uint32_t count = 0;
    ASSERT_EQ(library.GetNumDevices(&count), CONFIG_SUCCESS);
    EXPECT_EQ(count, 1u);
    char text[CONFIG_PRODUCT_STRING_SIZE] = {};
    ASSERT_EQ(library.GetProductString(0, text, CONFIG_RETURN_SERIAL_NUMBER), CONFIG_SUCCESS);
    EXPECT_STREQ(text, "0010000002");
    std::vector<BridgeSighting> bridges;
    ASSERT_EQ(library.SurveyBridges(&bridges), CONFIG_SUCCESS);
    ASSERT_EQ(bridges.size(), 3u);
    EXPECT_EQ(NotBramletText(bridges[0]), "CP2102 at sim:1: no GPIO, not a Bramlet");
    EXPECT_EQ(NotBramletText(bridges[1]), "");
    EXPECT_EQ(NotBramletText(bridges[2]), "CP2105 at sim:3: more than one UART, not a Bramlet");
}

TEST_F(SimBridgeConfigTest, PortConfigIsReadFromTheEntry) {
    Json document = DONGLES;
    document["dongles"][2][SIM_KEY_PORT_CONFIG] = "54CEFFCB001201";
    Save(document);
    CSimBridgeConfig library(path);
    BridgePortConfig held;
    ASSERT_EQ(library.GetPortConfig(OpenLast(library), &held), CONFIG_SUCCESS);
    EXPECT_EQ(held, (BridgePortConfig{0xCE54, 0xCBFF, 0x1200, 0x01}));
    EXPECT_TRUE(library.WritesPortConfig());
}

TEST_F(SimBridgeConfigTest, FactoryUsesTheSimulatorNamedByTheEnvironment) {
    setenv(SIMULATOR_VARIABLE, path.c_str(), 1);
    const auto simulated = CreateBridgeConfigLibrary();
    unsetenv(SIMULATOR_VARIABLE);
    const auto real = CreateBridgeConfigLibrary();
    std::uint32_t count = 99;
    ASSERT_EQ(simulated->GetNumDevices(&count), CONFIG_SUCCESS);
    EXPECT_EQ(count, 2u);
    // Without the variable the real chips are asked, whatever is plugged into this machine.
    EXPECT_EQ(dynamic_cast<CSimBridgeConfig*>(real.get()), nullptr);
}

}  // namespace
