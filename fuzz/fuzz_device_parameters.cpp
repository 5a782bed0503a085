// Fuzzes Bramlet Update's parameters file: reading, the check, and the conversions of checked
// values into what is written to the chip, compared with the C library they follow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "bridgeupdate/AnsiText.h"
#include "bridgeupdate/Conversions.h"
#include "bridgeupdate/DeviceParameters.h"
#include "fuzz/InputFile.h"
#include "fuzz/Require.h"
#include "platform/bridgeconfig/BridgeConfigLibrary.h"

namespace {
constexpr int HEX = 16;
constexpr int DECIMAL = 10;

// strtol as it behaves with a 32-bit long: clamped to that range. Reads up to the first NUL,
// as the C library does.
std::int32_t Strtol32(const std::string& text, int base) {
    const long value = std::strtol(text.c_str(), nullptr, base);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CInputFile input(data, size);
    DeviceParameters parameters;
    Require(ReadDeviceParameters(input.Path(), parameters), "the input file opens");

    for (const std::u16string& value : parameters.values) {
        const std::string bytes = ToAnsi(value);
        Require(FromAnsi(bytes) == value, "a value goes back to the chip as the file's bytes");
        Require(HexToLong(bytes) == Strtol32(bytes, HEX), "HexToLong follows strtol");
        Require(DecimalToInt(bytes) == Strtol32(bytes, DECIMAL), "DecimalToInt follows atoi");
    }
    if (!CheckDeviceParameters(parameters)) {
        return 0;
    }
    // What passes the check reaches the chip as the very numbers of the file, never cut to fit.
    for (const DeviceParameter id : {PARAM_VID, PARAM_PID}) {
        const std::int32_t value = HexToLong(ToAnsi(parameters[id]));
        Require(value >= 0 && value <= 0xFFFF, "an accepted identifier fits 16 bits");
    }
    const std::int32_t power = DecimalToInt(ToAnsi(parameters[PARAM_BUS_POWER]));
    Require(power >= 0 && power <= CONFIG_MAX_POWER, "an accepted power setting is 0 to 500 mA");
    UsbIdValue(ToAnsi(parameters[PARAM_VID]));
    UsbIdValue(ToAnsi(parameters[PARAM_PID]));
    BusPowerValue(ToAnsi(parameters[PARAM_BUS_POWER]));
    DeviceVersionValue(ToAnsi(parameters[PARAM_DEVICE_VERSION]));
    return 0;
}
