// Synchronous Win32 serial port with its line settings held as table indices, the scope
// guard that reopens a port for one transfer, and the port enumeration.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "BTL/BTL_StringList.h"
#include "BTL/UTL_SV_GSimpleVector.h"
#include "platform/rtl/Strings.h"
#include "platform/win32/SerialComm.h"

namespace WIN {

using ECom = std::int32_t;       // 0..255: COM1..COM256
using EBaud = std::int32_t;      // index into the baud table
using EBits = std::int32_t;      // 0..3: 5..8 data bits
using EParity = std::int32_t;    // 0..3: none, even, odd, mark
using EStopBits = std::int32_t;  // 0..2: one, one and a half, two

struct CComSettings {
    EBaud Baud = 5;
    EBits Bits = 3;
    EParity Parity = 0;
    EStopBits StopBits = 0;
};

using CComNoList = UTL::GSimpleVector<ECom>;
// Device type name of each port as the registry gives it ("Serial0").
using CComTypeNameList = std::map<ECom, AnsiString>;

class CCom {
public:
    CCom(ECom port, unsigned flags);
    ~CCom();
    CCom(const CCom&) = delete;
    CCom& operator=(const CCom&) = delete;

    bool Open(ECom port, EBaud baud, unsigned flags);
    bool Close(bool keepReopenable);
    bool Reopen();

    bool IsOpen() const;
    bool IsGood() const;
    bool Exists() const;
    const char* GetName() const { return fName; }
    AnsiString GetTypeName(bool keepDigits) const;

    bool SetSettings(const CComSettings& settings);
    const CComSettings& GetSettings() const { return fSettings; }
    bool SetTimeouts(const COMMTIMEOUTS* timeouts);
    const COMMTIMEOUTS& GetTimeouts() const { return fTimeouts; }

    // count in: bytes asked; out: bytes moved. The const overloads drop the count moved.
    bool Read(void* buffer, unsigned& count);
    bool Read(void* buffer, const unsigned& count) {
        unsigned moved = count;
        return Read(buffer, moved);
    }
    bool Write(const void* buffer, unsigned& count);
    bool Write(const void* buffer, const unsigned& count) {
        unsigned moved = count;
        return Write(buffer, moved);
    }

    std::pair<bool, unsigned> InQueue();
    void Drain();
    bool GetModemStatus(unsigned& status);
    bool IsCtsOn();

    DWORD GetLastError() const { return fLastError; }
    bool IsIncomplete() const { return fIncomplete; }

private:
    friend class CComOpener;
    bool ApplySettings();
    void RecordError();
    template <class Buffer, class TransferFn>
    bool Transfer(Buffer buffer, unsigned& count, TransferFn transfer);

    DWORD fLastError = 0;
    bool fIncomplete = false;
    bool fReopen = false;
    const char* fName = nullptr;
    HANDLE fHandle = INVALID_HANDLE_VALUE;
    unsigned fFlags = 0;
    CComSettings fSettings;
    DWORD fInQueueSize = 5120;
    DWORD fOutQueueSize = 5120;
    DCB fDcb{};
    COMMTIMEOUTS fTimeouts{};
    COMSTAT fStat{};
};

// Reopens a port closed with keepReopenable for the length of one transfer.
class CComOpener {
public:
    explicit CComOpener(CCom* port);
    ~CComOpener();
    CComOpener(const CComOpener&) = delete;
    CComOpener& operator=(const CComOpener&) = delete;

private:
    CCom* fPort;
};

}  // namespace WIN

bool ComPortExists(const WIN::ECom& port);
void ListComPorts(unsigned char last, WIN::CComNoList& result);
// The existing ports 0..last whose registry type name contains one of the wanted names (case
// ignored); every existing port when none is wanted.
void ListComPortsOfType(const BTL::CStringList& types, unsigned char last, WIN::CComNoList& result);
int ComNameToPort(const char* name);
// Registry failures show an error box and give the entries read so far, or the text "0".
void GetPortTypeNames(WIN::CComTypeNameList& result);
AnsiString GetPortTypeName(const WIN::CComTypeNameList& names, const WIN::ECom& port, bool keepDigits);
AnsiString GetPortTypeName(const WIN::ECom& port, bool keepDigits);
int BaudOfEBaud(WIN::EBaud baud);
