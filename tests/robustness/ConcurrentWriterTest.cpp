// Another program saves its own section of the settings file again and again while we save a selection
// a thousand times. Each of its saves adds a key of its own (w1=1, w2=2, ...) to a fresh read of the file,
// as the companion application would; a key of it that is missing at the end is a change our saves lost.
// Counted, not timed: the writer runs until our saves are done, however long they take.
//
// We look at the file just before our rename and make the change again from a fresh read where it has
// changed, so a save of the other program is lost only where it lands in the microseconds between that
// look and the rename: rare for a program that saves now and then, as the companion application does, and
// one to eight in a thousand against this one, which saves all the time, on a loaded two-core machine.
// Without that look one in seven to one in three is lost. The bound, one in fifty, leaves room for a
// slower machine.

#include "settings/IniText.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

using namespace settings;

constexpr int saves = 1000;

enum class Writer { Atomic, InPlace };

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// One save of the other program: a temporary renamed over the file, or the file overwritten where it is.
bool otherProgramSaves(Writer writer, const std::string& path, int number) {
    std::string file = readFile(path);
    if (file == "<missing>")
        file.clear();
    file +=
        "w" + std::to_string(number) + "=" + std::to_string(number) + "\n"; // [Writer] is the last section
    if (writer == Writer::Atomic) {
        const std::string temporary = path + ".writer";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0 && writeAll(fd, file);
        if (fd >= 0)
            close(fd);
        return written && std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    const bool written = fd >= 0 && writeAll(fd, file) && ftruncate(fd, static_cast<off_t>(file.size())) == 0;
    if (fd >= 0)
        close(fd);
    return written;
}

// The other program, in a child process: saves until `stop` is readable, says on `ready` when its first
// save is done, and at the end writes the number of its saves to `count`.
[[noreturn]] void runOtherProgram(Writer writer, const std::string& path, int stop, int ready, int count) {
    int made = 0;
    for (;;) {
        if (otherProgramSaves(writer, path, made + 1))
            ++made;
        if (made == 1) {
            const char byte = 1;
            if (write(ready, &byte, 1) != 1)
                _exit(2);
        }
        char byte = 0;
        if (made > 0 && read(stop, &byte, 1) == 1)
            break;
    }
    _exit(write(count, &made, sizeof made) == sizeof made ? 0 : 2);
}

struct Figures {
    bool untouchedSectionKept = false;
    int writerSaves = 0;
    int lost = 0;
    int refused = 0;
};

Figures runAgainst(Writer writer) {
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, "[Main]\nWindow=1\n[Devices]\nDevice1=COM1\n[Writer]\n");

    int stop[2], ready[2], count[2];
    EXPECT_EQ(pipe(stop), 0);
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(count), 0);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    const pid_t child = fork();
    if (child == 0)
        runOtherProgram(writer, path, stop[0], ready[1], count[1]);

    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    Figures figures;
    TIniFile iniFile(path);
    for (int save = 0; save < saves; ++save) {
        const bool odd = save % 2 != 0;
        try {
            WritePortSelection(iniFile, TPortSelection{{odd, !odd, odd, !odd}});
        } catch (const WriteError&) {
            ++figures.refused;
        }
    }
    EXPECT_EQ(write(stop[1], &byte, 1), 1);
    EXPECT_EQ(read(count[0], &figures.writerSaves, sizeof figures.writerSaves),
              static_cast<ssize_t>(sizeof figures.writerSaves));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {stop[0], stop[1], ready[0], ready[1], count[0], count[1]})
        close(fd);

    const std::string file = readFile(path);
    figures.untouchedSectionKept = IniText::readKeys(file, "Main", {"Window"}).front() == "1";
    std::set<std::string> kept; // "name=value" of each of the writer's lines
    for (const IniText::KeyLine& line : IniText::keyLines(file, "Writer"))
        kept.insert(line.name + "=" + line.value);
    for (int number = 1; number <= figures.writerSaves; ++number)
        if (!kept.count("w" + std::to_string(number) + "=" + std::to_string(number)))
            ++figures.lost;
    std::printf("%s writer: %d saves of its own, %d of them lost; %d of our %d saves refused\n",
                writer == Writer::Atomic ? "atomic" : "in-place", figures.writerSaves, figures.lost,
                figures.refused, saves);
    return figures;
}

// Whatever the timing: the other program made progress, few of its changes were lost, and the section
// neither side touches is still there.
class ConcurrentWriter : public testing::TestWithParam<Writer> {};

TEST_P(ConcurrentWriter, KeepsWhatNeitherSideTouchesAndLetsTheOtherProgramWork) {
    const Figures figures = runAgainst(GetParam());
    EXPECT_GT(figures.writerSaves, 0);
    EXPECT_LE(figures.lost * 50, figures.writerSaves);
    EXPECT_TRUE(figures.untouchedSectionKept);
}

INSTANTIATE_TEST_SUITE_P(Writers, ConcurrentWriter, testing::Values(Writer::Atomic, Writer::InPlace),
                         [](const testing::TestParamInfo<Writer>& info) {
                             return info.param == Writer::Atomic ? "atomic" : "in_place";
                         });

} // namespace
