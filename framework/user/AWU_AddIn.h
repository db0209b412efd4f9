// The user-side add-in base: identity texts from the module's version record, the add-in's
// files (settings, log, data, documents), start-up with the first-use dialog, and help.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "BTL/BTL_VersionInfo.h"
#include "framework/AW_AddIn.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace Classes {
class TStrings;
}

namespace AWU {

// What keeps the add-in's own files of the support package as they are while the package copies them
// (a lock their writers take); they are free again once it goes.
class ASupportFilesHold {
public:
    virtual ~ASupportFilesHold() = default;
};

class AAddIn : public AW::AAddIn {
public:
    // Becomes the global add-in and reads the version record of its own module file.
    AAddIn();
    ~AAddIn() override;

    void Init() override;
    UnicodeString GetAddInName() override;
    UnicodeString GetCaption() override;
    std::int64_t GetVersionNo() override;
    UnicodeString GetVersionText() override;
    UnicodeString GetCopyrightText() override;
    bool HasHelp() override;
    void ExecuteHelp(int) override;
    virtual UnicodeString GetAddInShortName();
    virtual UnicodeString GetAddInCaption();
    virtual UnicodeString GetSupportedTesters();
    // The derived add-in's own start, run at the end of Init.
    virtual void InitSpecific() {}
    // Appends the add-in's own files to the support package's file list.
    virtual void AddSupportFiles(Classes::TStrings*) {}
    // The same, with what keeps those files as they are until it goes; by default AddSupportFiles, and
    // nothing held.
    virtual std::unique_ptr<ASupportFilesHold> HoldSupportFiles(Classes::TStrings* files) {
        AddSupportFiles(files);
        return nullptr;
    }

    const UnicodeString& GetProductName() const { return fVersionInfo.ProductName; }
    const UnicodeString& GetFileVersion() const { return fVersionInfo.FileVersion; }
    const UnicodeString& GetCompanyName() const { return fVersionInfo.CompanyName; }
    // "Dateidatum" as day.month.year; EConvertError when it is no such date.
    TDateTime GetFileDate() const;
    // Key "Language" of section "MAIN" in the host's Language.ini; "German" by default.
    UnicodeString GetLanguageName();
    // "ger" for hosts up to version text "11F03", else the code of GetLanguageName.
    UnicodeString GetLanguageCode();
    // The add-in's file name without folder, cut after the dot of its extension.
    UnicodeString GetModuleBaseName(bool withDot);
    UnicodeString GetDocsDir(bool withSeparator);
    UnicodeString GetIniFilePath();
    UnicodeString GetLogFilePath();
    UnicodeString GetDatFilePath();
    UnicodeString GetHelpFilePath();
    UnicodeString GetManualFilePath();
    UnicodeString GetHintsFilePath();
    UnicodeString GetReadMeFilePath();
    // GetAddInName without everything up to the first "::".
    UnicodeString GetAddInNameWithoutPrefix();
    // The window icon of the add-in's forms: the module's own icon ("ADDINICON", its first),
    // taken once and shared; callers do not destroy it. Null when the module has none.
    HICON GetAddInIcon();

    // The settings files named to the user as unusable while the add-in lives (CheckSettingsFile).
    std::set<UnicodeString> UnusableSettingsTold;
    // The lines of settings files that read in no form, as told (the file and their numbers), once each.
    std::set<UnicodeString> UnreadableLinesTold;

protected:
    // The record as read at construction; an add-in whose module carries no version
    // resource fills it here.
    BTL::CVersionInfo& VersionInfo() { return fVersionInfo; }

private:
    // The first help document that exists, or empty.
    UnicodeString FindHelpDocument();

    BTL::CVersionInfo fVersionInfo;
    HICON fAddInIcon = nullptr;
};

// The global add-in; null before one is built and after it is gone.
AAddIn* GetAddIn();

}  // namespace AWU
