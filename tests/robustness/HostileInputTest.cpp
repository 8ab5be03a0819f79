// Files no one should have to handle: very large, one enormous line, binary garbage. A save of each
// gives exactly what the editor promises, and reads back.

#include "fuzz/SaveModel.h"
#include "settings/FileSystem.h"
#include "settings/IniText.h"
#include "settings/PortSelection.h"
#include "settings/WriteError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

using namespace settings;
using namespace std::string_literals;

void expectSaveOf(const std::string& content, const TPortSelection& selection, const char* what) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), content);

    const auto started = std::chrono::steady_clock::now();
    ReadPortSelection(iniFile);
    WritePortSelection(iniFile, selection);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s: %zu bytes read and saved in %.2f s\n", what, content.size(), seconds);

    const std::string saved = readFile(iniFile.path());
    // Held against the line-by-line model of the INI rules, as the fuzzer holds the editor.
    EXPECT_TRUE(saved == fuzz::expectedSave(content, selection)) << what << ": the save breaks the INI rules";
    EXPECT_EQ(ReadPortSelection(iniFile), selection);
    WritePortSelection(iniFile, selection);
    EXPECT_TRUE(readFile(iniFile.path()) == saved) << what << ": a second save changed the bytes";
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

TEST(HostileInput, TwoHundredMegabytes) {
    std::string file;
    file.reserve(210u << 20);
    const std::string keys = "Alpha=1\r\nBeta=two words\r\nGamma=\"quoted\"\r\n; comment\r\n\r\n";
    for (int section = 0; file.size() < (200u << 20); ++section) {
        if (section == 1000000)
            file += "[Devices]\r\nDevice4=COM4\r\n";
        file += "[S" + std::to_string(section) + "]\r\n" + keys;
    }
    expectSaveOf(file, TPortSelection{{false, true, false, false}}, "200 MB file");
}

// A companion program that wrote a key too many a million times: about 20 MB of Devices. The first
// occurrence of a name decides what it reads as, however far down the file its later ones stand.
TEST(HostileInput, AMillionKeysInDevices) {
    const std::string before = "; Quarven\r\n[Main]\r\nWindow=1\r\n\r\n";
    const std::string after = "[Other]\r\nk=v\r\n";
    std::string devices = "[Devices]\r\nDEVICE3=\r\nDevice2=COM4\r\n";
    devices.reserve(21u << 20);
    for (int key = 5; key < 1000000; ++key) {
        devices += "Device" + std::to_string(key) + "=COM" + std::to_string(key) + "\r\n";
        if (key == 500000)
            devices += "device1 = com1\r\nDevice3=COM3\r\nDevice2=COM2\r\nDevice5=\r\n";
    }
    devices += "Device4=\"COM4\"\r\nDevice1=\r\n";
    const std::string file = before + devices + after;
    ASSERT_GT(file.size(), 20u << 20);

    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), file);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadPortSelection(iniFile), (TPortSelection{{true, false, false, true}}));
    WritePortSelection(iniFile, TPortSelection{{false, true, true, false}});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("a million keys: %zu bytes read and saved in %.2f s\n", file.size(), seconds);
    EXPECT_TRUE(readFile(iniFile.path()) == before + "[Devices]\r\nDevice2=COM2\r\nDevice3=COM3\r\n" + after);

    expectSaveOf(file, TPortSelection{{true, true, false, true}}, "a million keys");
}

TEST(HostileInput, TenMegabyteLines) {
    const std::string huge(10u << 20, 'x');
    const std::string file = "[Main]\nValue=" + huge + "\n;" + huge + "\n[Devices]\nDevice1=COM1\n" + huge +
                             "\n" + huge + "=" + huge + "\n[Other]\nk=v\n" + huge;
    expectSaveOf(file, TPortSelection{{true, false, true, false}}, "10 MB lines");
}

TEST(HostileInput, BinaryGarbage) {
    std::mt19937 random(7);
    // Bytes weighted towards those the syntax cares about, so that garbage still forms lines and headers.
    const std::string special = "[]=;\r\n\t \"'\0\xFF\xFE"s;
    for (int round = 0; round < 20; ++round) {
        std::string file(64 << 10, '\0');
        for (char& byte : file)
            byte = random() % 4 == 0 ? special[random() % special.size()] : static_cast<char>(random());
        if (round % 4 == 1)
            file.insert(0, "[Devices]\nDevice3=COM3\n");
        expectSaveOf(file, TPortSelection{{round % 2 == 0, true, false, round % 3 == 0}}, "binary garbage");
    }
}

// A sparse file of a terabyte costs nothing on disk but cannot be held in memory: it reads as unreadable
// (no port, no failure) and a save into it is refused, before anything tries to allocate its size.
TEST(HostileInput, TerabyteSparseFile) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Devices]\nDevice1=COM1\n");
    constexpr off_t terabyte = off_t{1} << 40;
    ASSERT_EQ(truncate(iniFile.path().c_str(), terabyte), 0);

    EXPECT_EQ(readWholeFile(iniFile.path()).status, FileBytes::Status::Unreadable);
    EXPECT_EQ(ReadPortSelection(iniFile), TPortSelection{});
    for (const TPortSelection& selection : {TPortSelection{}, TPortSelection{{true, true, false, false}}}) {
        try {
            WritePortSelection(iniFile, selection);
            ADD_FAILURE() << "the save was not refused";
        } catch (const WriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + iniFile.path());
            EXPECT_EQ(error.osError(), EFBIG);
        }
    }
    struct stat after {};
    ASSERT_EQ(stat(iniFile.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_size, terabyte);
    EXPECT_EQ(dir.listing(), "Quarven.ini ");
}

} // namespace
