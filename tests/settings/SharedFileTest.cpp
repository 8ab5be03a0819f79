// A settings file that one user owns and another may write, through a group or an ACL: a save by either
// keeps the file's owner, group, permissions, access ACL and extended attributes, so that every other user
// and service can use it afterwards as before. Setting that up takes root; each save then runs in a child
// process as the unprivileged user "nobody" (65534), with the groups the row gives it.

#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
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
    const char* fileAcl = nullptr;  // the file's access ACL, where it has an extended one
    const char* folderDefaultAcl = nullptr; // what a file created in the folder inherits
    const char* attribute = nullptr;        // a user.* extended attribute the file carries, "name=value"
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
        TIniFile iniFile(path);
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

// The access ACL as `getfacl -cnp` shows it (a file without an extended one: its three entries from the
// mode), with whether it is an extended one.
std::string accessAcl(const std::string& path) {
    const acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return std::string("<unreadable: ") + std::strerror(errno) + ">";
    char* const text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    std::string shown = text ? text : "<no text>";
    shown += acl_equiv_mode(acl, nullptr) == 0 ? " (none beyond the mode)" : " (extended)";
    acl_free(text);
    acl_free(acl);
    return shown;
}

// What a call that fills a buffer gives, asked first for its size; nothing where it fails.
std::string filled(const std::function<ssize_t(char*, std::size_t)>& get) {
    std::string bytes(static_cast<std::size_t>(std::max<ssize_t>(get(nullptr, 0), 0)), '\0');
    bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(get(bytes.data(), bytes.size()), 0)));
    return bytes;
}

// The extended attributes as `getfattr -d -m -` shows them, "name=value" a line, sorted; the ACL's own is
// left to accessAcl.
std::string extendedAttributes(const std::string& path) {
    const std::string names =
        filled([&](char* list, std::size_t size) { return listxattr(path.c_str(), list, size); });
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        if (name.rfind("system.posix_acl_", 0) != 0)
            lines.push_back(name + "=" + filled([&](char* value, std::size_t size) {
                                return getxattr(path.c_str(), name.c_str(), value, size);
                            }));
    }
    std::sort(lines.begin(), lines.end());
    std::string shown;
    for (const auto& line : lines)
        shown += line + "\n";
    return shown;
}

// Gives `path` the ACL of the given type; false where its file system keeps no ACLs.
bool setAcl(const std::string& path, acl_type_t type, const char* text) {
    const acl_t acl = acl_from_text(text);
    const bool set = acl && acl_set_file(path.c_str(), type, acl) == 0;
    acl_free(acl);
    return set;
}

class SharedFile : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedFile, KeepsOwnerGroupPermissionsAclAndAttributes) {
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
    if (row.fileAcl && !setAcl(path, ACL_TYPE_ACCESS, row.fileAcl))
        GTEST_SKIP() << "the temporary directory's file system keeps no ACLs: " << std::strerror(errno);
    if (row.folderDefaultAcl && !setAcl(dir.path(), ACL_TYPE_DEFAULT, row.folderDefaultAcl))
        GTEST_SKIP() << "the temporary directory's file system keeps no ACLs: " << std::strerror(errno);
    if (row.attribute) {
        const std::string attribute = row.attribute;
        const std::size_t equals = attribute.find('=');
        if (setxattr(path.c_str(), attribute.substr(0, equals).c_str(), attribute.c_str() + equals + 1,
                     attribute.size() - equals - 1, 0) != 0)
            GTEST_SKIP() << "the temporary directory's file system keeps no user attributes: "
                         << std::strerror(errno);
    }
    struct stat was {};
    ASSERT_EQ(stat(path.c_str(), &was), 0);
    const std::string aclWas = accessAcl(path);
    const std::string attributesWere = extendedAttributes(path);

    EXPECT_TRUE(saveAsNobody(path, row.saverGroups));
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_uid, row.fileOwner);
    EXPECT_EQ(now.st_gid, sharedGroup);
    EXPECT_EQ(now.st_mode & 07777, was.st_mode & 07777);
    EXPECT_EQ(accessAcl(path), aclWas);
    EXPECT_EQ(extendedAttributes(path), attributesWere);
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
        SharedCase{"owner_saves_a_file_of_a_group_not_theirs", nobody, 0640, {}, false},
        // A service account's entry, and a mask wider than the group's own entry: both stay as they were.
        SharedCase{"owner_saves_a_file_with_an_acl",
                   nobody,
                   0640,
                   {sharedGroup},
                   true,
                   "u::rw-,u:1000:rw-,g::r--,m::rw-,o::---"},
        // The temporary inherits the folder's default ACL; the file had none and gets none.
        SharedCase{"owner_saves_in_a_folder_with_a_default_acl",
                   nobody,
                   0640,
                   {sharedGroup},
                   true,
                   nullptr,
                   "u::rwx,u:1000:rwx,g::r-x,m::rwx,o::r-x"},
        SharedCase{"owner_saves_a_file_with_an_extended_attribute",
                   nobody,
                   0640,
                   {sharedGroup},
                   true,
                   nullptr,
                   nullptr,
                   "user.origin=quarven"}),
    [](const testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

} // namespace
