#include "Mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

std::string ownMountNamespace() {
    static const std::string why = [] {
        if (geteuid() != 0)
            return std::string("only root can mount");
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("no mount namespace of our own: ") + std::strerror(errno);
        return std::string();
    }();
    return why;
}

Mounted::~Mounted() {
    umount2(point_.c_str(), MNT_DETACH);
}

std::string mountExt4(const std::string& image, const std::string& point, int megabytes,
                      const std::string& mkfsOptions) {
    if (std::string why = ownMountNamespace(); !why.empty())
        return why;
    if (std::system("command -v mkfs.ext4 >/dev/null") != 0)
        return "no mkfs.ext4 (Debian: e2fsprogs)";
    const std::string make = "mkfs.ext4 -q -F " + mkfsOptions + " " + image + " " +
                             std::to_string(megabytes) + "M >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        return "mkfs.ext4 failed";
    return mountImage(image, point);
}

std::string mountImage(const std::string& image, const std::string& point) {
    if (std::system(("mount -o loop " + image + " " + point + " 2>/dev/null").c_str()) != 0)
        return "cannot mount " + image + " (no loop device?)";
    return std::string();
}

std::string mountBtrfs(const std::string& image, const std::string& point, const std::string& options) {
    if (std::string why = ownMountNamespace(); !why.empty())
        return why;
    if (std::system("command -v mkfs.btrfs >/dev/null") != 0)
        return "no mkfs.btrfs (Debian: btrfs-progs)";
    std::ofstream{image};
    if (truncate(image.c_str(), 120 << 20) != 0)
        return std::string("cannot make the image: ") + std::strerror(errno);
    if (std::system(("mkfs.btrfs -q " + image + " >/dev/null 2>&1").c_str()) != 0)
        return "mkfs.btrfs failed";
    if (std::system(("mount -o loop," + options + " " + image + " " + point + " 2>/dev/null").c_str()) != 0)
        return "cannot mount a btrfs image (no loop device, or no btrfs in this kernel)";
    return std::string();
}
