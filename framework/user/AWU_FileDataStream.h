// The data-file stream of the download cache: a file header, the tester block, then blocks of
// raw bytes each closed by a line of 65 "-". Blocks are stored as they are (bin) or as two
// upper-case hex digits per byte (hex).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BTL/BTL_Streams.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

namespace AWU {

// The label of a field of the tester block (by its place in TesterFields) as the log and the user
// read it: "Hersteller", "Typ", "SerNr.", "Firmware".
AnsiString TesterFieldName(std::size_t field);

// A data file measured against what the writer writes: the head (a line of "H", its lines, the
// version and mode lines, a line of "H"), the tester block closed by a line of "~", then blocks,
// each closed by the separator.
struct CDataFileScan {
    // The first structural line that is not as the writer writes it: a line of "H", the version
    // line, the mode line, the line of "~"; empty when all are whole.
    AnsiString BrokenLine;
    // The line of "~" was found, so the blocks after it were read.
    bool BlocksRead = false;
    // The head's and the tester block's lines whose label is not as written, or a word on lines
    // missing or run together: what the log says of each.
    std::vector<AnsiString> DamagedLabels;
    // The head's date and time line, the one before the version line, as it stands.
    AnsiString DateLine;
    // The tester block, each field read from the one line that bears its label and no other
    // (in the order of TesterFields); a field without such a line
    // reads empty and is marked in FieldRead.
    CTestDevInfo Identity;
    std::array<bool, 4> FieldRead{};
    // Every block closed by a separator, the count block first, hex blocks decoded; a separator
    // with one byte changed, dropped or added closes a block too, and is listed here by the index
    // of the block it closes. A hex block that is not two hex digits per byte reads empty and is
    // listed by its index.
    std::vector<AnsiString> Blocks;
    std::vector<std::size_t> DamagedSeparators;
    std::vector<std::size_t> UndecodedBlocks;
    // The bytes after the last block closed.
    std::string Tail;
};

class CFileDataStream {
public:
    // Writing creates the file anew (replacing one that exists) and writes the file header, which
    // names the moment given, else the moment of writing (WritingMoment).
    // Written text is gathered and reaches the file in pieces of 64 KiB and at Flush; the
    // destructor flushes what is left and logs a failure it cannot raise.
    // Reading opens the file only when it is a plain file, shared with every other opener, and
    // reads the file header back; a missing file (or a pipe, device or folder under its name)
    // gives empty reads. Open and write failures raise the file stream's exceptions.
    CFileDataStream(const UnicodeString& path, bool write, bool bin, TDateTime moment = 0);
    ~CFileDataStream();
    CFileDataStream(const CFileDataStream&) = delete;
    CFileDataStream& operator=(const CFileDataStream&) = delete;

    void WriteTestDevInfo(const CTestDevInfo& info);
    void WriteBlock(const AnsiString& content);
    // Writes what is gathered; write failures raise the file stream's exceptions.
    void Flush();
    // Writes what is gathered and then puts the file's contents on the disk, before the file is
    // renamed into place; failures raise the file stream's exceptions.
    void FlushToDisk();
    // Maker, type, serial number and firmware; a label that is missing ends the read there.
    CTestDevInfo ReadTestDevInfo();
    // The content of the next block; empty when there is none or the header was not read.
    AnsiString ReadBlock();
    // The same, false when the block is missing: no separator closes it before the end of the file.
    bool TryReadBlock(AnsiString& content);
    // Whether a file is behind a stream opened for reading.
    bool HasFile() const { return fFile != nullptr; }
    // The whole file read against what the writer writes, from its first byte; the reads above
    // are not moved. Empty without a file.
    CDataFileScan Scan() const;

    bool IsBinMode() const { return fBin; }
    int GetVersion() const { return fVersion; }

    static AnsiString ByteToHex(unsigned char value);
    // Two hex digits per byte back to the bytes; a block that is not such text gives empty.
    static AnsiString HexToText(const AnsiString& hex);

    // The clock, or the moment a test set in its place.
    static TDateTime WritingMoment();
    // Test seam: the moment written into file headers instead of the clock; 0 restores it.
    static void OverrideNow(TDateTime moment);

private:
    void InitHeader(bool write, TDateTime moment);
    void WriteHeader(TDateTime moment);
    AnsiString ReadHeader();
    void WriteText(const AnsiString& text);
    void WriteHexText(const AnsiString& text);
    // The bytes up to the first occurrence of the delimiter, which is consumed; without it when
    // strip is set. The end of the file first gives empty and leaves the stream at the end.
    AnsiString ReadUntil(const AnsiString& delimiter, bool strip);
    // The same, false when the delimiter does not come before the end; text is then left as it was.
    bool FindUntil(const AnsiString& delimiter, bool strip, AnsiString& text);
    void LoadContent();

    std::unique_ptr<BTL::CFileStream> fFile;
    AnsiString fGathered;
    // A file opened for reading is read whole at once; the reads take it from here.
    std::string fContent;
    std::size_t fReadPos = 0;
    bool fBin = true;
    bool fHeaderRead = false;
    int fVersion = 1;
};

}  // namespace AWU
