// The data-file stream of the download cache: a file header, the tester block, then blocks of
// raw bytes each closed by a line of 65 "-". Blocks are stored as they are (bin) or as two
// upper-case hex digits per byte (hex).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "BTL/BTL_Streams.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

namespace AWU {

class CFileDataStream {
public:
    // Writing creates the file anew (replacing one that exists) and writes the file header.
    // Written text is gathered and reaches the file in pieces of 64 KiB and at Flush; the
    // destructor flushes what is left and logs a failure it cannot raise.
    // Reading opens the file only when it is a plain file, shared with every other opener, and
    // reads the file header back; a missing file (or a pipe, device or folder under its name)
    // gives empty reads. Open and write failures raise the file stream's exceptions.
    CFileDataStream(const UnicodeString& path, bool write, bool bin);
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
    // `merged`, when given, tells whether the block holds a separator with one byte changed: the mark
    // of two blocks that ran into one.
    bool TryReadBlock(AnsiString& content, bool* merged = nullptr);
    // Whether a file is behind a stream opened for reading, and whether all of it was read.
    bool HasFile() const { return fFile != nullptr; }
    bool AtEnd() const { return fReadPos >= fContent.size(); }
    // The bytes not read yet.
    std::size_t BytesLeft() const { return fContent.size() - fReadPos; }

    // The most blocks the rest of the file can hold, each carrying at least its separator;
    // 0 without a file.
    std::int64_t MaxBlocksLeft() const;

    bool IsBinMode() const { return fBin; }
    int GetVersion() const { return fVersion; }

    static AnsiString ByteToHex(unsigned char value);
    // Two hex digits per byte back to the bytes; a block that is not such text gives empty.
    static AnsiString HexToText(const AnsiString& hex);

    // Test seam: the moment written into file headers instead of the clock; 0 restores it.
    static void OverrideNow(TDateTime moment);

private:
    void InitHeader(bool write);
    void WriteHeader();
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
