// The folder part of lumafetch's base name in Windows paths.
#include <gtest/gtest.h>

#include "lumafetch/ArtworkModes.h"

namespace {

TEST(OutputFolder, WindowsSeparatorsRootsAndDrives) {
    const struct {
        const char* base_name;
        const char* folder;
    } cases[] = {
        {"C:\\out\\cover", "C:\\out"},
        {"C:/out/cover", "C:/out"},
        {"C:\\out/sub\\cover", "C:\\out/sub"},
        {"C:\\cover", "C:\\"},  // a drive's root folder keeps its separator
        {"\\cover", "\\"},
        {"\\\\server\\share\\cover", "\\\\server\\share"},
        {"C:cover", "C:"},  // the current folder of drive C
        {"cover", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Lumafetch::OutputFolder(c.base_name), c.folder) << c.base_name;
}

}  // namespace
