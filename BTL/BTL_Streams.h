// Text streams over the platform's byte streams, the byte mix-in and the owned file stream.
// Numbers are written with "." as decimal separator whatever the process setting.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"
#include "platform/vcl/Streams.h"

namespace BTL {

// Deletes the platform object it holds.
template <class T>
class GBasePascalObject {
public:
    explicit GBasePascalObject(T* object = nullptr) : fObject(object) {}
    ~GBasePascalObject() { delete fObject; }
    GBasePascalObject(const GBasePascalObject&) = delete;
    GBasePascalObject& operator=(const GBasePascalObject&) = delete;

    T* Get() const { return fObject; }
    T* operator->() const { return fObject; }

protected:
    T* fObject;
};

template <class T>
class GPascalObject : public GBasePascalObject<T> {
public:
    using GBasePascalObject<T>::GBasePascalObject;
};

class AStream {
public:
    enum EState : unsigned char {
        stShortWrite = 0x01,   // a write moved fewer bytes than asked
        stFailedWrite = 0x02,  // the platform stream raised during a write
    };

    // Mode 2 rewinds the platform stream first; the start position is where it then stands.
    AStream(Classes::TStream* stream, int mode, bool owns);
    virtual ~AStream();
    AStream(const AStream&) = delete;
    AStream& operator=(const AStream&) = delete;

    Classes::TStream* Stream() const { return fStream; }
    std::int64_t StartPosition() const { return fStartPosition; }
    unsigned char State() const { return fState; }

protected:
    bool fOwns;
    Classes::TStream* fStream;
    std::int64_t fStartPosition;
    unsigned char fState = 0;
};

class COutStream : public AStream {
public:
    COutStream(Classes::TStream* stream, int mode) : AStream(stream, mode, false) {}
    ~COutStream() override = default;

    // A short write sets stShortWrite and raises Classes::EWriteError, so no caller goes on
    // after losing bytes; an exception of the platform stream sets stFailedWrite and passes on.
    void Write(const char* data, std::int64_t count);

    COutStream& operator<<(int value);
    COutStream& operator<<(std::int64_t value);
    COutStream& operator<<(double value);
    COutStream& operator<<(const char* text);           // null writes nothing
    COutStream& operator<<(const char16_t* text);       // through the system code page
    COutStream& operator<<(const UnicodeString& text);  // through the system code page
};

class CInStream : public AStream {
public:
    CInStream(Classes::TStream* stream, int mode) : AStream(stream, mode, false) {}
    ~CInStream() override = default;
};

// Sets the process decimal separator for its lifetime and restores the previous one.
class CSetDecimalSeparator {
public:
    explicit CSetDecimalSeparator(char separator);
    ~CSetDecimalSeparator();
    CSetDecimalSeparator(const CSetDecimalSeparator&) = delete;
    CSetDecimalSeparator& operator=(const CSetDecimalSeparator&) = delete;

private:
    char fPrevious;
};

// Exact byte reads and writes on a borrowed platform stream; failures raise the platform's
// EReadError / EWriteError.
class MStream {
public:
    explicit MStream(Classes::TStream* stream) : fStream(stream) {}

    unsigned char ReadByte();
    void WriteByte(unsigned char value);
    // The bytes of the text, without terminator or length.
    void WriteString(const AnsiString& text);

protected:
    Classes::TStream* fStream;
};

// Owns a platform file stream, open from construction to destruction.
class CFileStream : public GBasePascalObject<Classes::TFileStream>, public MStream {
public:
    // Raises the platform's EFOpenError / EFCreateError when the file cannot be opened; without
    // followLink also where a symbolic link stands under the name.
    CFileStream(const UnicodeString& fileName, unsigned short mode, bool followLink = true);
};

}  // namespace BTL
