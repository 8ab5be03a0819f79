// A settings file that one user owns and another may write, through a group: a save by either keeps the
// file's owner, group and permissions, so that the other can still use it afterwards. Setting that up
// takes root; each save then runs in a child process as the unprivileged user "nobody" (65534), with the
// groups the row gives it.

#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

using namespace settings;

constexpr uid_t nobody = 65534;
constexpr uid_t owner = 1000;
constexpr gid_t sharedGroup = 100;

const std::string before = "[Main]\nWindow=1\n[Devices]\nDevice2=COM2\n[Other]\nx=y\n";
const std::string after = "[Main]\nWindow=1\n[Devices]\nDevice1=COM1\nDevice3=COM3\n[Other]\nx=y\n";

struct SharedCase {
    const char* name;
    uid_t fileOwner;
    mode_t mode;
    std::vector<gid_t> saverGroups; // nobody's supplementary groups
    bool renamed;                   // false: the rename would give the file away, so it is written in place
};

void PrintTo(const SharedCase& row, std::ostream* out) {
    *out << row.name;
}

// Saves COM1 and COM3 as nobody with the given groups; true where the save went through.
bool saveAsNobody(const std::string& path, const std::vector<gid_t>& groups) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        IniFile iniFile(path);
        try {
            WritePortSelection(iniFile, TPortSelection{{true, false, true, false}});
        } catch (const WriteError&) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SharedFile : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedFile, KeepsOwnerGroupAndPermissions) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another owner";
    const SharedCase& row = GetParam();
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, before);
    ASSERT_EQ(chown(path.c_str(), row.fileOwner, sharedGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
    // Anyone may create files beside it: what the rename needs is there, and yet it must not be used.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    struct stat was {};
    ASSERT_EQ(stat(path.c_str(), &was), 0);

    EXPECT_TRUE(saveAsNobody(path, row.saverGroups));
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_uid, row.fileOwner);
    EXPECT_EQ(now.st_gid, sharedGroup);
    EXPECT_EQ(now.st_mode & 07777, row.mode);
    EXPECT_EQ(now.st_ino != was.st_ino, row.renamed);
    EXPECT_EQ(readFile(path), after);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

INSTANTIATE_TEST_SUITE_P(
    Savers, SharedFile,
    testing::Values(
        // The new file would be nobody's: it cannot be given to its owner, so the file is written in place.
        SharedCase{"group_member_saves_the_owners_file", owner, 0660, {sharedGroup}, false},
        // An owner may give a file to a group of theirs.
        SharedCase{"owner_saves_with_a_group_of_theirs", nobody, 0640, {sharedGroup}, true},
        SharedCase{"owner_saves_a_file_of_a_group_not_theirs", nobody, 0640, {}, false}),
    [](const testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

} // namespace
