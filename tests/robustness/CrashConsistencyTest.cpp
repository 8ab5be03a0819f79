// A save killed with SIGKILL at random moments, a few hundred times: afterwards the settings file holds
// its old bytes or its new ones, never a selection in between, nor anything torn, truncated or empty.

#include "settings/PortSelection.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>

namespace {

using namespace settings;
using Clock = std::chrono::steady_clock;

constexpr int kills = 200;

// About 3 MB: thousands of sections, CRLF, Devices in the middle.
std::string largeSettingsFile() {
    std::string file;
    for (int section = 0; section < 3000; ++section) {
        if (section == 1500)
            file += "[Devices]\r\ndevice2=com2\r\nDevice9=COM9\r\n";
        file += "[Section" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 20; ++key)
            file += "Key" + std::to_string(key) + "=value " + std::to_string(section * key) +
                    " abcdefghijklmnopqrstuvw\r\n";
    }
    return file;
}

// ".Quarven.ini." and six random characters: plainly the settings file's temporary, never the file itself.
bool isTemporaryName(const std::string& name) {
    const std::string prefix = ".Quarven.ini.";
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

pid_t startSave(const std::string& path, const TPortSelection& selection) {
    const pid_t child = fork();
    if (child == 0) {
        TIniFile iniFile(path);
        WritePortSelection(iniFile, selection);
        _exit(0);
    }
    return child;
}

TEST(CrashConsistency, AKilledSaveLeavesTheOldFileOrTheNewOne) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const std::string before = largeSettingsFile();
    const TPortSelection selection{{true, false, true, true}};

    // The slowest of a few whole saves: kills up to twice as late land after the save too, however the
    // machine's load varies.
    std::chrono::microseconds saveTime{0};
    int status = 0;
    for (int save = 0; save < 3; ++save) {
        writeFile(path, before);
        const auto started = Clock::now();
        waitpid(startSave(path, selection), &status, 0);
        saveTime =
            std::max(saveTime, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started));
    }
    const std::string after = readFile(path);
    ASSERT_NE(after, before);
    const std::string states[] = {before, after};

    std::mt19937 random(20261215);
    std::uniform_int_distribution<long> killAfter(0, saveTime.count() * 2);
    std::map<std::size_t, int> seen; // state index -> how often a kill left it
    int temporariesLeft = 0;
    int done = 0;
    const auto loopStart = Clock::now();
    for (; done < kills; ++done) {
        writeFile(path, before);
        const pid_t child = startSave(path, selection);
        usleep(static_cast<useconds_t>(killAfter(random)));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);

        const std::string left = readFile(path);
        const auto state = std::find(std::begin(states), std::end(states), left);
        ASSERT_NE(state, std::end(states))
            << "kill " << done << " left " << left.size() << " bytes, neither the old file nor the new one";
        ++seen[static_cast<std::size_t>(state - std::begin(states))];

        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "Quarven.ini")
                continue;
            ASSERT_TRUE(isTemporaryName(name)) << "unexpected file " << name;
            ++temporariesLeft;
            std::filesystem::remove(entry.path());
        }
    }

    std::printf("save of %zu bytes: %lld us; %d kills in %.1f s; temporaries left behind: %d\n",
                before.size(), static_cast<long long>(saveTime.count()), done,
                std::chrono::duration<double>(Clock::now() - loopStart).count(), temporariesLeft);
    const char* names[] = {"old file", "new file"};
    for (const auto& [state, count] : seen)
        std::printf("  %-8s %d\n", names[state], count);
    // Kills that all fell before the save was done, or after, would prove nothing.
    EXPECT_EQ(seen.size(), 2u) << "the kills found only one of the two files";
}

} // namespace
