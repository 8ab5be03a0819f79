// The calls libacl and libattr make to carry a file's ACL and extended attributes over to the new file,
// failed in turn with each of ENOSPC, EIO, EACCES and EROFS by a preloaded shim, since the save's
// SystemCalls cannot reach inside those libraries: the save still goes through, the file rewritten in
// place. Also checks that a save never touches the process-wide umask.

#include "SavedSelection.h"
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

const char* const calls[] = {"fgetxattr", "fsetxattr", "flistxattr"};
const char* const errors[] = {"ENOSPC", "EIO", "EACCES", "EROFS"};

// The saves that carry an ACL and attributes over: those of an existing file renamed over.
struct Scenario {
    const char* name;
    const char* ports;       // the selection saved: "2" is COM2, "" none
    bool otherOwner = false; // the file belongs to another user (only root can set that up)
};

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

// Each failure the saves meet: all of them let the save through, written in place.
const std::map<std::string, std::string> allowedThrough = [] {
    std::map<std::string, std::string> allowed;
    for (const std::string scenario :
         {"save into an existing file", "remove the section", "save into a file of another owner"}) {
        allowed[scenario + ": fgetxattr #1"] = "the file's ACL cannot be read";
        allowed[scenario + ": fsetxattr #1"] = "the ACL cannot be given to the new file";
        // attr_copy_fd asks the list's size, then reads it.
        for (const std::string nth : {"1", "2"})
            allowed[scenario + ": flistxattr #" + nth] = "the file's extended attributes cannot be listed";
    }
    return allowed;
}();

TEST(LibraryFaults, AFileWhoseAclOrAttributesCannotBeCarriedOverIsRewrittenInPlace) {
    const bool root = geteuid() == 0;
    std::vector<Scenario> scenarios = {{"save into an existing file", "13"}, {"remove the section", ""}};
    if (root)
        scenarios.push_back({"save into a file of another owner", "13", true});
    int injected = 0;
    std::map<std::string, long> intercepted;       // call -> how often the shim saw it, over every run
    std::map<std::string, std::string> madeAnyway; // "scenario: call #n" -> reason
    for (const Scenario& scenario : scenarios) {
        const std::optional<std::string> saved = savedSelection(companionFile, scenario.ports);
        ASSERT_TRUE(saved) << scenario.name << " changes nothing";
        const std::string& after = *saved;
        for (const char* call : calls) {
            for (const char* error : errors) {
                for (long nth = 1;; ++nth) {
                    const std::string where =
                        std::string(scenario.name) + ": " + call + " #" + std::to_string(nth);
                    SCOPED_TRACE(where + " " + error);
                    TemporaryDirectory dir;
                    const std::string path = dir.file("Quarven.ini");
                    writeFile(path, companionFile);
                    if (scenario.otherOwner) {
                        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                    }
                    struct stat before {};
                    ASSERT_EQ(stat(path.c_str(), &before), 0);
                    std::map<std::string, long> counts;
                    const int status = runDriver(path, scenario.ports,
                                                 std::string(call) + ":" + std::to_string(nth) + ":" + error,
                                                 dir.file("counts"), counts);
                    std::filesystem::remove(dir.file("counts"));
                    for (const auto& [name, count] : counts)
                        intercepted[name] += count;

                    ASSERT_EQ(status, 0) << "the save was not made";
                    EXPECT_EQ(counts["umask"], 0) << "the process-wide umask was touched";
                    EXPECT_EQ(readFile(path), after);
                    EXPECT_EQ(dir.listing(), "Quarven.ini ");
                    struct stat now {};
                    ASSERT_EQ(stat(path.c_str(), &now), 0);
                    if (scenario.otherOwner) {
                        EXPECT_EQ(now.st_uid, 65534u) << "the file was given away";
                    }
                    const bool faultHappened = counts[call] >= nth;
                    if (!faultHappened)
                        break;
                    ++injected;
                    EXPECT_EQ(now.st_ino, before.st_ino) << "renamed over, not rewritten in place";
                    const auto allowed = allowedThrough.find(where);
                    EXPECT_NE(allowed, allowedThrough.end()) << "a failure the list does not name";
                    if (allowed != allowedThrough.end())
                        madeAnyway[where] = allowed->second;
                }
            }
        }
    }
    std::printf("faults injected: %d, every save made in place:\n", injected);
    for (const auto& [where, reason] : madeAnyway)
        std::printf("  %s: %s\n", where.c_str(), reason.c_str());

    // A call the shim never saw was never failed: the table above would prove nothing about it.
    for (const char* call : calls)
        EXPECT_GT(intercepted[call], 0) << call << " was never intercepted";
    // Every listed failure was met: the list holds nothing stale.
    for (const auto& [where, reason] : allowedThrough)
        if (root || where.find("another owner") == std::string::npos) {
            EXPECT_EQ(madeAnyway.count(where), 1u) << where << " was never met";
        }
}

} // namespace
