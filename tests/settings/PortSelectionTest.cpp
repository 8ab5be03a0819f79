#include "settings/PortSelection.h"
#include "settings/FileSystem.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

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

class ReadPortSelectionCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadPortSelectionCases, SelectsExactlyThePortsTheSectionNames) {
    TemporaryDirectory dir;
    writeFile(dir.file("Quarven.ini"), GetParam().file);
    EXPECT_EQ(ReadPortSelection(IniFile(dir.file("Quarven.ini"))).Ports, GetParam().expected.Ports);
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

TEST(ReadPortSelection, MissingFileSelectsNothingAndCreatesNothing) {
    TemporaryDirectory dir;
    EXPECT_EQ(ReadPortSelection(IniFile(dir.file("Quarven.ini"))), TPortSelection{});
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
        IniFile iniFile(dir.file("Quarven.ini"));
        writeFile(iniFile.path(), others);

        WritePortSelection(iniFile, selection);
        const std::string saved = readFile(iniFile.path());
        EXPECT_EQ(ReadPortSelection(iniFile), selection);

        std::string written = "[Devices]\r\n";
        for (int port = 0; port < portCount; ++port)
            if (selection.Ports[port])
                written += std::string(portTable[port].key) + "=" + portTable[port].value + "\r\n";
        // The blank line before [Devices] belongs to [Main]; the one before [Other] introduces it: both stay.
        const std::string untouched =
            "; Quarven settings\r\n[Main]\r\nWindow=10,20\r\n\r\n\r\n[Other]\r\nName=M\xFCller\r\n";
        EXPECT_EQ(saved, bits == 0 ? untouched : untouched + written);

        WritePortSelection(iniFile, selection);
        EXPECT_EQ(readFile(iniFile.path()), saved);
    }
}

TEST(WritePortSelection, NoSelectionInAMissingFileCreatesNoFile) {
    TemporaryDirectory dir;
    IniFile iniFile(dir.file("Quarven.ini"));
    WritePortSelection(iniFile, TPortSelection{});
    EXPECT_EQ(dir.listing(), "");
}

TEST(WritePortSelection, CreatesAMissingFileWithTheSelectedPortsInOrder) {
    TemporaryDirectory dir;
    IniFile iniFile(dir.file("Quarven.ini"));
    WritePortSelection(iniFile, ports(0, 1, 0, 1));
    const std::string newline(nativeNewline); // a new file has no line break of its own to follow
    EXPECT_EQ(readFile(iniFile.path()),
              "[Devices]" + newline + "Device2=COM2" + newline + "Device4=COM4" + newline);
}

TEST(WritePortSelection, SeesWhatAnotherProgramChangedSinceTheFileWasOpened) {
    TemporaryDirectory dir;
    IniFile iniFile(dir.file("Quarven.ini"));
    writeFile(iniFile.path(), "[Main]\nx=1\n[Devices]\nDevice1=COM1\n");
    EXPECT_EQ(ReadPortSelection(iniFile), ports(1, 0, 0, 0));
    writeFile(iniFile.path(), "[Main]\nx=2\n[Devices]\nDevice1=COM1\nDevice4=COM4\n[New]\ny=3\n");
    WritePortSelection(iniFile, ports(1, 0, 0, 0));
    EXPECT_EQ(readFile(iniFile.path()), "[Main]\nx=2\n[New]\ny=3\n[Devices]\nDevice1=COM1\n");
}

} // namespace
