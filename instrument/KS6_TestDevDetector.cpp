#include "instrument/KS6_TestDevDetector.h"

#include <cstdint>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_FileLogStream.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_INIFile.h"
#include "measurements/KS6_Texts.h"
#include "instrument/Ks6_com_protocols.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "measurements/FieldTexts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/MessageBox.h"

namespace KS6 {
namespace {

CTestDevDetector* currentDetector = nullptr;

// The identification's model text holds one of these; the model is stored by the right side.
struct ModelRow {
    const char16_t* ident;
    const char16_t* model;
};
const ModelRow modelTable[] = {
    {u"KSTA640", u"KESTA640"},
    {u"KSTA610", u"KESTA610"},
    {u"VLTRONA", u"VLTRONA"},
};

UnicodeString PortText(WIN::ECom port) { return u"COM " + IntToStr(port + 1); }

}  // namespace

void CDetectionHandler::OnPort(const UnicodeString& port, const UnicodeString& baud) {
    if (fForm->GetPosition() >= fForm->GetMax()) fForm->SetPosition(0);
    fForm->StepBy(1);
    fForm->SetText2(GetIDSString(5) + port);
    fForm->FLabel3->SetCaption(baud.IsEmpty() ? UnicodeString() : GetIDSString(6) + baud);
    Application->ProcessMessages();
}

CTestDevDetector::CTestDevDetector(AWU::CFileLogStream* log) : fLog(log) { currentDetector = this; }

CTestDevDetector::~CTestDevDetector() {
    if (currentDetector == this) currentDetector = nullptr;
}

CTestDevDetector* GetTestDevDetector() { return currentDetector; }

bool CTestDevDetector::Detect() {
    bool found = false;
    fCancelled = false;
    BTL::GAuto_FormPtr<TDLG_PROGBAR> progress;
    try {
        CINIFile settings;
        settings.Load();
        progress->Start();
        progress->ShowBusy();
        CDetectionHandler handler(progress.GetForm());
        Application->ProcessMessages();
        const std::int32_t preferred = settings.UsedPort;
        const UnicodeString preferredType = settings.UsedPortType;
        const WIN::CComNoList ports = settings.GetPortsToScan(true);
        // A preference that no longer fits stays cleared.
        if (settings.UsedPort != preferred || settings.UsedPortType != preferredType) settings.Save();
        const bool silent = settings.UsedPort == -1;
        for (std::uint32_t i = 0; i < ports.Size() && !found; ++i) {
            handler.OnPort(PortText(ports[i]), IntToStr(BaudOfEBaud(12)));
            found = TryPort(ports[i], silent);
            progress->Step();
        }
        progress->Finish();
    } catch (EProgressException) {
        // The user cancelled: the scan ends, and whoever started it stays quiet.
        fCancelled = true;
        ClosePort();
        found = false;
    } catch (const AWU::ELogWriteError&) {
        // Not a port that fails: the import says which file could not be written.
        ClosePort();
        throw;
    } catch (...) {
        AW::LogCaughtFailure("Detection");
        ClosePort();
        // A lack of memory is no port that fails: the import ends for it.
        AW::PassOnLackOfMemory();
        found = false;
    }
    try {
        progress->Finish();
    } catch (EProgressException) {
        // A cancelled form raises again when its bar is filled; the scan is over either way
        // and the form goes with this function.
    }
    return found;
}

bool CTestDevDetector::TryPort(WIN::ECom port, bool silent) {
    try {
        OpenPort(port, 1);
        CheckPort();
        return Identify();
    } catch (const AWU::ELogWriteError&) {
        throw;
    } catch (const Sysutils::Exception& e) {
        if (!silent && e.Message.Pos(u"ComError_Exists") > 0) {
            UnicodeString text = UTL::ReplaceFirst(GetIDSString(8), u"%PORT%", PortText(port));
            text = UTL::ReplaceFirst(text, u"%DUMMY%", GetIDSString(9));
            Application->MessageBox(text, Application->Title, MB_OK | MB_ICONWARNING);
        }
        return false;
    }
}

void CTestDevDetector::OpenPort(WIN::ECom port, int extraSeconds) {
    fPort.reset();  // the previous try's port is closed before the next one opens
    fPort = std::make_unique<CCom_Port>(port, fLog, extraSeconds);
}

void CTestDevDetector::CheckPort() {
    if (!fPort->Exists()) throw Sysutils::Exception(u"ComError_Exists");
    if (!fPort->IsGood()) throw Sysutils::Exception(u"ComError_good");
}

bool CTestDevDetector::Identify() {
    fModel = fSerialNo = fFirmware = fMaker = UnicodeString();
    CIdentProtocol command;
    if (!command.Run(*fPort)) return false;
    const CTesterIdent ident = command.GetIdent();
    fModel = ident.Model.UpperCase();
    fSerialNo = ident.SerialNo;
    fFirmware = ident.Firmware;
    fMaker = ident.Maker;
    for (const ModelRow& row : modelTable) {
        if (fModel.Pos(row.ident) > 0) {
            fModel = row.model;
            return true;
        }
    }
    return false;
}

void CTestDevDetector::ClosePort() { fPort.reset(); }

}  // namespace KS6
