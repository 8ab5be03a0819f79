// Every system call a save makes, failed in turn with each of ENOSPC, EIO, EACCES and EROFS by a
// preloaded shim, on the real file system: the save is either made whole or refused with the right
// message and the file byte for byte as it was; no temporary is ever left behind.

#include "settings/FileSystem.h"
#include "settings/IniText.h"
#include "settings/PortSelection.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

extern char** environ;

namespace {

using namespace settings;

const char* const calls[] = {"open",      "create",    "fchmod",    "fchown",          "write",
                             "fsync",     "close",     "rename",    "posix_fallocate", "ftruncate",
                             "fgetxattr", "fsetxattr", "flistxattr"};
const char* const errors[] = {"ENOSPC", "EIO", "EACCES", "EROFS"};

struct Scenario {
    const char* name;
    std::optional<std::string> before; // nullopt: no file yet
    const char* ports;                 // the selection saved: "2" is COM2, "" none
    const char* alsoFailing;           // a fault every run of the scenario carries, or ""
    bool otherOwner = false;           // the file belongs to another user (only root can set that up)
};

const std::string companion = "[Main]\r\nWindow=1\r\n[Devices]\r\nDevice1=COM1\r\n[Other]\r\nx=y\r\n";

// What the save of a scenario gives where nothing fails.
std::string savedUnfailed(const Scenario& scenario) {
    std::vector<IniText::KeyValue> keys;
    for (const char port : std::string(scenario.ports))
        keys.push_back({portTable[port - '1'].key, portTable[port - '1'].value});
    const std::string before = scenario.before.value_or("");
    return IniText::replaceSection(before, devicesSection, keys, nativeNewline).value_or(before);
}

// Runs the driver under the shim; gives its exit status and the calls it made, by name.
int runDriver(const std::string& path, const std::string& ports, const std::string& faults,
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
    std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), const_cast<char*>(ports.c_str()),
                            nullptr};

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

// The failures that may let a save through, each with its reason; any other failure must refuse it.
const std::map<std::string, std::string> allowedThrough = [] {
    const std::string readClosed = "closing the file read, held open until the replace";
    const std::string directoryOpened = "opening the directory for its flags and to sync the rename";
    const std::string directorySynced = "syncing the directory after the rename";
    const std::string directoryClosed = "closing the directory after its sync";
    const std::string inPlace = "the directory refuses a temporary: the file is rewritten in place";
    const std::string notCarried =
        "the ACL or the extended attributes cannot be carried over: the file is rewritten in place";
    std::map<std::string, std::string> allowed;
    for (const std::string scenario :
         {"save into an existing file", "remove the section", "save into a file of another owner"}) {
        for (const std::string call : {"fgetxattr #1", "fsetxattr #1", "flistxattr #1", "flistxattr #2"})
            allowed[scenario + ": " + call] = notCarried;
    }
    for (const std::string scenario : {"save into an existing file", "remove the section"}) {
        allowed[scenario + ": create #1"] = inPlace;
        allowed[scenario + ": open #2"] = directoryOpened;
        allowed[scenario + ": fsync #2"] = directorySynced;
        allowed[scenario + ": close #2"] = directoryClosed;
        allowed[scenario + ": close #3"] = readClosed;
    }
    const std::string newFile = "save a new file";
    allowed[newFile + ": open #2"] = directoryOpened;
    allowed[newFile + ": fsync #2"] = directorySynced;
    allowed[newFile + ": close #2"] = directoryClosed;
    const std::string written = "save in place (the directory refuses a temporary)";
    allowed[written + ": open #2"] = "opening the directory for its flags";
    allowed[written + ": close #1"] = "closing the directory";
    allowed[written + ": close #2"] = "closing the file once its new content is synced";
    allowed[written + ": close #3"] = readClosed;
    const std::string otherOwner = "save into a file of another owner";
    allowed[otherOwner + ": create #1"] = inPlace;
    allowed[otherOwner + ": fchown #1"] =
        "the owner cannot be given to the new file: it is rewritten in place";
    allowed[otherOwner + ": open #2"] = directoryOpened;
    allowed[otherOwner + ": fsync #2"] = directorySynced;
    allowed[otherOwner + ": close #2"] = directoryClosed;
    allowed[otherOwner + ": close #3"] = readClosed;
    return allowed;
}();

TEST(FaultInjection, EveryFailingCallLeavesTheFileWholeAndNoTemporary) {
    const bool root = geteuid() == 0;
    std::vector<Scenario> scenarios = {
        {"save into an existing file", companion, "13", ""},
        {"remove the section", companion, "", ""},
        {"save a new file", std::nullopt, "24", ""},
        {"save in place (the directory refuses a temporary)", companion, "13", "create:1:EACCES"},
    };
    if (root)
        scenarios.push_back({"save into a file of another owner", companion, "13", "", true});
    int injected = 0, refused = 0;
    std::map<std::string, long> intercepted;       // call -> how often the shim saw it, over every run
    std::map<std::string, std::string> madeAnyway; // "scenario: call #n" -> reason, when allowed
    for (const Scenario& scenario : scenarios) {
        const std::string after = savedUnfailed(scenario);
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
                    if (scenario.otherOwner) {
                        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                    }
                    std::string faults = std::string(call) + ":" + std::to_string(nth) + ":" + error;
                    if (*scenario.alsoFailing)
                        faults += std::string(",") + scenario.alsoFailing;
                    std::map<std::string, long> counts;
                    const int status = runDriver(path, scenario.ports, faults, dir.file("counts"), counts);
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
                    if (scenario.otherOwner) {
                        struct stat after {};
                        ASSERT_EQ(stat(path.c_str(), &after), 0);
                        EXPECT_EQ(after.st_uid, 65534u) << "the file was given away";
                    }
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
        const bool onlyRoot = std::string(call) == "fchown"; // a file of another owner needs root to set up
        if (!onlyRoot || root) {
            EXPECT_GT(intercepted[call], 0) << call << " was never intercepted";
        }
    }
    // Every allowed failure was seen to let its save through: the list holds nothing stale.
    for (const auto& [where, reason] : allowedThrough)
        if (root || where.find("another owner") == std::string::npos) {
            EXPECT_EQ(madeAnyway.count(where), 1u) << where << " is allowed through but never was";
        }
    EXPECT_GT(injected, 100);
}

} // namespace
