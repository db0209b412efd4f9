#include "framework/user/AWU_IniFile.h"

#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_ErrorBox.h"
#include "framework/user/AWU_Texts.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Ownership.h"
#include "platform/win32/Profile.h"

namespace AWU {

const char16_t* const DataFileModeNames[DataFileModeCount] = {u"none", u"log", u"via", u"from", u"into"};

namespace {

const UnicodeString kStandard = u"STANDARD";
const UnicodeString kCommunication = u"COMMUNICATION";
const UnicodeString kImport = u"IMPORT";
const UnicodeString kSpecific = u"SPECIFIC";
const UnicodeString kNone = u"NONE";

constexpr int kNoPort = -1;
constexpr int kPortCount = 256;
constexpr int kDefaultMaxPorts = 20;

// The batch that runs now, the innermost of nested ones.
CIniFileBatch* gBatch = nullptr;

// Replaced in this order, so a "%2" inside the path receives the message.
void ShowFailure(EIDS text, const UnicodeString& path, const UnicodeString& message) {
    UnicodeString shown = Ci18n().GetText(text);
    shown = UTL::ReplaceFirst(shown, u"%1", path);
    shown = UTL::ReplaceFirst(shown, u"%2", message);
    ShowErrorBox(shown);
}

void ShowSaveFailure(const UnicodeString& path, const UnicodeString& message) {
    ShowFailure(IDS_IniFileSaveError, path, message);
}

// Writes the file from its image where a value in it changed. A read-only or hidden attribute would keep
// the write out: on the account's own file it is taken off only for a write that is tried, once the file
// was found usable, and put back where that write fails; a file that nothing is written to keeps it. On
// another account's file it is its owner's mark, and stays: that file is not written (root's too).
void StoreImage(TMemIniFile& file) {
    const UnicodeString& path = file.FileName();
    DWORD takenOff = INVALID_FILE_ATTRIBUTES;
    try {
        file.UpdateFile([&] {
            const DWORD attributes = GetFileAttributesW(path.c_str());
            constexpr DWORD kBlocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kBlocking) != 0 && Win32::OwnsFile(path) &&
                SetFileAttributesW(path.c_str(), attributes & ~kBlocking))
                takenOff = attributes;
        });
    } catch (...) {
        if (takenOff != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path.c_str(), takenOff);
        throw;
    }
}

}  // namespace

namespace {

// What keeps settings from being read from the file or saved to it: the text of its box, the reason, and
// the cause in one line that names the file; no text where nothing does.
struct SettingsFault {
    EIDS text = EIDS(0);
    UnicodeString reason;
    UnicodeString cause;
};

SettingsFault FaultOf(const UnicodeString& filePath) {
    // The file itself, then the temporary file a save makes new: no link may stand there; then the file's
    // text: read, and in a form that is read.
    DWORD code = Win32::PlainOrAbsent(filePath.c_str());
    if (code != ERROR_SUCCESS) {
        const UnicodeString reason = Win32::FileErrorText(Win32::FileAction::Open, filePath, code);
        return {IDS_IniFileReadError, reason, reason};
    }
    const UnicodeString temp = Win32::ProfileTempFile(filePath.c_str());
    code = Win32::PlainOrAbsent(temp.c_str(), false);
    if (code != ERROR_SUCCESS) {
        const UnicodeString reason = Win32::FileErrorText(Win32::FileAction::Create, temp, code);
        return {IDS_IniFileSaveError, reason, reason};
    }
    const UnicodeString whole = Win32::UnreadableProfileFile(filePath.c_str());
    if (whole.IsEmpty()) return {};
    code = Win32::ProfileFileError(filePath.c_str());
    return {IDS_IniFileUnreadable, whole,
            code == ERROR_UNREADABLE_TEXT_FORM ? Win32::FileErrorText(Win32::FileAction::Write, filePath, code)
                                               : Win32::UnreadableProfileReason(filePath.c_str())};
}

}  // namespace

bool CheckSettingsFile(const UnicodeString& filePath) {
    const SettingsFault fault = FaultOf(filePath);
    AAddIn* addIn = GetAddIn();
    if (fault.text == EIDS(0)) {
        if (addIn) addIn->UnusableSettingsTold.erase(filePath);
        // Lines that cannot be read leave their entries at the defaults; the file stays in use. The box
        // speaks of one line or of several.
        std::size_t count = 0;
        const UnicodeString unread = Win32::UnreadableProfileLines(filePath.c_str(), &count);
        if (!unread.IsEmpty() && (!addIn || addIn->UnreadableLinesTold.insert(unread).second))
            ShowFailure(count == 1 ? IDS_IniFileLineUnread : IDS_IniFileLinesUnread, filePath, unread);
        return true;
    }
    if (!addIn || addIn->UnusableSettingsTold.insert(filePath).second) ShowFailure(fault.text, filePath, fault.reason);
    return false;
}

CIniFileBatch::CIniFileBatch(const UnicodeString& filePath) : iniFile_(filePath), outer_(gBatch) { gBatch = this; }

CIniFileBatch::~CIniFileBatch() { gBatch = outer_; }

void CIniFileBatch::Save() {
    if (!CheckSettingsFile(iniFile_.FileName())) return;
    try {
        StoreImage(iniFile_);
    } catch (const Sysutils::Exception& e) {
        ShowSaveFailure(iniFile_.FileName(), e.Message);
    }
}

AIniFile::AIniFile(const UnicodeString& filePath) {
    for (CIniFileBatch* batch = gBatch; batch; batch = batch->outer_)
        if (batch->iniFile_.FileName() == filePath) {
            IniFile = &batch->iniFile_;
            ownsIniFile_ = false;
            return;
        }
    IniFile = new TMemIniFile(filePath);
}

AIniFile::~AIniFile() {
    if (ownsIniFile_) delete IniFile;
}

void AIniFile::UpdateFile() {
    if (ownsIniFile_) StoreImage(*IniFile);
}

bool AIniFile::ValueExists(const UnicodeString& section, const UnicodeString& key) {
    return IniFile->ValueExists(section, key);
}

bool AIniFile::ValueUnreadable(const UnicodeString& section, const UnicodeString& key) {
    return IniFile->ValueUnreadable(section, key);
}

void AIniFile::ValueChosen(const UnicodeString& section, const UnicodeString& key) {
    IniFile->ValueChosen(section, key);
}

void AIniFile::Save() { SaveChecked(false); }

void AIniFile::SaveForUser() { SaveChecked(true); }

void AIniFile::SaveChecked(bool asked) {
    const UnicodeString& path = IniFile->FileName();
    // A save the user asked for says each time that nothing can be saved to the file, and why, and then
    // fails for its caller.
    if (const SettingsFault fault = asked && ownsIniFile_ ? FaultOf(path) : SettingsFault(); fault.text != EIDS(0)) {
        if (AAddIn* addIn = GetAddIn()) addIn->UnusableSettingsTold.insert(path);
        ShowSaveFailure(path, fault.reason);
        throw ESettingsNotSaved(fault.cause);
    }
    // In a batch the batch's save writes, and checks.
    if (ownsIniFile_ && !CheckSettingsFile(path)) return;
    UnicodeString failed;
    try {
        WriteAll();
        return;
    } catch (const Sysutils::Exception& e) {
        failed = e.Message;
    }
    ShowSaveFailure(path, failed);
    if (asked) throw ESettingsNotSaved(failed);
}

CIniFile::CIniFile() : AIniFile(GetAddIn() ? GetAddIn()->GetIniFilePath() : UnicodeString()) {}

CIniFile::CIniFile(bool standardOnly, const UnicodeString& filePath) : AIniFile(filePath), StandardOnly(standardOnly) {}

void CIniFile::ReadAll() {
    Modified = false;
    Section = kStandard;
    ReadStandard();
    if (!StandardOnly) {
        Section = kCommunication;
        ReadCommunication();
        Section = kImport;
        ReadImport();
        Section = kSpecific;
        ReadSpecific();
    }
    Section = kNone;
}

void CIniFile::WriteAll() {
    if (!Modified) return;
    Section = kStandard;
    WriteStandard();
    if (!StandardOnly) {
        Section = kCommunication;
        WriteCommunication();
        Section = kImport;
        WriteImport();
        Section = kSpecific;
        WriteSpecific();
    }
    UpdateFile();
    Modified = false;
}

void CIniFile::ReadStandard() {
    Version = ReadString(u"Version", u"");
    AddInName = ReadString(u"AddIn name", u"");
    ShowFirstUseDialog = ReadString(u"Show first use dialog", u"1");
    AddInIsActive = ReadBool(u"AddIn is active", true);

    AAddIn* addIn = GetAddIn();
    if (!addIn) return;
    const UnicodeString name = addIn->GetAddInNameWithoutPrefix();
    if (name != AddInName) SetAddInName(name);
    const UnicodeString version = addIn->GetFileVersion();
    if (version != Version) {
        SetVersion(version);
        // "never" stays even across versions.
        if (ShowFirstUseDialog.Trim().LowerCase() != u"never") SetShowFirstUseDialog(true);
    }
}

void CIniFile::ReadCommunication() {
    DetectionActive = ReadBool(u"Detection active", true);
    UsedPort = ReadUsedPort();
    MaxPortsNumber = ReadMaxPortsNumber();
    UseInvalidPorts = ReadBool(u"Use invalid ports", false);
    SupportedPortTypes = ReadString(u"Supported port types", u",Serial");
    UsedPortType = ReadString(u"Used port type", u"");
    LoggingActive = ReadBool(u"Logging active", true);
    DetectionSoundOn = ReadBool(u"Detection sound on", false);
    SupportModeOn = ReadBool(u"Support mode on", true);
}

void CIniFile::ReadImport() { DataFileMode = ReadDataFileMode(); }

void CIniFile::WriteStandard() {
    WriteString(u"Version", Version);
    WriteString(u"AddIn name", AddInName);
    WriteString(u"Show first use dialog", ShowFirstUseDialog);
    WriteBool(u"AddIn is active", AddInIsActive);
}

void CIniFile::WriteCommunication() {
    WriteBool(u"Detection active", DetectionActive);
    WriteInteger(u"Used port", UsedPort);
    WriteInteger(u"Max. ports number", MaxPortsNumber);
    WriteBool(u"Use invalid ports", UseInvalidPorts);
    WriteString(u"Supported port types", SupportedPortTypes);
    WriteString(u"Used port type", UsedPortType);
    WriteBool(u"Logging active", LoggingActive);
    WriteBool(u"Detection sound on", DetectionSoundOn);
    WriteBool(u"Support mode on", SupportModeOn);
}

void CIniFile::WriteImport() {
    // A mode outside the table is written as the default rather than read past its end.
    const bool known = DataFileMode >= 0 && DataFileMode < DataFileModeCount;
    WriteString(u"Data file mode", DataFileModeNames[known ? DataFileMode : DataFileModeVia]);
}

void CIniFile::Choose(const UnicodeString& section, const UnicodeString& key) {
    if (!ValueUnreadable(section, key)) return;
    ValueChosen(section, key);
    Modified = true;
}

void CIniFile::ChooseUsedPort(int port, const UnicodeString& type) {
    SetUsedPort(port);
    SetUsedPortType(type);
    Choose(kCommunication, u"Used port");
    Choose(kCommunication, u"Used port type");
}

void CIniFile::ChooseDataFileMode(int mode) {
    SetDataFileMode(mode);
    Choose(kImport, u"Data file mode");
}

bool CIniFile::DataFileModeUnreadable() { return ValueUnreadable(kImport, u"Data file mode"); }

void CIniFile::SetAddInActive(const bool& value) { Set(AddInIsActive, value); }
void CIniFile::SetVersion(const UnicodeString& value) { Set(Version, value); }
void CIniFile::SetAddInName(const UnicodeString& value) { Set(AddInName, value); }

void CIniFile::SetShowFirstUseDialog(const bool& value) { Set(ShowFirstUseDialog, UnicodeString(value ? u"1" : u"0")); }

bool CIniFile::IsShowFirstUseDialog() { return ShowFirstUseDialog == u"1"; }

void CIniFile::SetDetectionActive(const bool& value) { Set(DetectionActive, value); }
void CIniFile::SetUsedPort(const int& value) { Set(UsedPort, std::int32_t(value)); }
void CIniFile::SetSupportedPortTypes(const UnicodeString& value) { Set(SupportedPortTypes, value); }
void CIniFile::SetUsedPortType(const UnicodeString& value) { Set(UsedPortType, value); }
void CIniFile::SetLoggingActive(const bool& value) { Set(LoggingActive, value); }
void CIniFile::SetDataFileMode(const int& value) { Set(DataFileMode, std::int32_t(value)); }
void CIniFile::SetDetectionSoundOn(const bool& value) { Set(DetectionSoundOn, value); }

void CIniFile::SetSupportMode(const bool& on) {
    Set(SupportModeOn, on);
    Set(LoggingActive, on);
    Set(DataFileMode, std::int32_t(on ? DataFileModeVia : DataFileModeNone));
}

UnicodeString CIniFile::GetUsedPortName() {
    if (UsedPort == kNoPort) return UnicodeString();
    return UnicodeString(u"COM ") + IntToStr(UsedPort + 1);
}

int CIniFile::ReadUsedPort() {
    const int port = ReadInteger(u"Used port", kNoPort);
    return port >= kPortCount ? kNoPort : port;
}

int CIniFile::ReadMaxPortsNumber() {
    const int count = ReadInteger(u"Max. ports number", kDefaultMaxPorts);
    return count < 1 || count > kPortCount ? kDefaultMaxPorts : count;
}

int CIniFile::ReadDataFileMode() {
    // The first mode name the text contains wins: "login" is "log", "FROM-cache" is "from".
    const UnicodeString text = ReadString(u"Data file mode", DataFileModeNames[DataFileModeVia]).LowerCase();
    for (int mode = 0; mode < DataFileModeCount; ++mode)
        if (text.Pos(DataFileModeNames[mode]) > 0) return mode;
    return DataFileModeNone;
}

WIN::CComNoList CIniFile::GetPortsToScan(bool usePreference) {
    WIN::CComNoList candidates;
    // Only an unread object holds a count outside the range rule: it has no candidates.
    if (MaxPortsNumber < 1 || MaxPortsNumber > kPortCount) return candidates;
    const auto last = static_cast<unsigned char>(MaxPortsNumber - 1);
    if (UseInvalidPorts) {
        for (WIN::ECom port = 0; port < MaxPortsNumber; ++port) candidates.Add(port);
    } else {
        ListComPorts(last, candidates);
    }
    if (!usePreference) return candidates;

    if (UsedPort == kNoPort) {
        if (!UsedPortType.IsEmpty()) {
            WIN::CComNoList ofType;
            ListComPortsOfType(BTL::CStringList(UsedPortType), last, ofType);
            if (ofType.Size() > 0) return ofType;
            SetUsedPortType(UnicodeString());
        }
        return candidates;
    }
    for (std::uint32_t i = 0; i < candidates.Size(); ++i) {
        if (candidates[i] == UsedPort) {
            WIN::CComNoList used;
            used.Add(UsedPort);
            return used;
        }
    }
    SetUsedPortType(UnicodeString());
    SetUsedPort(kNoPort);
    return candidates;
}

const UnicodeString& CIniFile::CurrentSection() {
    if (Section.IsEmpty()) Section = kNone;
    return Section;
}

bool CIniFile::ReadBool(const UnicodeString& key, bool def) { return IniFile->ReadBool(CurrentSection(), key, def); }

int CIniFile::ReadInteger(const UnicodeString& key, int def) {
    return IniFile->ReadInteger(CurrentSection(), key, def);
}

UnicodeString CIniFile::ReadString(const UnicodeString& key, const UnicodeString& def) {
    return IniFile->ReadString(CurrentSection(), key, def);
}

void CIniFile::WriteBool(const UnicodeString& key, bool value) { IniFile->WriteBool(CurrentSection(), key, value); }

void CIniFile::WriteInteger(const UnicodeString& key, int value) {
    IniFile->WriteInteger(CurrentSection(), key, value);
}

void CIniFile::WriteString(const UnicodeString& key, const UnicodeString& value) {
    IniFile->WriteString(CurrentSection(), key, value);
}

}  // namespace AWU
