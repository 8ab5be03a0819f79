#include "LinksAndFolders.h"

#include "../Refusal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace settings {

namespace {

constexpr int maxLinkHops = 40; // as the kernel's own bound on a path's links

// Device and inode of the folder a path names, as named (not where a link leads); 0, 0 where it has none.
FolderId folderOf(const std::string& path) {
    struct stat status {};
    const std::string directory = directoryOf(path);
    if (::stat(directory.c_str(), &status) != 0)
        return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= maxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0)
            return std::string();
        if (static_cast<std::size_t>(length) == target.size()) // the link grew under us: read it again
            continue;
        const std::string next(target.data(), static_cast<std::size_t>(length));
        current = next.front() == '/' ? next : directoryOf(current) + next;
    }
    errno = ELOOP;
    return std::string();
}

FileFolders foldersOf(const std::string& path) {
    const FolderId named = folderOf(path);
    const std::string target = followLinks(path);
    return {named, target == path ? named : target.empty() ? FolderId{} : folderOf(target)};
}

void checkFolders(const std::string& path, const std::string& target, const FileBytes& versionRead) {
    const FileFolders& found = versionRead.folders;
    if ((found.named.known() && folderOf(path) != found.named) ||
        (found.followed.known() && folderOf(target) != found.followed))
        refuse(ENODEV);
}

} // namespace settings
