// Writes a generated settings file (see SettingsFiles.h) of about SIZE bytes whose Devices section holds
// KEYS keys, and syncs it: the file is then warm in the page cache and clean, as a user's file is some
// while after Quarven wrote it.
// Usage: write_settings_file PATH SIZE [KEYS]

#include "SettingsFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
    if (argc < 3)
        return 2;
    const std::string bytes = generatedSettingsFile(std::strtoull(argv[2], nullptr, 10),
                                                    argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2);
    const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0) {
        std::perror(argv[1]);
        return 1;
    }
}
