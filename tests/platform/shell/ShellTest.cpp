// Mapping of the system's Windows paths onto this machine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/shell/Shell.h"
#include "platform/text/WideText.h"

namespace {

struct MappingCase {
    const char* programFiles;  // nullptr: variable unset
    std::u16string windowsPath;
    std::u16string expected;
};

class MapWindowsPathTest : public testing::TestWithParam<MappingCase> {};

TEST_P(MapWindowsPathTest, MapsProgramFilesAndSlashes) {
    const MappingCase& c = GetParam();
    if (c.programFiles == nullptr) {
        unsetenv("QUILLON_PROGRAM_FILES");
    } else {
        setenv("QUILLON_PROGRAM_FILES", c.programFiles, 1);
    }
    EXPECT_EQ(ToUtf8(MapWindowsPath(c.windowsPath)), ToUtf8(c.expected));
    unsetenv("QUILLON_PROGRAM_FILES");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapWindowsPathTest,
    testing::Values(MappingCase{nullptr, u"C:\\Program Files\\Vellmar\\UpdateFiles\\KM7-HS21",
                                u"/opt/Vellmar/UpdateFiles/KM7-HS21"},
                    MappingCase{"/srv/pf", u"C:\\Program Files\\Vellmar\\UpdateFiles\\",
                                u"/srv/pf/Vellmar/UpdateFiles/"},
                    MappingCase{"", u"C:\\Program Files", u"/opt"},
                    MappingCase{nullptr, u"D:\\Firmware\\a.kmx", u"D:/Firmware/a.kmx"},
                    MappingCase{nullptr, u"/home/tech/a.kmx", u"/home/tech/a.kmx"}));

}  // namespace
