#include "FloorReplace.h"

#include "settings/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

void replaceOnce(const std::string& path, const std::string& directory) {
    const std::string bytes = settings::readWholeFile(path).bytes;
    const std::string temporary = path + ".floor";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    check(fd >= 0, "open");
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    check(::fsync(fd) == 0 && ::close(fd) == 0, "sync");
    check(::rename(temporary.c_str(), path.c_str()) == 0, "rename");
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(dir >= 0 && ::fsync(dir) == 0 && ::close(dir) == 0, "sync directory");
}
