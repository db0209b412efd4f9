/*
 * Exercises the text output stream, the byte and string stream and the file stream over memory
 * streams and files in a temporary folder. The wrappers are checked for the bytes they pass on,
 * for the way short or failed writes reach the caller, and for whether they own the platform
 * stream beneath. Number output also depends on the process-wide decimal separator, so those tests
 * set a comma through a guard and check that it is still there afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BTL/BTL_Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/SeparatorGuard.h"
#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string Text(const Classes::TMemoryStream& m) { return std::string(m.Bytes().begin(), m.Bytes().end()); }

// Accepts at most `room` more bytes, or raises on every write.
class LimitedStream : public Classes::TMemoryStream {
public:
    // Zero unless a test raises it, so a fresh instance takes no byte at all. The MStream test
    // relies on this to provoke its write error.
    std::int64_t room = 0;
    bool raise = false;
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (raise) throw Classes::EStreamError(u"device gone");
        // A full stream reports a smaller count and does not raise. With room 3 and six bytes
        // offered, three are stored and 3 is returned, so the caller has to notice the difference.
        const std::int64_t n = std::min(count, room);
        room -= n;
        return Classes::TMemoryStream::Write(buffer, n);
    }
};

TEST(BtlOutStream, WritesNumbersWithPointWhateverTheProcessSeparator) {
    SeparatorGuard comma(u',');
    Classes::TMemoryStream m;
    BTL::COutStream out(&m, 1);
    // In binary floating point 2.01 * 1000 falls just short of 2010. The expected "2010" therefore
    // also checks that the number is rounded to fewer digits than a double can hold.
    out << 0.5 << " " << 1e20 << " " << -3.0 << " " << 2.01 * 1000 << " " << -7 << " " << std::int64_t(-9000000000LL);
    EXPECT_EQ(Text(m), "0.5 1E20 -3 2010 -7 -9000000000");
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
}

TEST(BtlOutStream, TextsAndEmptyWrites) {
    Classes::TMemoryStream m;
    BTL::COutStream out(&m, 1);
    out << static_cast<const char*>(nullptr) << "" << UnicodeString() << u"";
    EXPECT_EQ(m.Size(), 0);
    out << "a\xE4" << u"\u00fc\u20ac\u4e00" << UnicodeString(u"!");
    EXPECT_EQ(Text(m), "a\xE4\xFC\x80?!");  // code page 1252, '?' where it has no character
}

TEST(BtlOutStream, ShortAndFailedWritesReachTheCaller) {
    LimitedStream m;
    m.room = 3;
    BTL::COutStream out(&m, 1);
    EXPECT_THROW(out << "abcdef", Classes::EWriteError);
    EXPECT_EQ(out.State(), BTL::AStream::stShortWrite);
    EXPECT_EQ(Text(m), "abc");
    m.raise = true;
    EXPECT_THROW(out << 1, Classes::EStreamError);
    // The flags add up: the short write of the first call is still recorded after the second one
    // has failed.
    EXPECT_EQ(out.State(), BTL::AStream::stShortWrite | BTL::AStream::stFailedWrite);
}

TEST(BtlStreams, StartPositionByMode) {
    Classes::TMemoryStream m;
    const std::string bytes(150, 'x');
    m.WriteBuffer(bytes.data(), 150);
    m.SetPosition(100);
    // Mode 1 takes the position it finds, 100, as its start, while mode 2 below rewinds the
    // platform stream itself to 0.
    const BTL::COutStream out(&m, 1);
    EXPECT_EQ(out.StartPosition(), 100);
    const BTL::CInStream in(&m, 2);
    EXPECT_EQ(in.StartPosition(), 0);
    EXPECT_EQ(m.Position(), 0);
}

TEST(BtlStreams, OwnedPlatformStreamIsDeleted) {
    struct Counted : Classes::TMemoryStream {
        int* deleted;
        explicit Counted(int* d) : deleted(d) {}
        ~Counted() override { ++*deleted; }
    };
    int deleted = 0;
    { BTL::AStream owner(new Counted(&deleted), 1, true); }
    EXPECT_EQ(deleted, 1);
    // Lives on the stack, so a wrapper that deleted it would destroy it twice. The count is read
    // while it is still alive and must therefore stay at 1.
    Counted borrowed(&deleted);
    { BTL::COutStream out(&borrowed, 1); }
    EXPECT_EQ(deleted, 1);
}

TEST(BtlSetDecimalSeparator, RestoresOnException) {
    SeparatorGuard comma(u',');
    try {
        BTL::CSetDecimalSeparator point('.');
        EXPECT_EQ(FloatToStr(0.5), UnicodeString(u"0.5"));
        // Leaves the scope by unwinding, so only the destructor of the separator object can bring
        // the comma back.
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
}

TEST(BtlMStream, BytesAndStringsWithPlatformErrors) {
    Classes::TMemoryStream m;
    BTL::MStream s(&m);
    s.WriteByte(0xFE);
    // An empty string adds nothing, neither a length nor a terminator: the stream holds just the
    // byte 0xFE and the two letters.
    s.WriteString(AnsiString(""));
    s.WriteString(AnsiString("ok"));
    EXPECT_EQ(Text(m), "\xFEok");
    // Offset 2 is the last of three bytes, so the first read succeeds and the next one meets the
    // end.
    m.SetPosition(2);
    EXPECT_EQ(s.ReadByte(), 'k');
    EXPECT_THROW(s.ReadByte(), Classes::EReadError);
    LimitedStream full;
    BTL::MStream f(&full);
    EXPECT_THROW(f.WriteString(AnsiString("x")), Classes::EWriteError);
}

class BtlFileStream : public ::testing::Test {
protected:
    void SetUp() override { folder_ = scratch_.Path(); }
    void TearDown() override {
        std::error_code ec;
        // Gives back the write permission that one test takes away, before scratch_ is destroyed.
        // The error code overload keeps the other tests, which have no such file, from raising
        // here.
        fs::permissions(folder_ / "ro.txt", fs::perms::owner_write, fs::perm_options::add, ec);
    }
    UnicodeString Win(const char* name) const { return Win32::WindowsPath((folder_ / name).string()); }
    ks6test::TempFolder scratch_{"ks6-btlstream-"};
    fs::path folder_;
};

TEST_F(BtlFileStream, CreateWriteReopenRead) {
    {
        // The inner block closes the file before its size is read and it is opened again. Seven
        // bytes of text and one single byte make 8.
        BTL::CFileStream file(Win("log.txt"), Classes::fmCreate);
        file.WriteString(AnsiString("Zeile\r\n"));
        file.WriteByte('!');
    }
    EXPECT_EQ(fs::file_size(folder_ / "log.txt"), 8u);
    BTL::CFileStream file(Win("log.txt"), Classes::fmOpenRead | Classes::fmShareDenyNone);
    EXPECT_EQ(file.ReadByte(), 'Z');
    EXPECT_EQ(file->Size(), 8);
}

TEST_F(BtlFileStream, OpenAndCreateFailuresPassOn) {
    try {
        BTL::CFileStream missing(Win("none.txt"), Classes::fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const Classes::EFOpenError& e) {
        EXPECT_GT(e.Message.Pos(u"The system cannot find the file specified."), 0) << e.Message;
    }
    EXPECT_THROW(BTL::CFileStream(Win("no/such/folder.txt"), Classes::fmCreate), Classes::EFCreateError);
    { BTL::CFileStream(Win("ro.txt"), Classes::fmCreate); }
    fs::permissions(folder_ / "ro.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW(BTL::CFileStream(Win("ro.txt"), Classes::fmOpenWrite), Classes::EFOpenError);
}

}  // namespace
