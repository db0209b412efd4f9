/*
 * Builds zip archives in a temporary folder through OpenZipForWriting, AddFileToZip and FinishZip,
 * and checks the results. The content tests read an archive only after FinishZip has succeeded,
 * because the central directory and end record stand at its end. Contents are compared with their
 * sources by a Python script, while header fields are read straight from the bytes with Le. Checks
 * that need an outside tool or a device file are left out where the host lacks it. The failure
 * tests look at return codes, and at whether the remaining entries can still be read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/user/AWU_Zip.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class ZipWriter : public ::testing::Test {
protected:
    void SetUp() override { dir_ = folder_.Path(); }
    void TearDown() override {
        // With an error_code the call cannot throw, so a folder that is already gone does not fail
        // the test.
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on return. The length is passed explicitly, which keeps zero bytes. No folder is created, so
    // the name must be a plain file name.
    fs::path Make(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }
    static UnicodeString Win(const fs::path& p) { return Win32::WindowsPath(p.string()); }

    static bool Have(const char* tool) {
        return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
    }

    // Reads every entry back with Python's zipfile and compares it with its source; also checks the
    // method and the UTF-8 flag. Lines of `manifest`: name, source path, expected method.
    int CheckWithPython(const fs::path& zip, const std::vector<std::tuple<std::string, fs::path, int>>& manifest) {
        const fs::path list = dir_ / "manifest.txt";
        {
            // The inner block closes the list before Python opens it. Tab and line feed separate
            // the fields, so neither may occur in a name or path.
            std::ofstream out(list, std::ios::binary);
            for (const auto& [name, source, method] : manifest)
                out << name << '\t' << source.string() << '\t' << method << '\n';
        }
        const fs::path script = dir_ / "check.py";
        // testzip checks the CRC of each entry. Names must match in number and order, because the
        // loop pairs entries with rows by position. Bit 0x800 marks a UTF-8 name and must be set
        // only for names beyond ASCII. A failed assert ends Python with a non-zero status, which
        // the caller compares with 0.
        std::ofstream(script) << R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
rows = [l.split('\t') for l in open(sys.argv[2], encoding='utf-8').read().splitlines()]
infos = z.infolist()
assert [i.filename for i in infos] == [r[0] for r in rows], [i.filename for i in infos]
for info, (name, source, method) in zip(infos, rows):
    assert z.read(info) == open(source, 'rb').read(), name
    assert info.compress_type == int(method), name
    assert bool(info.flag_bits & 0x800) == (not name.isascii()), name
)";
        return std::system(("python3 " + script.string() + " " + zip.string() + " " + list.string()).c_str());
    }

    ks6test::TempFolder folder_{"ks6-zip-"};
    fs::path dir_;
};

// The same seed gives the same bytes on each run. Such bytes hardly compress, so they stand in for
// data that is already packed.
std::string Random(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen());
    return s;
}

// Reads a little-endian number of up to four bytes, highest byte first: 50 4B 05 06 gives
// 0x06054B50. The at() call throws on a short archive instead of reading past its end.
std::uint32_t Le(const std::string& b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + std::size_t(i)));
    return v;
}

TEST_F(ZipWriter, ArchivesReadBackByteForByte) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + " of the traffic log\r\n";
    // Noise, then 2 MiB of one letter, then noise again: 3,245,728 bytes that make the compressor
    // cope with both kinds of data within one entry.
    const std::string big = Random(1 << 20, 1) + std::string(2 << 20, 'x') + Random(100000, 2);
    const std::vector<std::tuple<std::string, fs::path, int>> manifest = {
        {"notes.txt", Make("notes.txt", text), 8}, {"data.gz", Make("data.gz", Random(40000, 3)), 0},
        {"empty.log", Make("empty.log", ""), 8},   {"big.bin", Make("big.bin", big), 8},
        {"logs/a.log", Make("a.log", "log\n"), 8}, {"Prüfung.ini", Make("p.ini", "[IMPORT]\r\n"), 8},
    };
    const fs::path zipPath = dir_ / "out.msf";
    HZIP zip = OpenZipForWriting(Win(zipPath));
    ASSERT_NE(zip, nullptr);
    // Same order as the manifest, since the loop pairs both by index. The backslash in the fifth
    // name must come out as the slash the manifest expects.
    const char16_t* names[] = {u"notes.txt", u"data.gz", u"empty.log", u"big.bin", u"logs\\a.log", u"Prüfung.ini"};
    for (std::size_t i = 0; i < manifest.size(); ++i)
        EXPECT_EQ(AddFileToZip(zip, names[i], Win(std::get<1>(manifest[i]))), ZR_OK) << i;
    ASSERT_EQ(FinishZip(zip), ZR_OK);

    EXPECT_LT(fs::file_size(zipPath), big.size());  // the large entry was really deflated
    if (Have("unzip")) {
        EXPECT_EQ(std::system(("unzip -tqq " + zipPath.string()).c_str()), 0);
    }
    if (!Have("python3")) GTEST_SKIP() << "python3 missing";
    EXPECT_EQ(CheckWithPython(zipPath, manifest), 0);
}

TEST_F(ZipWriter, HeadersCarryTimesAttributesAndFinalSizes) {
    using namespace std::chrono;
    const fs::path plain = Make("plain.txt", std::string(1000, 'a'));
    const fs::path locked = Make("locked.zip", "stored");
    // The odd second tells the two time fields apart: the DOS time counts in steps of two seconds
    // and the extra field in whole ones.
    const sys_seconds written = sys_days(2021y / June / 15) + hours(10) + minutes(20) + seconds(31);
    fs::last_write_time(plain, file_clock::from_sys(written));
    // With no write permission left, the entry must carry the DOS read-only bit, the lowest bit of
    // the attributes.
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    const fs::path zipPath = dir_ / "h.zip";
    HZIP zip = OpenZipForWriting(Win(zipPath));
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(AddFileToZip(zip, u"plain.txt", Win(plain)), ZR_OK);
    ASSERT_EQ(AddFileToZip(zip, u"locked.zip", Win(locked)), ZR_OK);
    ASSERT_EQ(FinishZip(zip), ZR_OK);
    const std::string b = ks6test::FileBytes(zipPath);

    // An end record without a comment is 22 bytes long, so it starts that far before the end of
    // the file.
    const std::size_t end = b.size() - 22;
    ASSERT_EQ(Le(b, end, 4), 0x06054B50u);
    EXPECT_EQ(Le(b, end + 8, 2), 2u);
    EXPECT_EQ(Le(b, end + 10, 2), 2u);
    const std::size_t dirSize = Le(b, end + 12, 4), dirOffset = Le(b, end + 16, 4);
    // The directory must reach exactly to the end record, with no gap or overlap.
    EXPECT_EQ(dirOffset + dirSize, end);

    struct Expected {
        WORD flags, method;
        DWORD size, attributes;
    };
    // The upper half of the attributes is the Unix mode: 0x8180 is a regular file with mode 0600,
    // 0x8100 one with 0400.
    const Expected expected[] = {{0x0002, 8, 1000, 0x81800000}, {0x0000, 0, 6, 0x81000001}};
    std::size_t c = dirOffset;
    for (const Expected& x : expected) {
        ASSERT_EQ(Le(b, c, 4), 0x02014B50u);
        const std::size_t n = Le(b, c + 28, 2);
        const std::size_t local = Le(b, c + 42, 4);
        EXPECT_EQ(Le(b, c + 4, 2), 0x0B17u);
        EXPECT_EQ(Le(b, c + 6, 2), 20u);
        EXPECT_EQ(Le(b, c + 8, 2), x.flags);
        EXPECT_EQ(Le(b, c + 10, 2), x.method);
        EXPECT_EQ(Le(b, c + 24, 4), x.size);
        EXPECT_EQ(Le(b, c + 30, 2), 9u);
        EXPECT_EQ(Le(b, c + 38, 4), x.attributes);
        // The length is given because the text holds a zero byte, at which a plain literal would
        // end.
        EXPECT_EQ(b.substr(c + 46 + n, 5), std::string("UT\x05\x00\x07", 5));
        // The local header was completed in place: same fields as the central one, no data descriptor.
        ASSERT_EQ(Le(b, local, 4), 0x04034B50u);
        EXPECT_EQ(Le(b, local + 4, 2), 20u);
        // These 20 bytes run from the flags through method, time, date, CRC and packed size to the
        // full size. They start at 6 in the local header and at 8 in the central one.
        EXPECT_EQ(b.substr(local + 6, 20), b.substr(c + 8, 20));
        // Four bytes of head, one of flags and three times of four bytes make 17; the central
        // field holds one time and so has 9.
        EXPECT_EQ(Le(b, local + 28, 2), 17u);
        EXPECT_EQ(b.substr(local + 30 + n, 5), std::string("UT\x0D\x00\x07", 5));
        EXPECT_EQ(Le(b, local + 35 + n, 4), Le(b, c + 51 + n, 4));  // modification time in both
        // The next record follows 46 fixed bytes, the name and the 9 extra bytes.
        c += 46 + n + 9;
    }
    const std::size_t first = dirOffset;
    EXPECT_EQ(Le(b, first + 12, 2), (10u << 11) | (20u << 5) | 15u);  // 10:20:31, seconds halved
    EXPECT_EQ(Le(b, first + 14, 2), (41u << 9) | (6u << 5) | 15u);    // 2021-06-15
    EXPECT_EQ(Le(b, first + 46 + 9 + 5, 4), DWORD(written.time_since_epoch().count()));
}

// Only the last suffix counts, in either case, and it needs its dot: "x.tar.gz" is stored, while
// "a.zip.txt" and "gz" are not.
TEST(ZipStoredSuffix, StoresOnlyCompressedFormats) {
    // clang-format off
    const std::pair<const char16_t*, bool> cases[] = {
        {u"DATA.ZIP", true}, {u"x.tar.gz", true}, {u".gz", true},  {u"a.Z", true},   {u"b.z", true},
        {u"c.TGZ", true},    {u"d.lzh", true},    {u"e.arj", true}, {u"f.arc", true}, {u"g.zoo", true},
        {u"notes.zipx", false}, {u"README", false}, {u"a.zip.txt", false}, {u"gz", false},
    };
    // clang-format on
    for (const auto& [name, stored] : cases) EXPECT_EQ(IsStoredSuffix(name), stored) << UnicodeString(name).ToUtf8();
}

TEST_F(ZipWriter, EmptyArchiveIsOnlyTheEndRecord) {
    const fs::path zipPath = dir_ / "empty.zip";
    HZIP zip = OpenZipForWriting(Win(zipPath));
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(FinishZip(zip), ZR_OK);
    // The 18 zero bytes are the disk numbers, counts, directory size and offset, and comment
    // length.
    EXPECT_EQ(ks6test::FileBytes(zipPath), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST_F(ZipWriter, BadArgumentsAndSourcesFailWithoutSpoilingTheArchive) {
    const fs::path good = Make("good.txt", "kept");
    fs::create_directory(dir_ / "folder");
    EXPECT_EQ(OpenZipForWriting(Win(dir_ / "missing" / "x.zip")), nullptr);
    EXPECT_EQ(AddFileToZip(nullptr, u"a", Win(good)), ZR_ARGS);
    EXPECT_EQ(FinishZip(nullptr), ZR_ARGS);

    const fs::path zipPath = dir_ / "e.zip";
    HZIP zip = OpenZipForWriting(Win(zipPath));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(AddFileToZip(zip, u"", Win(good)), ZR_ARGS);
    EXPECT_EQ(AddFileToZip(zip, u"gone.txt", Win(dir_ / "gone.txt")), ZR_NOFILE);
    EXPECT_EQ(AddFileToZip(zip, u"folder", Win(dir_ / "folder")), ZR_NOFILE);
    // Sizes beyond the 32-bit fields are refused before anything is written.
    const fs::path huge = dir_ / "huge.bin";
    std::ofstream(huge).close();
    // 4 GiB plus 1 byte: cut to 32 bits the size would read as 1, so a check made after such a cut
    // would let it pass.
    fs::resize_file(huge, 0x100000001ull);
    EXPECT_EQ(AddFileToZip(zip, u"huge.bin", Win(huge)), ZR_WRITE);
    EXPECT_EQ(AddFileToZip(zip, u"good.txt", Win(good)), ZR_OK);
    ASSERT_EQ(FinishZip(zip), ZR_OK);

    if (!Have("python3")) GTEST_SKIP() << "python3 missing";
    // The script compares the whole list of names, so this also proves that none of the refused
    // files left an entry.
    EXPECT_EQ(CheckWithPython(zipPath, {{"good.txt", good, 8}}), 0);
}

TEST_F(ZipWriter, ReadErrorIsAnErrorAndLaterEntriesStayReadable) {
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    const fs::path good = Make("after.txt", "after the failed entry");
    const fs::path zipPath = dir_ / "r.zip";
    HZIP zip = OpenZipForWriting(Win(zipPath));
    ASSERT_NE(zip, nullptr);
    // Reading this file fails at once with an I/O error.
    EXPECT_EQ(AddFileToZip(zip, u"mem", Win("/proc/self/mem")), ZR_READ);
    EXPECT_EQ(AddFileToZip(zip, u"after.txt", Win(good)), ZR_OK);
    ASSERT_EQ(FinishZip(zip), ZR_OK);
    if (!Have("python3")) GTEST_SKIP() << "python3 missing";
    // Reading the entry back proves that its recorded offset is right even after the failed one.
    EXPECT_EQ(CheckWithPython(zipPath, {{"after.txt", good, 8}}), 0);
}

// A disk that fills up while the archive is written; a device is no archive at all.
TEST_F(ZipWriter, WriteFailureIsReportedByFinish) {
    const fs::path source = Make("s.txt", Random(50000, 4));
    HZIP zip = OpenZipForWriting(Win(dir_ / "full.zip"));
    ASSERT_NE(zip, nullptr);
    // Set only after the open, which has to succeed. The error must then come back from the add
    // and once more from the finish.
    Win32::StopFileOperations(1);
    EXPECT_EQ(AddFileToZip(zip, u"s.txt", Win(source)), ZR_WRITE);
    EXPECT_EQ(FinishZip(zip), ZR_WRITE);
    // The checks above do not end the test when they fail, so this line is still reached and the
    // open below runs without the fault.
    Win32::ResetFileFaults();
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(OpenZipForWriting(u"Z:\\dev\\full"), nullptr);
    }
}

}  // namespace
