// Every system call a change makes, failed in turn with each of ENOSPC, EIO, EACCES and EROFS by a
// preloaded shim, on the real file system: the change is either made whole or refused with the right
// message and the file as it was; no temporary is ever left behind.

#include "settings/FileSystem.h"
#include "settings/IniText.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

extern char** environ;

namespace {

using namespace settings;

const char* const calls[] = {"open",  "create", "fchmod",    "fchown",          "write",    "fsync",
                             "close", "rename", "renameat2", "posix_fallocate", "ftruncate"};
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

// The failures that may let a change through, each with its reason; any other failure must refuse it.
const std::map<std::string, std::string> allowedThrough = [] {
    const std::string look = "the look at the file before the replace fails: taken for a change by another "
                             "program, the change is made again from a fresh read";
    const std::string existing[] = {"write into an existing file", "erase from an existing file",
                                    "write into an existing file that cannot exchange names"};
    std::map<std::string, std::string> allowed;
    for (const std::string& scenario : existing) {
        const bool exchanges = scenario.find("cannot exchange") == std::string::npos;
        allowed[scenario + ": close #1"] = "closing the file read before the change";
        allowed[scenario + ": open #2"] = look;
        allowed[scenario + ": close #2"] = "closing the file after the first look";
        allowed[scenario + ": create #1"] =
            "the directory refuses a temporary: the file is rewritten in place";
        allowed[scenario + ": rename #1"] = "renaming the temporary to its own name only waits for renames";
        allowed[scenario + ": open #3"] = look;
        int close = 4, open = 4;
        if (exchanges) {
            allowed[scenario + ": open #" + std::to_string(open++)] =
                "holding what the exchange displaced fails: not known to be the file read, it gets its name "
                "back and the change is made again from a fresh read";
            allowed[scenario + ": close #" + std::to_string(close++)] = "closing what the exchange displaced";
        }
        allowed[scenario + ": close #" + std::to_string(close++)] =
            "closing the file read, held open through "
            "the replace";
        allowed[scenario + ": close #" + std::to_string(close++)] =
            "closing our new file, held open through the replace";
        allowed[scenario + ": open #" + std::to_string(open)] = "opening the directory to sync the rename";
        allowed[scenario + ": fsync #2"] = "syncing the directory after the rename";
        allowed[scenario + ": close #" + std::to_string(close)] = "closing the directory after its sync";
    }
    allowed["write a new file: open #2"] = look;
    allowed["write a new file: open #3"] = "opening the directory to sync the rename";
    allowed["write a new file: fsync #2"] = "syncing the directory after the rename";
    allowed["write a new file: close #2"] = "closing the directory after its sync";
    const std::string newFileLooking = "write a new file that cannot rename without replacing";
    allowed[newFileLooking + ": open #2"] = look;
    allowed[newFileLooking + ": open #3"] = look;
    allowed[newFileLooking + ": open #4"] = "opening the directory to sync the rename";
    allowed[newFileLooking + ": fsync #2"] = "syncing the directory after the rename";
    allowed[newFileLooking + ": close #2"] = "closing the directory after its sync";
    const std::string inPlace = "write in place (the directory refuses a temporary)";
    allowed[inPlace + ": close #1"] = "closing the file read before the change";
    allowed[inPlace + ": open #2"] = look;
    allowed[inPlace + ": close #2"] = "closing the file after the first look";
    allowed[inPlace + ": close #3"] = "closing the file read again before it is rewritten";
    allowed[inPlace + ": close #4"] = "closing the file once its new content is synced";
    return allowed;
}();

TEST(FaultInjection, EveryFailingCallLeavesTheFileWholeAndNoTemporary) {
    const Scenario scenarios[] = {
        {"write into an existing file", companion, "write", ""},
        {"erase from an existing file", companion, "erase", ""},
        {"write a new file", std::nullopt, "write", ""},
        {"write in place (the directory refuses a temporary)", companion, "write", "create:1:EACCES"},
        {"write into an existing file that cannot exchange names", companion, "write", "renameat2:1:EINVAL"},
        {"write a new file that cannot rename without replacing", std::nullopt, "write",
         "renameat2:1:EINVAL"},
    };
    int injected = 0, refused = 0;
    std::map<std::string, long> intercepted;       // call -> how often the shim saw it, over every run
    std::map<std::string, std::string> madeAnyway; // "scenario: call #n" -> reason, when allowed
    for (const Scenario& scenario : scenarios) {
        const std::string after =
            std::string(scenario.operation) == "erase"
                ? IniText::eraseSection(scenario.before.value_or(""), "Devices").value_or("")
                : IniText::writeKey(scenario.before.value_or(""), "Devices", "Device2", "COM2",
                                    nativeNewline);
        for (const char* call : calls) {
            if (std::string(scenario.alsoFailing).rfind(std::string(call) + ":", 0) == 0)
                continue; // failing already
            for (const char* error : errors) {
                for (long nth = 1;; ++nth) {
                    const std::string where =
                        std::string(scenario.name) + ": " + call + " #" + std::to_string(nth);
                    SCOPED_TRACE(where + " " + error);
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
                    for (const auto& [name, count] : counts)
                        intercepted[name] += count;

                    ASSERT_TRUE(status == 0 || status == 3) << "driver ended with status " << status;
                    EXPECT_EQ(counts["umask"], 0) << "the process-wide umask was touched";
                    const bool faultHappened = counts[call] >= nth;
                    if (status == 3) {
                        ASSERT_TRUE(faultHappened) << "refused without a fault";
                        EXPECT_EQ(readFile(path), scenario.before.value_or("<missing>"));
                        ++refused;
                    } else {
                        EXPECT_EQ(readFile(path), after);
                        if (faultHappened) {
                            const auto allowed = allowedThrough.find(where);
                            EXPECT_NE(allowed, allowedThrough.end())
                                << "a failure that did not stop the change";
                            if (allowed != allowedThrough.end())
                                madeAnyway[where] = allowed->second;
                        }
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
    std::printf("calls whose failure does not stop the change:\n");
    for (const auto& [where, reason] : madeAnyway)
        std::printf("  %s: %s\n", where.c_str(), reason.c_str());

    // A call the shim never saw was never failed: the table above would prove nothing about it.
    for (const char* call : calls) {
        const bool onlyRoot = std::string(call) == "fchown"; // the owner is given only by root
        if (!onlyRoot || geteuid() == 0) {
            EXPECT_GT(intercepted[call], 0) << call << " was never intercepted";
        }
    }
    // Every allowed failure was seen to let its change through: the list holds nothing stale.
    for (const auto& [where, reason] : allowedThrough)
        EXPECT_EQ(madeAnyway.count(where), 1u) << where << " is allowed through but never was";
    EXPECT_GT(injected, 100);
}

} // namespace
