#include "instrument/KS6_CAddIn.h"

#include <exception>
#include <memory>
#include <new>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "BTL/BTL_IDS.h"
#include "framework/AW_ExportGuard.h"
#include "framework/AW_LinkSupport.h"
#include "framework/AW_RegisteredClasses.h"
#include "framework/user/AWU_ErrorBox.h"
#include "framework/user/AWU_FileLogStream.h"
#include "framework/user/AWU_InfoDlg.h"
#include "framework/user/AWU_IniFile.h"
#include "framework/user/AWU_SupportPackage.h"
#include "instrument/KS6_DlgCom.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/KS6_INIFile.h"
#include "measurements/KS6_Texts.h"
#include "instrument/import/CachedDownload.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Module.h"
#include "platform/win32/Shell.h"

namespace KS6 {

namespace {

CAddIn* gAddIn = nullptr;
std::unique_ptr<CAddIn> gGlobalAddIn;
bool gRegistered = false;

constexpr const char16_t* kName = u"KESTA 6XX - VELTRONA";

enum ECommand {
    kRefresh = 200,
    kAbout = 201,
    kManual = 202,
    kHelp = 203,
    kImport = 204,
    kOptions = 205,
};

void* AW_STDCALL Factory(AW::TLinkHandle) {
    return AW::GuardExport<void*>("KS6::CAddIn factory", nullptr, [] { return static_cast<void*>(new CAddIn); });
}

// A failed command is never invisible: the user sees its reason, and the traffic log, when one
// is open, keeps it.
void ReportCommandFailure(int command, const UnicodeString& reason) {
    WriteTrafficLogLine(AnsiString(u"Command " + IntToStr(command) + u" failed: " + reason));
    AWU::ShowErrorBox(reason);
}

// The add-in's own library, whose resources hold the menu bitmaps.
HMODULE OwnModule() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&GetAddIn), &self);
    return self;
}

void OpenDocument(const UnicodeString& path) {
    ShellExecuteW(nullptr, u"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

CAddIn* GetAddIn() { return gAddIn; }

// --- commands ---

CCmdReceiver::~CCmdReceiver() {
    for (AW::CMenuItem* item : {fGroup1, fGroup2, fOptions1, fOptions2, fImport, fGroup3})
        AW::CMenuItem::DeleteUnowned(item);
}

void CCmdReceiver::BuildMenu() {
    // A second Init must not put every entry into the host's menus twice.
    if (fGroup1) return;
    const UnicodeString groupCaption = kName;
    const UnicodeString optionsCaption = groupCaption + u" - " + GetIDSString(3);
    const UnicodeString importCaption = groupCaption + u"\u2026";

    fGroup1 = AW::CMenuItem::NewItem(this, kRefresh, groupCaption, 2, 7);
    fGroup2 = AW::CMenuItem::NewItem(this, kRefresh, groupCaption, 5, 7);
    fOptions1 = AW::CMenuItem::NewItem(this, kOptions, optionsCaption, 2, 5);
    fOptions2 = AW::CMenuItem::NewItem(this, kOptions, optionsCaption, 36, 5);
    fImport = AW::CMenuItem::NewItem(this, kImport, importCaption, 36, 3);
    fGroup3 = AW::CMenuItem::NewItem(this, kRefresh, groupCaption, 36, 7);

    // Manual, help and about under each group: group 1, then group 3, then group 2.
    struct CChildren {
        AW::CMenuItem* group;
        AW::CMenuItem** manual;
        AW::CMenuItem** help;
        AW::CMenuItem** about;
    };
    const CChildren children[] = {
        {fGroup1, &fManual1, &fHelp1, &fAbout1},
        {fGroup3, &fManual3, &fHelp3, &fAbout3},
        {fGroup2, &fManual2, &fHelp2, &fAbout2},
    };
    for (const CChildren& c : children) {
        *c.manual = c.group->AddItem(this, kManual, GetIDSString(1));
        *c.help = c.group->AddItem(this, kHelp, GetIDSString(2));
        *c.about = c.group->AddItem(this, kAbout, GetIDSString(0));
    }

    const struct {
        AW::CMenuItem* item;
        const char16_t* bitmap;
    } bitmaps[] = {
        {fAbout1, u"BMP_INFO"},    {fAbout2, u"BMP_INFO"},    {fAbout3, u"BMP_INFO"},
        {fManual1, u"BMP_MANUAL"}, {fManual2, u"BMP_MANUAL"}, {fManual3, u"BMP_MANUAL"},
        {fHelp1, u"BMP_HELP"},     {fHelp2, u"BMP_HELP"},     {fHelp3, u"BMP_HELP"},
    };
    for (const auto& b : bitmaps)
        if (auto* hostItem = static_cast<Menus::TMenuItem*>(b.item->GetMenuItem()))
            hostItem->Bitmap.LoadFromResourceName(OwnModule(), b.bitmap);
}

void CCmdReceiver::OnCommand(int command) {
    try {
        CAddIn* addIn = GetAddIn();
        switch (command) {
            case kRefresh:
                RefreshMenu();
                break;
            case kAbout: {
                BTL::GAuto_FormPtr<TINFO_DLG> form;
                form->Execute();
                break;
            }
            case kManual:
                if (addIn) OpenDocument(addIn->GetManualFilePath());
                break;
            case kHelp:
                if (addIn) OpenDocument(addIn->GetHelpFilePath());
                break;
            case kImport:
                Import();
                break;
            case kOptions: {
                BTL::GAuto_FormPtr<TDLG_COM> form;
                form->Execute();
                break;
            }
            default:
                break;
        }
    } catch (const AWU::ESettingsNotSaved&) {
        // Its box has told the user; whoever called the command hears that it failed.
        throw;
    } catch (const AWU::ESupportPackageNotMade&) {
        // The same for a support package of the about box that was not made.
        throw;
    } catch (const std::bad_alloc&) {
        // A lack of memory is the process's own, told by whoever called the command.
        throw;
    } catch (const Sysutils::Exception& e) {
        ReportCommandFailure(command, e.Message);
    } catch (const std::exception& e) {
        ReportCommandFailure(command, UnicodeString(e.what()));
    } catch (...) {
        ReportCommandFailure(command, u"unknown exception");
    }
}

// Greys out the manual and help entries of groups 1 and 2 when their file is missing; group 3
// keeps its entries as they are.
void CCmdReceiver::RefreshMenu() {
    CAddIn* addIn = GetAddIn();
    if (!addIn) return;
    const bool manual = FileExists(addIn->GetManualFilePath());
    const bool help = FileExists(addIn->GetHelpFilePath());
    for (AW::CMenuItem* item : {fManual1, fManual2})
        if (item) item->SetEnabled(manual);
    for (AW::CMenuItem* item : {fHelp1, fHelp2})
        if (item) item->SetEnabled(help);
}

// A failed import drops the driver, so the next one starts with a new detection and log; a
// successful one keeps it.
void CCmdReceiver::Import() {
    // What the import stores is checked against the texts it looks up from now on.
    BTL::ForgetMissingTexts();
    int dataFileMode = AWU::DataFileModeNone;
    {
        CINIFile settings;
        dataFileMode = settings.DataFileMode;
    }
    CDriver* driver = GetDriver();
    if (!driver) driver = new CDriver;  // becomes the global driver
    const bool ok = dataFileMode == AWU::DataFileModeFrom ? ShowCachedDownload(*driver) : driver->ImportToDatabase();
    if (!ok) delete driver;
}

// --- the add-in ---

CAddIn::CAddIn() { gAddIn = this; }

CAddIn::~CAddIn() {
    if (gAddIn != this) return;
    gAddIn = nullptr;
    // The port that the last detection left open goes with the add-in. (The driver goes with
    // the module, which the host deletes first.)
    CDriver::DeleteDetector();
}

UnicodeString CAddIn::GetAddInName() { return u"Brannoc_Instruments::KESTA_6XX_VELTRONA"; }

void CAddIn::ExecuteOptionsDialog() { OnCommand(kOptions); }

int CAddIn::OnReceiveFrom(int, const UnicodeString* command, int) {
    if (!command) return 0;
    if (*command == u"Options") {
        OnCommand(kOptions);
        return 1;
    }
    if (*command == u"Import") {
        AW::CLST_VDE_0100 table(0, true);
        table.ExecuteInsertDLG2(UnicodeString());
        return 1;
    }
    return 0;
}

void CAddIn::InitSpecific() {
    SetIDSFolder(GetAddInPath(), true);
    BuildMenu();
    CINIFile settings;
    // Toggled there and back: the value stays, but the object is marked modified, so that its save
    // writes every key of every section.
    settings.SetAddInActive(!settings.AddInIsActive);
    settings.SetAddInActive(!settings.AddInIsActive);
    settings.Save();
    const UnicodeString cacheFolder = GetCacheFolder();
    if (!DirectoryExists(cacheFolder)) CreateDirectoryW(cacheFolder.c_str(), nullptr);
}

void CAddIn::AddSupportFiles(Classes::TStrings* files) { HoldSupportFiles(files); }

namespace {
// The cache folder's lock, as the support package holds it.
struct CCacheHold : AWU::ASupportFilesHold {
    explicit CCacheHold(const UnicodeString& folder) : lock(folder) {}
    CCacheLock lock;
};
}  // namespace

std::unique_ptr<AWU::ASupportFilesHold> CAddIn::HoldSupportFiles(Classes::TStrings* files) {
    // The pair as a reader finds it, also while a replacement waits to be put in place, under the lock
    // that every writer takes, so that the package copies one download; while another import holds the
    // folder, or a name the pair needs is taken by something that is no file, the package goes without it.
    try {
        const UnicodeString folder = GetCacheFolder();
        if (!DirectoryExists(folder)) return nullptr;
        auto hold = std::make_unique<CCacheHold>(folder);
        const CCachePair pair = ResolveDownloadCache(hold->lock, folder);
        if (!pair.Foreign.IsEmpty())
            Application->MessageBox(ForeignObjectText(pair.Foreign, pair.Blocked), Application->Title,
                                    MB_OK | MB_ICONWARNING);
        for (const UnicodeString& file : {pair.Header, pair.Measure})
            if (FileExists(file)) files->Add(file);
        return hold;
    } catch (const ECacheFault& e) {
        AW::LogCaughtFailure("Adding the download cache to the support package");
        Application->MessageBox(e.UserText, Application->Title, MB_OK | MB_ICONWARNING);
    } catch (...) {
        AW::LogCaughtFailure("Adding the download cache to the support package");
    }
    return nullptr;
}

void LoadAddInUnit() {
    if (!gRegistered) {
        AW::CRegisteredClasses::Register("KS6::CAddIn", &Factory);
        gRegistered = true;
    }
    if (!gGlobalAddIn) gGlobalAddIn = std::make_unique<CAddIn>();
}

void UnloadAddInUnit() {
    gGlobalAddIn.reset();
    gRegistered = false;
}

}  // namespace KS6
