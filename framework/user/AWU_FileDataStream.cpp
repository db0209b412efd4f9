#include "framework/user/AWU_FileDataStream.h"

#include <string>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/AW_AddIn.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_AddIn.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/Module.h"

namespace AWU {
namespace {

const AnsiString CRLF = "\r\n";
const AnsiString HeaderLine = AnsiString('H', 65) + CRLF;
const AnsiString TesterEndLine = AnsiString('~', 65) + CRLF;
const AnsiString BlockSeparator = CRLF + AnsiString('-', 65) + CRLF;

TDateTime gNowOverride = 0;

TDateTime Moment() { return gNowOverride != 0 ? gNowOverride : Now(); }

AnsiString Ansi(const UnicodeString& text) { return AnsiString(text); }

// A pipe or device under the name is no file to read.
bool IsPlainFile(const UnicodeString& path) { return IsPlainFileAttributes(GetFileAttributesW(path.c_str())); }

UnicodeString WithoutPrefix(const UnicodeString& name) {
    const int separator = name.Pos(u"::");
    return separator > 0 ? name.SubString(separator + 2, name.Length() - separator - 1) : name;
}

// Name without its maker prefix and the module's file version; an add-in without the user-side
// base has no version record and gives its version text.
AnsiString AddInLine(AW::AAddIn& addIn) {
    if (auto* user = dynamic_cast<AWU::AAddIn*>(&addIn))
        return AnsiString(user->GetAddInNameWithoutPrefix()) + " / v" + AnsiString(user->GetFileVersion());
    return AnsiString(WithoutPrefix(addIn.GetAddInName())) + " / v" + AnsiString(addIn.GetVersionText());
}

// Whether the bytes hold the block separator with exactly one byte changed. Such a window holds at
// least 32 dashes in a row, so only the places around such runs are compared.
bool HoldsBrokenSeparator(const std::string& bytes) {
    const std::string& separator = BlockSeparator.str();
    const std::size_t width = separator.size();
    const std::string dashes(32, '-');
    for (std::size_t run = bytes.find(dashes); run != std::string::npos; run = bytes.find(dashes, run + 1)) {
        // A window whose dashes hold the run starts at most 37 bytes before it.
        const std::size_t first = run > width - dashes.size() ? run - (width - dashes.size()) : 0;
        for (std::size_t start = first; start <= run && start + width <= bytes.size(); ++start) {
            int differences = 0;
            for (std::size_t i = 0; i < width && differences < 2; ++i) differences += bytes[start + i] != separator[i];
            if (differences == 1) return true;
        }
    }
    return false;
}

UnicodeString ExecutablePath() {
    char16_t buffer[1024] = {};
    GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return UnicodeString(buffer);
}

}  // namespace

void CFileDataStream::OverrideNow(TDateTime moment) { gNowOverride = moment; }

CFileDataStream::CFileDataStream(const UnicodeString& path, bool write, bool bin) : fBin(bin) {
    if (write)
        fFile = std::make_unique<BTL::CFileStream>(path, Classes::fmCreate);
    else if (IsPlainFile(path)) {
        fFile = std::make_unique<BTL::CFileStream>(path, Classes::fmOpenRead | Classes::fmShareDenyNone);
        LoadContent();
    }
    InitHeader(write);
}

CFileDataStream::~CFileDataStream() {
    try {
        Flush();
    } catch (...) {
        AW::LogCaughtFailure("CFileDataStream");
    }
}

void CFileDataStream::Flush() {
    if (fGathered.IsEmpty()) return;
    fFile->WriteString(fGathered);
    fGathered.str().clear();
}

void CFileDataStream::FlushToDisk() {
    Flush();
    fFile->Get()->FlushBuffers();
}

void CFileDataStream::InitHeader(bool write) {
    if (write)
        WriteHeader();
    else
        ReadHeader();
}

void CFileDataStream::WriteHeader() {
    AnsiString text = HeaderLine;
    if (AW::AAddIn* addIn = AW::GetAddIn()) {
        // The customer of the host's licence is not offered by the host link; its fields stay empty.
        text += "\tKernel:\t\t" + Ansi(addIn->GetAppTitle()) + " / v" + Ansi(addIn->GetAppVersionNo()) + CRLF;
        text +=
            "\tCustomer:\tKN: " + AnsiString() + " / " + AnsiString() + " / AP: " + Ansi(addIn->GetEmployeeNo()) + CRLF;
        text += "\tAddIn:\t\t" + AddInLine(*addIn) + CRLF;
    } else {
        text += "\tApplication:\t" + Ansi(ExecutablePath()) + CRLF;
    }
    const TDateTime now = Moment();
    text += "\tDate/Time:\t" + Ansi(DateToStr(now)) + " / " + Ansi(TimeToStr(now)) + CRLF;
    text += "\tVersion " + Ansi(IntToStr(fVersion)) + CRLF;
    text += AnsiString("\tModus ") + (fBin ? "bin" : "hex") + CRLF;
    text += HeaderLine;
    WriteText(text);
}

AnsiString CFileDataStream::ReadHeader() {
    AnsiString consumed = ReadUntil(CRLF + "\tVersion ", false);
    const AnsiString version = ReadUntil(CRLF, true);
    fVersion = version.ToIntDef(0);
    consumed += version;
    consumed += ReadUntil("\tModus ", false);
    const AnsiString mode = ReadUntil(CRLF, false);
    fBin = mode.Pos("bin") > 0;
    consumed += mode;
    consumed += ReadUntil(HeaderLine, false);
    fHeaderRead = true;
    return consumed;
}

void CFileDataStream::WriteText(const AnsiString& text) {
    constexpr std::size_t kPiece = 64 * 1024;
    fGathered += text;
    if (fGathered.str().size() >= kPiece) Flush();
}

AnsiString CFileDataStream::ByteToHex(unsigned char value) {
    std::string hex;
    UTL::AppendHexByte(hex, value);
    return AnsiString(hex);
}

AnsiString CFileDataStream::HexToText(const AnsiString& hex) {
    const std::string& digits = hex.str();
    if (digits.size() % 2 != 0) return AnsiString();
    std::string bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return AnsiString();
        bytes += char(high * 16 + low);
    }
    return AnsiString(std::move(bytes));
}

void CFileDataStream::WriteHexText(const AnsiString& text) {
    AnsiString hex;
    hex.str().reserve(text.str().size() * 2);
    for (char c : text.str()) hex += ByteToHex(static_cast<unsigned char>(c));
    WriteText(hex);
}

void CFileDataStream::WriteTestDevInfo(const CTestDevInfo& info) {
    WriteText("\tHersteller:\t" + Ansi(info.Maker) + CRLF + "\tTyp:\t\t" + Ansi(info.Type) + CRLF + "\tSerNr.:\t\t" +
              Ansi(info.SerialNo) + CRLF + "\tFirmware:\t" + Ansi(info.Firmware) + CRLF + TesterEndLine);
}

void CFileDataStream::WriteBlock(const AnsiString& content) {
    if (fBin)
        WriteText(content);
    else
        WriteHexText(content);
    WriteText(BlockSeparator);
}

CTestDevInfo CFileDataStream::ReadTestDevInfo() {
    CTestDevInfo info;
    struct Line {
        const char* label;
        UnicodeString CTestDevInfo::*field;
    };
    static const Line lines[] = {
        {"\tHersteller:\t", &CTestDevInfo::Maker},
        {"\tTyp:\t\t", &CTestDevInfo::Type},
        {"\tSerNr.:\t\t", &CTestDevInfo::SerialNo},
        {"\tFirmware:\t", &CTestDevInfo::Firmware},
    };
    for (const Line& line : lines) {
        if (ReadUntil(line.label, false).IsEmpty()) break;
        const bool last = line.field == &CTestDevInfo::Firmware;
        info.*line.field = UnicodeString(ReadUntil(last ? CRLF + TesterEndLine : CRLF, true));
    }
    return info;
}

AnsiString CFileDataStream::ReadBlock() {
    AnsiString block;
    TryReadBlock(block);
    return block;
}

bool CFileDataStream::TryReadBlock(AnsiString& content, bool* merged) {
    content = AnsiString();
    if (merged) *merged = false;
    if (!fHeaderRead || !FindUntil(BlockSeparator, true, content)) return false;
    if (merged) *merged = HoldsBrokenSeparator(content.str());
    if (!fBin) content = HexToText(content);
    return true;
}

std::int64_t CFileDataStream::MaxBlocksLeft() const {
    if (!fFile) return 0;
    return std::int64_t(fContent.size() - fReadPos) / BlockSeparator.Length();
}

void CFileDataStream::LoadContent() {
    Classes::TStream& stream = *fFile->Get();
    const std::int64_t size = stream.Size() - stream.Position();
    if (size <= 0) return;
    fContent.resize(std::size_t(size));
    std::size_t filled = 0;
    while (filled < fContent.size()) {
        const std::int64_t n = stream.Read(fContent.data() + filled, std::int64_t(fContent.size() - filled));
        if (n <= 0) break;
        filled += std::size_t(n);
    }
    fContent.resize(filled);
}

AnsiString CFileDataStream::ReadUntil(const AnsiString& delimiter, bool strip) {
    AnsiString text;
    FindUntil(delimiter, strip, text);
    return text;
}

bool CFileDataStream::FindUntil(const AnsiString& delimiter, bool strip, AnsiString& text) {
    if (!fFile) return false;
    const std::size_t found = fContent.find(delimiter.str(), fReadPos);
    if (found == std::string::npos) {
        fReadPos = fContent.size();
        return false;
    }
    const std::size_t end = found + delimiter.str().size();
    text = AnsiString(fContent.substr(fReadPos, (strip ? found : end) - fReadPos));
    fReadPos = end;
    return true;
}

}  // namespace AWU
