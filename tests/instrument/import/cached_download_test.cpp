#include "instrument/import/CachedDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BTL/BTL_Folders.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/AW_AddIn.h"
#include "framework/user/AWU_FileDataStream.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/import/DecodeStoredTest.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "measurements/FieldTexts.h"
#include "platform/ImportFacts.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FileLock.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Module.h"
#include "simulator/Store.h"
#include "tests/common/CacheBlocks.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/instrument/import/ImportFixtures.h"
#include "tests/common/AddInWords.h"

using namespace import_test;

namespace {

namespace fs = std::filesystem;

const std::string CRLF = "\r\n";

// The parts of a cache file as the writer writes them, byte by byte so that a test can damage any.
std::string FileHeader(const std::string& mode = "bin", const std::string& moment = "01.02.2026 / 10:00:00") {
    const std::string hs(65, 'H');
    return hs + CRLF + "\tKernel:\t\tQUILLMARK / v11.0" + CRLF + "\tCustomer:\tKN:  /  / AP: 1" + CRLF +
           "\tAddIn:\t\tKESTA_6XX - VELTRONA / v2.1.0" + CRLF + "\tDate/Time:\t" + moment + CRLF + "\tVersion 1" +
           CRLF + "\tModus " + mode + CRLF + hs + CRLF;
}

std::string TesterBlock(bool withFirmware = true) {
    std::string block = "\tHersteller:\tBrannoc" + CRLF + "\tTyp:\t\tKESTA640" + CRLF + "\tSerNr.:\t\t00123456" + CRLF;
    if (withFirmware) block += "\tFirmware:\tV1.20" + CRLF + std::string(65, '~') + CRLF;
    return block;
}

std::string Block(const std::string& content) { return content + CRLF + std::string(65, '-') + CRLF; }

std::string CacheFile(const std::string& count, const std::vector<std::string>& records) {
    std::string file = FileHeader() + TesterBlock() + Block(count);
    for (const std::string& r : records) file += Block(r);
    return file;
}

std::vector<std::string> Texts(const std::vector<AnsiString>& records) {
    std::vector<std::string> texts;
    for (const AnsiString& r : records) texts.push_back(r.str());
    return texts;
}

std::string Text(const CharList& field) { return FieldToRawText(field).str(); }

// A download of four tests: continuity and insulation with full records, a composite test in header
// layout B with two sub-tests, and a code that no decoder serves. Records carry NUL and CR LF bytes.
struct StoredDownload {
    std::vector<std::string> headers, data;
};

StoredDownload FourTests() {
    StoredDownload d;
    d.headers = {Text(HeaderRecordA(0, "K1")), Text(HeaderRecordA(20, "K2")),
                 Text(HeaderRecord(1, {{1, {char(0x90), 0x01}},
                                       {2, "K"},
                                       {11, "Halle 3"},
                                       {25, {2}},
                                       {26, {0, 0}},
                                       {27, {0, 0}},
                                       {28, {41, 0}},
                                       {29, {70, 0}}})),
                 Text(HeaderRecordA(7, "K4"))};
    std::string continuity = Text(PatternRecord(100, 1));
    continuity[10] = '\0';
    continuity.replace(20, 2, CRLF);
    d.data = {continuity, Text(PatternRecord(160, 2)), Text(PatternRecord(150, 3)), Text(PatternRecord(30, 4))};
    return d;
}

class CachedDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        AW::Testing::ResetAddInState();
        dir = folder_.Path();
        folder = Win32::WindowsPath(dir.string()) + u"\\";
    }
    void TearDown() override {
        Win32::SetFileOperationObserver({});
        AWU::CFileDataStream::OverrideNow(std::nullopt);
    }

    void Put(const char* suffix, const std::optional<std::string>& bytes) const {
        if (!bytes) return;
        std::ofstream out(dir / (std::string("KESTA_6XX-VELTRONA") + suffix), std::ios::binary);
        out << *bytes;
    }
    void PutPair(const std::optional<std::string>& header, const std::optional<std::string>& measure) const {
        Put("_Header_data", header);
        Put("_Measure_data", measure);
    }

    ks6test::TempFolder folder_{"ks6-replay-"};
    fs::path dir;
    UnicodeString folder;
};

// The replay of what the cache writer stored gives the tests that decoding the records directly gives.
TEST_F(CachedDownloadTest, WrittenCacheReplaysToTheSameTests) {
    const StoredDownload d = FourTests();
    std::vector<AnsiString> headers, data;
    CMeasureList direct;
    for (std::size_t i = 0; i < d.headers.size(); ++i) {
        headers.emplace_back(d.headers[i]);
        data.emplace_back(d.data[i]);
        direct.push_back(DecodeStoredTest(Layouts(), TextToField(headers[i]), TextToField(data[i])).Measure);
    }
    AWU::CTestDevInfo identity;
    identity.Maker = u"Brannoc";
    identity.Type = u"KESTA640";
    identity.SerialNo = u"00123456";
    identity.Firmware = u"V1.20";
    KS6::WriteDownloadCache(folder, identity, headers, data);

    const CCachedDownload cache = ReadCacheFiles(folder);
    EXPECT_EQ(cache.Identity.Maker, u"Brannoc");
    EXPECT_EQ(cache.Identity.Type, u"KESTA640");
    EXPECT_EQ(cache.Identity.SerialNo, u"00123456");
    EXPECT_EQ(cache.Identity.Firmware, u"V1.20");
    EXPECT_EQ(Texts(cache.HeaderRecords), d.headers);
    EXPECT_EQ(Texts(cache.DataRecords), d.data);

    EXPECT_EQ(cache.Paired, 4u);
    EXPECT_TRUE(cache.Faults.empty());
    const CCachedTests decoded = DecodeCachedTests(Layouts(), cache);
    EXPECT_EQ(decoded.LeftOut, 0u);
    const CMeasureList& replayed = decoded.Tests;
    ASSERT_EQ(replayed.size(), 4u);
    EXPECT_EQ(Describe(replayed), Describe(direct));
    EXPECT_EQ(replayed[2].Header.TestCode, 400);
    EXPECT_EQ(replayed[2].Values.size(), 2u);
    EXPECT_FALSE(replayed[0].Values.empty());
    EXPECT_TRUE(replayed[3].Values.empty());
}

// Damaged or partial cache pairs: each is read without a failure, with the records each file still
// holds whole up to its count, every pair that disagrees with itself is found out, and only the
// positions before the first place where either file deviates are paired.
TEST_F(CachedDownloadTest, DamagedFilesGiveTheRecordsTheyStillHold) {
    const std::string full = CacheFile("2", {"r0", "r1"});
    const std::string a(40, 'a'), b(40, 'b');
    const std::string longPair = CacheFile("2", {a, b});
    struct Case {
        const char* name;
        std::optional<std::string> header, measure;
        std::vector<std::string> headers, data;
        const char* maker;
        bool damaged;
        std::size_t paired;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"both files missing", std::nullopt, std::nullopt, {}, {}, "", false, 0},
        {"a whole pair", full, full, {"r0", "r1"}, {"r0", "r1"}, "Brannoc", false, 2},
        {"header file missing", std::nullopt, full, {}, {"r0", "r1"}, "Brannoc", true, 0},
        {"measure file missing", full, std::nullopt, {"r0", "r1"}, {}, "Brannoc", true, 0},
        {"empty files", "", "", {}, {}, "", true, 0},
        {"zeroed measure file", full, std::string(full.size(), '\0'), {"r0", "r1"}, {}, "Brannoc", true, 0},
        {"count one above its blocks", CacheFile("3", {a, b}), full, {a, b}, {"r0", "r1"}, "Brannoc", true, 0},
        {"count far beyond the file", CacheFile("2000000000", {"h0"}), full, {"h0"}, {"r0", "r1"}, "Brannoc", true, 0},
        {"count below its blocks", CacheFile("1", {"h0", "h1"}), CacheFile("1", {"d0"}), {"h0"}, {"d0"}, "Brannoc",
         true, 0},
        {"data count below the header count", CacheFile("3", {"h0", "h1", "h2"}), CacheFile("1", {"d0"}),
         {"h0", "h1", "h2"}, {"d0"}, "Brannoc", true, 0},
        {"last block cut short", longPair, longPair.substr(0, longPair.size() - 40), {a, b}, {a}, "Brannoc", true, 1},
        {"a block lost at a place not known", longPair, CacheFile("2", {a}), {a, b}, {a}, "Brannoc", true, 0},
        {"two blocks run into one", longPair, CacheFile("2", {a + "\r\n" + std::string(30, '-') + "x" +
                                                               std::string(34, '-') + "\r\n" + b}),
         {a, b}, {a, b}, "Brannoc", true, 0},
        {"the count run into the first record", longPair,
         FileHeader() + TesterBlock() + "2\r\n" + std::string(64, '-') + "\r\n" + Block(a) + Block(b), {a, b}, {a, b},
         "Brannoc", true, 0},
        {"file cut inside the count block", full, full.substr(0, full.find("2\r\n---") + 1), {"r0", "r1"}, {},
         "Brannoc", true, 0},
        {"non-numeric header count", CacheFile("x2", {"h0", "h1"}), full, {}, {"r0", "r1"}, "Brannoc", true, 0},
        {"empty data count", full, CacheFile("", {"d0"}), {"r0", "r1"}, {}, "Brannoc", true, 0},
        {"negative count", CacheFile("-2", {"h0"}), full, {}, {"r0", "r1"}, "Brannoc", true, 0},
        {"counts with blank, sign, tail or a leading zero", CacheFile(" 2", {"h0", "h1"}),
         CacheFile("+2x", {"d0", "d1"}), {}, {}, "Brannoc", true, 0},
        {"count with a leading zero", CacheFile("02", {"h0", "h1"}), full, {}, {"r0", "r1"}, "Brannoc", true, 0},
        {"tester block without firmware", FileHeader() + TesterBlock(false) + Block("2") + Block("h0"), full, {},
         {"r0", "r1"}, "Brannoc", true, 0},
        {"hex mode file", FileHeader("hex") + TesterBlock() + Block("32") + Block("6830") + Block("6831"), full,
         {"h0", "h1"}, {"r0", "r1"}, "Brannoc", false, 2},
        {"hex block that is no hex text", FileHeader("hex") + TesterBlock() + Block("32") + Block("6830") +
             Block("683"), full, {"h0", ""}, {"r0", "r1"}, "Brannoc", true, 1},
        {"hex digit of a record damaged", full, FileHeader("hex") + TesterBlock() + Block("32") + Block("7G30") +
             Block("7231"), {"r0", "r1"}, {"", "r1"}, "Brannoc", true, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        PutPair(c.header, c.measure);
        const CCachedDownload cache = ReadCacheFiles(folder);
        EXPECT_EQ(Texts(cache.HeaderRecords), c.headers);
        EXPECT_EQ(Texts(cache.DataRecords), c.data);
        EXPECT_EQ(cache.Identity.Maker.ToUtf8(), c.maker);
        EXPECT_EQ(!cache.Faults.empty(), c.damaged);
        EXPECT_EQ(cache.Paired, c.paired);
        EXPECT_NO_THROW(DecodeCachedTests(Layouts(), cache));
    }
}

// Header i goes with data record i up to the certain positions; every stored test after them is left
// out, whichever of its records is there.
TEST_F(CachedDownloadTest, TestsArePairedByPositionUpToTheCertainOnes) {
    const StoredDownload d = FourTests();
    const auto records = [](const std::vector<std::string>& texts, std::size_t n) {
        return std::vector<AnsiString>(texts.begin(), texts.begin() + std::ptrdiff_t(n));
    };
    CCachedDownload cache;
    cache.HeaderRecords = records(d.headers, 4);
    cache.DataRecords = records(d.data, 2);
    cache.Paired = 2;
    cache.Stored = 4;
    const CCachedTests fewer = DecodeCachedTests(Layouts(), cache);
    const CMeasureList& fewerData = fewer.Tests;
    ASSERT_EQ(fewerData.size(), 2u);
    EXPECT_EQ(fewer.LeftOut, 2u);
    EXPECT_EQ(fewerData[0].Header.TestCode, 0);
    EXPECT_EQ(fewerData[1].Header.TestCode, 20);

    cache.HeaderRecords = records(d.headers, 4);
    cache.DataRecords = records(d.data, 4);
    cache.Paired = 1;
    const CCachedTests firstOnly = DecodeCachedTests(Layouts(), cache);
    ASSERT_EQ(firstOnly.Tests.size(), 1u);
    EXPECT_EQ(firstOnly.LeftOut, 3u);
    EXPECT_EQ(Describe(firstOnly.Tests[0]), Describe(fewerData[0]));
}

// Two heads are one download only where their dates have one form (the separator, the year first or
// last), the moments are at most 10 minutes apart, the measure file's the later, and the instrument is
// one. The locale's order alone decides where both dates have its form and it reads both; otherwise
// every order the form allows (dots: day first; other separators: any of the three) that reads both
// must agree, and one must; a two-digit year is taken as written. A line of the same text is one
// moment under any locale; two lines a month apart under one slash locale's order may be minutes
// apart under the other's (a limit in docs/limits.md). A date line that
// names no moment in any order of its form (no calendar day, no hour of the day, anything beside the
// date and time), or a second date line, leaves its file's records uncertain and names no second
// download.
TEST_F(CachedDownloadTest, TwoHeadsAreOneDownloadOnlyWhereEveryReadingOfTheirFormPutsThemInTheWindow) {
    const StoredDownload d = FourTests();
    enum Outcome { kOne, kTwo, kNoMoment };
    struct Locale {
        TFormatSettings saved = FormatSettings;
        explicit Locale(const char* name) { FormatSettings = FormatSettingsForLocale(name, name); }
        ~Locale() { FormatSettings = saved; }
    };
    const struct {
        const char* locale;
        const char *header, *measure;
        std::string measureFrom, measureTo;  // an instrument field of the measure file's head changed
        Outcome outcome;
    } cases[] = {
        {"de_DE.UTF-8", "01.02.2026 / 10:00:00", "01.02.2026 / 10:00:00", "", "", kOne},
        {"de_DE.UTF-8", "01.02.2026 / 10:00:00", "01.02.2026 / 10:10:00", "", "", kOne},
        {"de_DE.UTF-8", "01.02.2026 / 10:00:00", "01.02.2026 / 10:10:01", "", "", kTwo},
        {"de_DE.UTF-8", "01.02.2026 / 10:00:00", "01.02.2026 / 09:59:59", "", "", kTwo},
        {"de_DE.UTF-8", "05.03.2026 / 23:58:00", "05.04.2026 / 00:03:00", "", "", kTwo},
        {"de_DE.UTF-8", "05.03.2026 / 23:59:58", "06.03.2026 / 00:00:03", "", "", kOne},
        {"de_DE.UTF-8", "29.02.2028 / 10:00:00", "29.02.2028 / 10:00:00", "", "", kOne},
        {"de_DE.UTF-8", "29.02.2025 / 10:00:00", "01.03.2025 / 10:00:00", "", "", kNoMoment},
        {"de_DE.UTF-8", "31.04.2026 / 10:00:00", "01.05.2026 / 10:00:00", "", "", kNoMoment},
        {"de_DE.UTF-8", "01.02.2026 / 24:00:00", "02.02.2026 / 00:00:00", "", "", kNoMoment},
        {"de_DE.UTF-8", "x1y 01.02.2026 / 10:00:00", "01.02.2026 / 10:00:00", "", "", kNoMoment},
        {"de_DE.UTF-8", "01.02.2026 / 10:00:00 x", "01.02.2026 / 10:00:00", "", "", kNoMoment},
        {"de_DE.UTF-8", "01.02.2026 / 10:00:00", "01.02.2026 / 10:00:00", "00123456", "00123457", kTwo},
        {"de_DE.UTF-8", "01.02.2026 / 10:00:00", "01.02.2026 / 10:00:00", "V1.20", "V1.21", kTwo},
        {"C", "05.03.2026 / 23:58:00", "05.04.2026 / 00:03:00", "", "", kTwo},
        {"C", "05.03.2026 / 23:59:58", "06.03.2026 / 00:00:03", "", "", kOne},
        {"en_US.UTF-8", "3/5/2026 / 23:58:00", "4/5/2026 / 0:03:00", "", "", kTwo},
        {"en_US.UTF-8", "3/5/2026 / 23:59:58", "3/6/2026 / 0:00:03", "", "", kOne},
        {"en_GB.UTF-8", "05/03/2026 / 23:59:58", "06/03/2026 / 00:00:03", "", "", kOne},
        {"en_US.UTF-8", "05.03.2026 / 23:59:58", "06.03.2026 / 00:00:03", "", "", kOne},
        {"de_DE.UTF-8", "03/05/2026 / 23:58:00", "04/05/2026 / 00:03:00", "", "", kTwo},
        {"de_DE.UTF-8", "03/05/2026 / 10:00:00", "03/05/2026 / 10:05:00", "", "", kOne},
        {"de_DE.UTF-8", "13/05/2026 / 10:00:00", "13/05/2026 / 10:00:00", "", "", kOne},
        {"de_DE.UTF-8", "13/05/2026 / 10:00:00", "05/13/2026 / 10:00:00", "", "", kTwo},
        {"de_DE.UTF-8", "2026-03-05 / 23:58:00", "2026-04-05 / 00:03:00", "", "", kTwo},
        {"de_DE.UTF-8", "2026-03-05 / 23:59:58", "2026-03-06 / 00:00:03", "", "", kOne},
        {"en_GB.UTF-8", "12/14/2026 / 11:50:58", "12/14/2026 / 11:50:58", "", "", kOne},
        {"en_GB.UTF-8", "12/14/2026 / 11:50:58", "12/14/2026 / 11:55:00", "", "", kOne},
        {"en_GB.UTF-8", "12/14/2026 / 23:59:58", "12/15/2026 / 00:00:03", "", "", kOne},
        {"en_GB.UTF-8", "01/02/2026 / 23:58:00", "02/02/2026 / 00:03:00", "", "", kOne},
        {"en_US.UTF-8", "01/02/2026 / 23:58:00", "02/02/2026 / 00:03:00", "", "", kTwo},
        {"en_US.UTF-8", "14/12/2026 / 11:50:58", "14/12/2026 / 11:50:58", "", "", kOne},
        {"de_DE.UTF-8", "12/14/2026 / 11:50:58", "12/14/2026 / 11:50:58", "", "", kOne},
        {"C", "12/14/2026 / 11:50:58", "12/14/2026 / 11:50:58", "", "", kOne},
        {"de_DE.UTF-8", "05.03.2026 / 10:20:30", "05/03/2026 / 10:25:00", "", "", kTwo},
        {"C", "05.03.2026 / 10:20:30", "05/03/2026 / 10:25:00", "", "", kTwo},
        {"en_GB.UTF-8", "05.03.2026 / 10:20:30", "05/03/2026 / 10:25:00", "", "", kTwo},
        {"en_US.UTF-8", "05/03/2026 / 10:20:30", "05.03.2026 / 10:25:00", "", "", kTwo},
        {"de_DE.UTF-8", "2026-03-05 / 10:00:00", "05-03-2026 / 10:00:00", "", "", kTwo},
        {"de_DE.UTF-8", "0026-03-05 / 10:00:00", "26-03-05 / 10:00:00", "", "", kTwo},
        {"de_DE.UTF-8", "05.03.26 / 10:00:00", "05.03.2026 / 10:00:00", "", "", kTwo},
        {"C", "05/03/26 / 10:00:00", "05/03/2026 / 10:00:00", "", "", kTwo},
        {"de_DE.UTF-8", "26-03-05 / 23:58:00", "27-03-05 / 00:03:00", "", "", kTwo},
        {"C", "26-03-05 / 23:58:00", "27-03-05 / 00:03:00", "", "", kTwo},
        {"en_US.UTF-8", "26-03-05 / 23:58:00", "27-03-05 / 00:03:00", "", "", kTwo},
        {"en_US.UTF-8", "26-03-05 / 10:00:00", "26-03-05 / 10:00:00", "", "", kOne},
        {"de_DE.UTF-8", "2026.03.05 / 10:00:00", "2026.03.05 / 10:00:00", "", "", kNoMoment},
        {"de_DE.UTF-8", "01.02.2026 / 10:00:00", "01.02.2026 / 10:00:00", "\tVersion 1",
         "\tDate/Time:\t01.02.2026 / 11:00:00\r\n\tVersion 1", kNoMoment},
    };
    const auto file = [](const char* moment, const std::vector<std::string>& records) {
        std::string bytes = FileHeader("bin", moment) + TesterBlock() + Block("4");
        for (const std::string& r : records) bytes += Block(r);
        return bytes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ": " + c.header + ", " + c.measure + " " + c.measureTo);
        const Locale locale(c.locale);
        std::string measure = file(c.measure, d.data);
        if (!c.measureFrom.empty()) measure.replace(measure.find(c.measureFrom), c.measureFrom.size(), c.measureTo);
        PutPair(file(c.header, d.headers), measure);
        const CCachedDownload cache = ReadCacheFiles(folder);
        EXPECT_EQ(cache.TwoDownloads, c.outcome == kTwo);
        EXPECT_EQ(cache.Paired, c.outcome == kOne ? 4u : 0u);
        const bool noMoment = std::any_of(cache.Faults.begin(), cache.Faults.end(), [](const AnsiString& fault) {
            return fault.Pos("its date and time line is not as written") > 0;
        });
        EXPECT_EQ(noMoment, c.outcome == kNoMoment);
    }
}

// The tests left out are the tests the pair names less those it pairs, however little room the files
// have left: the count both count blocks name where a file's blocks bear it out (they make it, or the
// file is cut inside a block before it), or the one count's whose file's blocks make it, whatever the
// heads, a count whose own file holds more records being none; else only a lower bound, from what is
// certain (a file cut inside a block shows that block too): never above a count that is not
// contradicted, and "?" where nothing is. Bytes of a record after the blocks that make a count
// contradict it as a whole record does. Both counts lowered alike, both files cut before the new
// count, is a limit in docs/limits.md: the lowered count is told as exact.
TEST_F(CachedDownloadTest, TheTestsLeftOutAreWhatThePairNamesLessThosePaired) {
    const StoredDownload d = FourTests();
    const auto cutInside = [](const std::string& file, std::size_t record) {
        const auto [begin, end] = ks6test::CacheBlockSpans(file)[record];
        return file.substr(0, (begin + end) / 2);
    };
    const std::string headers = CacheFile("4", d.headers), data = CacheFile("4", d.data);
    const auto damagedDate = [](std::string file) {
        return file.replace(file.find(" / ", file.find("Date/Time")), 3, "  /  ");
    };
    const auto damagedMode = [](std::string file) { return file.replace(file.find("Modus bin"), 9, "Modus bjn"); };
    const struct {
        const char* name;
        std::optional<std::string> header, measure;
        std::size_t paired, leftOut;
        bool known;
    } cases[] = {
        {"both files cut inside record 2", cutInside(headers, 2), cutInside(data, 2), 1, 3, true},
        {"both files cut inside record 3", cutInside(headers, 3), cutInside(data, 3), 2, 2, true},
        {"both date lines damaged", damagedDate(headers), damagedDate(data), 0, 4, true},
        {"one date line damaged, the other file cut inside record 2", damagedDate(headers), cutInside(data, 2), 0, 4,
         true},
        {"the measure file's mode line damaged", headers, damagedMode(data), 0, 4, true},
        {"the measure file cut inside record 2", headers, cutInside(data, 2), 1, 3, true},
        {"the header count changed", CacheFile("9", d.headers), data, 0, 4, false},
        {"the header count unreadable, the measure file cut inside record 3", CacheFile("x4", d.headers),
         cutInside(data, 3), 0, 3, false},
        {"the header count one up and cut inside record 3, no measure file", cutInside(CacheFile("5", d.headers), 3),
         std::nullopt, 0, 3, false},
        {"the header count one down and cut inside record 3, no measure file", cutInside(CacheFile("3", d.headers), 3),
         std::nullopt, 0, 3, false},
        {"the header count one too low", CacheFile("3", d.headers), data, 0, 4, true},
        {"the header count 0 beside a whole measure file", CacheFile("0", d.headers), data, 0, 4, true},
        {"the header count 0 and its file cut inside record 1, the measure file whole",
         cutInside(CacheFile("0", d.headers), 1), data, 0, 4, true},
        {"the header count 1 beside its 4 records, the measure file cut inside record 3", CacheFile("1", d.headers),
         cutInside(data, 3), 0, 3, false},
        {"both counts one down, the header file cut inside record 2", cutInside(CacheFile("3", d.headers), 2),
         CacheFile("3", d.data), 0, 2, false},
        {"both counts one down, both files cut inside record 2: one too few, as told",
         cutInside(CacheFile("3", d.headers), 2), cutInside(CacheFile("3", d.data), 2), 1, 2, true},
        {"neither count borne out", CacheFile("9", d.headers), CacheFile("7", d.data), 0, 0, false},
        {"both counts one too high", CacheFile("5", d.headers), CacheFile("5", d.data), 0, 0, false},
        {"a header record gained, the measure count one too high",
         CacheFile("4", {d.headers[0], d.headers[0], d.headers[1], d.headers[2], d.headers[3]}), CacheFile("5", d.data),
         0, 0, false},
        {"each count borne out, but they differ", headers, CacheFile("3", {d.data[0], d.data[1], d.data[2]}), 0, 3,
         false},
        {"the measure file's last record repeated and its count raised", headers,
         CacheFile("5", {d.data[0], d.data[1], d.data[2], d.data[3], d.data[3]}), 0, 4, false},
        {"no count, no block", FileHeader() + TesterBlock(), FileHeader() + TesterBlock(), 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        PutPair(c.header, c.measure);
        const CCachedDownload cache = ReadCacheFiles(folder);
        EXPECT_EQ(cache.Paired, c.paired);
        const CCachedTests decoded = DecodeCachedTests(Layouts(), cache);
        EXPECT_EQ(decoded.Tests.size(), c.paired);
        EXPECT_EQ(decoded.LeftOut, c.leftOut);
        EXPECT_EQ(decoded.LeftOutKnown, c.known);
    }
}

// A composite test whose sub-test lies past the end of its data record (its second sub-test, RCD at
// byte 70, reads up to byte 133) is decoded as it was stored and costs no other test.
TEST_F(CachedDownloadTest, ACompositeCutShortCostsNoOtherTest) {
    const StoredDownload d = FourTests();
    CCachedDownload cache;
    cache.HeaderRecords = {AnsiString(d.headers[2]), AnsiString(d.headers[0])};
    cache.DataRecords = {AnsiString(d.data[2].substr(0, 100)), AnsiString(d.data[0])};
    cache.Paired = 2;
    const CCachedTests decoded = DecodeCachedTests(Layouts(), cache);
    const CMeasureList& tests = decoded.Tests;
    EXPECT_EQ(decoded.LeftOut, 0u);
    EXPECT_TRUE(decoded.LeftOutKnown);
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(tests[0].Header.TestCode, 400);
    EXPECT_EQ(tests[0].HeaderText.ToUtf8(), "Halle 3");
    EXPECT_EQ(Describe(tests[1]), Describe(DecodeStoredTest(Layouts(), TextToField(cache.HeaderRecords[1]),
                                                            TextToField(cache.DataRecords[1]))
                                               .Measure));
    EXPECT_FALSE(tests[1].Values.empty());
}

// A header file that lacks a block while every block looks whole (its count names one block more):
// whether the last one or one before it is gone nobody can tell, so no pair is certain: no test, not
// even one of code 0 made from the next data record, and all three are counted as left out.
TEST_F(CachedDownloadTest, AHeaderFileLackingABlockGivesNoTest) {
    const StoredDownload d = FourTests();
    PutPair(CacheFile("3", {d.headers[0], d.headers[1]}), CacheFile("3", {d.data[0], d.data[1], d.data[3]}));
    const CCachedTests decoded = DecodeCachedTests(Layouts(), ReadCacheFiles(folder));
    EXPECT_TRUE(decoded.Tests.empty());
    EXPECT_EQ(decoded.LeftOut, 3u);
}

// A header record counts as a test only while it holds what the dispatch goes by: its test code, and
// for a composite test the sub-test count and the entries the count names.
TEST_F(CachedDownloadTest, HeaderRecordsCutShortAreNoTests) {
    const StoredDownload d = FourTests();
    const auto end = [](std::size_t table, std::size_t field) {
        const CData e = Layouts()[table].at(field);
        return std::size_t(e.offset + e.length);
    };
    const struct {
        const char* name;
        std::string header;
        bool test;
    } cases[] = {
        {"empty", "", false},
        {"cut inside the test code", d.headers[3].substr(0, end(0, 1) - 1), false},
        {"test code and nothing more", d.headers[3].substr(0, end(0, 1)), true},
        {"composite with both sub-tests", d.headers[2].substr(0, end(1, 29)), true},
        {"composite cut inside its second sub-test", d.headers[2].substr(0, end(1, 29) - 1), false},
        {"composite cut before its count", d.headers[2].substr(0, end(1, 25) - 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCachedDownload cache;
        cache.HeaderRecords = {AnsiString(c.header), AnsiString(d.headers[0])};
        cache.DataRecords = {AnsiString(d.data[2]), AnsiString(d.data[0])};
        cache.Paired = 2;
        const CCachedTests decoded = DecodeCachedTests(Layouts(), cache);
        const CMeasureList& tests = decoded.Tests;
        ASSERT_EQ(tests.size(), c.test ? 2u : 1u);
        EXPECT_EQ(decoded.LeftOut, c.test ? 0u : 1u);
        // The next pair keeps its own records.
        EXPECT_EQ(Describe(tests.back()), Describe(DecodeStoredTest(Layouts(), TextToField(cache.HeaderRecords[1]),
                                                                    TextToField(cache.DataRecords[1]))
                                                       .Measure));
    }
}

// The property of the replay, on a real pair (the sample store's records as a download writes them)
// damaged once or twice, in one file or across both: every test it imports is the test the whole
// pair gives at that place; a file that deviates from what the writer writes is never replayed in
// silence (a fault is logged, and told where it costs a test), unless what it lacks the other head
// gives; the tests left out are never more than the download held, and a count is known where every
// test is paired. What the format cannot tell is a limit in docs/limits.md, and is left out of the
// first check: two records swapped, a record lost (or gained) before a later cut in the same file, a
// record lost and another gained in the same file while its count holds.
class DamagedSamplePair : public CachedDownloadTest {
protected:
    // A kind of damage at record r of a file (block r; block 0 is the count).
    // clang-format off
    enum Kind {
        kRemoved, kRepeated, kSeparatorChanged, kSeparatorDropped, kSeparatorAdded, kCutInside, kCutAfter,
        kCountUp, kCountDown, kCountNoNumber, kLineEnds, kNuls, kEmptyBlock, kHalfRecord, kLabel, kHeadLine,
        kOtherMoment, kSecondApart, kNoDate, kDateLabel, kTesterLineLost, kKinds
    };
    static constexpr const char* kKindNames[kKinds] = {
        "removed", "repeated", "separator byte changed", "separator byte dropped", "separator byte added",
        "cut inside", "cut after", "count one up", "count one down", "count no number", "line ends appended",
        "NULs appended", "empty block appended", "half a record appended", "label damaged", "version line damaged",
        "date an hour later", "date a second later", "a digit of the time no digit", "date label damaged",
        "a tester line lost"};
    // clang-format on
    // An edit of a file's bytes at a place of the whole file; several are made from the back.
    struct Edit {
        std::size_t at, erase;
        std::string insert;
    };
    struct Damage {
        std::string name, header, measure;
        std::optional<std::size_t> tests;  // the leading tests it keeps, where pinned
        bool harmless = false;             // what a writer may leave: no fault, every test
        bool beyondTheFormat = false;      // a limit in docs/limits.md: left out of the place check
    };

    void SetUp() override {
        CachedDownloadTest::SetUp();
        const Sim::Store store = Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json");
        for (const Sim::Marker& marker : store.markers)
            for (const Sim::StoredTest& test : marker.tests) {
                headers.emplace_back(test.header);
                data.emplace_back(test.data);
            }
        stored = headers.size();
        const TDateTime moment = EncodeDate(2026, 2, 1) + EncodeTime(10, 0, 0, 0);
        AWU::CFileDataStream::OverrideNow(moment);
        KS6::WriteDownloadCache(folder, {}, headers, data);
        header = ks6test::FileBytes(dir / "KESTA_6XX-VELTRONA_Header_data");
        measure = ks6test::FileBytes(dir / "KESTA_6XX-VELTRONA_Measure_data");
        whole = Describe(DecodeCachedTests(Layouts(), ReadCacheFiles(folder)).Tests);
        ASSERT_EQ(whole.size(), stored);
        // A later download of the same tests in another order, three hours after.
        std::vector<AnsiString> laterHeaders(headers.begin() + 1, headers.end()),
            laterData(data.begin() + 1, data.end());
        laterHeaders.push_back(headers.front());
        laterData.push_back(data.front());
        AWU::CFileDataStream::OverrideNow(moment + EncodeTime(3, 0, 0, 0));
        KS6::WriteDownloadCache(folder, {}, laterHeaders, laterData);
        laterHeader = ks6test::FileBytes(dir / "KESTA_6XX-VELTRONA_Header_data");
        laterMeasure = ks6test::FileBytes(dir / "KESTA_6XX-VELTRONA_Measure_data");
    }

    static std::string Edited(std::string file, std::vector<Edit> edits) {
        std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
        for (const Edit& e : edits) file.replace(e.at, e.erase, e.insert);
        return file;
    }
    static Edit Damaged(const std::string& file, Kind kind, std::size_t r) {
        const auto spans = ks6test::CacheBlockSpans(file);
        const auto [begin, end] = spans[r];
        const std::string block = file.substr(begin, end - begin);
        const std::size_t separator = end - 69, date = file.find("\tDate/Time:\t") + 12;
        const std::string count = file.substr(spans[0].first, spans[0].second - 69 - spans[0].first);
        switch (kind) {
            case kRemoved:
                return {begin, end - begin, ""};
            case kRepeated:
                return {begin, 0, block};
            case kSeparatorChanged:
                return {separator + 30, 1, "x"};
            case kSeparatorDropped:
                return {separator + 30, 1, ""};
            case kSeparatorAdded:
                return {separator + 30, 0, "x"};
            case kCutInside:
                return {(begin + end) / 2, std::string::npos, ""};
            case kCutAfter:
                return {end, std::string::npos, ""};
            case kCountUp:
                return {spans[0].first, count.size(), std::to_string(std::stoul(count) + 1)};
            case kCountDown:
                return {spans[0].first, count.size(), std::to_string(std::stoul(count) - 1)};
            case kCountNoNumber:
                return {spans[0].first + 1, 1, "x"};
            case kLineEnds:
                return {file.size(), 0, "\r\n"};
            case kNuls:
                return {file.size(), 0, std::string(16, '\0')};
            case kEmptyBlock:
                return {file.size(), 0, Block("")};
            case kHalfRecord:
                return {file.size(), 0, block.substr(0, (end - begin) / 2)};
            case kLabel:
                return {file.find("Hersteller") + 3, 1, "x"};
            case kHeadLine:
                return {file.find("\tVersion 1") + 9, 1, "7"};
            case kOtherMoment:
                return {file.find("10:00:00", date), 2, "11"};
            case kSecondApart:
                return {file.find("10:00:00", date) + 7, 1, "1"};
            case kNoDate:
                return {file.find("10:00:00", date) + 4, 1, "x"};
            case kDateLabel:
                return {date - 5, 1, "x"};
            case kTesterLineLost: {
                const std::size_t line = file.find("\tTyp:\t\t");
                return {line, file.find("\r\n", line) + 2 - line, ""};
            }
            case kKinds:
                break;
        }
        return {0, 0, ""};
    }
    // What costs no test, alone: what a writer may leave behind (the header file can hold no empty
    // record; a writer that stamped each file itself wrote the measure file a little later), and a
    // damaged label or a tester line lost, whose field the other head gives.
    static bool Harmless(Kind kind, bool inHeader) {
        return kind == kLineEnds || kind == kNuls || kind == kLabel || kind == kDateLabel || kind == kTesterLineLost ||
               (kind == kSecondApart && !inHeader) || (kind == kEmptyBlock && inHeader);
    }
    // Whether two damages of one file, at two places, look like a file the writer wrote or one cut
    // alone: a record lost or gained before a later cut, or one lost and one gained (in the measure
    // file an empty block gained too, as a data record may be empty).
    static bool BeyondTheFormat(Kind first, Kind second, bool inHeader) {
        const auto shifts = [](Kind k) { return k == kRemoved || k == kRepeated; };
        const auto either = [&](Kind a, Kind b) { return (first == a && second == b) || (first == b && second == a); };
        return (shifts(first) && second == kCutInside) || either(kRemoved, kHalfRecord) ||
               either(kRemoved, kRepeated) || (!inHeader && either(kRemoved, kEmptyBlock));
    }

    // The damaged pair read as the replay reads it; every tenth decoded whole.
    void Check(const Damage& damage) {
        SCOPED_TRACE(damage.name);
        PutPair(damage.header, damage.measure);
        const CCachedDownload cache = ReadCacheFiles(folder);
        if (damage.harmless) {
            EXPECT_TRUE(cache.Faults.empty());
            EXPECT_EQ(cache.Paired, stored);
        } else if (!damage.beyondTheFormat && (damage.header != header || damage.measure != measure)) {
            EXPECT_FALSE(cache.Faults.empty()) << "a file that deviates is never replayed in silence";
        }
        if (!damage.beyondTheFormat) {
            std::size_t own = 0;
            while (own < cache.Paired && cache.HeaderRecords[own] == headers[own] &&
                   cache.DataRecords[own] == data[own])
                ++own;
            EXPECT_EQ(own, cache.Paired) << "a test with another test's records";
        }
        if (damage.tests) {
            EXPECT_EQ(cache.Paired, *damage.tests);
        }
        EXPECT_LE(cache.Stored, stored) << "never more than the download held";
        if (cache.StoredKnown && !damage.beyondTheFormat) {
            EXPECT_EQ(cache.Stored, stored);
        }
        if (cache.Paired == stored && !damage.beyondTheFormat) {
            EXPECT_TRUE(cache.StoredKnown) << "nothing is told as lost that was not";
        }
        if (checked++ % 10 != 0) return;
        const CCachedTests decoded = DecodeCachedTests(Layouts(), cache);
        const std::vector<std::string> tests = Describe(decoded.Tests);
        ASSERT_EQ(tests.size(), cache.Paired);
        if (!damage.beyondTheFormat) {
            EXPECT_TRUE(std::equal(tests.begin(), tests.end(), whole.begin())) << "a test decoded as another";
        }
        EXPECT_EQ(decoded.LeftOut, cache.Stored - cache.Paired);
    }
    // One file damaged, the other whole.
    void Check(bool inHeader, std::string name, std::vector<Edit> edits, std::optional<std::size_t> tests,
               bool harmless = false) {
        const std::string bytes = Edited(inHeader ? header : measure, std::move(edits));
        name += inHeader ? " of the header file" : " of the measure file";
        Check(inHeader ? Damage{name, bytes, measure, tests, harmless} : Damage{name, header, bytes, tests, harmless});
    }

    std::vector<AnsiString> headers, data;
    std::size_t stored = 0, checked = 0;
    std::string header, measure, laterHeader, laterMeasure;
    std::vector<std::string> whole;
};

// One damage, in either file, with the leading tests it keeps: a record lost or gained while every
// block looks whole keeps none; a damaged separator (a byte changed, dropped or added) the records
// before the one it closes; a file cut inside a block its whole records, one cut at a block's end
// none; line ends and NUL bytes after the last record (and an empty block in the header file) cost
// nothing, and so do a damaged label and a tester line lost, as the other head gives the field; a
// date that is no date keeps none of its file; heads that name two downloads (the header file's
// moment after the measure file's among them) keep nothing.
TEST_F(DamagedSamplePair, OneDamageKeepsOnlyTheRecordsInPlace) {
    for (const bool inHeader : {true, false}) {
        const std::string& file = inHeader ? header : measure;
        const auto spans = ks6test::CacheBlockSpans(file);
        ASSERT_EQ(spans.size(), stored + 1);
        for (std::size_t block = 1; block < spans.size(); ++block) {
            const auto [begin, end] = spans[block];
            if (block % 3 == 1) {
                Check(inHeader, "record " + std::to_string(block) + " removed", {Damaged(file, kRemoved, block)}, 0);
                Check(inHeader, "record " + std::to_string(block) + " repeated", {Damaged(file, kRepeated, block)}, 0);
            }
            // One byte of the separator in front of the block (behind the count block first) changed,
            // dropped or one added, at a place that moves along the separator from block to block, and
            // in the first and the last two separators at every place. An edit that leaves the
            // separator whole changes a record's bytes instead, which no format tells.
            const std::size_t separator = spans[block - 1].second - 69;
            const bool everyPlace = block == 1 || block == stored;
            for (std::size_t place = everyPlace ? 0 : block % 69; place < 70; place += everyPlace ? 1 : 69) {
                const std::string at = "separator " + std::to_string(block - 1) + " byte " + std::to_string(place);
                const std::pair<const char*, Edit> edits[] = {{"changed", {separator + place, 1, "x"}},
                                                              {"dropped", {separator + place, 1, ""}},
                                                              {"added", {separator + place, 0, "x"}}};
                for (std::size_t i = 0; i < std::size(edits); ++i) {
                    const auto& [how, e] = edits[i];
                    // Bytes dropped and added at every third place; in the other separators one
                    // edit each, by turns.
                    const bool turn = everyPlace ? i == 0 || place % 3 == 0 : (block + i) % 3 == 0;
                    if ((place == 69 && e.erase == 1) || !turn) continue;
                    if (Edited(file, {e}).substr(separator - 1, 72).find("\r\n" + std::string(65, '-') + "\r\n") !=
                        std::string::npos)
                        continue;
                    Check(inHeader, at + " " + how, {e}, block < 2 ? 0 : block - 2);
                }
            }
            if (block == stored)
                for (std::size_t place = 0; place < 69; ++place)
                    Check(inHeader, "last separator byte " + std::to_string(place), {Edit{end - 69 + place, 1, "x"}},
                          stored - 1);
            // Cut inside the record, and at its end, for every fifth record: a cut whose bytes are only
            // line ends and NUL bytes cannot be told from such bytes appended.
            if (block % 5 != 1) continue;
            const std::string part = file.substr(begin, (end - begin) / 2);
            Check(inHeader, "cut inside record " + std::to_string(block), {Damaged(file, kCutInside, block)},
                  part.find_first_not_of(std::string("\r\n\0", 3)) == std::string::npos ? 0 : block - 1);
            if (block < spans.size() - 1)
                Check(inHeader, "cut after record " + std::to_string(block), {Damaged(file, kCutAfter, block)}, 0);
        }
        for (const Kind kind : {kCountUp, kCountDown, kCountNoNumber, kEmptyBlock, kHalfRecord, kLineEnds, kNuls,
                                kLabel, kHeadLine, kOtherMoment, kSecondApart, kNoDate, kDateLabel, kTesterLineLost})
            Check(inHeader, kKindNames[kind], {Damaged(file, kind, stored)}, Harmless(kind, inHeader) ? stored : 0,
                  Harmless(kind, inHeader));
        const std::string record = file.substr(spans[4].first, spans[4].second - 69 - spans[4].first);
        for (const auto& [name, tail] : std::vector<std::pair<std::string, std::string>>{
                 {"line ends and NUL bytes", std::string("\r\n\0\0\r\n", 6)},
                 {"a separator without its line end", "\r\n" + std::string(65, '-')},
                 {"a record", Block(record)},
                 {"a record with a damaged separator",
                  record + "\r\n" + std::string(30, '-') + "x" + std::string(34, '-') + "\r\n"}})
            Check(inHeader, name + " after the last record", {Edit{file.size(), 0, tail}}, name[0] == 'l' ? stored : 0,
                  name[0] == 'l');
        // The damages a user met, each a pair of edits in one file.
        Check(inHeader, "a block gained, then cut inside the last record",
              {Damaged(file, kRepeated, 1), Damaged(file, kCutInside, stored)}, 0);
        Check(inHeader, "a record lost, then NUL bytes appended",
              {Damaged(file, kRemoved, 30), Damaged(file, kNuls, stored)}, 0);
        Check(inHeader, "record 7 repeated and a byte added to the separator after record 4",
              {Damaged(file, kRepeated, 7), Damaged(file, kSeparatorAdded, 4)}, 0);
        Check(inHeader, "the count's separator short of a byte, a record repeated",
              {Damaged(file, kSeparatorDropped, 0), Damaged(file, kRepeated, 50)}, 0);
        Check(inHeader, "a separator byte dropped, then cut inside a later record",
              {Damaged(file, kSeparatorDropped, 40), Damaged(file, kCutInside, 60)}, 39);
        Check(inHeader, "two separators damaged",
              {Damaged(file, kSeparatorChanged, 10), Damaged(file, kSeparatorDropped, 40)}, 0);
    }
    Check({"the header file of a later download", laterHeader, measure, 0});
    Check({"the measure file of a later download", header, laterMeasure, 0});
    Check({"both counts one up", Edited(header, {Damaged(header, kCountUp, 0)}),
           Edited(measure, {Damaged(measure, kCountUp, 0)}), 0});
}

// Two damages of every pair of kinds: both in one file, at records 9 and 40, and one in each file;
// and a file of a later download beside the other file damaged.
TEST_F(DamagedSamplePair, TwoDamagesNeverPairATestWithAnotherTestsRecords) {
    for (int a = 0; a < kKinds; ++a)
        for (int b = 0; b < kKinds; ++b) {
            const Kind first = Kind(a), second = Kind(b);
            const std::string name = std::string(kKindNames[a]) + " at 9, " + kKindNames[b] + " at 40";
            for (const bool inHeader : {true, false}) {
                const std::string& file = inHeader ? header : measure;
                Damage same{name + " of the " + (inHeader ? "header" : "measure") + " file", header, measure, {}};
                (inHeader ? same.header : same.measure) =
                    Edited(file, {Damaged(file, first, 9), Damaged(file, second, 40)});
                same.beyondTheFormat = BeyondTheFormat(first, second, inHeader) ||
                                       (Harmless(first, inHeader) && Harmless(second, inHeader));
                Check(same);
            }
            Damage across{name + ", the first in the header file, the second in the measure file",
                          Edited(header, {Damaged(header, first, 9)}),
                          Edited(measure, {Damaged(measure, second, 40)}),
                          {}};
            // The same change of both heads' moments leaves a pair that agrees with itself.
            const bool sameMoment = first == second && (first == kOtherMoment || first == kSecondApart);
            across.beyondTheFormat = (Harmless(first, true) && Harmless(second, false)) || sameMoment;
            Check(across);
        }
    for (int a = 0; a < kKinds; ++a) {
        const Kind kind = Kind(a);
        Check({std::string("the header file of a later download, ") + kKindNames[a] + " in the measure file",
               laterHeader, Edited(measure, {Damaged(measure, kind, 40)}), 0});
        Check({std::string(kKindNames[a]) + " in the header file, the measure file of a later download",
               Edited(header, {Damaged(header, kind, 40)}), laterMeasure, 0});
    }
}

// Both heads name the moment the download took, however long the header file takes to reach the
// disk: here its flush takes an hour, and the pair is still one.
TEST_F(CachedDownloadTest, BothHeadsNameTheDownloadsMomentHoweverSlowTheDisk) {
    const StoredDownload d = FourTests();
    const TDateTime moment = EncodeDate(2026, 2, 1) + EncodeTime(10, 0, 0, 0);
    AWU::CFileDataStream::OverrideNow(moment);
    Win32::SetFileOperationObserver([moment](Win32::FileOperation operation, const std::string&) {
        if (operation == Win32::FileOperation::Flush)
            AWU::CFileDataStream::OverrideNow(moment + EncodeTime(1, 0, 0, 0));
    });
    KS6::WriteDownloadCache(folder, {}, std::vector<AnsiString>(d.headers.begin(), d.headers.end()),
                            std::vector<AnsiString>(d.data.begin(), d.data.end()));
    Win32::SetFileOperationObserver({});

    const auto dateLine = [this](const char* file) {
        const std::string bytes = ks6test::FileBytes(dir / file);
        const std::size_t at = bytes.find("\tDate/Time:\t");
        return bytes.substr(at, bytes.find(CRLF, at) - at);
    };
    EXPECT_EQ(dateLine("KESTA_6XX-VELTRONA_Measure_data"), dateLine("KESTA_6XX-VELTRONA_Header_data"));
    EXPECT_NE(dateLine("KESTA_6XX-VELTRONA_Header_data").find("10:00:00"), std::string::npos);
    const CCachedDownload cache = ReadCacheFiles(folder);
    EXPECT_FALSE(cache.TwoDownloads);
    EXPECT_TRUE(cache.Faults.empty());
    EXPECT_EQ(cache.Paired, 4u);
}

// One damaged separator (a byte changed, dropped or added) in a file that otherwise agrees with its
// count closes its record as a whole one does: the records before the one it closes are certain,
// and the count stands. Two damaged separators leave none of the file certain.
TEST_F(CachedDownloadTest, OneDamagedSeparatorKeepsTheRecordsBeforeTheOneItCloses) {
    const StoredDownload d = FourTests();
    const std::string headers = CacheFile("4", d.headers), data = CacheFile("4", d.data);
    // The separator that closes block b (block 0 is the count), damaged at its 31st byte.
    const auto damaged = [](const std::string& file, std::size_t block, std::size_t erase, const char* insert) {
        std::string edited = file;
        return edited.replace(ks6test::CacheBlockSpans(file)[block].second - 69 + 30, erase, insert);
    };
    for (const bool inHeader : {true, false})
        for (std::size_t block = 0; block <= 4; ++block)
            for (const auto& [erase, insert] : {std::pair<std::size_t, const char*>(1, "x"), {1, ""}, {0, "x"}}) {
                SCOPED_TRACE((inHeader ? "header file, block " : "measure file, block ") + std::to_string(block) +
                             (erase ? insert[0] ? ", a byte changed" : ", a byte dropped" : ", a byte added"));
                const std::string edited = damaged(inHeader ? headers : data, block, erase, insert);
                PutPair(inHeader ? edited : headers, inHeader ? data : edited);
                const CCachedDownload cache = ReadCacheFiles(folder);
                EXPECT_EQ(cache.Paired, block > 0 ? block - 1 : 0);
                EXPECT_TRUE(cache.StoredKnown);
                EXPECT_EQ(cache.Stored, 4u);
                ASSERT_EQ(cache.Faults.size(), 1u);
                EXPECT_NE(cache.Faults[0].str().find(block > 0 ? "the separator after record " + std::to_string(block)
                                                               : "the separator after its record count"),
                          std::string::npos)
                    << cache.Faults[0].str();
            }
    PutPair(damaged(damaged(headers, 3, 1, "x"), 1, 1, ""), data);
    EXPECT_EQ(ReadCacheFiles(folder).Paired, 0u) << "two damaged separators";
    // One damaged separator in a file cut later: the records before the one it closes.
    PutPair(headers, damaged(data, 3, 0, "x").substr(0, ks6test::CacheBlockSpans(data)[4].first + 20));
    EXPECT_EQ(ReadCacheFiles(folder).Paired, 2u);
}

// A file cut inside a block after it lost a block looks like a file cut alone: nothing in the format
// (no record lengths, numbers or checksums) tells where a record was lost before the cut. The replay
// pairs the records before the cut, and those from the lost one on carry their neighbours' data.
TEST_F(CachedDownloadTest, ARecordLostBeforeACutIsNotSeen) {
    const StoredDownload d = FourTests();
    const std::string cut = CacheFile("4", {d.data[0], d.data[2], d.data[3]});
    PutPair(CacheFile("4", d.headers), cut.substr(0, cut.size() - 40));
    const CCachedDownload cache = ReadCacheFiles(folder);
    EXPECT_EQ(cache.Paired, 2u);
    EXPECT_EQ(Texts(cache.DataRecords), (std::vector<std::string>{d.data[0], d.data[2]}));
}

// The replay through the driver, in a scratch installation whose Temp folder holds the cache folder;
// the user confirms the data-import form, which keeps what it was handed.
class ReplayIntoDriver : public ::testing::Test {
protected:
    void SetUp() override {
        AW::Testing::ResetAddInState();
        root = rootFolder_.Path();
        Win32::SetProcessImagePath((root / "Host/Bin/Host.exe").string());
        BTL::ResetFolderCaches();
        fs::create_directories(Win32::NativePath(KS6::GetCacheFolder()));
        user.Answer<TDLG_MFilter>([this](TDLG_MFilter& f) {
            handed.push_back(f.Lists());
            Vcl::ScriptedFrontEnd::Click(*f.fB_OK);
        });
    }
    void TearDown() override {
        Win32::SetProcessImagePath("");
        BTL::ResetFolderCaches();
    }

    ks6test::TempFolder rootFolder_{"ks6-replay-driver-"};
    fs::path root;
    Vcl::ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    std::vector<std::vector<CMeasureList>> handed;  // per run of the form

    // The damaged-cache warnings the user saw (the form asks its own questions besides).
    std::size_t DamageWarnings() const {
        return std::size_t(std::count_if(user.MessageBoxes().begin(), user.MessageBoxes().end(), [](const auto& box) {
            return box.text.Pos(ks6test::words::kDamagedCache) == 1;
        }));
    }
    // The damaged-cache warning with the number of tests it left out.
    static UnicodeString DamageWarning(int leftOut) {
        return UnicodeString(ks6test::words::kDamagedCache) + u"\n\nAusgelassene Messungen: " + IntToStr(leftOut);
    }
};

TEST_F(ReplayIntoDriver, TheFormGetsTheStoredTestsAndTheDriverTheStoredIdentity) {
    const StoredDownload d = FourTests();
    const std::vector<AnsiString> headers(d.headers.begin(), d.headers.end()), data(d.data.begin(), d.data.end());
    AWU::CTestDevInfo identity;
    identity.Maker = u"Brannoc";
    identity.Type = u"KSTA640";
    identity.SerialNo = u"00123456";
    identity.Firmware = u"V1.20";
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), identity, headers, data);
    ASSERT_TRUE(fs::exists(root / "Host/UserData/Temp/KESTA_6XX-VELTRONA/KESTA_6XX-VELTRONA_Header_data"));
    CMeasureList direct;
    for (std::size_t i = 0; i < headers.size(); ++i)
        direct.push_back(DecodeStoredTest(Layouts(), TextToField(headers[i]), TextToField(data[i])).Measure);

    KS6::CDriver driver;
    driver.Ident = {u"KSTA610", u"99", u"V0.9", u"Other"};
    ASSERT_TRUE(ShowCachedDownload(driver));
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 1u);
    EXPECT_EQ(Describe(handed[0][0]), Describe(direct));
    EXPECT_EQ(driver.Ident.Maker, u"Brannoc");
    EXPECT_EQ(driver.Ident.Model, u"KSTA640");
    EXPECT_EQ(driver.Ident.SerialNo, u"00123456");
    EXPECT_EQ(driver.Ident.Firmware, u"V1.20");
    EXPECT_TRUE(driver.RawHeaders.empty());
    EXPECT_EQ(DamageWarnings(), 0u) << "a whole pair is replayed without a word";

    // A second replay on the same driver: the same tests, and the layout tables are not filled twice.
    std::vector<std::size_t> sizes;
    for (const KS6::LayoutTable& t : driver.Layouts) sizes.push_back(t.size());
    ASSERT_TRUE(ShowCachedDownload(driver));
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(Describe(handed[1][0]), Describe(direct));
    for (std::size_t t = 0; t < KS6::LayoutTableCount; ++t)
        EXPECT_EQ(driver.Layouts[t].size(), sizes[t]) << "table " << t;
    EXPECT_EQ(driver.Layouts[2].size(), 42u);
}

// Without cache files there is nothing to replay: the user is told so and no form opens.
TEST_F(ReplayIntoDriver, MissingCacheIsToldAndOpensNoForm) {
    KS6::CDriver driver;
    EXPECT_FALSE(ShowCachedDownload(driver));
    EXPECT_TRUE(handed.empty());
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, ks6test::words::kNoEarlierDownload);
    EXPECT_EQ(DamageWarnings(), 0u) << "no download yet is no damage";
}

// A measure file cut in half: the tests whose records are whole reach the form, and the user is told
// once that the cache is damaged.
TEST_F(ReplayIntoDriver, AHalfMeasureFileImportsTheWholeTestsAndWarnsOnce) {
    const StoredDownload d = FourTests();
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, std::vector<AnsiString>(d.headers.begin(), d.headers.end()),
                            std::vector<AnsiString>(d.data.begin(), d.data.end()));
    const fs::path measure = Win32::NativePath(KS6::GetCacheMeasureFile(KS6::GetCacheFolder()));
    fs::resize_file(measure, fs::file_size(measure) - d.data[3].size() - d.data[2].size() / 2);

    KS6::CDriver driver;
    ASSERT_TRUE(ShowCachedDownload(driver));
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 1u);
    ASSERT_EQ(handed[0][0].size(), 2u);
    EXPECT_EQ(handed[0][0][1].Header.TestCode, 20);
    EXPECT_EQ(DamageWarnings(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, DamageWarning(2)) << "before the form opens";
}

// Counts that cannot be believed pair no test: the user reads a lower bound of the tests left out,
// from the records in place for certain ("?" where none is), and then that there is nothing to
// import, with no form between.
TEST_F(ReplayIntoDriver, ANumberOfTestsNotKnownIsToldAsALowerBound) {
    const StoredDownload d = FourTests();
    const struct {
        const char* name;
        std::string headerCount, measureCount;
        std::size_t measures;
        const char16_t* leftOut;
    } cases[] = {
        {"each file whole, with counts that differ", "4", "3", 3, u"mindestens 3"},
        {"no count borne out", "9", "7", 4, u"?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t seen = user.MessageBoxes().size();
        const std::vector<std::string> data(d.data.begin(), d.data.begin() + std::ptrdiff_t(c.measures));
        std::ofstream(Win32::NativePath(KS6::GetCacheHeaderFile(KS6::GetCacheFolder())), std::ios::binary)
            << CacheFile(c.headerCount, d.headers);
        std::ofstream(Win32::NativePath(KS6::GetCacheMeasureFile(KS6::GetCacheFolder())), std::ios::binary)
            << CacheFile(c.measureCount, data);
        KS6::CDriver driver;
        ASSERT_TRUE(ShowCachedDownload(driver));
        EXPECT_TRUE(handed.empty()) << "no form without a test";
        ASSERT_EQ(user.MessageBoxes().size(), seen + 2);
        EXPECT_EQ(user.MessageBoxes()[seen].text,
                  UnicodeString(ks6test::words::kDamagedCache) + u"\n\nAusgelassene Messungen: " + c.leftOut);
        EXPECT_EQ(user.MessageBoxes()[seen + 1].text, ks6test::words::kNothingToImport);
    }
}

// The header file of one download beside the measure file of another, with as many records: no
// pair. The user is told so, no form opens, nothing is replayed, and the import notes a fault. The
// files of one download name one moment; a writer that stamped each file itself wrote the measure
// file after the header file, seconds or, on a slow disk, minutes later: one pair.
TEST_F(ReplayIntoDriver, TheFilesOfTwoDownloadsAreToldAndNothingIsReplayed) {
    const StoredDownload d = FourTests();
    std::vector<Platform::EImportFact> facts;
    const auto watcher =
        Platform::SetImportFactWatcher([&facts](Platform::EImportFact fact) { facts.push_back(fact); });
    const UnicodeString folder = KS6::GetCacheFolder();
    const fs::path header = Win32::NativePath(KS6::GetCacheHeaderFile(folder));
    for (const auto& [laterMeasure, pair] :
         {std::pair("02.02.2026 / 10:00:00", false), std::pair("01.02.2026 / 11:00:00", false),
          std::pair("01.02.2026 / 09:59:59", false), std::pair("01.02.2026 / 10:00:00", true),
          std::pair("01.02.2026 / 10:00:01", true), std::pair("01.02.2026 / 10:00:45", true)}) {
        SCOPED_TRACE(laterMeasure);
        const std::size_t seen = user.MessageBoxes().size(), forms = handed.size();
        facts.clear();
        std::ofstream(header, std::ios::binary) << FileHeader() + TesterBlock() + Block("4") + [&] {
            std::string records;
            for (const std::string& r : d.headers) records += Block(r);
            return records;
        }();
        std::ofstream(Win32::NativePath(KS6::GetCacheMeasureFile(folder)), std::ios::binary)
            << FileHeader("bin", laterMeasure) + TesterBlock() + Block("4") + [&] {
                   std::string records;
                   for (const std::string& r : d.data) records += Block(r);
                   return records;
               }();
        KS6::CDriver driver;
        EXPECT_EQ(ShowCachedDownload(driver), pair);
        if (pair) {
            ASSERT_EQ(handed.size(), forms + 1);
            EXPECT_EQ(handed.back()[0].size(), 4u);
            EXPECT_EQ(DamageWarnings(), 0u);
            for (std::size_t box = seen; box < user.MessageBoxes().size(); ++box)
                EXPECT_NE(user.MessageBoxes()[box].text, ks6test::words::kCacheOfTwoDownloads);
            continue;
        }
        EXPECT_EQ(handed.size(), forms);
        ASSERT_EQ(user.MessageBoxes().size(), seen + 1);
        EXPECT_EQ(user.MessageBoxes()[seen].text, ks6test::words::kCacheOfTwoDownloads);
        EXPECT_EQ(facts, std::vector<Platform::EImportFact>{Platform::EImportFact::Fault});
    }
    Platform::SetImportFactWatcher(watcher);
}

// Both heads carry the instrument. A field whose line one head lost or damaged is read from the
// other, with no word to the user and no fact noted. A field neither head gives is told with what
// lacks it: on the module's road the identity the module receives (maker, type and serial number),
// which notes the import incomplete; the database takes nothing from the heads, nor does the module
// take the firmware.
TEST_F(ReplayIntoDriver, AnInstrumentFieldOneHeadLacksIsReadFromTheOther) {
    const StoredDownload d = FourTests();
    std::vector<Platform::EImportFact> facts;
    const auto watcher =
        Platform::SetImportFactWatcher([&facts](Platform::EImportFact fact) { facts.push_back(fact); });
    AWU::CTestDevInfo identity;
    identity.Maker = u"Brannoc";
    identity.Type = u"KESTA640";
    identity.SerialNo = u"00123456";
    identity.Firmware = u"V1.20";
    const UnicodeString folder = KS6::GetCacheFolder();
    KS6::WriteDownloadCache(folder, identity, std::vector<AnsiString>(d.headers.begin(), d.headers.end()),
                            std::vector<AnsiString>(d.data.begin(), d.data.end()));
    const fs::path headerPath = Win32::NativePath(KS6::GetCacheHeaderFile(folder)),
                   measurePath = Win32::NativePath(KS6::GetCacheMeasureFile(folder));
    const std::string header = ks6test::FileBytes(headerPath), measure = ks6test::FileBytes(measurePath);
    const auto damaged = [](std::string file, const std::string& label) {
        return file.replace(file.find(label) + 2, 1, "q");
    };
    const auto unread = [](const char16_t* fields, const char16_t* lacking) {
        return UTL::ReplaceFirst(ks6test::words::kUnreadInstrumentFields, u"%FIELDS%", fields) + u"\n" + lacking;
    };
    const struct {
        const char* name;
        std::string header, measure;
        bool toModule;
        UnicodeString box;  // empty: none
        std::vector<Platform::EImportFact> facts;
        const char16_t* model;
    } cases[] = {
        {"the header's type label damaged", damaged(header, "\tTyp:"), measure, false, u"", {}, u"KESTA640"},
        {"the measure file's type label damaged, to the module",
         header,
         damaged(measure, "\tTyp:"),
         true,
         u"",
         {},
         u"KESTA640"},
        {"the type label damaged in both",
         damaged(header, "\tTyp:"),
         damaged(measure, "\tTyp:"),
         false,
         unread(u"„Typ“", ks6test::words::kNothingLacksUnreadFields),
         {},
         u""},
        {"the type and firmware labels damaged in both, to the module",
         damaged(damaged(header, "\tTyp:"), "\tFirmware:"),
         damaged(damaged(measure, "\tTyp:"), "\tFirmware:"),
         true,
         unread(u"„Typ“, „Firmware“", ks6test::words::kModuleIdentityIncomplete),
         {Platform::EImportFact::Incomplete},
         u""},
        {"the firmware label damaged in both, to the module",
         damaged(header, "\tFirmware:"),
         damaged(measure, "\tFirmware:"),
         true,
         unread(u"„Firmware“", ks6test::words::kNothingLacksUnreadFields),
         {},
         u"KESTA640"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(headerPath, std::ios::binary | std::ios::trunc) << c.header;
        std::ofstream(measurePath, std::ios::binary | std::ios::trunc) << c.measure;
        const std::size_t seen = user.MessageBoxes().size();
        facts.clear();
        KS6::CDriver driver;
        std::vector<CMeasureList> lists;
        ReadCachedDownload(driver, lists, c.toModule);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].size(), 4u);
        ASSERT_EQ(user.MessageBoxes().size(), seen + (c.box.IsEmpty() ? 0 : 1));
        if (!c.box.IsEmpty()) {
            EXPECT_EQ(user.MessageBoxes()[seen].text, c.box);
        }
        EXPECT_EQ(facts, c.facts);
        EXPECT_EQ(driver.Ident.Model, c.model);
        EXPECT_EQ(driver.Ident.SerialNo, u"00123456");
    }
    Platform::SetImportFactWatcher(watcher);
}

// A folder under a replacement's name: the pair is replayed whole, and the user and the log hear
// of the name that blocks the next download's cache.
TEST_F(ReplayIntoDriver, AFolderUnderACacheNameIsNamedAndThePairStillReplayed) {
    const StoredDownload d = FourTests();
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, std::vector<AnsiString>(d.headers.begin(), d.headers.end()),
                            std::vector<AnsiString>(d.data.begin(), d.data.end()));
    const UnicodeString taken = KS6::GetCacheHeaderFile(KS6::GetCacheFolder()) + u".new";
    fs::create_directory(Win32::NativePath(taken));

    KS6::CDriver driver;
    ASSERT_TRUE(ShowCachedDownload(driver));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0][0].size(), 4u);
    ASSERT_FALSE(user.MessageBoxes().empty());
    EXPECT_EQ(user.MessageBoxes()[0].text,
              UTL::ReplaceFirst(UTL::ReplaceFirst(ks6test::words::kCacheNameTaken, u"%FILE%", taken), u"%CAUSE%",
                                Win32::SystemErrorText(ERROR_NAME_IS_FOLDER)))
        << "before the form opens";
    EXPECT_EQ(DamageWarnings(), 0u);
    EXPECT_TRUE(fs::is_directory(Win32::NativePath(taken)));
}

// A named pipe under a name of the pair: the replay never opens it (it would wait there for ever),
// opens no form, and tells the user that no earlier download can be imported until it is gone.
TEST_F(ReplayIntoDriver, APipeUnderAPairNameIsNamedAndNothingIsReplayed) {
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"header"}, {"data"});
    const UnicodeString taken = KS6::GetCacheMeasureFile(KS6::GetCacheFolder());
    fs::remove(Win32::NativePath(taken));
    ASSERT_TRUE(ks6test::MakePipe(Win32::NativePath(taken)));

    KS6::CDriver driver;
    EXPECT_FALSE(ShowCachedDownload(driver));
    EXPECT_TRUE(handed.empty());
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text,
              UTL::ReplaceFirst(UTL::ReplaceFirst(ks6test::words::kCacheNameBlocksReplay, u"%FILE%",
                                                  taken + Win32::NativePathNote(taken)),
                                u"%CAUSE%", Win32::SystemErrorText(ERROR_NAME_IS_PIPE)));
    EXPECT_TRUE(fs::is_fifo(Win32::NativePath(taken)));
}

// Another import holds the cache folder past the wait: the replay reads nothing, changes nothing,
// opens no form, and the user hears which lock file is held.
TEST_F(ReplayIntoDriver, ALockHeldByAnotherImportIsToldAndNothingIsRead) {
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"header"}, {"data"});
    Win32::CFileLock other;
    const UnicodeString lockFile = KS6::GetCacheLockFile(KS6::GetCacheFolder());
    ASSERT_TRUE(other.Acquire(lockFile, 0));
    KS6::Testing::SetCacheLockTimeout(20);
    KS6::CDriver driver;
    EXPECT_FALSE(ShowCachedDownload(driver));
    KS6::Testing::SetCacheLockTimeout(0);
    EXPECT_TRUE(handed.empty());
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(ks6test::words::kReplayNotPossible) + u"\n\n" +
                                               UTL::ReplaceFirst(ks6test::words::kCacheInUse, u"%FILE%",
                                                                 lockFile + Win32::NativePathNote(lockFile)));
}

// Another import holds the cache folder: the replay says at once, on a window of its own, that it
// waits for it, naming the lock file and the longest wait, and replays the pair once the other
// lets go.
TEST_F(ReplayIntoDriver, AWaitForAnotherImportIsToldAtOnceAndThePairIsThenReplayed) {
    const StoredDownload d = FourTests();
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, std::vector<AnsiString>(d.headers.begin(), d.headers.end()),
                            std::vector<AnsiString>(d.data.begin(), d.data.end()));
    const UnicodeString lockFile = KS6::GetCacheLockFile(KS6::GetCacheFolder());
    Win32::CFileLock other;
    ASSERT_TRUE(other.Acquire(lockFile, 0));
    KS6::Testing::SetCacheLockTimeout(20000);
    std::vector<UnicodeString> told;
    user.WhileShown<KS6::TDLG_PROGBAR>([&](KS6::TDLG_PROGBAR& form) {
        told.push_back(form.fLabel1->Caption());
        other.Release();
    });
    KS6::CDriver driver;
    EXPECT_TRUE(ShowCachedDownload(driver));
    KS6::Testing::SetCacheLockTimeout(0);

    UnicodeString wait =
        UTL::ReplaceFirst(ks6test::words::kWaitingForCache, u"%FILE%", lockFile + Win32::NativePathNote(lockFile));
    wait = UTL::ReplaceFirst(wait, u"%SECONDS%", u"20");
    ASSERT_FALSE(told.empty()) << "no window said that the replay waits";
    EXPECT_EQ(told[0], wait);
    EXPECT_NE(wait.Pos(u"höchstens 20 Sekunden"), 0) << wait.ToUtf8();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0][0].size(), 4u);
    for (const auto& box : user.MessageBoxes()) EXPECT_EQ(box.text.Pos(lockFile), 0) << box.text.ToUtf8();
}

// A lock that the system refuses is not another import: the replay tells it at once, in the user's
// language, with the lock file and the reason, and neither waits nor reads.
TEST_F(ReplayIntoDriver, ALockTheSystemRefusesIsToldAtOnceWithItsReason) {
    UiLanguage = TUiLanguage::German;
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"header"}, {"data"});
    const UnicodeString lockFile = KS6::GetCacheLockFile(KS6::GetCacheFolder());
    KS6::Testing::SetCacheLockTimeout(20000);
    bool waited = false;
    user.WhileShown<KS6::TDLG_PROGBAR>([&](KS6::TDLG_PROGBAR&) { waited = true; });
    Win32::FailFileOperation(Win32::FileOperation::Lock, 1, ENOLCK);
    KS6::CDriver driver;
    EXPECT_FALSE(ShowCachedDownload(driver));
    KS6::Testing::SetCacheLockTimeout(0);

    EXPECT_FALSE(waited);
    EXPECT_TRUE(handed.empty());
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(ks6test::words::kReplayNotPossible) + u"\n\nDie Datei „" +
                                               lockFile + u"“" + Win32::NativePathNote(lockFile) +
                                               u" lässt sich nicht sperren: Die Anforderung wird nicht unterstützt.");
}

}  // namespace
