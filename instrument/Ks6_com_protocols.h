// The instrument's wire protocol: request frames, answer frames with checksum and
// acknowledgement, and one class per instrument command.
#pragma once

#include <deque>

#include "instrument/CTesterIdent.h"
#include "instrument/KS6_ComPort.h"
#include "measurements/CTesterResponse.h"
#include "platform/Export.h"
#include "platform/rtl/Strings.h"

namespace KS6 {

class AMessage {
public:
    const CTesterResponse& GetResponse() const { return fResponse; }

protected:
    AnsiString fText;
    CTesterResponse fResponse;
};

class APCMessage : public AMessage {
public:
    APCMessage(AnsiString command, int frameType);
    virtual ~APCMessage() = default;
    // Type, length, command bytes, checksum, 0A, 04.
    static AnsiString BuildFrame(const AnsiString& command, int frameType);
    // Discards stale input, marks the direction in the log and sends.
    bool SendTo(CCom_Port& port);
    virtual bool Send(CCom_Port& port);
};

class CPCSetMsg : public APCMessage {
public:
    using APCMessage::APCMessage;
};

class ATesterMessage : public AMessage {
public:
    virtual ~ATesterMessage() = default;
    bool Receive(CCom_Port& port);
    virtual bool Read(CCom_Port& port);
};

class CReadData : public ATesterMessage {
public:
    // Reads one answer; a time-out gives false, a port error throws AWU::CPortException.
    bool Read(CCom_Port& port) override;
};

class AProtocol {
public:
    AProtocol() = default;
    virtual ~AProtocol() = default;
    virtual bool Execute(CCom_Port& port);
    bool Run(CCom_Port& port);
    bool Transact(CCom_Port& port, APCMessage& request, ATesterMessage& answer);
    UnicodeString GetAnswer() const { return fAnswerText; }
    CharList GetAnswerData() const { return fAnswer.Data; }

protected:
    // Sends the command bytes, reads the answer and sets the answer text from it.
    bool ExecuteCommand(CCom_Port& port, const AnsiString& command, int frameType, bool setAnswerText);

    UnicodeString fAnswerText;
    CTesterResponse fAnswer;
};

class CIdentProtocol : public AProtocol {
public:
    bool Execute(CCom_Port& port) override;
    CTesterIdent GetIdent() const { return fIdent; }

private:
    CTesterIdent fIdent;
};

class CDownloadListOfMarkers : public AProtocol {
public:
    bool Execute(CCom_Port& port) override;
    void GetMarkers(std::deque<char>& markers) const { markers = fMarkers; }

private:
    std::deque<char> fMarkers;
};

class CDownloadStringFirstMarker : public AProtocol {
public:
    explicit CDownloadStringFirstMarker(AnsiString marker) : fRequest(std::move(marker)) {}
    bool Execute(CCom_Port& port) override;

private:
    AnsiString fRequest;
};

class CDownloadNbOfTest : public AProtocol {
public:
    explicit CDownloadNbOfTest(AnsiString marker) : fRequest(std::move(marker)) {}
    bool Execute(CCom_Port& port) override;

private:
    AnsiString fRequest;
};

class CDownloadListOfTestNb : public AProtocol {
public:
    explicit CDownloadListOfTestNb(AnsiString marker) : fRequest(std::move(marker)) {}
    bool Execute(CCom_Port& port) override;
    void GetTestNumbers(std::deque<UnicodeString>& numbers) const { numbers = fTestNumbers; }

private:
    AnsiString fRequest;
    std::deque<UnicodeString> fTestNumbers;
};

class CDownloadHeaderOfTestNb : public AProtocol {
public:
    explicit CDownloadHeaderOfTestNb(AnsiString testNumber) : fRequest(std::move(testNumber)) {}
    bool Execute(CCom_Port& port) override;

private:
    AnsiString fRequest;
};

class CDownloadDataOfTestNb : public AProtocol {
public:
    CDownloadDataOfTestNb(AnsiString key, int frameType) : fRequest(std::move(key)), fFrameType(frameType) {}
    bool Execute(CCom_Port& port) override;

private:
    AnsiString fRequest;
    int fFrameType;
};

}  // namespace KS6

namespace Ks6_com_protocols {
// Unit entries: move the unit's counter and nothing else.
KS6_EXPORT void Initialize();
KS6_EXPORT void Finalize();
int Counter();
}  // namespace Ks6_com_protocols
