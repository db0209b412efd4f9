/*
 * Talks to the instrument in pairs of request and answer over a CCom_Port. Run calls the command's
 * Execute, which hands its command bytes to ExecuteCommand; that frames and sends them, reads and
 * acknowledges the answer and keeps it in fAnswer, and in fAnswerText where text is wanted.
 * Execute then cuts the answer into the command's own fields, so the getters speak for this
 * exchange only after Run gave true. A refused or timed-out answer gives false, while other port
 * exceptions pass through to the caller.
 */
#include "instrument/Ks6_com_protocols.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/user/AWU_FileLogStream.h"
#include "measurements/FieldTexts.h"
#include "measurements/ResponseChecksum.h"

namespace KS6 {
namespace {

constexpr char ACK = 0x06;

UnicodeString AnswerText(const CTesterResponse& response) { return UnicodeString(FieldToText(response.Data)); }

}  // namespace

APCMessage::APCMessage(AnsiString command, int frameType) { fText = BuildFrame(command, frameType); }

// The checksum makes type, length byte, command bytes, 0A and itself add up to 0 modulo 256; the
// closing 04 stays out of the sum. For "I" in type 1 the length byte is 1 + 4 = 5, the sum 1 + 5 +
// 73 + 10 = 89 and the checksum 256 - 89 = 167, which gives 01 05 49 A7 0A 04.
AnsiString APCMessage::BuildFrame(const AnsiString& command, int frameType) {
    // A frame type other than 2 is sent as type 1.
    const int type = frameType == 2 ? 2 : 1;
    const int n = command.Length();
    unsigned sum = unsigned(type) + 10 + unsigned(n % 256) + (type == 1 ? 4 : 5);
    AnsiString frame;
    frame += char(type);
    frame += char((n + (type == 1 ? 4 : 5)) % 256);
    for (char c : command.str()) {
        frame += c;
        sum += std::uint8_t(c);
    }
    // When the sum is a multiple of 256 the difference is 256, which the cast turns into 0.
    frame += char(std::uint8_t(256 - sum % 256));
    frame += char(0x0A);
    frame += char(0x04);
    return frame;
}

bool APCMessage::SendTo(CCom_Port& port) {
    // Bytes left from an earlier exchange would otherwise be taken for the start of this answer,
    // where Read expects the ACK.
    port.Drain();
    port.LogDirection(1);
    return Send(port);
}

bool APCMessage::Send(CCom_Port& port) { return port.Write(fText); }

bool ATesterMessage::Receive(CCom_Port& port) {
    port.LogDirection(0);
    const bool ok = Read(port);
    // The frame's bytes reach the log file once the frame has ended.
    if (AWU::CFileLogStream* log = port.GetLog()) log->Flush();
    return ok;
}

bool ATesterMessage::Read(CCom_Port&) { return true; }

bool CReadData::Read(CCom_Port& port) {
    fText = AnsiString();
    try {
        char byte = 0;
        bool ok = port.Read(byte);
        if (!ok || byte != ACK) return false;
        CTesterResponse response;
        char type = 0;
        // The read stands left of && so that it runs whatever ok holds; the same order below keeps
        // taking the frame's bytes after a failed read, and ok is judged once at the end.
        ok = port.Read(type) && ok;
        response.Type = std::uint8_t(type);
        int length = 0;
        int lengthBytes = 0;
        if (response.Type == 2) {
            char high = 0, low = 0;
            ok = port.Read(high) && ok;
            ok = port.Read(low) && ok;
            length = std::uint8_t(high) * 256 + std::uint8_t(low);
            lengthBytes = 2;
        } else if (response.Type == 1) {
            char one = 0;
            ok = port.Read(one) && ok;
            length = std::uint8_t(one);
            lengthBytes = 1;
        }
        // The length counts itself, the checksum and the two end bytes along with the data: a type
        // 1 length of 34 leaves 34 - 1 - 3 = 30 data bytes. A type other than 1 or 2 leaves length
        // 0 and a Count of -3, hence the clamp to 0 below.
        response.Count = length - lengthBytes - 3;
        // The data, the checksum and the two end bytes come as one run.
        const std::size_t dataBytes = std::size_t(std::max(response.Count, 0));
        std::string rest(dataBytes + 3, '\0');
        ok = port.ReadRun(rest.data(), int(rest.size())) && ok;
        response.Data.assign(rest.begin(), rest.begin() + std::ptrdiff_t(dataBytes));
        response.Checksum = std::uint8_t(rest[dataBytes]);
        if (!ok) return false;
        // A corrupted answer is refused, not acknowledged: the instrument's data must not be
        // imported with wrong bytes.
        if (CalcResponseChecksum(response) != response.Checksum) {
            if (AWU::CFileLogStream* log = port.GetLog()) {
                AnsiString text = "###### Checksum error ######";
                log->WriteBytes(text.c_str(), text.Length(), 0);
                log->LineEnd();
            }
            return false;
        }
        const char ack = ACK;
        ok = port.WIN::CCom::Write(&ack, 1u) && !port.IsIncomplete();
        fResponse = std::move(response);
        return ok;
    } catch (const AWU::CTimeoutException&) {
        return false;
    }
}

bool AProtocol::Execute(CCom_Port&) { return false; }

bool AProtocol::Run(CCom_Port& port) { return Execute(port); }

// The answer is read even when sending failed, and fAnswer is overwritten on failure too.
bool AProtocol::Transact(CCom_Port& port, APCMessage& request, ATesterMessage& answer) {
    bool ok = request.SendTo(port);
    ok = answer.Receive(port) && ok;
    fAnswer = answer.GetResponse();
    return ok;
}

bool AProtocol::ExecuteCommand(CCom_Port& port, const AnsiString& command, int frameType, bool setAnswerText) {
    CPCSetMsg request(command, frameType);
    CReadData answer;
    if (!Transact(port, request, answer)) return false;
    if (setAnswerText) fAnswerText = AnswerText(fAnswer);
    return true;
}

// The answer has fixed columns, counted from 1: 1 to 8 model, 9 to 16 serial number, 17 to 30
// firmware. An empty answer still gives true and leaves fIdent as it was.
bool CIdentProtocol::Execute(CCom_Port& port) {
    if (!ExecuteCommand(port, "I", 1, true)) return false;
    if (!fAnswerText.IsEmpty()) {
        fIdent.Maker = u"Brannoc Instruments";
        fIdent.Model = fAnswerText.SubString(1, 8).Trim();
        fIdent.SerialNo = fAnswerText.SubString(9, 8).Trim();
        fIdent.Firmware = fAnswerText.SubString(17, 14).Trim();
    }
    return true;
}

bool CDownloadListOfMarkers::Execute(CCom_Port& port) {
    if (!ExecuteCommand(port, AnsiString(char(0xB3)), 1, true)) return false;
    if (!fAnswerText.IsEmpty()) {
        fMarkers.clear();
        // Each letter as the byte the instrument sent: cutting the text's UTF-16 letters to 8 bits
        // would turn 0x80 (the euro sign in code page 1252) into 0xAC.
        const AnsiString letters(fAnswerText);
        fMarkers.assign(letters.str().begin(), letters.str().end());
    }
    return true;
}

bool CDownloadStringFirstMarker::Execute(CCom_Port& port) {
    if (!ExecuteCommand(port, AnsiString(char(0xB4)) + fRequest, 1, true)) return false;
    // An answer of two letters or fewer ends up as an empty text.
    if (!fAnswerText.IsEmpty()) fAnswerText.Delete(1, 2);
    return true;
}

bool CDownloadNbOfTest::Execute(CCom_Port& port) {
    return ExecuteCommand(port, AnsiString(char(0xC8)) + fRequest, 1, true);
}

// Each two data bytes of a type 2 answer make one test number, and an odd last byte is left out: 5
// bytes give 2 numbers. An answer of another type gives true with an empty list.
bool CDownloadListOfTestNb::Execute(CCom_Port& port) {
    if (!ExecuteCommand(port, AnsiString(char(0xC5)) + fRequest, 1, false)) return false;
    fTestNumbers.clear();
    if (fAnswer.Type == 2) {
        const CharList& data = fAnswer.Data;
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            fTestNumbers.push_back(UnicodeString(FieldToText(CharView(data).subspan(i, 2))));
    }
    return true;
}

bool CDownloadHeaderOfTestNb::Execute(CCom_Port& port) {
    // A one-byte number gets a leading NUL to fill two bytes: 05 becomes 00 05. fRequest itself
    // changes, so a second run finds two bytes and pads no further.
    if (fRequest.Length() == 1) fRequest.Insert(AnsiString('\0'), 1);
    return ExecuteCommand(port, AnsiString(char(0xC6)) + fRequest, 1, true);
}

bool CDownloadDataOfTestNb::Execute(CCom_Port& port) {
    // Here the key is filled to three bytes, again with the NUL in front.
    if (fRequest.Length() == 2) fRequest.Insert(AnsiString('\0'), 1);
    return ExecuteCommand(port, AnsiString(char(0xC7)) + fRequest, fFrameType, true);
}

}  // namespace KS6

namespace Ks6_com_protocols {
namespace {
int gUnitCounter = 0;
}
void Initialize() { --gUnitCounter; }
void Finalize() { ++gUnitCounter; }
int Counter() { return gUnitCounter; }
}  // namespace Ks6_com_protocols
