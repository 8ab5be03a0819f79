// Every system call a change makes, failed in turn with each of ENOSPC, EIO, EACCES and EROFS by a
// preloaded shim, on the real file system: the change is either made whole or refused with the right
// message and the file as it was; no temporary is ever left behind.

#include "settings/FileSystem.h"
#include "settings/IniText.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

extern char** environ;

namespace {

using namespace settings;

const char* const calls[] = {"open",  "mkostemp", "fchmod",          "write",     "fsync",
                             "close", "rename",   "posix_fallocate", "ftruncate", "renameat2"};
const char* const errors[] = {"ENOSPC", "EIO", "EACCES", "EROFS"};

struct Scenario {
    const char* name;
    std::optional<std::string> before; // nullopt: no file yet
    const char* operation;             // "erase" or "write"
    const char* alsoFailing;           // a fault every run of the scenario carries, or ""
};

const std::string companion = "[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\n[Other]\r\nx=y\r\n";

// Runs the driver under the shim; gives its exit status and the calls it made, by name.
int runDriver(const std::string& path, const std::string& operation, const std::string& faults,
              const std::string& countsFile, std::map<std::string, long>& counts) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.push_back("LD_PRELOAD=" FAULT_SHIM);
    environment.push_back("COMSETUP_FAULTS=" + faults);
    environment.push_back("COMSETUP_FAULT_COUNTS=" + countsFile);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = FAULT_DRIVER;
    std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()),
                            const_cast<char*>(operation.c_str()), nullptr};

    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);

    counts.clear();
    std::ifstream in(countsFile);
    std::string name;
    long count = 0;
    while (in >> name >> count)
        counts[name] = count;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FaultInjection, EveryFailingCallLeavesTheFileWholeAndNoTemporary) {
    const Scenario scenarios[] = {
        {"write into an existing file", companion, "write", ""},
        {"erase from an existing file", companion, "erase", ""},
        {"write a new file", std::nullopt, "write", ""},
        {"write in place (the directory refuses a temporary)", companion, "write", "mkostemp:1:EACCES"},
    };
    int injected = 0, refused = 0;
    std::map<std::string, int> madeAnyway; // "scenario: call #n" -> errors it was tried with
    for (const Scenario& scenario : scenarios) {
        const std::string after =
            std::string(scenario.operation) == "erase"
                ? IniText::eraseSection(scenario.before.value_or(""), "Devices").value_or("")
                : IniText::writeKey(scenario.before.value_or(""), "Devices", "Device2", "COM2",
                                    nativeNewline);
        for (const char* call : calls) {
            if (*scenario.alsoFailing && std::string(call) == "mkostemp")
                continue;
            for (const char* error : errors) {
                for (long nth = 1;; ++nth) {
                    SCOPED_TRACE(std::string(scenario.name) + ": " + call + " #" + std::to_string(nth) + " " +
                                 error);
                    TemporaryDirectory dir;
                    const std::string path = dir.file("Quarven.ini");
                    if (scenario.before)
                        writeFile(path, *scenario.before);
                    std::string faults = std::string(call) + ":" + std::to_string(nth) + ":" + error;
                    if (*scenario.alsoFailing)
                        faults += std::string(",") + scenario.alsoFailing;
                    std::map<std::string, long> counts;
                    const int status =
                        runDriver(path, scenario.operation, faults, dir.file("counts"), counts);
                    std::filesystem::remove(dir.file("counts"));

                    ASSERT_TRUE(status == 0 || status == 3) << "driver ended with status " << status;
                    const bool faultHappened = counts[call] >= nth;
                    if (status == 3) {
                        ASSERT_TRUE(faultHappened) << "refused without a fault";
                        EXPECT_EQ(readFile(path), scenario.before.value_or("<missing>"));
                        ++refused;
                    } else {
                        EXPECT_EQ(readFile(path), after);
                        if (faultHappened)
                            ++madeAnyway[std::string(scenario.name) + ": " + call + " #" +
                                         std::to_string(nth)];
                    }
                    EXPECT_EQ(dir.listing(), status == 3 && !scenario.before ? "" : "Quarven.ini ");
                    if (!faultHappened)
                        break;
                    ++injected;
                }
            }
        }
    }
    std::printf("faults injected: %d; changes refused with the file as it was: %d\n", injected, refused);
    std::printf(
        "calls whose failure does not stop the change (closing a file already read, syncing the directory\n"
        "after the rename, closing a file already synced, a temporary the directory refuses: in place):\n");
    for (const auto& [where, times] : madeAnyway)
        std::printf("  %s (%d errors)\n", where.c_str(), times);
    EXPECT_GT(injected, 100);
}

} // namespace
