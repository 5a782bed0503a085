// The desktop entry, its AppStream metadata and the window agree on who Quillon is: the entry's
// file name is the desktop file id Quillon gives the desktop, and its StartupWMClass the class of
// Quillon's windows, so that docks group the windows under the entry and can pin it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "quillon/app/DesktopIdentity.h"

namespace {

const std::string PACKAGING = QUILLON_SOURCE_DIR "/packaging/";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of key in the [Desktop Entry] group, "" when absent.
std::string EntryValue(const std::string& entry, const std::string& key) {
    const std::string marker = "\n" + key + "=";
    const std::size_t at = entry.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + marker.size();
    return entry.substr(start, entry.find('\n', start) - start);
}

TEST(DesktopEntry, AgreesWithTheWindowAndTheMetadata) {
    const std::string id = DESKTOP_FILE_ID;
    const std::string entry = ReadAll(PACKAGING + id + ".desktop.in");
    ASSERT_FALSE(entry.empty()) << "no entry named after the desktop file id " << id;
    EXPECT_EQ(EntryValue(entry, "StartupWMClass"), WINDOW_CLASS);
    EXPECT_TRUE(EntryValue(entry, "Exec").ends_with("/" + std::string(WINDOW_CLASS)))
        << "the program whose windows carry the class";

    const std::string metainfo = ReadAll(PACKAGING + id + ".metainfo.xml");
    EXPECT_NE(metainfo.find("<id>" + id + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"),
              std::string::npos);
}

}  // namespace
