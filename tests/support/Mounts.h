#pragma once

// Mounts a test makes, in a mount namespace of this process's own, so that none outlives it.

#include <string>
#include <utility>

// Why mounts cannot be made here, or "" once this process has a mount namespace of its own.
std::string ownMountNamespace();

// Unmounts what is mounted at the path when it goes.
class Mounted {
public:
    explicit Mounted(std::string point) : point_(std::move(point)) {}
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    ~Mounted();

private:
    std::string point_;
};

// Mounts the file system image at `point`; gives why it cannot, or "".
std::string mountImage(const std::string& image, const std::string& point);

// Makes an ext4 image of `megabytes` at `image` (with `mkfsOptions`) and mounts it at `point`, a folder
// that exists; gives why it cannot, or "".
std::string mountExt4(const std::string& image, const std::string& point, int megabytes,
                      const std::string& mkfsOptions = "");

// Makes a btrfs image of 120 MB at `image` and mounts it at `point`, a folder that exists, with
// `options`; gives why it cannot, or "". The smallest btrfs that mkfs makes without mixing data and
// metadata, whose free space it tells exactly; sparse, so it costs what is written into it.
std::string mountBtrfs(const std::string& image, const std::string& point,
                       const std::string& options = "defaults");
