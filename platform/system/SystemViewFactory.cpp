// The choice between the machine and the simulator's stand-in for it.
#include "platform/system/LinuxSystemView.h"
#include "platform/system/SystemView.h"
#include "sim/SimulatorSwitch.h"

namespace {

// Simulated dongles sit on no bus of this machine: its rules, nodes and processes say nothing
// about them, so the view shows nothing and says why: the variable that chose the simulator.
class CSimulatedMachineView final : public ISystemView {
public:
    explicit CSimulatedMachineView(const std::string& stateFile)
        : reason(SimulatorReason(stateFile)) {}

    std::optional<std::string> Unavailable() const override { return reason; }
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

private:
    std::string reason;
};

}  // namespace

std::unique_ptr<ISystemView> CreateSystemView() {
    if (const std::optional<std::string> stateFile = SimulatorStateFile()) {
        return std::make_unique<CSimulatedMachineView>(*stateFile);
    }
    return std::make_unique<CLinuxSystemView>();
}
