/*
 * Reads through AW::CStdInStream and AW::CStdTransferInStream, whose bytes come from a stream
 * buffer that the host holds and a link handle names. The tests make such a buffer with
 * host.NewStreambuf, put a stream over its handle and check bytes, counts and stream state as for
 * a standard istream. The fixture links to the host before each test body runs. The last test
 * works through the exported functions and counts the link calls that reach the host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/AW_HostStreams.h"
#include "framework/KW_FunctionExportMap.h"
#include "tests/framework/LinkFixture.h"

namespace {

class HostStreamTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        Link();
    }
};

TEST_F(HostStreamTest, PeekGetAndBulkReadKeepEveryByteInOrder) {
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and C to F are hex digits.
    AW::CStdInStream in(
        host.NewStreambuf(std::string("AB\xFF"
                                      "CDEF",
                                      7)));
    EXPECT_EQ(in.peek(), 'A');
    char block[3] = {};
    in.read(block, 3);  // the peeked byte is not skipped
    EXPECT_EQ(std::string(block, 3), std::string("AB\xFF", 3));
    EXPECT_EQ(in.peek(), 'C');
    EXPECT_EQ(in.get(), 'C');
    std::string rest(10, '\0');
    in.read(rest.data(), 10);
    // Of the 7 bytes, 3 went to the block and 1 to get(), so a read of 10 finds 3 and sets eof.
    EXPECT_EQ(in.gcount(), 3);
    EXPECT_EQ(rest.substr(0, 3), "DEF");
    EXPECT_TRUE(in.eof());
}

TEST_F(HostStreamTest, ByteFFIsDataNotEndOfStream) {
    AW::CStdInStream in(host.NewStreambuf("\xFF"));
    // As a signed char this byte is -1, the same as eof(), so it must be widened as unsigned to
    // come out as 255.
    EXPECT_EQ(in.get(), 255);
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST_F(HostStreamTest, SeeksGoToTheHostAndDropAPeekedByte) {
    AW::TLinkHandle h = host.NewStreambuf("0123456789");
    AW::CStdInStream in(h);
    EXPECT_EQ(in.peek(), '0');
    EXPECT_EQ(in.tellg(), 0);  // the waiting byte counts as not yet read
    in.seekg(5);
    EXPECT_EQ(in.get(), '5');
    // End is 10, so -2 gives position 8. Reading '8' moves on to 9, and -3 from there gives 6.
    in.seekg(-2, std::ios_base::end);
    EXPECT_EQ(in.get(), '8');
    in.seekg(-3, std::ios_base::cur);
    EXPECT_EQ(in.get(), '6');
    in.seekg(100);
    EXPECT_TRUE(in.fail());
}

TEST_F(HostStreamTest, SeekOffsetIsCutToItsLow32Bits) {
    AW::TLinkHandle h = host.NewStreambuf("0123456789");
    AW::CStdInStream in(h);
    in.seekg((std::streamoff(1) << 32) + 5, std::ios_base::beg);
    EXPECT_EQ(in.get(), '5');
    // Searched from the back to find the latest seekoff. The offset 0x100000005 must reach the
    // host as 5.
    auto seek = std::find_if(host.Calls().rbegin(), host.Calls().rend(),
                             [](const QMHost::CHostCall& call) { return call.method == "seekoff"; });
    ASSERT_NE(seek, host.Calls().rend());
    EXPECT_EQ(seek->args[1], "5");
}

TEST_F(HostStreamTest, NegativeOrZeroHostCountEndsTheData) {
    AW::TLinkHandle h = host.NewStreambuf("abc");
    host.Streambuf(h)->forceCount = true;
    for (int count : {0, -5}) {
        host.Streambuf(h)->forcedCount = count;
        AW::CStdInStream in(h);
        EXPECT_EQ(in.get(), std::char_traits<char>::eof());
        char block[4];
        // A fresh stream is needed: the failed get() leaves eofbit and failbit set on the first
        // one, and its read() would then fetch nothing whatever the host answered.
        AW::CStdInStream bulk(h);
        bulk.read(block, 4);
        EXPECT_EQ(bulk.gcount(), 0);
    }
}

TEST_F(HostStreamTest, TransferStreamGetsItsBufferFromTheHostAndNeverReleasesIt) {
    using TNew = AW::CStdTransferInStream* (*)(AW::TLinkHandle);
    using TSet = AW::TLinkHandle (*)(AW::CStdTransferInStream*, AW::TLinkHandle);
    using TDel = void (*)(AW::CStdTransferInStream*);
    auto newObject = reinterpret_cast<TNew>(KW::CFunctionExportMap::Lookup("CStdTransferInStream", "NewObject"));
    auto setLink = reinterpret_cast<TSet>(KW::CFunctionExportMap::Lookup("CStdTransferInStream", "SetStreambufLink"));
    auto delObject = reinterpret_cast<TDel>(KW::CFunctionExportMap::Lookup("CStdTransferInStream", "DelObject"));

    AW::CStdTransferInStream* stream = newObject(900);
    AW::TLinkHandle buffer = host.NewStreambuf("42 abc");
    EXPECT_EQ(setLink(stream, buffer), buffer);
    int number = 0;
    std::string word;
    *stream >> number >> word;
    EXPECT_EQ(number, 42);
    EXPECT_EQ(word, "abc");
    delObject(stream);

    { AW::CStdTransferInStream own(0, true); }  // linked by the add-in, deleted by it
    // The one NewLink is from own. The stream made over handle 900 asked for none, and neither
    // deletion sent a DelLink.
    EXPECT_EQ(host.CallCount("CStdTransferInStream", "NewLink"), 1);
    EXPECT_EQ(host.CallCount("CStdTransferInStream", "DelLink"), 0);
}

}  // namespace
