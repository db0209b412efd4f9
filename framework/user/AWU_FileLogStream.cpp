/*
 * Writes the serial traffic and the state of the port to a log, as plain text or as an RTF
 * document. Text gathers in one pending buffer, which Put and WriteBytes fill and Flush hands to
 * the file at line ends, at 64 KiB and on destruction. WriteBytes is the main path: it calls
 * WriteDirection when the sender changes and spells control bytes in hexadecimal. The direction,
 * the RTF style in force and the mark that data was seen carry over between calls, so the order of
 * calls shapes the output.
 */
#include "framework/user/AWU_FileLogStream.h"

#include <cstdint>
#include <utility>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/user/AWU_AddIn.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Module.h"

namespace AWU {
namespace {

// The styles below name colours by their place in this table, where the empty entry before the
// first semicolon is 0: 3 is green, 4 blue, 5 and 6 the pale backgrounds, 7 red. Reordering the
// entries recolours the log.
const char* const rtfFrame[] = {
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fnil Courier New;}{\\f1\\fnil\\fcharset0 "
    "Courier New;}}",
    "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red0\\green128\\blue0;\\red0\\green0\\blue255;"
    "\\red223\\green255\\blue232;\\red182\\green230\\blue252;\\red255\\green0\\blue0;\\red220\\green220\\blue220;}",
    "\\viewkind4\\uc1\\pard\\fs18\\f0",
};

// Styles by direction: index 0 instrument to PC, 1 PC to instrument.
const char* const dataStyle[] = {"\\highlight6\\cf4\\b0 ", "\\highlight5\\cf3\\b "};
// The data colours turned round: the pale background of the direction becomes the text colour on
// black. This sets the hex digits of a control byte apart from the same characters sent as data.
const char* const hexStyle[] = {"\\highlight1\\cf6\\b ", "\\highlight1\\cf5\\b "};
const char* const readyStyle = "\\highlight0\\cf3\\b ";
const char* const busyStyle = "\\highlight0\\cf7\\b ";
const char* const resetStyle = "\\highlight0\\cf0\\b0 ";

}  // namespace

CFileLogStream::CFileLogStream(int mode)
    : CFileLogStream(GetAddIn() ? GetAddIn()->GetLogFilePath() : UnicodeString(), mode) {}

CFileLogStream::CFileLogStream(const UnicodeString& path, int mode)
    : BTL::CFileStream(path, Classes::fmCreate | Classes::fmShareDenyNone), fMode(mode) {
    fHexRanges.push_back({0, 31});
    fStatusChar = '=';
    fStatusCount = 64;
    fDirectionChar = '-';
    fDirectionCount = 34;
    // Comes last because it already writes in the chosen mode. A failed write raises from here,
    // and the destructor then does not run.
    WriteHeader();
}

CFileLogStream::~CFileLogStream() {
    // A full disk must not end the process here; the log is all there is to tell of it.
    try {
        if (fMode == 1) WriteText("}");
        Flush();
    } catch (const Classes::EStreamError&) {
    }
}

void CFileLogStream::Put(const std::string& text) {
    fPending += text;
    if (fPending.size() >= 64 * 1024) Flush();
}

void CFileLogStream::Flush() {
    if (fPending.empty()) return;
    // The two buffers take turns, so neither is allocated anew for each frame; the text leaves
    // the pending buffer before it is written, whether or not the write succeeds.
    fFlushing.clear();
    fFlushing.swap(fPending);
    try {
        fStream->WriteBuffer(fFlushing.data(), std::int64_t(fFlushing.size()));
    } catch (const Classes::EWriteError& e) {
        throw ELogWriteError(e.Message, Get()->FileName(), GetLastError());
    }
}

void CFileLogStream::WriteText(const AnsiString& text) {
    std::string bytes;
    const std::string& s = text.str();
    // Pairs are looked for within one text: a "\r" at its very end stays, even when the next text
    // begins with "\n".
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) bytes += s[i];
    Put(bytes);
}

void CFileLogStream::LineEnd() {
    // An RTF reader skips bare line ends, so the paragraph mark makes the visible one.
    Put(fMode == 1 ? "\\par\r\n" : "\r\n");
    Flush();
}

void CFileLogStream::WriteCharLine(char c, unsigned count) {
    Put(std::string(count, c));
    if (count > 0) LineEnd();
}

void CFileLogStream::WriteHLine() { WriteCharLine('H', 64); }

void CFileLogStream::WriteHeader() {
    if (fMode == 1) {
        for (const char* text : rtfFrame) WriteText(text);
        Put("\r\n");
    }
    WriteHLine();
    WriteInfo();
    WriteHLine();
}

void CFileLogStream::WriteInfo() {
    if (AAddIn* addIn = GetAddIn()) {
        WriteText(AnsiString(u"\tKernel:\t" + addIn->GetAppTitle() + u" / v" + addIn->GetAppVersionNo()));
        LineEnd();
        WriteText(AnsiString(u"\tAddIn:\t\t" + addIn->GetAddInNameWithoutPrefix() + u" / v" + addIn->GetFileVersion()));
        LineEnd();
        return;
    }
    // One element more than the call may fill, and zeroed, so a path cut at MAX_PATH still ends in
    // a zero.
    char16_t program[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    WriteText(AnsiString(u"\tApplication:\t" + UnicodeString(program)));
    LineEnd();
}

bool CFileLogStream::IsHex(unsigned char byte) const {
    for (const auto& range : fHexRanges)
        if (byte >= range.Low && byte <= range.High) return true;
    return false;
}

void CFileLogStream::WriteBytes(const char* data, int count, int direction) {
    fDataSeen = true;
    if (char(direction) != fDirection) {
        LineEnd();
        WriteDirection(char(direction));
    }
    // Tested after the direction, so an empty frame still switches it.
    if (count <= 0) return;
    const int d = fDirection == 1 ? 1 : 0;
    // Control bytes are spelled in hexadecimal, so the run holds no line end to convert.
    std::string& out = fPending;
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        const bool hex = IsHex(byte);
        if (fMode == 1) {
            const char* style = hex ? hexStyle[d] : dataStyle[d];
            // A style goes out when it changes, so a run of like bytes carries one code in front.
            if (fStyle != style) {
                fStyle = style;
                out += style;
            }
            if (hex) {
                UTL::AppendHexByte(out, byte);
            } else {
                if (byte == '{' || byte == '}' || byte == '\\') out += '\\';
                out += char(byte);
            }
        } else if (hex) {
            out += 'x';
            UTL::AppendHexByte(out, byte);
        } else {
            out += char(byte);
        }
    }
    // The loop appends past Put and its size check, so the check is made here once per run.
    if (fPending.size() >= 64 * 1024) Flush();
}

void CFileLogStream::WriteDirection(const char& direction) {
    if (fMode == 1) {
        fStyle = dataStyle[direction == 1 ? 1 : 0];
        Put(fStyle.str());
    } else {
        WriteCharLine(fDirectionChar, fDirectionCount);
        Put(direction == 1 ? "PC->TD: " : "TD->PC: ");
    }
    fDirection = direction;
}

void CFileLogStream::WritePortStatus(const AnsiString& date, const AnsiString& portName, const bool& exists,
                                     const bool& good, const bool& cts, const WIN::CComSettings& settings) {
    LineEnd();
    // Data leaves its colours in force; they are reset before the status text, and once only until
    // data comes again.
    if (fDataSeen && fMode == 1) {
        LineEnd();
        fStyle = resetStyle;
        Put(fStyle.str());
    }
    fDataSeen = false;
    AnsiString line = " " + date + "   Port: " + portName + " - " + (exists ? "" : "non ") + "existent";
    if (exists) {
        AnsiString word = good ? "ready" : "busy";
        if (fMode == 1) word = AnsiString(good ? readyStyle : busyStyle) + word + resetStyle;
        line += " - " + word + " - " + AnsiString(FloatToStrF(BaudOfEBaud(settings.Baud) / 1000.0, 2));
        if (good) line += AnsiString(" - ") + (cts ? "CTS-high" : "CTS-low");
    }
    // A blank line in plain text; RTF shows nothing for it.
    Put("\r\n");
    WriteCharLine(fStatusChar, fStatusCount);
    WriteText(line);
    LineEnd();
    WriteCharLine(fStatusChar, fStatusCount);
}

}  // namespace AWU
