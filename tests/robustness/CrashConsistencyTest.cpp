// A save killed with SIGKILL at random moments, a few hundred times: afterwards the settings file is
// always whole, one of the states the save passes through, never torn, truncated, empty or mixed.

#include "settings/IniText.h"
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

// The file before the save, after its erase, and after each key it writes.
std::vector<std::string> statesOfSave(const std::string& before, const TPortSelection& selection) {
    std::vector<std::string> states{before};
    states.push_back(IniText::eraseSection(before, devicesSection).value_or(before));
    for (int port = 0; port < portCount; ++port)
        if (selection.Ports[port])
            states.push_back(IniText::writeKey(states.back(), devicesSection, portTable[port].key,
                                               portTable[port].value, "\n"));
    return states;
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
        IniFile iniFile(path);
        WritePortSelection(iniFile, selection);
        _exit(0);
    }
    return child;
}

TEST(CrashConsistency, AKilledSaveLeavesOneOfItsStatesWhole) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    const std::string before = largeSettingsFile();
    const TPortSelection selection{{true, false, true, true}};
    const std::vector<std::string> states = statesOfSave(before, selection);

    writeFile(path, before);
    const auto started = Clock::now();
    int status = 0;
    waitpid(startSave(path, selection), &status, 0);
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    ASSERT_EQ(readFile(path), states.back());

    std::mt19937 random(20261215);
    std::uniform_int_distribution<long> killAfter(0, saveTime.count() * 5 / 4);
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

        const std::string after = readFile(path);
        const auto state = std::find(states.begin(), states.end(), after);
        ASSERT_NE(state, states.end())
            << "kill " << done << " left " << after.size() << " bytes matching no state";
        ++seen[static_cast<std::size_t>(state - states.begin())];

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
    const char* names[] = {"before the erase", "after the erase", "after Device1", "after Device3",
                           "after Device4"};
    for (const auto& [state, count] : seen)
        std::printf("  %-18s %d\n", names[state], count);
    // Kills that all fell before the save began, or after it ended, would prove nothing.
    EXPECT_GE(seen.size(), 3u) << "the kills landed in too few of the save's states";
}

} // namespace
