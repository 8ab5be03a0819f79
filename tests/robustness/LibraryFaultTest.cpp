// The calls libacl and libattr make to carry a file's ACL and extended attributes over to the new file,
// failed in turn with each of ENOSPC, EIO, EACCES and EROFS by a preloaded shim, since the save's
// SystemCalls cannot reach inside those libraries: the save still goes through, the file rewritten in
// place. Also checks that a save never touches the process-wide umask.

#include "SavedSelection.h"
#include "ShimDriver.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace {

const char* const calls[] = {"fgetxattr", "fsetxattr", "flistxattr"};
const char* const errors[] = {"ENOSPC", "EIO", "EACCES", "EROFS"};

// The saves that carry an ACL and attributes over: those of an existing file renamed over.
struct Scenario {
    const char* name;
    const char* ports;       // the selection saved: "2" is COM2, "" none
    bool otherOwner = false; // the file belongs to another user (only root can set that up)
};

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
                    const int status = runDriverUnderShim(
                        path, scenario.ports,
                        {"COMSETUP_FAULTS=" + std::string(call) + ":" + std::to_string(nth) + ":" + error},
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
