#include "framework/user/AWU_FileDataStream.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/AW_AddIn.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_AddIn.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Module.h"

namespace AWU {
namespace {

const AnsiString CRLF = "\r\n";
const AnsiString HeaderLine = AnsiString('H', 65) + CRLF;
const AnsiString TesterEndLine = AnsiString('~', 65) + CRLF;
const AnsiString BlockSeparator = CRLF + AnsiString('-', 65) + CRLF;
// The format version the writer writes into the head.
constexpr int kFormatVersion = 1;

std::optional<TDateTime> gNowOverride;

AnsiString Ansi(const UnicodeString& text) { return AnsiString(text); }

// A pipe or device under the name is no file to read, nor is a symbolic link, whatever it leads to.
bool IsPlainFile(const UnicodeString& path) {
    return IsPlainFileAttributes(GetFileAttributesW(path.c_str())) &&
           Win32::PlainOrAbsent(path.c_str(), false) == ERROR_SUCCESS;
}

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

constexpr std::size_t npos = std::string::npos;

// Two hex digits per byte back to the bytes; false for anything else.
bool DecodeHex(const std::string& digits, std::string& bytes) {
    if (digits.size() % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += char(high * 16 + low);
    }
    return true;
}

// Whether the bytes are the block separator with one byte changed, dropped or added.
bool IsDamagedSeparator(std::string_view bytes) {
    const std::string_view separator(BlockSeparator.str());
    if (bytes.size() == separator.size()) {
        int differences = 0;
        for (std::size_t i = 0; i < bytes.size() && differences < 2; ++i) differences += bytes[i] != separator[i];
        return differences == 1;
    }
    const bool added = bytes.size() == separator.size() + 1;
    if (!added && bytes.size() + 1 != separator.size()) return false;
    const std::string_view longer = added ? bytes : separator, shorter = added ? separator : bytes;
    std::size_t same = 0;
    while (same < shorter.size() && longer[same] == shorter[same]) ++same;
    return longer.substr(same + 1) == shorter.substr(same);
}

struct Span {
    std::size_t at = npos, length = 0;
};

// The first damaged separator in the bytes from `from` on. It holds at least 32 dashes in a row,
// starting at most 37 bytes into it, so only the places before such runs are compared. Where two
// places would do, the later one leaves the bytes before it to their block, and of two lengths at
// one place a byte changed is taken before one dropped or added.
Span FindDamagedSeparator(std::string_view bytes, std::size_t from) {
    static const std::string dashes(32, '-');
    const std::size_t width = BlockSeparator.str().size();
    for (std::size_t run = bytes.find(dashes, from); run != npos;) {
        const std::size_t first = run > from + 37 ? run - 37 : from;
        for (std::size_t start = run + 1; start-- > first;)
            for (const std::size_t length : {width, width - 1, width + 1})
                if (start + length <= bytes.size() && IsDamagedSeparator(bytes.substr(start, length)))
                    return {start, length};
        std::size_t end = run;
        while (end < bytes.size() && bytes[end] == '-') ++end;
        run = bytes.find(dashes, end);
    }
    return {};
}

// The lines of bytes[begin, end), each without its CR LF; end is where the last line's CR LF starts.
std::vector<std::string_view> Lines(std::string_view bytes, std::size_t begin, std::size_t end) {
    std::vector<std::string_view> lines;
    if (end == npos || end < begin) return lines;
    for (std::size_t at = begin;;) {
        const std::size_t lineEnd = std::min(bytes.find(CRLF.str(), at), end);
        lines.push_back(bytes.substr(at, lineEnd - at));
        if (lineEnd >= end) return lines;
        at = lineEnd + CRLF.str().size();
    }
}

// The head's lines between its lines of "H", without the version and mode lines, as the writer
// writes them with an add-in object or without one.
const char kDateLabel[] = "\tDate/Time:\t";
const std::vector<std::vector<const char*>> kHeadLabels = {
    {"\tKernel:\t\t", "\tCustomer:\t", "\tAddIn:\t\t", kDateLabel},
    {"\tApplication:\t", kDateLabel},
};
// The tester block's labels, in the order of TesterFields.
const char* const kTesterLabels[] = {"\tHersteller:\t", "\tTyp:\t\t", "\tSerNr.:\t\t", "\tFirmware:\t"};
static_assert(std::size(kTesterLabels) == TesterFields.size());

const char* LabelOf(ETesterField field) { return kTesterLabels[std::size_t(field)]; }

// The tester label a line of the tester block bears, where it bears exactly one: its index, else -1.
int TesterLabelOf(std::string_view line) {
    int bearer = -1;
    for (int i = 0; i < int(std::size(kTesterLabels)); ++i) {
        const std::size_t at = line.find(kTesterLabels[i]);
        if (at == npos) continue;
        if (at != 0 || bearer >= 0) return -1;
        bearer = i;
    }
    return bearer;
}

// A label as the log names it: without its tabs and colon.
AnsiString LabelName(std::string_view label) {
    std::string name;
    for (char c : label)
        if (c != '\t' && c != ':') name += c;
    return AnsiString(name);
}

UnicodeString ExecutablePath() {
    char16_t buffer[1024] = {};
    GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return UnicodeString(buffer);
}

}  // namespace

AnsiString TesterFieldName(ETesterField field) { return LabelName(LabelOf(field)); }

TDateTime CFileDataStream::WritingMoment() { return gNowOverride.value_or(Now()); }

void CFileDataStream::OverrideNow(std::optional<TDateTime> moment) { gNowOverride = moment; }

CFileDataStream::CFileDataStream(const UnicodeString& path, bool write, bool bin, std::optional<TDateTime> moment)
    : fBin(bin) {
    if (write) {
        fFile = std::make_unique<BTL::CFileStream>(path, Classes::fmCreate, false);
        WriteHeader(moment ? *moment : WritingMoment());
    } else if (IsPlainFile(path)) {
        fFile = std::make_unique<BTL::CFileStream>(path, Classes::fmOpenRead | Classes::fmShareDenyNone, false);
        LoadContent();
    }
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

void CFileDataStream::WriteHeader(TDateTime moment) {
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
    text += kDateLabel + Ansi(DateToStr(moment)) + " / " + Ansi(TimeToStr(moment)) + CRLF;
    text += "\tVersion " + Ansi(IntToStr(kFormatVersion)) + CRLF;
    text += AnsiString("\tModus ") + (fBin ? "bin" : "hex") + CRLF;
    text += HeaderLine;
    WriteText(text);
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

void CFileDataStream::WriteHexText(const AnsiString& text) {
    AnsiString hex;
    hex.str().reserve(text.str().size() * 2);
    for (char c : text.str()) hex += ByteToHex(static_cast<unsigned char>(c));
    WriteText(hex);
}

void CFileDataStream::WriteTestDevInfo(const CTestDevInfo& info) {
    AnsiString text;
    for (const ETesterField field : TesterFields) text += LabelOf(field) + Ansi(info.*FieldOf(field)) + CRLF;
    WriteText(text + TesterEndLine);
}

void CFileDataStream::WriteBlock(const AnsiString& content) {
    if (fBin)
        WriteText(content);
    else
        WriteHexText(content);
    WriteText(BlockSeparator);
}

CDataFileScan CFileDataStream::Scan() const {
    CDataFileScan scan;
    if (!fFile) return scan;
    const std::string_view bytes(fContent), crlf(CRLF.str());
    const auto broken = [&scan](const char* line) {
        if (scan.BrokenLine.IsEmpty()) scan.BrokenLine = line;
    };

    // The head: its lines stand between two lines of "H"; the version and mode lines are its last.
    const std::string headerLine = HeaderLine.str();
    if (!bytes.starts_with(headerLine)) broken("its first line of H");
    const std::size_t headEnd = bytes.find(CRLF.str() + headerLine, headerLine.size() - crlf.size());
    if (headEnd == npos) {
        broken("its last line of H");
        return scan;
    }
    const std::vector<std::string_view> head = Lines(bytes, headerLine.size(), headEnd);
    const std::size_t modes = head.size();
    const std::size_t labelled = modes >= 2 ? modes - 2 : 0;
    const auto labelledEnd = head.begin() + std::ptrdiff_t(labelled);
    const auto isDateLine = [](std::string_view line) { return line.starts_with(kDateLabel); };
    // The writer writes one moment: a second date and time line leaves the head's moment unknown.
    const bool twoDates = std::count_if(head.begin(), labelledEnd, isDateLine) > 1;
    const bool hex = modes >= 1 && head[modes - 1] == "\tModus hex";
    const bool modeWhole = modes >= 1 && (head[modes - 1] == "\tModus bin" || hex);
    if (!modeWhole) broken("its mode line");
    if (modes < 2 || head[modes - 2] != "\tVersion " + std::to_string(kFormatVersion)) broken("its version line");
    // The date line's value after its label, else after the last tab of the last line before the
    // version line, where the writer puts it; of two date lines, neither.
    const auto dateLine = std::find_if(head.begin(), labelledEnd, isDateLine);
    if (dateLine != labelledEnd && !twoDates) {
        scan.DateValue = AnsiString(std::string(dateLine->substr(std::string_view(kDateLabel).size())));
    } else if (labelled > 0 && !twoDates) {
        const std::string_view line = head[labelled - 1];
        const std::size_t tab = line.find_last_of('\t');
        scan.DateValue = AnsiString(std::string(tab == npos ? line : line.substr(tab + 1)));
    }
    const auto form = std::find_if(kHeadLabels.begin(), kHeadLabels.end(),
                                   [&](const std::vector<const char*>& labels) { return labels.size() == labelled; });
    if (form != kHeadLabels.end()) {
        for (std::size_t i = 0; i < labelled; ++i)
            if (!head[i].starts_with((*form)[i])) scan.DamagedLabels.push_back("the line " + LabelName((*form)[i]));
    } else if (!twoDates) {
        // Lines in a number neither form has. Beside a second date line they are not named: the scan
        // then gives no date, so the replay names the head's date and time line as not as written.
        scan.DamagedLabels.push_back("the lines before its version line");
    }

    // The tester block, closed by a line of "~".
    const std::size_t testerStart = headEnd + crlf.size() + headerLine.size();
    const std::size_t testerEnd = bytes.find(CRLF.str() + TesterEndLine.str(), testerStart - crlf.size());
    if (testerEnd == npos) {
        broken("its line of ~");
        return scan;
    }
    // A field is read from the one line that bears its label alone: a line lost or damaged costs
    // its own field, lines run together each of theirs.
    scan.TesterRead = true;
    std::array<int, TesterFields.size()> bearers{};
    std::array<std::string_view, TesterFields.size()> values;
    bool strayLine = false;
    for (const std::string_view line : Lines(bytes, testerStart, testerEnd)) {
        const int label = TesterLabelOf(line);
        strayLine = strayLine || label < 0;
        if (label < 0) continue;
        ++bearers[std::size_t(label)];
        values[std::size_t(label)] = line.substr(std::string_view(kTesterLabels[label]).size());
    }
    for (const ETesterField field : TesterFields) {
        if (bearers[std::size_t(field)] != 1) continue;
        scan.FieldsRead.Add(field);
        scan.Identity.*FieldOf(field) = UnicodeString(AnsiString(std::string(values[std::size_t(field)])));
    }
    // A line beside four read ones was gained; beside a field not read it is that field's line.
    if (strayLine && scan.FieldsRead == AllTesterFields)
        scan.DamagedLabels.push_back("a line of the tester block that bears none of its labels");
    // Without the mode the blocks cannot be read as written.
    if (!modeWhole) return scan;

    // The blocks, each closed by the separator or by a damaged one, in the mode the mode line names;
    // a file cut inside its last separator leaves that one's beginning, which is
    // no damaged separator.
    scan.BlocksRead = true;
    const std::string_view separator(BlockSeparator.str());
    std::size_t start = testerEnd + crlf.size() + TesterEndLine.str().size();
    const auto close = [&](std::size_t end, std::size_t next, bool damaged) {
        std::string block(bytes.substr(start, end - start)), decoded;
        if (hex && !DecodeHex(block, decoded)) {
            scan.UndecodedBlocks.push_back(scan.Blocks.size());
            decoded.clear();
        }
        scan.Blocks.emplace_back(hex ? std::move(decoded) : std::move(block));
        if (damaged) scan.DamagedSeparators.push_back(scan.Blocks.size() - 1);
        start = next;
    };
    for (;;) {
        const std::size_t exact = bytes.find(separator, start);
        const std::string_view before = bytes.substr(0, exact == npos ? bytes.size() : exact);
        for (Span damaged = FindDamagedSeparator(before, start); damaged.at != npos;
             damaged = FindDamagedSeparator(before, start)) {
            const bool cutInside = exact == npos && damaged.at + damaged.length == before.size() &&
                                   separator.starts_with(before.substr(damaged.at));
            if (cutInside) break;
            close(damaged.at, damaged.at + damaged.length, true);
        }
        if (exact == npos) break;
        close(exact, exact + separator.size(), false);
    }
    scan.Tail = std::string(bytes.substr(start));
    return scan;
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

}  // namespace AWU
