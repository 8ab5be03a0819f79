// Another program saves its own section of the settings file again and again, in a child process, while
// we save a selection a thousand times; prints how many of its saves ours lost and how many of ours were
// refused. Each of its saves adds a key of its own (w1=1, w2=2, ...) to a fresh read of the file, as the
// companion application would: by a temporary renamed over the file, by rewriting the file where it
// stands, or by rewriting it under flock, which it waits for, a millisecond after its last save. A key
// missing at the end is a change lost. What the figures depend on (the machine's load, the disk, a tmpfs) is
// why this is a benchmark: the exact outcome of each moment of a race is tested in
// tests/robustness/ConcurrentWriterTest.cpp.
//
// concurrent_writer_bench [SAVES [FOLDER]]   (a fresh folder under FOLDER, by default the system's
// temporary folder)

#include "settings/IniText.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/ReferenceIniReading.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using namespace settings;

enum class Writer { Atomic, InPlace, Locked };

const char* nameOf(Writer writer) {
    switch (writer) {
    case Writer::Atomic:
        return "renaming";
    case Writer::InPlace:
        return "in place";
    case Writer::Locked:
        return "flock, 1 ms apart";
    }
    return "";
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// One save of the other program; [Writer] is the file's last section.
bool otherProgramSaves(Writer writer, const std::string& path, int number) {
    const std::string line = "w" + std::to_string(number) + "=" + std::to_string(number) + "\n";
    if (writer == Writer::Atomic) {
        const std::string file = readAll(path) + line, temporary = path + ".writer";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0 && writeAll(fd, file);
        if (fd >= 0)
            close(fd);
        return written && std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    bool written = writer != Writer::Locked || flock(fd, LOCK_EX) == 0;
    const std::string file = readAll(path) + line;
    written = written && writeAll(fd, file) && ftruncate(fd, static_cast<off_t>(file.size())) == 0;
    close(fd);
    // A program that saved under its lock without a break would have it nearly all the time: our tries
    // to lock, a pause apart, would keep finding it held.
    if (writer == Writer::Locked)
        usleep(1000);
    return written;
}

// Saves until `stop` is readable, says on `ready` when its first save is done, and at the end writes the
// number of its saves to `count`.
[[noreturn]] void runOtherProgram(Writer writer, const std::string& path, int stop, int ready, int count) {
    int made = 0;
    for (;;) {
        if (otherProgramSaves(writer, path, made + 1))
            ++made;
        char byte = 1;
        if (made == 1 && write(ready, &byte, 1) != 1)
            _exit(2);
        if (made > 0 && read(stop, &byte, 1) == 1)
            break;
    }
    _exit(write(count, &made, sizeof made) == sizeof made ? 0 : 2);
}

bool runAgainst(Writer writer, const std::filesystem::path& folder, int saves) {
    const std::string path = (folder / "Quarven.ini").string();
    std::ofstream(path, std::ios::binary) << "[Main]\nWindow=1\n[Devices]\nDevice1=COM1\n[Writer]\n";
    int stop[2], ready[2], count[2];
    if (pipe(stop) != 0 || pipe(ready) != 0 || pipe(count) != 0)
        return false;
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    const pid_t child = fork();
    if (child == 0)
        runOtherProgram(writer, path, stop[0], ready[1], count[1]);
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1)
        return false;

    const auto start = std::chrono::steady_clock::now();
    int refused = 0;
    TIniFile iniFile(path);
    for (int save = 0; save < saves; ++save) {
        const bool odd = save % 2 != 0;
        try {
            WritePortSelection(iniFile, TPortSelection{{odd, !odd, odd, !odd}});
        } catch (const WriteError&) {
            ++refused;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int theirs = 0, status = 0;
    const bool ended = write(stop[1], &byte, 1) == 1 &&
                       read(count[0], &theirs, sizeof theirs) == static_cast<ssize_t>(sizeof theirs) &&
                       waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (const int fd : {stop[0], stop[1], ready[0], ready[1], count[0], count[1]})
        close(fd);

    const std::string file = readAll(path);
    std::set<std::string> kept;
    for (const ReferenceKeyValue& line : referenceKeyValues(file, "Writer"))
        kept.insert(line.key + "=" + line.value);
    int lost = 0;
    for (int number = 1; number <= theirs; ++number)
        lost += kept.count("w" + std::to_string(number) + "=" + std::to_string(number)) == 0;
    const bool mainKept = IniText::readValues(file, "Main", {"Window"}).front() == "1";
    std::printf("%-22s %8d %8d %9.2f %8d/%d %8.1f %s\n", nameOf(writer), theirs, lost,
                theirs > 0 ? 1000.0 * lost / theirs : 0.0, refused, saves, 1000 * seconds / saves,
                mainKept ? "yes" : "NO");
    return ended;
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int saves = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::filesystem::path base = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("comsetup-concurrent-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::printf("in %s:\n", folder.string().c_str());
    std::printf("%-22s %8s %8s %9s %10s %8s %s\n", "other program saves", "saves", "lost", "lost/1000",
                "ours refused", "ms/save", "[Main] kept");
    bool ran = true;
    for (const Writer writer : {Writer::Atomic, Writer::InPlace, Writer::Locked})
        ran = runAgainst(writer, folder, saves) && ran;
    std::filesystem::remove_all(folder);
    return ran ? 0 : 1;
}
