// The choice between the machine and the simulator's stand-in for it.
#include <cstdlib>

#include "platform/system/LinuxSystemView.h"
#include "platform/system/SystemView.h"

namespace {

constexpr const char* SIMULATOR_VARIABLE = "BRAMLET_SIMULATOR";
constexpr const char* SIMULATED = "simulator";

// Simulated dongles sit on no bus of this machine: its rules, nodes and processes say nothing
// about them, so the view shows nothing and says why.
class CSimulatedMachineView final : public ISystemView {
public:
    std::optional<std::string> Unavailable() const override { return SIMULATED; }
    std::optional<std::string> ReadFile(const std::string&) const override { return std::nullopt; }
    std::vector<std::string> ListFolder(const std::string&) const override { return {}; }
    std::optional<std::string> ReadLink(const std::string&) const override { return std::nullopt; }
    std::optional<FileStatus> Status(const std::string&) const override { return std::nullopt; }
    bool CanReadWrite(const std::string&) const override { return false; }
    UserIdentity User() const override { return {}; }
    bool ListedInGroup(const std::string&, const std::string&) const override { return false; }
    std::vector<std::string> ActiveSeats() const override { return {}; }
    std::optional<std::string> Environment(const std::string&) const override {
        return std::nullopt;
    }
    int ProcessId() const override { return 0; }
};

}  // namespace

std::unique_ptr<ISystemView> CreateSystemView() {
    const char* stateFile = std::getenv(SIMULATOR_VARIABLE);
    if (stateFile != nullptr && *stateFile != '\0') {
        return std::make_unique<CSimulatedMachineView>();
    }
    return std::make_unique<CLinuxSystemView>();
}
