// The dongle a session addresses: by number it is whatever sits at that position now; by place it
// stays the dongle at that place while the others come and go.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/cli/DeviceSelection.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* SELECTION_BUS =
    R"({"dongles":[{"serial":"A"},{"serial":"B"},{"serial":"C"}]})";
constexpr const char* SELECTION_FIRST_GONE =
    R"({"dongles":[{"serial":"A","attached":false},{"serial":"B"},{"serial":"C"}]})";
constexpr const char* SELECTION_SECOND_GONE =
    R"({"dongles":[{"serial":"A"},{"serial":"B","attached":false},{"serial":"C"}]})";

// What the selection's first (and, by place, only) dongle is: its serial, "" when there is none.
std::string SelectedSerial(CDeviceSelection& selection) {
    std::uint32_t count = 0;
    EXPECT_EQ(selection.GetNumDevices(&count), BRIDGE_SUCCESS);
    std::array<char, BRIDGE_PRODUCT_STRING_SIZE> serial{};
    if (count == 0) {
        BridgeHandle handle = 0;
        EXPECT_EQ(selection.Open(0, &handle), BRIDGE_DEVICE_NOT_FOUND);
        return "";
    }
    EXPECT_EQ(selection.GetProductString(0, serial.data(), BRIDGE_SERIAL_NUMBER), BRIDGE_SUCCESS);
    return serial.data();
}

struct SelectionCase {
    const char* name;
    const char* stateAfter;
    std::string byNumberAfter;  // --device 2
    std::string byPlaceAfter;   // --path sim:2
};

class DeviceSelectionTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(DeviceSelectionTest, ByPlaceFollowsTheDongleNotItsNumber) {
    CTempDir temp;
    const std::string state = temp.File("state.json");
    CTempDir::Write(state, SELECTION_BUS);
    CSimUsbBridge library(state);
    CDeviceSelection byNumber(library, 2);
    CDeviceSelection byPlace(library, std::string("sim:2"));
    EXPECT_EQ(SelectedSerial(byNumber), "B");
    EXPECT_EQ(SelectedSerial(byPlace), "B");

    CTempDir::Write(state, GetParam().stateAfter);
    EXPECT_EQ(SelectedSerial(byNumber), GetParam().byNumberAfter);
    EXPECT_EQ(SelectedSerial(byPlace), GetParam().byPlaceAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, DeviceSelectionTest,
    testing::Values(SelectionCase{"Unchanged", SELECTION_BUS, "B", "B"},
                    SelectionCase{"DongleBeforeItUnplugged", SELECTION_FIRST_GONE, "C", "B"},
                    SelectionCase{"ItUnplugged", SELECTION_SECOND_GONE, "C", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
