// Every call a save makes through its SystemCalls failed in turn with each of ENOSPC, EIO, EACCES and EROFS,
// on the real file system: the save is either made whole or refused with the right message and the file
// byte for byte as it was; no temporary is ever left behind. The calls libacl and libattr make are failed
// by LibraryFaultTest's shim.

#include "SavedSelection.h"
#include "settings/FileSystem.h"
#include "settings/posix/SystemCalls.h"
#include "support/FailingSystemCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

using namespace settings;

const struct {
    const char* name;
    int value;
} errors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EACCES", EACCES}, {"EROFS", EROFS}};

struct Scenario {
    const char* name;
    std::optional<std::string> before; // nullopt: no file yet
    const char* ports;                 // the selection saved: "2" is COM2, "" none
    bool temporaryRefused = false;     // the folder refuses a temporary: the file is rewritten in place
    bool otherOwner = false;           // the file belongs to another user (only root can set that up)
};

// The failures that may let a save through, each with its reason; any other failure must refuse it.
const std::map<std::string, std::string> allowedThrough = [] {
    const std::string inPlace =
        "the folder refuses a temporary, or has no room for one: the file is rewritten in place";
    const std::string folderSynced = "syncing the folder after the rename";
    std::map<std::string, std::string> allowed;
    for (const std::string scenario :
         {"save into an existing file", "remove the section", "save into a file of another owner"}) {
        allowed[scenario + ": makeTemporary #1"] = inPlace;
        allowed[scenario + ": changeMode #1"] =
            "the new file cannot be given the mode: it is rewritten in place";
    }
    for (const std::string scenario : {"save into an existing file", "remove the section", "save a new file",
                                       "save into a file of another owner"})
        allowed[scenario + ": sync #2"] = folderSynced;
    allowed["save into a file of another owner: changeOwner #1"] =
        "the owner cannot be given to the new file: it is rewritten in place";
    allowed["save in place (the folder refuses a temporary): close #1"] =
        "closing the file once its new content is synced";
    return allowed;
}();

TEST(FaultInjection, EveryFailingCallLeavesTheFileWholeAndNoTemporary) {
    const bool root = geteuid() == 0;
    std::vector<Scenario> scenarios = {
        {"save into an existing file", companionFile, "13"},
        {"remove the section", companionFile, ""},
        {"save a new file", std::nullopt, "24"},
        {"save in place (the folder refuses a temporary)", companionFile, "13", true},
    };
    if (root)
        scenarios.push_back({"save into a file of another owner", companionFile, "13", false, true});
    int injected = 0, refused = 0;
    std::map<Call, long> reached;                  // how often each call was made, over every run
    std::map<std::string, std::string> madeAnyway; // "scenario: call #n" -> reason, when allowed
    for (const Scenario& scenario : scenarios) {
        const std::optional<std::string> saved = savedSelection(scenario.before.value_or(""), scenario.ports);
        ASSERT_TRUE(saved) << scenario.name << " changes nothing";
        const std::string& after = *saved;
        for (const Call call : everyCall) {
            if (call == Call::MakeTemporary && scenario.temporaryRefused)
                continue; // failing already
            for (const auto& error : errors) {
                for (long nth = 1;; ++nth) {
                    const std::string where =
                        std::string(scenario.name) + ": " + nameOf(call) + " #" + std::to_string(nth);
                    SCOPED_TRACE(where + " " + error.name);
                    TemporaryDirectory dir;
                    const std::string path = dir.file("Quarven.ini");
                    if (scenario.before)
                        writeFile(path, *scenario.before);
                    if (scenario.otherOwner) {
                        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                    }
                    FailingSystemCalls calls(FailingSystemCalls::Fault{call, error.value, nth},
                                             scenario.temporaryRefused);
                    bool wasRefused = false;
                    try {
                        replaceWholeFile(path, after, readWholeFile(path), calls);
                    } catch (const WriteError& refusal) {
                        wasRefused = true;
                        EXPECT_EQ(refusal.what(), "Unable to write to " + path);
                        EXPECT_EQ(dynamic_cast<const FileChanged*>(&refusal), nullptr)
                            << "taken for a change by another program";
                        EXPECT_EQ(refusal.osError(), error.value);
                    }
                    for (const Call made : everyCall)
                        reached[made] += calls.made(made);

                    if (wasRefused) {
                        ASSERT_TRUE(calls.faulted()) << "refused without a fault";
                        EXPECT_EQ(readFile(path), scenario.before.value_or("<missing>"));
                        ++refused;
                    } else {
                        EXPECT_EQ(readFile(path), after);
                        if (calls.faulted()) {
                            const auto allowed = allowedThrough.find(where);
                            EXPECT_NE(allowed, allowedThrough.end())
                                << "a failure that did not stop the change";
                            if (allowed != allowedThrough.end())
                                madeAnyway[where] = allowed->second;
                        }
                    }
                    EXPECT_EQ(dir.listing(), wasRefused && !scenario.before ? "" : "Quarven.ini ");
                    if (scenario.otherOwner) {
                        struct stat status {};
                        ASSERT_EQ(stat(path.c_str(), &status), 0);
                        EXPECT_EQ(status.st_uid, 65534u) << "the file was given away";
                    }
                    if (!calls.faulted())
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

    // A call never made was never failed: the table above would prove nothing about it.
    for (const Call call : everyCall) {
        const bool onlyRoot = call == Call::ChangeOwner; // a file of another owner needs root to set up
        if (!onlyRoot || root) {
            EXPECT_GT(reached[call], 0) << nameOf(call) << " was never made";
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
