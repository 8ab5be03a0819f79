// What other programs do where no seam of the save reaches, staged by the preloaded shim in fault_driver's
// save: a temporary that a killed save left at the very name the next save draws, and a file that another
// program changes again before every replace.

#include "SavedSelection.h"
#include "ShimDriver.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// The save draws another name for its temporary and goes through; the file found there stays as it was.
TEST(StagedOtherProgram, TemporaryLeftAtTheNameDrawnIsPassedBy) {
    TemporaryDirectory dir, elsewhere;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, companionFile);
    std::map<std::string, long> counts;

    EXPECT_EQ(runDriverUnderShim(path, "2", {"COMSETUP_NAME_TAKEN=1"}, elsewhere.file("counts"), counts), 0)
        << "the save was not made";
    EXPECT_EQ(counts["exclusive_open"], 2) << "the temporary's name was not drawn again exactly once";
    EXPECT_EQ(readFile(path), savedSelection(companionFile, "2"));
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != "Quarven.ini") {
            ++leftovers;
            EXPECT_EQ(entry.path().filename().string().rfind(".Quarven.ini.", 0), 0u) << entry.path();
            EXPECT_EQ(readFile(entry.path().string()), "") << "the file left there was changed";
        }
    EXPECT_EQ(leftovers, 1);
}

// Another program changes the file between every read and replace: the save gives up after its third
// attempt, refused, and the file holds all three of the other program's changes.
TEST(StagedOtherProgram, FileThatKeepsChangingIsTriedThreeTimes) {
    TemporaryDirectory dir, elsewhere;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, companionFile);
    std::map<std::string, long> counts;

    EXPECT_EQ(
        runDriverUnderShim(path, "2", {"COMSETUP_CHANGED_AT_SYNC=" + path}, elsewhere.file("counts"), counts),
        3)
        << "the save was not refused";
    EXPECT_EQ(counts["fsync"], 3) << "temporaries written";
    EXPECT_EQ(readFile(path), companionFile + "other=1\n" + "other=1\n" + "other=1\n");
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

} // namespace
