// The add-in's own settings file: the owner of the ini object (AIniFile) and every framework
// key with its default, range rule and change tracking (CIniFile). Settings objects are made
// for one use: construct, Load, read or change members, Save, drop. A save writes the file in
// one go, and only when a value in it changed.
#pragma once

#include <cstdint>

#include "BTL/WIN_Com.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/IniFiles.h"

namespace AWU {

// A save the user asked for that saved nothing: its box has told the user; Message names the file and
// the cause in one line, for whoever asked (the options' command fails with it).
class ESettingsNotSaved : public Sysutils::Exception {
public:
    using Sysutils::Exception::Exception;
};

class AIniFile {
public:
    // On the file's in-memory image, or on that of the batch that runs on the file.
    explicit AIniFile(const UnicodeString& filePath);
    // Drops the ini object without saving.
    virtual ~AIniFile();
    AIniFile(const AIniFile&) = delete;
    AIniFile& operator=(const AIniFile&) = delete;

    virtual void ReadAll() = 0;
    virtual void WriteAll() = 0;

    void Load() { ReadAll(); }
    // Writes where a value changed, the read-only or hidden attribute taken off for that write alone
    // (put back where it fails), and shows a failure in an error box; throws only where memory runs
    // out. Nothing is written to a file that CheckSettingsFile refuses.
    void Save();
    // A save the user asked for (the options' OK): as Save, but where nothing can be saved to the file,
    // a box says so and why, however often the file was named before; a save that failed then throws
    // ESettingsNotSaved.
    void SaveForUser();
    bool ValueExists(const UnicodeString& section, const UnicodeString& key);
    // Whether the key's line cannot be read: the key reads as its default, and a save that writes
    // that default back keeps the line as it is.
    bool ValueUnreadable(const UnicodeString& section, const UnicodeString& key);

protected:
    // The file written from the ini object, unless a batch writes it later.
    void UpdateFile();
    // The key's value is the user's choice: a save writes it over a line that cannot be read, also
    // where it is the default.
    void ValueChosen(const UnicodeString& section, const UnicodeString& key);

    TMemIniFile* IniFile;

private:
    void SaveChecked(bool asked);
    bool ownsIniFile_ = true;
};

// While a batch lives, the settings objects made on its file share one in-memory image of it, so
// each reads what the others saved, and their saves reach the file only with the batch's Save: once,
// and only when a value changed. A failure then shows the same error box as a failed Save. A batch
// that goes unsaved (its run failed) drops them.
class CIniFileBatch {
public:
    explicit CIniFileBatch(const UnicodeString& filePath);
    ~CIniFileBatch();
    void Save();
    CIniFileBatch(const CIniFileBatch&) = delete;
    CIniFileBatch& operator=(const CIniFileBatch&) = delete;

private:
    friend class AIniFile;
    TMemIniFile iniFile_;
    CIniFileBatch* outer_;
};

// Whether settings can be read from the file and saved to it: true when it is a plain file (also
// through a symbolic link) or missing, where the defaults hold, and nothing but a file itself holds
// the name of the temporary file a save makes new. Anything else under either name (a folder, a
// named pipe, a socket, a device, a symbolic link that leads nowhere; under the temporary name any
// symbolic link) is named to the user in an
// error box with its cause, once while the global add-in lives; the settings file is then read as
// a missing file (where it is the one taken), and saves to it are dropped. So is a file that cannot be
// read as a whole (in UTF-32, or one this account may not read), named in a box of its own with why and
// left byte for byte. Lines of a usable file
// that cannot be read are named in a box of their own (its words for one line or for several), once
// each while the global add-in lives: their entries read as missing, the file stays in use, and each
// line stays as it is until a value other than its default, or one the user chose, is saved for its key.
bool CheckSettingsFile(const UnicodeString& filePath);

// The modes of "Data file mode", indexed by mode; 3 ("from") replays the download cache.
extern const char16_t* const DataFileModeNames[5];
constexpr int DataFileModeCount = 5;
constexpr int DataFileModeNone = 0;
constexpr int DataFileModeVia = 2;
constexpr int DataFileModeFrom = 3;

class CIniFile : public AIniFile {
public:
    // On the global add-in's settings file; nothing is read until Load.
    CIniFile();
    CIniFile(bool standardOnly, const UnicodeString& filePath);
    ~CIniFile() override = default;

    void ReadAll() override;
    void WriteAll() override;
    virtual void ReadStandard();
    virtual void ReadCommunication();
    virtual void ReadImport();
    virtual void ReadSpecific() {}
    virtual void WriteStandard();
    virtual void WriteCommunication();
    virtual void WriteImport();
    virtual void WriteSpecific() {}

    // Setters store and mark the object modified only when the value changes.
    virtual void SetAddInActive(const bool& value);
    virtual void SetVersion(const UnicodeString& value);
    virtual void SetAddInName(const UnicodeString& value);
    // "1" for true, "0" for false.
    virtual void SetShowFirstUseDialog(const bool& value);
    // True only for exactly "1".
    virtual bool IsShowFirstUseDialog();
    virtual void SetDetectionActive(const bool& value);
    virtual void SetUsedPort(const int& value);
    virtual void SetSupportedPortTypes(const UnicodeString& value);
    virtual void SetUsedPortType(const UnicodeString& value);
    virtual void SetLoggingActive(const bool& value);
    // Modes 0 to 4 (DataFileModeNames).
    virtual void SetDataFileMode(const int& value);
    virtual void SetDetectionSoundOn(const bool& value);
    // Support mode also switches the traffic log and the data file ("via" on, "none" off).
    virtual void SetSupportMode(const bool& on);
    // The user chose a value in the options: as the setters, and a save writes it also over a line of
    // its key that cannot be read, where it is the default (the port: both its keys).
    virtual void ChooseUsedPort(int port, const UnicodeString& type);
    virtual void ChooseDataFileMode(int mode);
    // Whether the line of "Data file mode" cannot be read, so that the default holds.
    bool DataFileModeUnreadable();
    // "COM n" for the used port, empty when none is chosen.
    virtual UnicodeString GetUsedPortName();
    virtual int ReadUsedPort();
    virtual int ReadMaxPortsNumber();
    virtual int ReadDataFileMode();

    // The ports the detection tries, in order. With the preference, the used port alone when it
    // still exists, else the existing ports of the used port types; a preference that no
    // longer fits is cleared (the caller saves when it wants that kept).
    WIN::CComNoList GetPortsToScan(bool usePreference);

    // On the section named by Section; an empty Section becomes "NONE" first.
    bool ReadBool(const UnicodeString& key, bool def);
    int ReadInteger(const UnicodeString& key, int def);
    UnicodeString ReadString(const UnicodeString& key, const UnicodeString& def);
    void WriteBool(const UnicodeString& key, bool value);
    void WriteInteger(const UnicodeString& key, int value);
    void WriteString(const UnicodeString& key, const UnicodeString& value);

    bool StandardOnly = false;
    bool Modified = false;
    UnicodeString Section;
    bool AddInIsActive = false;
    UnicodeString Version;
    UnicodeString AddInName;
    UnicodeString ShowFirstUseDialog;
    bool DetectionActive = false;
    std::int32_t UsedPort = 0;
    std::int32_t MaxPortsNumber = 0;
    bool UseInvalidPorts = false;
    UnicodeString SupportedPortTypes;
    UnicodeString UsedPortType;
    bool LoggingActive = false;
    bool DetectionSoundOn = false;
    bool SupportModeOn = false;
    std::int32_t DataFileMode = 0;

protected:
    // The key's value is the user's choice: where its line cannot be read, a save writes the value over
    // it, also the default.
    void Choose(const UnicodeString& section, const UnicodeString& key);

private:
    const UnicodeString& CurrentSection();
    template <class T>
    void Set(T& member, const T& value) {
        if (member == value) return;
        member = value;
        Modified = true;
    }
};

}  // namespace AWU
