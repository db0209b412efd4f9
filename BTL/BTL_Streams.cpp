/*
 * Turns numbers and texts into bytes on a platform stream and makes lost bytes visible. The
 * inserters of COutStream format their value, UTF-16 text by way of AnsiString, and hand the bytes
 * to Write, which compares the count moved with the count asked and keeps the state flags. MStream
 * calls the platform's exact buffer methods instead and sets no flags.
 */
#include "BTL/BTL_Streams.h"

#include <cstdio>
#include <cstring>

#include "platform/rtl/SysUtils.h"

namespace BTL {

AStream::AStream(Classes::TStream* stream, int mode, bool owns) : fOwns(owns), fStream(stream) {
    if (mode == 2) fStream->SetPosition(0);
    fStartPosition = fStream->Position();
}

AStream::~AStream() {
    if (fOwns) delete fStream;
}

void COutStream::Write(const char* data, std::int64_t count) {
    std::int64_t written;
    try {
        written = fStream->Write(data, count);
    } catch (...) {
        fState |= stFailedWrite;
        throw;
    }
    if (written != count) {
        // Set before the throw, so a caller that catches the error can still read it from State().
        fState |= stShortWrite;
        throw Classes::EWriteError(u"Stream write error");
    }
}

COutStream& COutStream::operator<<(int value) {
    // The longest int, -2147483648, takes 11 characters and the terminator.
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%i", value);
    Write(text, length);
    return *this;
}

COutStream& COutStream::operator<<(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters and the terminator.
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    Write(text, length);
    return *this;
}

COutStream& COutStream::operator<<(double value) {
    UnicodeString text;
    {
        // The separator is process-wide, so the guard spans just the conversion and has restored
        // it before any writing starts.
        CSetDecimalSeparator point('.');
        text = FloatToStr(value);
    }
    return *this << text;
}

COutStream& COutStream::operator<<(const char* text) {
    if (text) Write(text, std::int64_t(std::strlen(text)));
    return *this;
}

COutStream& COutStream::operator<<(const char16_t* text) { return *this << UnicodeString(text); }

COutStream& COutStream::operator<<(const UnicodeString& text) {
    const AnsiString bytes(text);
    Write(bytes.c_str(), bytes.Length());
    return *this;
}

CSetDecimalSeparator::CSetDecimalSeparator(char separator)
    : fPrevious(static_cast<char>(FormatSettings.DecimalSeparator & 0xFF)) {
    FormatSettings.DecimalSeparator = char16_t(static_cast<unsigned char>(separator));
}

CSetDecimalSeparator::~CSetDecimalSeparator() {
    FormatSettings.DecimalSeparator = char16_t(static_cast<unsigned char>(fPrevious));
}

unsigned char MStream::ReadByte() {
    unsigned char value;
    fStream->ReadBuffer(&value, 1);
    return value;
}

void MStream::WriteByte(unsigned char value) { fStream->WriteBuffer(&value, 1); }

void MStream::WriteString(const AnsiString& text) { fStream->WriteBuffer(text.c_str(), text.Length()); }

// Both bases start with null because the stream is made in the body; if that raises, the base
// destructor deletes a null pointer. Afterwards MStream borrows the object that GBasePascalObject
// deletes.
CFileStream::CFileStream(const UnicodeString& fileName, unsigned short mode, bool followLink)
    : GBasePascalObject<Classes::TFileStream>(nullptr), MStream(nullptr) {
    fObject = new Classes::TFileStream(fileName, mode, followLink);
    fStream = fObject;
}

}  // namespace BTL
