// The data-file stream of the download cache: a file header, the tester block, then blocks of
// raw bytes each closed by a line of 65 "-". Blocks are stored as they are (bin) or as two
// upper-case hex digits per byte (hex).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BTL/BTL_Streams.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

namespace AWU {

// The label of a field of the tester block as the log and the user read it: "Hersteller", "Typ",
// "SerNr.", "Firmware".
AnsiString TesterFieldName(ETesterField field);

// A data file measured against what the writer writes: the head (a line of "H", its lines, the
// version and mode lines, a line of "H"), the tester block closed by a line of "~", then blocks,
// each closed by the separator.
struct CDataFileScan {
    // The log's words for a line of the head's structure that is not as the writer writes it, the
    // first of these found: "its first line of H", "its last line of H", "its mode line", "its
    // version line", "its line of ~"; empty when all are whole. The replay puts "its date and time
    // line" here where that line names no moment.
    AnsiString BrokenLine;
    // The line of "~" was found, so the tester block was read.
    bool TesterRead = false;
    // The mode line is whole too, so the blocks after the tester block were read in its mode.
    bool BlocksRead = false;
    // What the log says of the head's lines before its version line: each whose label is not the
    // writer's, or one word where their number is that of neither form the writer writes (with an
    // add-in object or without one), unless two lines bear the date label (DateValue is then empty);
    // and of a line in the tester block that bears no label beside four fields read. A field whose
    // own line is lost or damaged shows in FieldsRead instead.
    std::vector<AnsiString> DamagedLabels;
    // The value of the head's date and time line: what follows its label; where no line before the
    // version line bears the label, what follows the last tab of the line before the version line,
    // where the writer puts it. Empty without such a line, and where two lines bear the label.
    AnsiString DateValue;
    // The tester block, each field read from the one line that bears its label and no other; a
    // field without such a line reads empty and is not in FieldsRead.
    CTestDevInfo Identity;
    CTesterFieldSet FieldsRead;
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
    // reads it whole for Scan; a missing file (or a pipe, device, folder or symbolic link under its
    // name) is no file. Either opens the file through no symbolic link. Open and write failures
    // raise the file stream's exceptions.
    CFileDataStream(const UnicodeString& path, bool write, bool bin, std::optional<TDateTime> moment = std::nullopt);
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
    // Whether a file is behind a stream opened for reading.
    bool HasFile() const { return fFile != nullptr; }
    // The file read against what the writer writes. Empty without a file.
    CDataFileScan Scan() const;

    static AnsiString ByteToHex(unsigned char value);

    // The clock, or the moment a test set in its place.
    static TDateTime WritingMoment();
    // Test seam: the moment written into file headers instead of the clock; none restores it.
    static void OverrideNow(std::optional<TDateTime> moment);

private:
    void WriteHeader(TDateTime moment);
    void WriteText(const AnsiString& text);
    void WriteHexText(const AnsiString& text);
    void LoadContent();

    std::unique_ptr<BTL::CFileStream> fFile;
    AnsiString fGathered;
    // A file opened for reading is read whole at once.
    std::string fContent;
    bool fBin = true;
};

}  // namespace AWU
