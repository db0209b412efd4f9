/*
 * Pins down the data file format from both sides: what CFileDataStream writes, byte for byte, and
 * what its Scan reports about a file, whole or damaged. A file consists of a head between two
 * lines of H, a tester block closed by a line of ~, and blocks that each end in a separator. Tests
 * write through a stream, let its destructor finish the file, and then compare the raw bytes or
 * scan them with a new stream. Damaged files are made by editing the bytes of a good one. The
 * clock is fixed for each test, as the head holds the time of writing.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/AW_AddIn.h"
#include "framework/user/AWU_FileDataStream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/FilePaths.h"
#include "tests/framework/LinkFixture.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Field = AWU::ETesterField;

// Supplies the AddIn line of the head. The "Maker::" prefix must not appear there: the expected
// line reads "Cache / v2.0.1".
class CacheAddIn : public AW::AAddIn {
public:
    UnicodeString GetAddInName() override { return u"Maker::Cache"; }
    UnicodeString GetVersionText() override { return u"2.0.1"; }
    UnicodeString GetCopyrightText() override { return u"(c)"; }
};

// Round parentheses are needed: with braces the string would hold the two characters of code 65
// and '-'. The constants below build on this one, so their order in the file matters.
const std::string Dashes(65, '-');
// 2 + 65 + 2 = 69 bytes. The offsets in the damage cases further down count from its first
// carriage return.
const std::string Sep = "\r\n" + Dashes + "\r\n";
const std::string Hs = std::string(65, 'H') + "\r\n";
// Written out by hand with the values of Identity(), so the two must be changed together. The scan
// needs the closing line of ~ to find where the blocks begin.
const std::string TesterBlock =
    "\tHersteller:\tBrannoc Instruments\r\n\tTyp:\t\tKESTA640\r\n\tSerNr.:\t\t00123456\r\n"
    "\tFirmware:\tV1.20\r\n" +
    std::string(65, '~') + "\r\n";

AWU::CTestDevInfo Identity() {
    AWU::CTestDevInfo info;
    info.Maker = u"Brannoc Instruments";
    info.Type = u"KESTA640";
    info.SerialNo = u"00123456";
    info.Firmware = u"V1.20";
    return info;
}

// Gives each test an empty folder and a fixed clock. Path() yields the Windows form that the
// stream takes, while Bytes() and Put() reach the same file through the native path, past the code
// under test.
class FileDataStreamTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        dir = folder_.Path();
        // The override is static and outlives the test, so TearDown has to lift it again.
        AWU::CFileDataStream::OverrideNow(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    }
    void TearDown() override {
        AWU::CFileDataStream::OverrideNow(std::nullopt);
        LinkFixture::TearDown();
    }
    UnicodeString Path(const char* name) const { return Win32::WindowsPath((dir / name).string()); }
    std::string Bytes(const char* name) const { return ks6test::FileBytes(dir / name); }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // scan opens the file. An existing file is replaced.
    void Put(const char* name, const std::string& bytes) const { std::ofstream(dir / name, std::ios::binary) << bytes; }
    // Writes three blocks: the record count "2", a record of two bytes and an empty record. The
    // file is complete once the local stream is destroyed on return.
    void WriteTwoRecords(const char* name, bool bin) const {
        AWU::CFileDataStream out(Path(name), true, bin);
        out.WriteTestDevInfo(Identity());
        out.WriteBlock("2");
        // The length is passed so that the block is these two bytes, whatever their values.
        out.WriteBlock(AnsiString("\x01\x02", 2));
        out.WriteBlock(AnsiString());
    }

    ks6test::TempFolder folder_{"ks6-fds-"};
    fs::path dir;
};

TEST_F(FileDataStreamTest, BinFileWithAddInIsWrittenByteForByte) {
    CacheAddIn addIn;
    Link();
    WriteTwoRecords("bin", true);
    // The block part reads "2", separator, 01 02, separator, separator: the empty record leaves
    // nothing but its own separator, which is why two stand together at the end.
    const std::string expected = Hs + "\tKernel:\t\tQUILLMARK / v11.0\r\n" + "\tCustomer:\tKN:  /  / AP: 1\r\n" +
                                 "\tAddIn:\t\tCache / v2.0.1\r\n" + "\tDate/Time:\t05.03.2024 / 14:07:09\r\n" +
                                 "\tVersion 1\r\n" + "\tModus bin\r\n" + Hs + TesterBlock + "2" + Sep +
                                 std::string("\x01\x02", 2) + Sep + Sep;
    EXPECT_EQ(Bytes("bin"), expected);
}

TEST_F(FileDataStreamTest, WithoutAddInTheApplicationLineStandsForTheHostLines) {
    AW::Testing::ResetAddInState();
    ASSERT_EQ(AW::GetAddIn(), nullptr);
    { AWU::CFileDataStream out(Path("plain"), true, true); }
    // The value of the application line depends on the program that runs the test, so only its
    // label is compared. The rest starts 2 bytes after the line end found behind that label. No
    // tester block follows, because WriteTestDevInfo was not called.
    const std::string bytes = Bytes("plain");
    const std::string start = Hs + "\tApplication:\t";
    ASSERT_EQ(bytes.substr(0, start.size()), start);
    const std::string rest = bytes.substr(bytes.find("\r\n", start.size()) + 2);
    EXPECT_EQ(rest, "\tDate/Time:\t05.03.2024 / 14:07:09\r\n\tVersion 1\r\n\tModus bin\r\n" + Hs);
}

TEST_F(FileDataStreamTest, HexModeCodesBlocksButNotSeparators) {
    WriteTwoRecords("hex", false);
    const std::string bytes = Bytes("hex");
    EXPECT_NE(bytes.find("\tModus hex\r\n"), std::string::npos);
    // The tester block is searched for in plain text, so it is not coded either. After it, the
    // block "2" is coded as "32", the character's code, and the two-byte record as "0102".
    const std::size_t blocks = bytes.find(TesterBlock) + TesterBlock.size();
    EXPECT_EQ(bytes.substr(blocks), "32" + Sep + "0102" + Sep + Sep);

    // Opened with the binary flag although the file is in hex: the blocks still come back decoded.
    const AWU::CDataFileScan scan = AWU::CFileDataStream(Path("hex"), false, true).Scan();
    EXPECT_EQ(scan.Blocks, (std::vector<AnsiString>{"2", AnsiString("\x01\x02", 2), ""}));
}

TEST_F(FileDataStreamTest, RecordsComeBackUnchanged) {
    // Contents that could be mistaken for structure or cut short: line ends, a NUL, which needs
    // the explicit length 6, and a short run of dashes. The block "5" written before them is their
    // count, so a record added here changes it too.
    const AnsiString records[] = {
        AnsiString(std::string("a\r\nb\0c", 6)),
        AnsiString("\r\n" + std::string(40, '-') + "\r\n"),  // a run of dashes far short of a separator
        AnsiString(std::string("\r\n\r\n", 4)),
        AnsiString(std::string(70000, 'x')),  // past what the stream gathers before it writes
        AnsiString("last"),
    };
    {
        AWU::CFileDataStream out(Path("round"), true, true);
        out.WriteTestDevInfo(Identity());
        out.WriteBlock("5");
        for (const AnsiString& r : records) out.WriteBlock(r);
    }
    // Read back in either mode the stream is opened with: the file's mode line decides.
    const AWU::CDataFileScan scan = AWU::CFileDataStream(Path("round"), false, false).Scan();
    EXPECT_TRUE(scan.BrokenLine.IsEmpty());
    EXPECT_TRUE(scan.DamagedLabels.empty());
    EXPECT_EQ(scan.DateValue, "05.03.2024 / 14:07:09");
    // Tells a field that was read from one that was not, which an empty text in Identity could not
    // do.
    EXPECT_EQ(scan.FieldsRead, AWU::AllTesterFields);
    EXPECT_EQ(scan.Identity.Maker, u"Brannoc Instruments");
    EXPECT_EQ(scan.Identity.Type, u"KESTA640");
    EXPECT_EQ(scan.Identity.SerialNo, u"00123456");
    EXPECT_EQ(scan.Identity.Firmware, u"V1.20");
    std::vector<AnsiString> expected = {"5"};
    expected.insert(expected.end(), std::begin(records), std::end(records));
    EXPECT_EQ(scan.Blocks, expected);
    EXPECT_TRUE(scan.DamagedSeparators.empty());
    EXPECT_TRUE(scan.Tail.empty());
}

// The file measured against what the writer writes: the blocks each separator closes, a damaged one
// (a byte changed, dropped or added) too, and the bytes after the last; the structural lines of the
// head and the labels, each named where it is not as written.
TEST_F(FileDataStreamTest, AScanMeasuresTheFileAgainstTheWriter) {
    WriteTwoRecords("written", true);
    const std::string written = Bytes("written");
    const std::size_t blocks = written.find(TesterBlock) + TesterBlock.size();
    const std::string head = written.substr(0, blocks);
    const std::string dashes(65, '-');
    // Returns a separator with erase bytes at place replaced by insert. Place 30 with "x" changes
    // one dash, place 0 with nothing drops the carriage return, place 40 with nothing erased makes
    // 66 dashes, and place 67 is just before the final line end.
    const auto damaged = [&](std::size_t place, std::size_t erase, const std::string& insert) {
        std::string separator = Sep;
        return separator.replace(place, erase, insert);
    };
    // One damaged file and all that the scan should say about it. The separators are counted from
    // 0, so {1} means the one that closes the second block. A file cut inside its last separator
    // has no such entry: the unfinished block and the 68 bytes left of its separator come back as
    // the tail.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> blocks;
        std::vector<std::size_t> damagedSeparators;
        std::string tail;
        const char* brokenLine;
        std::vector<std::string> damagedLabels;
    };
    const std::string two("\x01\x02", 2);
    const std::string lineEnd = "\r\n";
    // clang-format off
    const Case cases[] = {
        {"as written", written, {"2", two, ""}, {}, "", "", {}},
        {"a separator byte changed", head + "2" + damaged(30, 1, "x") + two + Sep, {"2", two}, {0}, "", "", {}},
        {"a separator's first byte dropped", head + "2" + damaged(0, 1, "") + two + Sep, {"2", two}, {0}, "", "", {}},
        {"a dash added", head + "2" + damaged(40, 0, "-") + two + Sep, {"2", two}, {0}, "", "", {}},
        {"a byte added before the last line end", head + "2" + Sep + two + damaged(67, 0, "x"), {"2", two}, {1}, "",
         "", {}},
        {"cut inside the last separator", head + "2" + Sep + two + Sep.substr(0, 68), {"2"}, {},
         two + Sep.substr(0, 68), "", {}},
        {"line ends and NULs after the last block", written + lineEnd + std::string(3, '\0'), {"2", two, ""}, {},
         lineEnd + std::string(3, '\0'), "", {}},
        {"the maker's label damaged", written.substr(0, written.find("Hersteller")) + "Herxteller" +
             written.substr(written.find("Hersteller") + 10), {"2", two, ""}, {}, "", "", {}},
        {"the kernel's label damaged", written.substr(0, written.find("Kernel")) + "Kexnel" +
             written.substr(written.find("Kernel") + 6), {"2", two, ""}, {}, "", "", {"the line Kernel"}},
        {"a tester line end damaged", written.substr(0, written.find("\r\n\tTyp")) + "x" +
             written.substr(written.find("\r\n\tTyp") + 1), {"2", two, ""}, {}, "", "", {}},
        {"a line gained in the tester block", written.substr(0, written.find("\tTyp")) + "\tModel\r\n" +
             written.substr(written.find("\tTyp")), {"2", two, ""}, {}, "", "",
         {"a line of the tester block that bears none of its labels"}},
        {"the version line changed", written.substr(0, written.find("Version 1") + 8) + "7" +
             written.substr(written.find("Version 1") + 9), {"2", two, ""}, {}, "", "its version line", {}},
        {"the mode line changed", written.substr(0, written.find("Modus bin") + 7) + "x" +
             written.substr(written.find("Modus bin") + 8), {}, {}, "", "its mode line", {}},
        {"no mode line", written.substr(0, written.find("\tModus bin")) +
             written.substr(written.find("\tModus bin") + 12), {}, {}, "", "its mode line",
         {"the lines before its version line"}},
        {"hex mode", head.substr(0, head.find("Modus bin") + 6) + "hex" + head.substr(head.find("Modus bin") + 9) +
             "32" + Sep + "0102" + Sep, {"2", two}, {}, "", "", {}},
        {"no line of ~", written.substr(0, written.find(std::string(65, '~'))), {}, {}, "", "its line of ~", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("scanned", c.bytes);
        const AWU::CDataFileScan scan = AWU::CFileDataStream(Path("scanned"), false, true).Scan();
        std::vector<std::string> read;
        for (const AnsiString& block : scan.Blocks) read.push_back(block.str());
        EXPECT_EQ(read, c.blocks);
        EXPECT_EQ(scan.DamagedSeparators, c.damagedSeparators);
        EXPECT_EQ(scan.Tail, c.tail);
        EXPECT_EQ(scan.BrokenLine.str(), c.brokenLine);
        std::vector<std::string> labels;
        for (const AnsiString& label : scan.DamagedLabels) labels.push_back(label.str());
        // A damaged tester label such as "Herxteller" is not listed here. It shows as a field
        // missing from FieldsRead, which is checked further down.
        EXPECT_EQ(labels, c.damagedLabels);
        // Without the line of ~ neither the tester block nor the blocks are read. Without a valid
        // mode line the tester block still is, but the blocks are not, as their coding is unknown.
        // A changed version line is named and stops neither.
        EXPECT_EQ(scan.TesterRead, std::string(c.brokenLine) != "its line of ~");
        EXPECT_EQ(scan.BlocksRead, scan.TesterRead && std::string(c.brokenLine) != "its mode line");
    }
    // The head's date line and the tester block's fields, each read from the one line that bears its
    // label alone: a damaged label costs its field, two lines run together both of theirs, a line lost
    // its own.
    const auto edited = [&written](const std::string& from, std::size_t erase, const std::string& insert) {
        // Works on a copy, so the edits do not add up. If the text sought is absent, replace
        // throws, and the test fails instead of scanning an unchanged file.
        std::string file = written;
        return file.replace(file.find(from), erase, insert);
    };
    Put("scanned", edited("Hersteller", 3, "Hex"));
    AWU::CDataFileScan scan = AWU::CFileDataStream(Path("scanned"), false, true).Scan();
    EXPECT_EQ(scan.DateValue, "05.03.2024 / 14:07:09");
    EXPECT_EQ(scan.Identity.Maker, u"");
    EXPECT_EQ(scan.Identity.Type, u"KESTA640");
    EXPECT_EQ(scan.Identity.Firmware, u"V1.20");
    EXPECT_EQ(scan.FieldsRead, (AWU::CTesterFieldSet{Field::Type, Field::SerialNo, Field::Firmware}));
    // Removing the line end joins the Hersteller and Typ lines, so neither label has a line to
    // itself and both fields are lost.
    Put("scanned", edited("\r\n\tTyp", 2, ""));
    EXPECT_EQ(AWU::CFileDataStream(Path("scanned"), false, true).Scan().FieldsRead,
              (AWU::CTesterFieldSet{Field::SerialNo, Field::Firmware}));
    // 20 bytes are the whole serial number line: 8 up to the colon, 2 tabs, 8 digits and the line
    // end.
    Put("scanned", edited("\tSerNr.", 20, ""));
    scan = AWU::CFileDataStream(Path("scanned"), false, true).Scan();
    EXPECT_EQ(scan.FieldsRead, (AWU::CTesterFieldSet{Field::Maker, Field::Type, Field::Firmware}));
    EXPECT_EQ(scan.Identity.Firmware, u"V1.20");
    // The date line's value after its label, wherever it stands before the version line, and all of
    // it; with the label damaged, after the last tab of the line before the version line.
    const struct {
        std::string bytes;
        const char* value;
    } dates[] = {
        {edited("\tVersion", 0, "\tNote:\tx\r\n"), "05.03.2024 / 14:07:09"},
        {edited("Date/Time:\t", 11, "Date/Time:\tx1y "), "x1y 05.03.2024 / 14:07:09"},
        {edited("Date/Time", 9, "Date/Tme"), "05.03.2024 / 14:07:09"},
        {edited("Date/Time:\t05", 13, "Date/Time: 05"), "Date/Time: 05.03.2024 / 14:07:09"},
    };
    // In the first case the date line no longer stands next to the version line and is found by
    // its label. In the third the label is damaged, and the text after the last tab is still the
    // plain date. In the fourth the tab after the label is gone, so the last tab is the one that
    // starts the line, and the label becomes part of the value.
    for (const auto& date : dates) {
        Put("scanned", date.bytes);
        EXPECT_EQ(AWU::CFileDataStream(Path("scanned"), false, true).Scan().DateValue, date.value) << date.value;
    }
    // A hex block that is not two hex digits per byte reads empty, and is named.
    const std::string hexHead =
        head.substr(0, head.find("Modus bin") + 6) + "hex" + head.substr(head.find("Modus bin") + 9);
    // "33" decodes to "3", "01G2" has a character that is no hex digit, and "010" has an odd
    // length. The last block is empty, which is valid and so not named.
    Put("scanned", hexHead + "33" + Sep + "01G2" + Sep + "010" + Sep + Sep);
    scan = AWU::CFileDataStream(Path("scanned"), false, true).Scan();
    EXPECT_EQ(scan.UndecodedBlocks, (std::vector<std::size_t>{1, 2}));
    // Blocks that cannot be decoded keep their place, so the indexes of the others do not shift.
    EXPECT_EQ(scan.Blocks.size(), 4u);
    EXPECT_TRUE(scan.Blocks[1].IsEmpty());
    EXPECT_TRUE(AWU::CFileDataStream(Path("absent"), false, true).Scan().Blocks.empty());
}

TEST_F(FileDataStreamTest, MissingFileIsNoFileAndCreateFailureRaises) {
    // Opened for reading, a missing file raises nothing and is not created, and Scan may still be
    // called; it reports that nothing was read.
    AWU::CFileDataStream in(Path("absent"), false, true);
    EXPECT_FALSE(in.HasFile());
    EXPECT_FALSE(in.Scan().TesterRead);
    EXPECT_FALSE(fs::exists(dir / "absent"));

    // The parent folder does not exist. The stream does not create it, and the constructor itself
    // raises.
    EXPECT_THROW(AWU::CFileDataStream(Path("no_such_folder/file"), true, true), Classes::EFCreateError);
}

}  // namespace
