// Log of the serial traffic, as plain text or as RTF with a colour per direction; control
// bytes are spelled out in hexadecimal.
#pragma once

#include <string>
#include <vector>

#include "BTL/BTL_Streams.h"
#include "BTL/WIN_Com.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/windef.h"

namespace AWU {

// A write of the traffic log that failed: the file stream's write error with the log's path and
// the system's error code, so that whoever tells the user can say which file it was and why.
class ELogWriteError : public Classes::EWriteError {
public:
    ELogWriteError(const UnicodeString& message, const UnicodeString& path, DWORD code)
        : Classes::EWriteError(message), Path(path), Code(code) {}
    UnicodeString Path;
    DWORD Code;
};

class CFileLogStream : public BTL::CFileStream {
public:
    struct CHexCharsRange {
        unsigned char Low;
        unsigned char High;
    };

    // The add-in's log file. mode 0: plain text, 1: RTF.
    explicit CFileLogStream(int mode);
    // Creates the file at the Windows path (emptying an old one; others may read it while it
    // is written) and writes the header. Raises the platform's EFCreateError, the last error set,
    // when the file cannot be created: also when something that is no file holds its name.
    CFileLogStream(const UnicodeString& path, int mode);
    // RTF mode closes the document.
    virtual ~CFileLogStream();
    CFileLogStream(const CFileLogStream&) = delete;
    CFileLogStream& operator=(const CFileLogStream&) = delete;

    virtual void WriteCharLine(char c, unsigned count);
    virtual void WriteHeader();
    virtual void WriteHLine();
    virtual void WriteInfo();

    void WriteBytes(const char* data, int count, int direction);
    void WriteDirection(const char& direction);
    void LineEnd();
    void WritePortStatus(const AnsiString& date, const AnsiString& portName, const bool& exists, const bool& good,
                         const bool& cts, const WIN::CComSettings& settings);
    // Every "\r\n" pair is written as "\n".
    void WriteText(const AnsiString& text);
    // The log collects its text and writes it to the file at every line end, at the end of every
    // frame (the port's caller flushes) and when much has gathered. A failed write raises
    // ELogWriteError.
    void Flush();

private:
    bool IsHex(unsigned char byte) const;
    void Put(const std::string& text);

    int fMode;
    char fStatusChar = 0;
    unsigned char fStatusCount = 0;
    char fDirectionChar = 0;
    unsigned char fDirectionCount = 0;
    std::vector<CHexCharsRange> fHexRanges;
    bool fDataSeen = false;
    char fDirection = 0;
    AnsiString fStyle;
    std::string fPending;
    std::string fFlushing;
};

}  // namespace AWU
