/*
 * Checks the traffic log byte for byte, in plain text (mode 0) and in RTF (mode 1). Most tests
 * create a log in a temporary folder, write to it, and compare what follows the header, which the
 * stream writes as soon as it is constructed. The log buffers, so the helpers flush an open log
 * before reading the file back. A second fixture links an add-in, because there the stream finds
 * its own path and names host and add-in in its header.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "framework/user/AWU_FileLogStream.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/TempFolder.h"
#include "tests/framework/AddInFixture.h"

namespace {

const std::string hLine = std::string(64, 'H');
const std::string rule = std::string(64, '=');
// The RTF style switches that precede readable bytes and bytes written as hex digits.
const std::string fromData = "\\highlight6\\cf4\\b0 ", fromHex = "\\highlight1\\cf6\\b ";

class TrafficLog : public ::testing::Test {
protected:
    void TearDown() override {
        // The log is closed before the folder member removes its files, and the process-wide
        // decimal separator, which one test changes, is put back for the tests that follow.
        log.reset();
        FormatSettings.DecimalSeparator = u'.';
    }
    // On a second call the new stream opens the file before the assignment destroys the old one,
    // so the old stream's closing comes after the new header.
    void Create(int mode) { log = std::make_unique<AWU::CFileLogStream>(Win32::WindowsPath(path), mode); }
    // The log holds a frame's bytes until the frame ends; the caller flushes then.
    std::string All() {
        if (log) log->Flush();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // What was written after the header's closing line of 'H'.
    std::string Body() {
        const std::string all = All();
        // The header has a line of 'H' at its top and at its end, hence the search from the back;
        // test data must not contain 64 of them in a row.
        const auto at = all.rfind(hLine);
        return at == std::string::npos ? "" : all.substr(at + hLine.size());
    }

    ks6test::TempFolder folder{"ks6-traffic-"};
    std::string path = folder / "traffic.log";
    std::unique_ptr<AWU::CFileLogStream> log;
};

TEST_F(TrafficLog, RtfDocumentFramesTheHeaderAndIsClosedOnDeletion) {
    Create(1);
    log.reset();
    const std::string all = All();
    const std::string frame =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fnil Courier New;}{\\f1\\fnil\\fcharset0 "
        "Courier New;}}{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red0\\green128\\blue0;"
        "\\red0\\green0\\blue255;\\red223\\green255\\blue232;\\red182\\green230\\blue252;\\red255\\green0\\blue0;"
        "\\red220\\green220\\blue220;}\\viewkind4\\uc1\\pard\\fs18\\f0\r\n";
    // The 64 is the line of 'H' and the 6 is its line end: four characters of \par plus CR and LF.
    EXPECT_EQ(all.substr(0, frame.size() + 64 + 6), frame + hLine + "\\par\r\n");
    EXPECT_EQ(Body(), "\\par\r\n}");
}

TEST_F(TrafficLog, PlainHeaderHasNoFrameAndAnEmptiedFile) {
    std::ofstream(path) << "old contents";
    Create(0);
    log.reset();
    EXPECT_EQ(All().substr(0, 66), hLine + "\r\n");
    EXPECT_EQ(Body(), "\r\n");
}

TEST_F(TrafficLog, UncreatableFileRaisesTheCreateError) {
    path = folder / "no_such_folder/x.log";
    EXPECT_THROW(Create(0), Classes::EFCreateError);
}

// A log whose disk is full raises the write error where it is written, and closing it, when its
// closing brace cannot be written, ends quietly instead of ending the process.
TEST_F(TrafficLog, EveryFailedWriteRaisesAndClosingNeverEndsTheProcess) {
    // One whole life of a log: header, data, line end and closing, so each write it makes can be
    // failed in turn.
    const auto session = [&] {
        Create(1);
        log->WriteText("data");
        log->LineEnd();
        log.reset();
    };
    // Clearing the faults also restarts the count of writes, so the count read below belongs to
    // this one session.
    Win32::ResetFileFaults();
    session();
    const unsigned points = Win32::FileOperationCount(Win32::FileOperation::Write);
    ASSERT_GT(points, 2u);
    for (unsigned n = 1; n <= points; ++n) {
        SCOPED_TRACE(n);
        Win32::FailFileOperation(Win32::FileOperation::Write, n);
        if (n < points) {
            EXPECT_THROW(session(), Classes::EWriteError);
        } else {
            EXPECT_NO_THROW(session());  // the closing brace
        }
        // A session that threw in WriteText or LineEnd leaves its log open. It has to be closed
        // before the faults are reset, or its closing write would count towards the next round.
        log.reset();
        Win32::ResetFileFaults();
    }
}

TEST_F(TrafficLog, PortStatusLineShowsOnlyWhatThePortStateAllows) {
    struct Case {
        bool exists, good, cts;
        WIN::EBaud baud;
        char16_t separator;
        std::string line;
    };
    // Each state hides what depends on it: a missing port shows neither speed nor CTS, and a busy
    // one leaves out CTS even though the second case passes it as high.
    const Case cases[] = {
        {false, false, false, 6, u'.', " D   Port: COM5 () - non existent"},
        {true, false, true, 6, u'.', " D   Port: COM5 () - existent - busy - 9.60"},
        {true, true, true, 13, u'.', " D   Port: COM5 () - existent - ready - 115.20 - CTS-high"},
        {true, true, false, 6, u',', " D   Port: COM5 () - existent - ready - 9,60 - CTS-low"},
    };
    for (const auto& c : cases) {
        // The previous case's stream closes after this one has opened the same file; that leaves
        // the text intact because a plain log adds nothing on closing and Body has already flushed
        // it.
        Create(0);
        FormatSettings.DecimalSeparator = c.separator;
        log->WritePortStatus("D", "COM5 ()", c.exists, c.good, c.cts, {c.baud, 3, 0, 0});
        EXPECT_EQ(Body(), "\r\n\r\n\r\n" + rule + "\r\n" + c.line + "\r\n" + rule + "\r\n");
    }
}

TEST_F(TrafficLog, RtfStatusAfterDataResetsTheStyleInANewParagraph) {
    Create(1);
    log->WriteBytes("a", 1, 0);
    log->WritePortStatus("D", "COM5", true, false, false, {6, 3, 0, 0});
    log->WriteBytes("b", 1, 0);
    // The status ends in the neutral style, so the "b" after it needs the data style again
    // although "a" had already set it.
    EXPECT_EQ(Body(), "\\par\r\n" + fromData + "a" + "\\par\r\n\\par\r\n\\highlight0\\cf0\\b0 \r\n" + rule +
                          "\\par\r\n D   Port: COM5 - existent - \\highlight0\\cf7\\b busy\\highlight0\\cf0\\b0  - 9.60"
                          "\\par\r\n" +
                          rule + "\\par\r\n" + fromData + "b");
}

TEST_F(TrafficLog, RtfDataEscapesBracesAndSwitchesStyleOnlyAtHexBytes) {
    Create(1);
    // The literal is split because "\x02d" would be read as a single hex escape; the count of 9
    // takes in both control bytes and the final d.
    log->WriteBytes(
        "a{b}\\c\x01\x02"
        "d",
        9, 0);
    EXPECT_EQ(Body(), "\\par\r\n" + fromData + "a\\{b\\}\\\\c" + fromHex + "0102" + fromData + "d");
}

TEST_F(TrafficLog, TextLosesTheCarriageReturnOfEachPairButLineEndsKeepIt) {
    Create(0);
    log->WriteText("a\r\nb\rc\n\r");
    log->LineEnd();
    // The CR goes only where an LF follows directly: "a\r\n" becomes "a\n", while the lone CR
    // after b and the one after the last LF stay. LineEnd adds a full CR LF.
    EXPECT_EQ(Body(), "\r\na\nb\rc\n\r\r\n");
}

}  // namespace

class AddInTrafficLog : public AddInFixture {
protected:
    AddInTrafficLog() { Link(); }
    TestAddIn addIn;
};

TEST_F(AddInTrafficLog, LivesBesideTheAddInAndNamesHostAndAddIn) {
    // Set before the log is constructed, since the header takes the host's name and version at
    // that moment.
    host.appTitle = u"QUILLMARK";
    host.appVersionNo = u"11F04";
    const std::string path = Win32::NativePath(addIn.GetLogFilePath());
    // The stream does not create missing folders, so the one it will write to has to exist first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    { AWU::CFileLogStream log(0); }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), hLine + "\r\n\tKernel:\tQUILLMARK / v11F04\r\n\tAddIn:\t\tKESTA_6XX_-_VELTRONA / v2.1.0\r\n" +
                              hLine + "\r\n");
}
