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
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/import/DecodeStoredTest.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "measurements/FieldTexts.h"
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

// The parts of a cache file, written byte by byte so that a test can damage any of them.
std::string FileHeader(const std::string& mode = "bin") {
    const std::string hs(65, 'H');
    return hs + CRLF + "\tDate/Time:\t01.02.2026 / 10:00:00" + CRLF + "\tVersion 1" + CRLF + "\tModus " + mode + CRLF +
           hs + CRLF;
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
        {"header file missing", std::nullopt, full, {}, {"r0", "r1"}, "", true, 0},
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
         {a, b}, {a + "\r\n" + std::string(30, '-') + "x" + std::string(34, '-') + "\r\n" + b}, "Brannoc", true, 0},
        {"the count run into the first record", longPair,
         FileHeader() + TesterBlock() + "2\r\n" + std::string(64, '-') + "\r\n" + Block(a) + Block(b), {a, b}, {b},
         "Brannoc", true, 0},
        {"file cut inside the count block", full, full.substr(0, full.find("2\r\n---") + 1), {"r0", "r1"}, {},
         "Brannoc", true, 0},
        {"non-numeric header count", CacheFile("x2", {"h0", "h1"}), full, {}, {"r0", "r1"}, "Brannoc", true, 0},
        {"empty data count", full, CacheFile("", {"d0"}), {"r0", "r1"}, {}, "Brannoc", true, 0},
        {"negative count", CacheFile("-2", {"h0"}), full, {}, {"r0", "r1"}, "Brannoc", true, 0},
        {"counts with blank, sign and tail", CacheFile(" 2", {"h0", "h1"}), CacheFile("+2x", {"d0", "d1"}),
         {"h0", "h1"}, {"d0", "d1"}, "Brannoc", false, 2},
        {"tester block without firmware", FileHeader() + TesterBlock(false) + Block("2") + Block("h0"), full, {},
         {"r0", "r1"}, "Brannoc", true, 0},
        {"hex mode file", FileHeader("hex") + TesterBlock() + Block("32") + Block("6830") + Block("6831"), full,
         {"h0", "h1"}, {"r0", "r1"}, "Brannoc", false, 2},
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

// The tests left out are the tests the pair names less those it pairs, however little room the files
// have left: the count both files name; else the count of the one file whose blocks bear it out (they
// make it, or the file is cut before it); else only a lower bound, the most records either file shows.
TEST_F(CachedDownloadTest, TheTestsLeftOutAreWhatThePairNamesLessThosePaired) {
    const StoredDownload d = FourTests();
    const auto cutInside = [](const std::string& file, std::size_t record) {
        const auto [begin, end] = ks6test::CacheBlockSpans(file)[record];
        return file.substr(0, (begin + end) / 2);
    };
    const std::string headers = CacheFile("4", d.headers), data = CacheFile("4", d.data);
    const struct {
        const char* name;
        std::string header, measure;
        std::size_t paired, leftOut;
        bool known;
    } cases[] = {
        {"both files cut inside record 2", cutInside(headers, 2), cutInside(data, 2), 1, 3, true},
        {"the header count changed", CacheFile("9", d.headers), data, 0, 4, true},
        {"the header count unreadable, the measure file cut", CacheFile("x4", d.headers), cutInside(data, 3), 0, 4,
         true},
        {"the header count one too low", CacheFile("3", d.headers), data, 0, 4, true},
        {"neither count borne out", CacheFile("9", d.headers), CacheFile("7", d.data), 0, 4, false},
        {"each count borne out, but they differ", headers, CacheFile("3", {d.data[0], d.data[1], d.data[2]}), 0, 4,
         false},
        {"no count, no block", FileHeader() + TesterBlock(), FileHeader() + TesterBlock(), 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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

// The property of the replay: whatever one fault or two did to a real pair (the sample store's records
// as a download writes them), every test it imports is the test the whole pair gives at that place,
// and the others are counted as left out. A block lost while every block looks whole leaves no pair
// certain; a separator with one byte changed keeps the records before it where the rest of the file
// makes its count; a file cut inside a block keeps its whole records, one cut at a block's end none;
// bytes after the last record that make no block cost none. (A block lost before a cut in the same
// file is the one fault the format cannot show: see the test after this one.)
TEST_F(CachedDownloadTest, ADamagedPairReplaysOnlyTestsOfTheWholePairAtTheirPlaces) {
    const Sim::Store store = Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json");
    std::vector<AnsiString> headers, data;
    for (const Sim::Marker& marker : store.markers)
        for (const Sim::StoredTest& test : marker.tests) {
            headers.emplace_back(test.header);
            data.emplace_back(test.data);
        }
    const std::size_t stored = headers.size();
    KS6::WriteDownloadCache(folder, {}, headers, data);
    const fs::path headerPath = dir / "KESTA_6XX-VELTRONA_Header_data",
                   measurePath = dir / "KESTA_6XX-VELTRONA_Measure_data";
    const std::string header = ks6test::FileBytes(headerPath), measure = ks6test::FileBytes(measurePath);
    const std::vector<std::string> whole = Describe(DecodeCachedTests(Layouts(), ReadCacheFiles(folder)).Tests);
    ASSERT_EQ(whole.size(), stored);

    struct Damage {
        std::string name, header, measure;
        std::size_t tests;  // the leading tests it keeps
    };
    std::vector<Damage> damages;
    const auto add = [&](bool inHeader, std::string name, std::string bytes, std::size_t tests) {
        name += inHeader ? " of the header file" : " of the measure file";
        damages.push_back(inHeader ? Damage{name, bytes, measure, tests} : Damage{name, header, bytes, tests});
    };
    for (const bool inHeader : {true, false}) {
        const std::string& file = inHeader ? header : measure;
        const auto damaged = [&](std::string name, std::string bytes, std::size_t tests) {
            add(inHeader, std::move(name), std::move(bytes), tests);
        };
        const auto spans = ks6test::CacheBlockSpans(file);
        ASSERT_EQ(spans.size(), stored + 1);
        for (std::size_t block = 1; block < spans.size(); ++block) {
            const auto [begin, end] = spans[block];
            damaged("record " + std::to_string(block) + " removed", file.substr(0, begin) + file.substr(end), 0);
            // One byte of the separator in front of the block (behind the count block first), at a place
            // that moves along the separator from block to block; every place in the first and the last
            // two separators.
            const std::size_t separator = spans[block - 1].second - 69;
            const bool everyPlace = block == 1 || block == stored;
            for (std::size_t place = everyPlace ? 0 : block % 69; place < 69; place += everyPlace ? 1 : 69) {
                std::string changed = file;
                changed[separator + place] = 'x';
                damaged("separator " + std::to_string(block - 1) + " byte " + std::to_string(place), changed,
                        block < 2 ? 0 : block - 2);
            }
            for (std::size_t place = 0; block == stored && place < 69; ++place) {
                std::string changed = file;
                changed[spans[block].second - 69 + place] = 'x';
                damaged("last separator byte " + std::to_string(place), changed, stored - 1);
            }
            // Cut inside the record, and at its end, for every fifth record.
            if (block % 5 != 1) continue;
            damaged("cut inside record " + std::to_string(block), file.substr(0, begin + (end - begin) / 2), block - 1);
            if (block < spans.size() - 1) damaged("cut after record " + std::to_string(block), file.substr(0, end), 0);
        }
        // Bytes after the last record that make no block: every record stays.
        const std::string record = file.substr(spans[4].first, spans[4].second - 69 - spans[4].first);
        const std::string brokenSeparator = "\r\n" + std::string(30, '-') + "x" + std::string(34, '-') + "\r\n";
        for (const auto& [name, tail] : std::vector<std::pair<std::string, std::string>>{
                 {"a line end", "\r\n"},
                 {"NUL bytes", std::string(16, '\0')},
                 {"a separator without its line end", "\r\n" + std::string(65, '-')},
                 {"half a record", record.substr(0, record.size() / 2)},
                 {"a record with a damaged separator", record + brokenSeparator}})
            damaged(name + " after the last record", file + tail, stored);
    }

    // Two faults, made at places of the whole files: a separator changed (two records run into one)
    // with a block lost before or after it, or a block gained, in the same file; a fault in each file;
    // a merge before a cut; a merge before bytes that make no block.
    struct Edit {
        std::size_t at, erase;
        std::string insert;
    };
    const auto edited = [](std::string file, std::vector<Edit> edits) {
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
        for (const Edit& e : edits) file.replace(e.at, e.erase, e.insert);
        return file;
    };
    for (const bool inHeader : {true, false}) {
        const std::string& file = inHeader ? header : measure;
        const std::string& other = inHeader ? measure : header;
        const auto spans = ks6test::CacheBlockSpans(file), otherSpans = ks6test::CacheBlockSpans(other);
        const auto merged = [&](std::size_t record) { return Edit{spans[record].second - 39, 1, "x"}; };
        const auto removed = [](const auto& in, std::size_t record) {
            return Edit{in[record].first, in[record].second - in[record].first, ""};
        };
        const auto cutInside = [](const auto& in, std::size_t record) {
            return Edit{(in[record].first + in[record].second) / 2, std::string::npos, ""};
        };
        const Edit extra{0, 0, file.substr(spans[5].first, spans[5].second - spans[5].first)};
        const auto both = [&](std::string name, std::vector<Edit> edits, std::vector<Edit> otherEdits,
                              std::size_t tests) {
            const std::string one = edited(file, std::move(edits)), two = edited(other, std::move(otherEdits));
            damages.push_back(inHeader ? Damage{name + ", header file first", one, two, tests}
                                       : Damage{name + ", measure file first", two, one, tests});
        };
        const auto at = [](Edit e, std::size_t offset) {
            e.at = offset;
            return e;
        };
        for (const std::size_t m : {std::size_t(3), std::size_t(9), std::size_t(40), stored - 3}) {
            const std::string merge = "separator after record " + std::to_string(m) + " changed";
            for (const std::size_t lost : {std::size_t(1), m - 1, m + 1, stored})
                both(merge + ", record " + std::to_string(lost) + " removed", {merged(m), removed(spans, lost)}, {}, 0);
            for (const std::size_t before : {std::size_t(1), m, m + 2})
                both(merge + ", a block gained before record " + std::to_string(before),
                     {merged(m), at(extra, spans[before].first)}, {}, 0);
            both(merge + ", a block gained at the end", {merged(m), at(extra, file.size())}, {}, 0);
            both(merge + ", record " + std::to_string(m) + " removed from the other file", {merged(m)},
                 {removed(otherSpans, m)}, 0);
            both(merge + ", a line end after the last record", {merged(m), Edit{file.size(), 0, "\r\n"}}, {}, m - 1);
            if (m + 3 < stored)
                both(merge + ", cut inside record " + std::to_string(m + 3), {merged(m), cutInside(spans, m + 3)}, {},
                     m - 1);
        }
        for (const std::size_t c : {std::size_t(10), std::size_t(60)})
            for (const std::size_t lost : {std::size_t(1), c - 1})
                both("cut inside record " + std::to_string(c) + ", record " + std::to_string(lost) +
                         " removed from the other file",
                     {cutInside(spans, c)}, {removed(otherSpans, lost)}, 0);
    }

    // The paired records are the download's own at their places; every tenth damage is decoded whole.
    for (std::size_t d = 0; d < damages.size(); ++d) {
        const Damage& damage = damages[d];
        SCOPED_TRACE(damage.name);
        PutPair(damage.header, damage.measure);
        const CCachedDownload cache = ReadCacheFiles(folder);
        // Bytes that make no record are a note for the log, not a fault.
        EXPECT_EQ(cache.Faults.empty(), damage.tests == stored);
        if (damage.tests == stored) {
            EXPECT_EQ(cache.Notes.size(), 1u);
        }
        for (std::size_t i = 0; i < cache.Paired; ++i) {
            ASSERT_EQ(cache.HeaderRecords[i], headers[i]) << "header record " << i + 1;
            ASSERT_EQ(cache.DataRecords[i], data[i]) << "data record " << i + 1;
        }
        ASSERT_EQ(cache.Paired, damage.tests);
        EXPECT_EQ(cache.Stored, stored);
        EXPECT_TRUE(cache.StoredKnown);
        if (d % 10 != 0) continue;
        const CCachedTests decoded = DecodeCachedTests(Layouts(), cache);
        const std::vector<std::string> tests = Describe(decoded.Tests);
        ASSERT_EQ(tests.size(), damage.tests);
        for (std::size_t i = 0; i < tests.size(); ++i) ASSERT_EQ(tests[i], whole[i]) << "test " << i + 1;
        EXPECT_EQ(decoded.LeftOut, stored - damage.tests);
    }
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

// Neither count can be believed (each names more records than its file holds): what the files show is
// replayed as none, and the user reads a lower bound of the tests left out.
TEST_F(ReplayIntoDriver, ANumberOfTestsNotKnownIsToldAsALowerBound) {
    const StoredDownload d = FourTests();
    std::ofstream(Win32::NativePath(KS6::GetCacheHeaderFile(KS6::GetCacheFolder())), std::ios::binary)
        << CacheFile("9", d.headers);
    std::ofstream(Win32::NativePath(KS6::GetCacheMeasureFile(KS6::GetCacheFolder())), std::ios::binary)
        << CacheFile("7", d.data);
    KS6::CDriver driver;
    ASSERT_TRUE(ShowCachedDownload(driver));
    ASSERT_FALSE(user.MessageBoxes().empty());
    EXPECT_EQ(user.MessageBoxes()[0].text,
              UnicodeString(ks6test::words::kDamagedCache) + u"\n\nAusgelassene Messungen: mindestens 4");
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
                                Win32::SystemErrorText(ERROR_DIRECTORY_NOT_SUPPORTED)))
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
