// Another program saves the settings file at a chosen moment of our save: before our read, between our
// read and our last look, between that look and our rename, during our in-place write. Each of its saves
// adds its own key to a fresh read of the file, as the companion application would, in one of three
// ways: a temporary renamed over the file, the file rewritten where it stands, or the file rewritten under
// an exclusive flock, which ours holds from the look to the replace. Each moment and way has its exact
// file: both changes kept, or the one a program without a lock can make unseen lost, as docs/saving.md
// says. The moment is chosen through the seam; `bench/concurrent_writer_bench` runs both programs freely.

#include "settings/FileSystem.h"
#include "settings/IniText.h"
#include "settings/posix/SystemCalls.h"
#include "support/FailingSystemCalls.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace settings;

const std::string before = "[Main]\nWindow=1\n[Devices]\nDevice1=COM1\n[Writer]\n";
// Our change: COM2 in place of COM1. Theirs: a key at the end, in [Writer].
const std::string ours = "[Main]\nWindow=1\n[Devices]\nDevice2=COM2\n[Writer]\n";
const std::string theirs = before + "w1=1\n";
const std::string both = ours + "w1=1\n";

enum class Writer { Atomic, InPlace, Locked };

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// One save of the other program. False where its lock is refused: it saves once we let go.
bool otherProgramSaves(Writer writer, const std::string& path) {
    if (writer == Writer::Atomic) {
        const std::string temporary = path + ".writer";
        writeFile(temporary, readFile(path) + "w1=1\n");
        return std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool saved = false;
    if (writer == Writer::InPlace || flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const std::string file = readFile(path) + "w1=1\n";
        saved = writeAll(fd, file) && ftruncate(fd, static_cast<off_t>(file.size())) == 0;
    } else {
        EXPECT_EQ(errno, EWOULDBLOCK);
    }
    close(fd);
    return saved;
}

// Our save's calls, with the other program's save made just before the first call of one kind.
class OtherProgramAt : public FailingSystemCalls {
public:
    OtherProgramAt(std::optional<Call> moment, Writer writer, std::string path, bool inPlace)
        : FailingSystemCalls(std::nullopt, inPlace), moment_(moment), writer_(writer),
          path_(std::move(path)) {}

    int makeTemporary(char* pathTemplate, mode_t mode) override {
        reach(Call::MakeTemporary);
        return FailingSystemCalls::makeTemporary(pathTemplate, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        reach(Call::Write);
        return FailingSystemCalls::write(fd, data, size);
    }
    int rename(const char* from, const char* to) override {
        reach(Call::Rename);
        return FailingSystemCalls::rename(from, to);
    }
    bool reached = false;
    bool otherSaved = false;

private:
    void reach(Call call) {
        if (call == moment_ && !reached) {
            reached = true;
            otherSaved = otherProgramSaves(writer_, path_);
        }
    }
    std::optional<Call> moment_;
    Writer writer_;
    std::string path_;
};

struct Interleaving {
    const char* name;
    std::optional<Call> moment; // the other program saves just before our first call of this kind; none:
                                // before our read
    bool inPlace;               // our save takes the in-place road
    Writer writer;
    bool changedMeanwhile; // our look sees it: our change is made again from a fresh read
    const std::string& expected;
};

class ConcurrentWriter : public testing::TestWithParam<Interleaving> {};

TEST_P(ConcurrentWriter, LeavesItsExactFile) {
    const Interleaving& interleaving = GetParam();
    TemporaryDirectory dir;
    const std::string path = dir.file("Quarven.ini");
    writeFile(path, before);
    OtherProgramAt calls(interleaving.moment, interleaving.writer, path, interleaving.inPlace);

    if (!interleaving.moment) {
        ASSERT_TRUE(otherProgramSaves(interleaving.writer, path));
    }
    const auto save = [&] {
        const FileBytes read = readWholeFile(path);
        replaceWholeFile(path, *IniText::replaceSection(read.bytes, "Devices", {{"Device2", "COM2"}}, "\n"),
                         read, calls);
    };
    if (interleaving.changedMeanwhile) {
        EXPECT_THROW(save(), FileChanged);
        EXPECT_EQ(readFile(path), theirs);
    }
    save(); // again from a fresh read where the first was refused
    ASSERT_EQ(calls.reached, interleaving.moment.has_value());
    if (calls.reached && !calls.otherSaved) { // its lock was refused while we held ours: it saves now
        EXPECT_TRUE(otherProgramSaves(interleaving.writer, path));
    }
    EXPECT_EQ(readFile(path), interleaving.expected);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

const std::string& lostTheirs = ours; // their save landed unseen and ours was built on the file before it
const std::string& lostOurs = theirs; // their file took the name while we wrote into the one it replaced

INSTANTIATE_TEST_SUITE_P(
    Moments, ConcurrentWriter,
    testing::Values(
        Interleaving{"before_our_read", std::nullopt, false, Writer::Atomic, false, both},
        Interleaving{"between_read_and_look_atomic", Call::Write, false, Writer::Atomic, true, both},
        Interleaving{"between_read_and_look_in_place", Call::Write, false, Writer::InPlace, true, both},
        Interleaving{"between_read_and_look_locked", Call::Write, false, Writer::Locked, true, both},
        Interleaving{"between_read_and_look_our_in_place_road", Call::MakeTemporary, true, Writer::Atomic,
                     true, both},
        Interleaving{"between_look_and_rename_atomic", Call::Rename, false, Writer::Atomic, false,
                     lostTheirs},
        Interleaving{"between_look_and_rename_in_place", Call::Rename, false, Writer::InPlace, false,
                     lostTheirs},
        Interleaving{"between_look_and_rename_locked", Call::Rename, false, Writer::Locked, false, both},
        Interleaving{"during_our_in_place_write_atomic", Call::Write, true, Writer::Atomic, false, lostOurs},
        Interleaving{"during_our_in_place_write_in_place", Call::Write, true, Writer::InPlace, false,
                     lostTheirs},
        Interleaving{"during_our_in_place_write_locked", Call::Write, true, Writer::Locked, false, both}),
    [](const testing::TestParamInfo<Interleaving>& info) { return info.param.name; });

} // namespace
