/*
 * Drives a serial port through Win32 handles and finds out which ports the machine has. Open
 * stores the name, flags and time-outs, and ApplySettings turns the table indices into a DCB;
 * Reopen later builds an equal handle from that stored state. Read and Write both go through
 * Transfer, where a CComOpener opens a port closed with Close(true) for just that call. Failures
 * end in fLastError by way of RecordError. The free functions work on zero-based port numbers, so
 * 0 is COM1, and take type names from the registry.
 */
#include "BTL/WIN_Com.h"

#include <array>
#include <cstdio>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Registry.h"

namespace {

const std::array<std::array<char, 8>, 256>& PortNames() {
    // Built once and kept until the program ends, so fName can point into it without owning
    // anything. The longest name, "COM256", needs 7 of the 8 bytes.
    static const auto names = [] {
        std::array<std::array<char, 8>, 256> table{};
        for (int i = 0; i < 256; ++i) std::snprintf(table[i].data(), table[i].size(), "COM%d", i + 1);
        return table;
    }();
    return names;
}

constexpr int baudTable[] = {110,   300,   600,   1200,  2400,  4800,   9600,   14400,
                             19200, 28800, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr BYTE bitsTable[] = {5, 6, 7, 8};
constexpr BYTE parityTable[] = {NOPARITY, EVENPARITY, ODDPARITY, MARKPARITY};
constexpr BYTE stopBitsTable[] = {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};

// Indices may come from stored settings, so one out of range gives the fallback instead of reading
// past the table. The sign is tested before the cast, which would make a negative index huge.
template <class T, std::size_t N>
T TableEntry(const T (&table)[N], std::int32_t index, T fallback) {
    return index >= 0 && std::size_t(index) < N ? table[index] : fallback;
}

bool CommConfigExists(const char* name) {
    COMMCONFIG config{};
    DWORD size = sizeof config;
    return GetDefaultCommConfigA(name, &config, &size) != FALSE;
}

// One path buffer for every open, as the port layer is used from one thread only.
char pathBuffer[16];

// The "\\.\" prefix is needed for COM10 and above, which CreateFile does not find by the bare
// name. The result is valid only until the next call; the longest path takes 11 of the 16 bytes.
const char* DevicePath(const char* name) {
    std::snprintf(pathBuffer, sizeof pathBuffer, "\\\\.\\%s", name);
    return pathBuffer;
}

}  // namespace

namespace WIN {

// The constructor does not throw: after a failed open the port is closed and GetLastError tells
// why. Baud index 6 is 9600.
CCom::CCom(ECom port, unsigned flags) {
    fDcb.DCBlength = sizeof(DCB);
    if (!Open(port, 6, flags)) Close(false);
}

CCom::~CCom() { Close(false); }

bool CCom::Open(ECom port, EBaud baud, unsigned flags) {
    fReopen = false;
    fHandle = INVALID_HANDLE_VALUE;
    // The mask keeps the index inside the 256 names, so port 256 wraps round to COM1.
    fName = PortNames()[std::size_t(port) & 0xFF].data();
    fFlags = flags;
    fSettings.Baud = baud;
    // Share mode 0 makes the port exclusive: a second open fails while this handle lives. If a
    // later step fails the handle stays open, and the caller has to close it, as the constructor
    // does.
    fHandle = CreateFileA(DevicePath(fName), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, fFlags, nullptr);
    // The driver's current time-outs are kept here so that Reopen can set them again on a new
    // handle.
    bool ok = fHandle != INVALID_HANDLE_VALUE && GetCommState(fHandle, &fDcb) && GetCommTimeouts(fHandle, &fTimeouts);
    ok = ok && ApplySettings();
    ok = ok && SetupComm(fHandle, fInQueueSize, fOutQueueSize);
    if (!ok) RecordError();
    return ok;
}

// Uses the name, flags, settings and time-outs stored earlier, so Open must have run before.
// Unlike Open it writes fTimeouts to the port instead of reading them.
bool CCom::Reopen() {
    fReopen = false;
    fHandle = CreateFileA(DevicePath(fName), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, fFlags, nullptr);
    bool ok = fHandle != INVALID_HANDLE_VALUE && ApplySettings();
    ok = ok && SetupComm(fHandle, fInQueueSize, fOutQueueSize);
    ok = ok && SetCommTimeouts(fHandle, &fTimeouts);
    if (!ok) RecordError();
    return ok;
}

// Returns false when there was no handle to close, but still sets the reopen flag. After
// Close(true) the port counts as open for IsOpen, though it holds no handle.
bool CCom::Close(bool keepReopenable) {
    fReopen = keepReopenable;
    bool ok = false;
    if (fHandle != INVALID_HANDLE_VALUE) ok = CloseHandle(fHandle) != FALSE;
    fHandle = INVALID_HANDLE_VALUE;
    return ok;
}

bool CCom::IsOpen() const { return fHandle != INVALID_HANDLE_VALUE || fReopen; }

bool CCom::IsGood() const { return IsOpen() && fLastError == 0; }

AnsiString CCom::GetTypeName(bool keepDigits) const { return GetPortTypeName(ComNameToPort(fName), keepDigits); }

bool CCom::Exists() const { return fName && CommConfigExists(fName); }

// The settings are stored even when the port is closed. The result is then false, but the next
// Reopen applies them.
bool CCom::SetSettings(const CComSettings& settings) {
    fSettings = settings;
    return fHandle != INVALID_HANDLE_VALUE && ApplySettings();
}

bool CCom::ApplySettings() {
    // Reading the current DCB first keeps the driver's values in the fields that are not set
    // below.
    if (fHandle == INVALID_HANDLE_VALUE || !GetCommState(fHandle, &fDcb)) {
        RecordError();
        return false;
    }
    fDcb.BaudRate = DWORD(BaudOfEBaud(fSettings.Baud));
    fDcb.ByteSize = TableEntry(bitsTable, fSettings.Bits, BYTE(8));
    fDcb.Parity = TableEntry(parityTable, fSettings.Parity, NOPARITY);
    fDcb.StopBits = TableEntry(stopBitsTable, fSettings.StopBits, ONESTOPBIT);
    fDcb.fParity = 0;  // the driver does not check parity
    if (!SetCommState(fHandle, &fDcb)) {
        RecordError();
        return false;
    }
    return true;
}

bool CCom::SetTimeouts(const COMMTIMEOUTS* timeouts) {
    if (!timeouts) return false;
    // Stored before the handle is checked, so time-outs given to a closed port take effect at the
    // next Reopen.
    fTimeouts = *timeouts;
    if (fHandle == INVALID_HANDLE_VALUE) return false;
    if (!SetCommTimeouts(fHandle, &fTimeouts)) {
        RecordError();
        return false;
    }
    return true;
}

void CCom::RecordError() {
    // Must come first, as any further system call may replace the thread's last error. For the
    // same reason ClearCommError runs only after the code is stored.
    DWORD error = ::GetLastError();
    if (error == 0 && !IsOpen()) {
        fLastError = ERROR_INVALID_HANDLE;
        return;
    }
    fLastError = error;
    DWORD errors = 0;
    if (fHandle != INVALID_HANDLE_VALUE) ClearCommError(fHandle, &errors, &fStat);
}

// Every transfer reports its own outcome: the incomplete flag of an earlier time-out does not
// survive into the next call, and a closed port is an error of its own.
template <class Buffer, class TransferFn>
bool CCom::Transfer(Buffer buffer, unsigned& count, TransferFn transfer) {
    // Does nothing unless the port was closed with Close(true). Otherwise the port is open from
    // here until the opener is destroyed on return, whichever return is taken.
    CComOpener opener(fReopen ? this : nullptr);
    fIncomplete = false;
    if (fHandle == INVALID_HANDLE_VALUE) {
        count = 0;
        // The code left by a failed Reopen is more precise, so it is not overwritten.
        if (fLastError == 0) fLastError = ERROR_INVALID_HANDLE;
        return false;
    }
    // With fAbortOnError set, the driver refuses all transfers after an error until ClearCommError
    // is called.
    if (fDcb.fAbortOnError) {
        fLastError = 0;
        DWORD errors = 0;
        if (!ClearCommError(fHandle, &errors, &fStat)) RecordError();
    }
    DWORD moved = 0;
    bool ok = transfer(fHandle, buffer, count, &moved, nullptr) != FALSE;
    // A time-out is a success with fewer bytes: asked for 10 and given 4, the call returns true
    // with count 4 and IsIncomplete set.
    if (ok)
        fIncomplete = moved != count;
    else
        RecordError();
    count = moved;
    return ok;
}

bool CCom::Read(void* buffer, unsigned& count) { return Transfer(buffer, count, ReadFile); }

bool CCom::Write(const void* buffer, unsigned& count) { return Transfer(buffer, count, WriteFile); }

// The first value separates a failed query from an empty queue. A port waiting to be reopened
// gives {false, 0}, as only Transfer opens it.
std::pair<bool, unsigned> CCom::InQueue() {
    DWORD errors = 0;
    if (fHandle == INVALID_HANDLE_VALUE || !ClearCommError(fHandle, &errors, &fStat)) return {false, 0};
    return {true, fStat.cbInQue};
}

void CCom::Drain() {
    char byte;
    // The queue is asked again after each byte, so bytes that arrive meanwhile are dropped too.
    // The constant 1u selects the Read overload that gives no count back.
    for (auto queue = InQueue(); queue.first && queue.second > 0; queue = InQueue())
        if (!Read(&byte, 1u)) break;
}

bool CCom::GetModemStatus(unsigned& status) {
    DWORD lines = 0;
    // IsOpen alone is not enough, as it is also true for a port without a handle that waits to be
    // reopened. On failure status keeps its value.
    if (!IsOpen() || fHandle == INVALID_HANDLE_VALUE || !GetCommModemStatus(fHandle, &lines)) return false;
    status = lines;
    return true;
}

bool CCom::IsCtsOn() {
    unsigned status = 0;
    return GetModemStatus(status) && (status & MS_CTS_ON);
}

CComOpener::CComOpener(CCom* port) : fPort(port) {
    if (!fPort) return;
    // An open handle has to go first, since the port is opened exclusively and a second open would
    // fail.
    if (fPort->fHandle != INVALID_HANDLE_VALUE) CloseHandle(fPort->fHandle);
    fPort->fHandle = INVALID_HANDLE_VALUE;
    fPort->fReopen = true;
    // The result is not lost: Transfer sees a missing handle, and the code is in fLastError.
    fPort->Reopen();
}

CComOpener::~CComOpener() {
    if (fPort) fPort->Close(true);
}

}  // namespace WIN

bool ComPortExists(const WIN::ECom& port) { return CommConfigExists(("COM" + std::to_string(port + 1)).c_str()); }

void ListComPorts(unsigned char last, WIN::CComNoList& result) {
    // The counter is wider than last, so the loop also ends when last is 255. Ports are appended
    // to what result already holds.
    for (WIN::ECom port = 0; port <= last; ++port)
        if (ComPortExists(port)) result.Add(port);
}

void ListComPortsOfType(const BTL::CStringList& types, unsigned char last, WIN::CComNoList& result) {
    WIN::CComTypeNameList names;
    GetPortTypeNames(names);
    for (WIN::ECom port = 0; port <= last; ++port) {
        if (!ComPortExists(port)) continue;
        if (types.Count() == 0) {
            result.Add(port);
            continue;
        }
        // Digits are kept, so "Serial0" can be asked for exactly, while "serial" matches it as a
        // part.
        const UnicodeString typeName = UnicodeString(GetPortTypeName(names, port, true)).UpperCase();
        if (typeName.IsEmpty()) continue;
        for (int i = 0; i < types.Count(); ++i) {
            if (typeName.Pos(types.Get(i).UpperCase()) > 0) {
                result.Add(port);
                // Stops at the first match, so a port that fits several wanted names is listed
                // once.
                break;
            }
        }
    }
}

// "COM3" gives 2. Null, another prefix, lower case "com3" and a tail that is no number give -1.
int ComNameToPort(const char* name) {
    if (!name || std::string(name).rfind("COM", 0) != 0) return -1;
    try {
        return AnsiString(name + 3).ToInt() - 1;
    } catch (const Sysutils::EConvertError&) {
        return -1;
    }
}

int BaudOfEBaud(WIN::EBaud baud) { return TableEntry(baudTable, baud, 9600); }

namespace {

const char* const boxHead = "Exception:\n----------------------\nLocation:\n";

void ShowErrorBox(const AnsiString& location, const std::exception& e) {
    UnicodeString message = UnicodeString(AnsiString(boxHead) + location) + u"Message:\n\t";
    // Platform exceptions carry their text as a UnicodeString; for others what() is read as UTF-8.
    if (auto* platform = dynamic_cast<const Sysutils::Exception*>(&e))
        message += platform->Message;
    else
        message += UnicodeString::FromUtf8(e.what());
    MessageBoxW(nullptr, message.c_str(), u"Error", MB_OK | MB_ICONERROR);
}

// Reads "\Device\Serial0" = "COM1" into port 0 -> "Serial0".
void StoreTypeName(const std::u16string& valueName, const std::u16string& data, WIN::CComTypeNameList& result) {
    AnsiString port(UnicodeString{data});
    if (port.SubString(1, 3) != AnsiString("COM")) return;
    int number = AnsiString(port.c_str() + 3).ToIntDef(-1);
    AnsiString name(UnicodeString{valueName});
    if (number <= 0 || name.Pos("\\Device\\") == 0) return;
    // Drops the 8 characters of "\Device\". The key is zero-based like ECom, and a later entry for
    // the same port replaces the earlier one.
    result[number - 1] = name.Delete(1, 8);
}

}  // namespace

void GetPortTypeNames(WIN::CComTypeNameList& result) {
    try {
        HKEY key = nullptr;
        // When the key cannot be opened, result stays as it was and no box appears.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        DWORD count = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr);
        DWORD position = 0;
        // The inner try lets the key be closed after an exception, and position is declared
        // outside it so that the message can tell where the loop stopped.
        try {
            for (; position < count; ++position) {
                char16_t name[256];
                char16_t data[256];
                // Both sizes are overwritten by the call and so are set anew on each pass. The
                // name size counts characters, the data size bytes.
                DWORD nameSize = 256;
                DWORD dataSize = sizeof data;
                DWORD type = 0;
                if (RegEnumValueW(key, position, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                  &dataSize) != ERROR_SUCCESS)
                    continue;
                StoreTypeName(std::u16string(name, nameSize), std::u16string(data), result);
            }
        } catch (const std::exception& e) {
            ShowErrorBox("\tGetPortTypeNames()::Part2::(size=" + AnsiString(std::to_string(count)) +
                             ",pos=" + AnsiString(std::to_string(position)) + ")\n",
                         e);
        }
        RegCloseKey(key);
    } catch (const std::exception& e) {
        ShowErrorBox("\tGetPortTypeNames()::Part1\n", e);
    }
}

AnsiString GetPortTypeName(const WIN::CComTypeNameList& names, const WIN::ECom& port, bool keepDigits) {
    try {
        auto found = names.find(port);
        // An unknown port gives an empty text, which differs from the "0" of a failure.
        if (found == names.end()) return AnsiString();
        AnsiString name = found->second;
        if (!keepDigits) {
            // Strings count from 1, so name[Length()] is the last character. "Serial0" becomes
            // "Serial".
            while (!name.IsEmpty() && name[name.Length()] >= '0' && name[name.Length()] <= '9')
                name.SetLength(name.Length() - 1);
            // A name of digits only leaves nothing to tell the type by.
            if (name.IsEmpty()) {
                ShowErrorBox("GetPortTypeName()::Part3::(name=" + name + ",tmp=" + found->second + ")\n",
                             Sysutils::Exception(u"no type letters left"));
                return "0";
            }
        }
        return name;
    } catch (const std::exception& e) {
        ShowErrorBox("GetPortTypeName()::Part1\n", e);
        return "0";
    }
}

AnsiString GetPortTypeName(const WIN::ECom& port, bool keepDigits) {
    try {
        WIN::CComTypeNameList names;
        // Reads the whole registry list on each call. For many ports, fill one map and use the
        // other overload, as ListComPortsOfType does.
        GetPortTypeNames(names);
        return GetPortTypeName(names, port, keepDigits);
    } catch (const std::exception& e) {
        ShowErrorBox("GetPortTypeName()\n", e);
        return "0";
    }
}
