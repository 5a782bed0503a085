// Gives each test process a runtime folder of its own, and with it its own lock files of real
// dongles: the fake and emulated chips of every test sit at the same bus places, so the claims of
// two tests run side by side would otherwise meet. Programs a test starts inherit the folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class CPrivateClaimFolder {
public:
    CPrivateClaimFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "claims-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            folder = pattern;
            setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        }
    }
    ~CPrivateClaimFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    CPrivateClaimFolder(const CPrivateClaimFolder&) = delete;
    CPrivateClaimFolder& operator=(const CPrivateClaimFolder&) = delete;

private:
    std::string folder;
};

const CPrivateClaimFolder PRIVATE_CLAIM_FOLDER;

}  // namespace
