#include "settings/PortSelection.h"
#include "settings/FileSystem.h"
#include "support/ReferencePortReading.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace settings;
using namespace std::string_literals;

TPortSelection ports(bool com1, bool com2, bool com3, bool com4) {
    return {{com1, com2, com3, com4}};
}

struct ReadCase {
    const char* name;
    std::string file;
    TPortSelection expected;
};

void PrintTo(const ReadCase& row, std::ostream* out) {
    *out << row.name;
}

class ReadPortSelectionCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadPortSelectionCases, SelectsExactlyThePortsTheSectionNames) {
    TemporaryDirectory dir;
    writeFile(dir.file("Quarven.ini"), GetParam().file);
    EXPECT_EQ(ReadPortSelection(TIniFile(dir.file("Quarven.ini"))).Ports, GetParam().expected.Ports);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadPortSelectionCases,
    testing::Values(
        ReadCase{"empty_file", "", ports(0, 0, 0, 0)},
        ReadCase{"no_devices_section", "[Main]\nDevice1=COM1\n", ports(0, 0, 0, 0)},
        ReadCase{"ports_1_and_3", "[Devices]\r\nDevice1=COM1\r\nDevice3=COM3\r\n", ports(1, 0, 1, 0)},
        ReadCase{"all_four_any_order", "[Devices]\nDevice4=COM4\nDevice2=COM2\nDevice3=COM3\nDevice1=COM1\n",
                 ports(1, 1, 1, 1)},
        ReadCase{"lower_case_key_and_value", "[devices]\ndevice3=com3\n", ports(0, 0, 1, 0)},
        ReadCase{"mixed_case", "[Devices]\ndEvIcE2=CoM2\n", ports(0, 1, 0, 0)},
        ReadCase{"key_of_one_port_value_of_another", "[Devices]\nDevice1=COM2\n", ports(0, 0, 0, 0)},
        ReadCase{"unknown_keys_ignored", "[Devices]\nDevice5=COM5\nPort=COM1\nCOM1=Device1\n",
                 ports(0, 0, 0, 0)},
        ReadCase{"same_port_twice", "[Devices]\nDevice2=COM2\ndevice2=com2\n", ports(0, 1, 0, 0)},
        ReadCase{"blanks_and_quotes_around_value", "[Devices]\n  Device4 =  \"COM4\"  \n", ports(0, 0, 0, 1)},
        ReadCase{"value_with_more_text", "[Devices]\nDevice1=COM1 \nDevice2=COM2;\nDevice3=COM33\n",
                 ports(1, 0, 0, 0)},
        ReadCase{"empty_value", "[Devices]\nDevice1=\n", ports(0, 0, 0, 0)},
        // The first occurrence's value is what both listed keys read: a later duplicate changes nothing.
        ReadCase{"first_value_of_duplicate_key_counts", "[Devices]\nDevice1=COM1\nDevice1=COM3\n",
                 ports(1, 0, 0, 0)},
        ReadCase{"second_devices_section_ignored", "[Devices]\nDevice1=COM1\n[Devices]\nDevice2=COM2\n",
                 ports(1, 0, 0, 0)},
        ReadCase{"case_folding_is_ascii_only", "[Devices]\nDev\xC4\xB1\x63\x65\x31=COM1\n",
                 ports(0, 0, 0, 0)},
        ReadCase{"binary_garbage", "\x00\xFF[Devices\x00]\r\r\n=\x01\x02"s, ports(0, 0, 0, 0)}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// One key line of a generated section, as the syntax reads it.
struct ModelKey {
    std::string name;  // as listed (a UTF-16 name narrowed, a unit outside ASCII as '?')
    std::string value; // its own value, unquoted and trimmed
    bool matchable;    // false for a UTF-16 name with a unit outside ASCII: no name read equals it
};

// The reading over the model's key list: each name reads the first matchable key line of that name.
TPortSelection referenceRead(const std::vector<ModelKey>& keys) {
    std::vector<std::string> names;
    for (const ModelKey& key : keys)
        names.push_back(key.name);
    return referencePortReading(names, [&](const std::string& name) {
        for (const ModelKey& key : keys)
            if (key.matchable && sameIgnoringAsciiCase(key.name, name))
                return key.value;
        return std::string();
    });
}

// Random Devices sections of key lines drawn from a few names in mixed case and values that read as a
// port, as another or as empty (plain, quoted, blank-padded, ""), among comments, blank lines and lines
// that are not keys; then a second [Devices] that reading must ignore. Every tenth file is UTF-16, where
// names with a unit outside ASCII join in.
TEST(ReadPortSelection, AgreesWithThePlainAlgorithmOnRandomSections) {
    struct Value {
        const char16_t* written;
        const char* reads;
    };
    const std::vector<Value> values = {{u"COM1", "COM1"},       {u"com2", "com2"},     {u" CoM3 ", "CoM3"},
                                       {u"\"COM4\"", "COM4"},   {u"'com1'", "com1"},   {u"", ""},
                                       {u"\"\"", ""},           {u" '' ", ""},         {u"COM5", "COM5"},
                                       {u"COM1 ;x", "COM1 ;x"}, {u"\"COM2", "\"COM2"}, {u"\u00e4", "?"}};
    const std::vector<std::u16string> names = {u"Device1", u"Device2", u"Device3", u"Device4",
                                               u"Device5", u"Port",    u"D\u00e4", u"D?"};
    std::mt19937 random(20240611);
    TemporaryDirectory dir;
    int agreedOnSomePort = 0;
    for (int round = 0; round < 2000; ++round) {
        const bool utf16 = round % 10 == 9;
        std::vector<ModelKey> model;
        std::u16string text = u"[Main]\r\nDevice1=COM1\r\n[Devices]\r\n";
        const int lines = static_cast<int>(random() % 24);
        for (int line = 0; line < lines; ++line) {
            switch (random() % 8) {
            case 0:
                text += u"; Device2=COM2\r\n";
                continue;
            case 1:
                text += u"\r\n";
                continue;
            case 2:
                text += u"=COM3\r\n";
                continue;
            }
            std::u16string name = names[random() % (utf16 ? names.size() : names.size() - 2)];
            for (char16_t& unit : name) // a random mix of letter cases
                if (((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')) && random() % 2)
                    unit ^= 0x20;
            const Value& value = values[random() % (utf16 ? values.size() : values.size() - 1)];
            text += (random() % 4 == 0 ? u" " : u"") + name + (random() % 4 == 0 ? u" = " : u"=") +
                    value.written + u"\r\n";
            std::string narrowed;
            bool matchable = true;
            for (char16_t unit : name) {
                narrowed.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
                matchable = matchable && unit < 0x80;
            }
            model.push_back({narrowed, value.reads, matchable});
        }
        text += u"[Other]\r\nx=1\r\n[Devices]\r\nDevice1=COM1\r\nDevice2=COM2\r\nDevice3=COM3\r\nDevice4="
                u"COM4\r\n";

        std::string file = utf16 ? "\xFF\xFE" : "";
        for (char16_t unit : text) {
            file.push_back(static_cast<char>(unit & 0xFF));
            if (utf16)
                file.push_back(static_cast<char>(unit >> 8));
        }
        writeFile(dir.file("Quarven.ini"), file);
        const TPortSelection expected = referenceRead(model);
        ASSERT_EQ(ReadPortSelection(TIniFile(dir.file("Quarven.ini"))).Ports, expected.Ports)
            << "round " << round << ":\n"
            << file;
        if (expected != TPortSelection{})
            ++agreedOnSomePort;
    }
    EXPECT_GT(agreedOnSomePort, 400); // the rounds did select ports, not only nothing
}

TEST(ReadPortSelection, MissingFileSelectsNothingAndCreatesNothing) {
    TemporaryDirectory dir;
    EXPECT_EQ(ReadPortSelection(TIniFile(dir.file("Quarven.ini"))), TPortSelection{});
    EXPECT_EQ(dir.listing(), "");
}

TEST(WritePortSelection, EverySelectionReadsBackAndASecondSaveGivesTheSameBytes) {
    const std::string others =
        "; Quarven settings\r\n[Main]\r\nWindow=10,20\r\n\r\n[Devices]\r\ndevice3=com3\r\n"
        "Device5=COM5\r\n\r\n[Other]\r\nName=M\xFCller\r\n";
    for (int bits = 0; bits < 16; ++bits) {
        SCOPED_TRACE(bits);
        const TPortSelection selection = ports(bits & 1, bits & 2, bits & 4, bits & 8);
        TemporaryDirectory dir;
        TIniFile iniFile(dir.file("Quarven.ini"));
        writeFile(iniFile.path(), others);

        WritePortSelection(iniFile, selection);
        const std::string saved = readFile(iniFile.path());
        EXPECT_EQ(ReadPortSelection(iniFile), selection);

        std::string written = "[Devices]\r\n";
        for (int port = 0; port < portCount; ++port)
            if (selection.Ports[port])
                written += std::string(portTable[port].key) + "=" + portTable[port].value + "\r\n";
        // In the old section's place. The blank line before [Devices] belongs to [Main]; the one before
        // [Other] introduces it: both stay.
        const std::string before = "; Quarven settings\r\n[Main]\r\nWindow=10,20\r\n\r\n";
        const std::string after = "\r\n[Other]\r\nName=M\xFCller\r\n";
        EXPECT_EQ(saved, before + (bits == 0 ? "" : written) + after);

        WritePortSelection(iniFile, selection);
        EXPECT_EQ(readFile(iniFile.path()), saved);
    }
}

TEST(WritePortSelection, NoSelectionInAMissingFileCreatesNoFile) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    WritePortSelection(iniFile, TPortSelection{});
    EXPECT_EQ(dir.listing(), "");
}

TEST(WritePortSelection, CreatesAMissingFileWithTheSelectedPortsInOrder) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    WritePortSelection(iniFile, ports(0, 1, 0, 1));
    const std::string newline(nativeNewline); // a new file has no line break of its own to follow
    EXPECT_EQ(readFile(iniFile.path()),
              "[Devices]" + newline + "Device2=COM2" + newline + "Device4=COM4" + newline);
}

TEST(WritePortSelection, SeesWhatAnotherProgramChangedSinceTheFileWasOpened) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\nx=1\n[Devices]\nDevice1=COM1\n");
    EXPECT_EQ(ReadPortSelection(iniFile), ports(1, 0, 0, 0));
    writeFile(iniFile.path(), "[Main]\nx=2\n[Devices]\nDevice1=COM1\nDevice4=COM4\n[New]\ny=3\n");
    WritePortSelection(iniFile, ports(1, 0, 0, 0));
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\nx=2\n[Devices]\nDevice1=COM1\n[New]\ny=3\n");
}

#ifdef _WIN32
using FileTime = FILETIME;
FileTime modificationTime(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    FILETIME time{};
    GetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return time;
}
void setModificationTime(const std::string& path, const FileTime& time) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}
#else
using FileTime = timespec;
FileTime modificationTime(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mtim;
}
void setModificationTime(const std::string& path, const FileTime& time) {
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}
#endif

// A change of the same size whose writer puts the last-write time back (a restore or sync tool does), made
// while the dialog is open: the save must keep it, as a save that read the file afresh at OK did.
TEST(WritePortSelection, KeepsASameSizeChangeWhoseModificationTimeWasPutBack) {
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\nx=1\n[Devices]\nDevice1=COM1\n");
    const FileTime modified = modificationTime(iniFile.path());
    EXPECT_EQ(ReadPortSelection(iniFile), ports(1, 0, 0, 0));
    // A clock tick or more: within one, a file system with coarse times could not tell the change at all.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeFile(iniFile.path(), "[Main]\nx=2\n[Devices]\nDevice1=COM1\n");
    setModificationTime(iniFile.path(), modified);
    WritePortSelection(iniFile, ports(1, 0, 1, 0));
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\nx=2\n[Devices]\nDevice1=COM1\nDevice3=COM3\n");
}

// The save starts from the file as the selection's read found it; whatever another program did between
// that read and the save must still be seen. (A change of the same size is told by the stamp: see the
// replace's own tests.)
struct ChangeBetween {
    const char* name;
    std::optional<std::string> atRead; // nullopt: no file
    std::optional<std::string> atSave;
    TPortSelection saved;
    std::string expected;
};

void PrintTo(const ChangeBetween& row, std::ostream* out) {
    *out << row.name;
}

class ChangeBetweenReadAndSave : public testing::TestWithParam<ChangeBetween> {};

TEST_P(ChangeBetweenReadAndSave, IsKept) {
    const ChangeBetween& change = GetParam();
    TemporaryDirectory dir;
    TIniFile iniFile(dir.file("Quarven.ini"));
    if (change.atRead)
        writeFile(iniFile.path(), *change.atRead);
    ReadPortSelection(iniFile);
    std::remove(iniFile.path().c_str());
    if (change.atSave) // a new file, as a program that saves by renaming makes
        writeFile(iniFile.path(), *change.atSave);
    WritePortSelection(iniFile, change.saved);
    EXPECT_EQ(readFile(iniFile.path()), change.expected);
}

const std::string lineBreak(nativeNewline);

INSTANTIATE_TEST_SUITE_P(
    Saves, ChangeBetweenReadAndSave,
    testing::Values(ChangeBetween{"removed", "[A]\nx=1\n", std::nullopt, ports(1, 0, 0, 0),
                                  "[Devices]" + lineBreak + "Device1=COM1" + lineBreak},
                    ChangeBetween{"created", std::nullopt, "[A]\nx=1\n", ports(1, 0, 0, 0),
                                  "[A]\nx=1\n[Devices]\nDevice1=COM1\n"},
                    // Nothing to write by the file as read, but the section another program added goes.
                    ChangeBetween{"section_added_none_selected", "[A]\nx=1\n",
                                  "[A]\nx=1\n[Devices]\nDevice3=COM3\n", TPortSelection{}, "[A]\nx=1\n"},
                    ChangeBetween{"created_none_selected", std::nullopt, "[Devices]\nDevice3=COM3\n",
                                  TPortSelection{}, ""}),
    [](const testing::TestParamInfo<ChangeBetween>& info) { return info.param.name; });

} // namespace
