/*
 * Works out the program's folders and caches them for the process. They build on one another: the
 * executable's folder gives the install root, that gives the program data and product folders, and
 * the product folder holds Application.ini. The settings in that file decide the user data folder,
 * below which the Ini, FormIni, Log and Temp folders are created. The folders needed to find the
 * settings file must not depend on the settings, or the lookup would run in a circle.
 */
#include "BTL/BTL_Folders.h"

#include <memory>
#include <optional>
#include <vector>

#include "BTL/BTL_Ini.h"
#include "BTL/BTL_Paths.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/rtl/FileNames.h"
#include "platform/rtl/Files.h"
#include "platform/win32/Environment.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Module.h"
#include "platform/win32/Registry.h"
#include "platform/win32/ShellFolders.h"

namespace {

constexpr int kCommonDocuments = 46;  // CSIDL of the common documents folder

// Folders computed once, even when empty.
struct OnceFolders {
    // The optional tells a folder not yet computed from one computed as empty, which a plain
    // string could not.
    std::optional<UnicodeString> exeDir, programDir, programDataDir, productDir, idsDir;
};
// Folders computed until they are not empty.
struct KeptFolders {
    UnicodeString installRoot, userDataDir, iniDir, formIniDir, logDir, tempDir;
};

OnceFolders& Once() {
    static OnceFolders folders;
    return folders;
}

KeptFolders& Kept() {
    static KeptFolders folders;
    return folders;
}

// Holds null until GetApplicationIni loads the file, and again after ResetFolderCaches.
std::unique_ptr<BTL::CApplicationIni>& ApplicationIni() {
    static std::unique_ptr<BTL::CApplicationIni> settings;
    return settings;
}

template <class Compute>
UnicodeString OnceFolder(std::optional<UnicodeString>& cache, Compute compute) {
    if (!cache) cache = compute();
    return *cache;
}

// Base + name, the folder created with its parents (a failure shows when something is written there).
UnicodeString UserSubFolder(UnicodeString& cache, const char16_t* name) {
    if (cache.IsEmpty()) {
        // The folder is created just when the cache is filled, so one deleted while the program
        // runs is not made again by a later call. The name must end in a backslash, because
        // callers append file names directly.
        cache = GetUserDataDir() + name;
        ForceDirectories(cache);
    }
    return cache;
}

UnicodeString ExecutableFolder() {
    std::vector<char16_t> buffer(4096);
    // A null module stands for the executable of the process, even when this code runs inside a
    // library.
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    return ExtractFullDir(UnicodeString(buffer.data(), int(n)));
}

}  // namespace

UnicodeString GetExeDir() { return OnceFolder(Once().exeDir, ExecutableFolder); }

UnicodeString GetProgramDir() { return OnceFolder(Once().programDir, ExecutableFolder); }

UnicodeString GetInstallRoot() {
    UnicodeString& cache = Kept().installRoot;
    if (cache.IsEmpty()) cache = ExtractFullDir(RemovePathDelimiter(GetExeDir()));
    return cache;
}

UnicodeString GetProgramDataDir() {
    return OnceFolder(Once().programDataDir, [] { return GetInstallRoot() + u"ProgramData\\"; });
}

UnicodeString GetProductDir() {
    return OnceFolder(Once().productDir, [] { return GetProgramDataDir() + u"Product\\"; });
}

UnicodeString GetIDSDir() {
    return OnceFolder(Once().idsDir, [] { return GetProgramDataDir() + u"IDS\\"; });
}

// Tries three places in order: the configured path if it exists, then the sub path below a special
// folder if that exists, and last UserData below the install root, which is taken without a check.
// The first result is kept, so a folder that appears later is not noticed until the caches are
// reset.
UnicodeString GetUserDataDir() {
    UnicodeString& cache = Kept().userDataDir;
    if (!cache.IsEmpty()) return cache;
    const BTL::CApplicationIni* settings = BTL::GetApplicationIni();
    if (!settings->UserDataPath.IsEmpty() && DirectoryExists(settings->UserDataPath)) {
        cache = AddPathDelimiter(settings->UserDataPath);
        return cache;
    }
    UnicodeString subPath = settings->UserDataSubPath;
    // The default sub path ends in the name of the install folder, Demo for C:\Apps\Demo\, so
    // installations in folders of different names keep separate data.
    if (subPath.IsEmpty()) subPath = u"Torvane\\" + ExtractFileName(RemovePathDelimiter(GetInstallRoot()));
    // Zero is also the value for a missing key, so it means the common documents folder and cannot
    // select the special folder numbered 0.
    const int location = settings->UserDataLocation != 0 ? settings->UserDataLocation : kCommonDocuments;
    const UnicodeString candidate = AddPathDelimiter(GetSpecialFolder(location) + subPath);
    cache = DirectoryExists(candidate) ? candidate : GetInstallRoot() + u"UserData\\";
    return cache;
}

UnicodeString GetIniDir() { return UserSubFolder(Kept().iniDir, u"Ini\\"); }

UnicodeString GetFormIniDir() { return UserSubFolder(Kept().formIniDir, u"FormIni\\"); }

UnicodeString GetLogDir() { return UserSubFolder(Kept().logDir, u"Log\\"); }

UnicodeString GetTempDir() {
    // This must be read before UserSubFolder fills the cache, or it would never be true and the
    // set-aside folder would not be announced.
    const bool first = Kept().tempDir.IsEmpty();
    const UnicodeString folder = UserSubFolder(Kept().tempDir, u"Temp\\");
    // A save in place of a file whose folder refuses this account a new file keeps the old bytes here.
    if (first) Win32::SetAsideFolderBelowDriveC(folder.c_str());
    return folder;
}

UnicodeString GetSpecialFolder(int csidl) {
    char16_t path[MAX_PATH];
    // S_FALSE, given for a valid folder that does not exist, ends in an empty string just like an
    // error.
    if (SHGetFolderPathW(nullptr, csidl, nullptr, 0, path) != S_OK) return UnicodeString();
    UnicodeString folder(path);
    if (!folder.IsEmpty() && folder[folder.Length()] != u'\\') folder += u'\\';
    return folder;
}

UnicodeString GetUserShellFolder(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return UnicodeString();
    std::vector<char16_t> profile(32767);
    ExpandEnvironmentStringsW(u"%userprofile%", profile.data(), DWORD(profile.size()));
    const UnicodeString wanted(name);
    UnicodeString result;
    for (DWORD index = 0;; ++index) {
        char16_t valueName[256];
        // The sizes are set anew in each round, because the call takes the buffer size in nameSize
        // and overwrites it with the length of the name.
        DWORD nameSize = 256, type = 0, dataSize = 0;
        // With no data buffer the call reports just the size of the value; the data is read below
        // once the name matches. The end of the list leaves the loop here as well.
        if (RegEnumValueW(key, index, valueName, &nameSize, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS) break;
        if (UnicodeString(valueName, int(nameSize)) != wanted) continue;
        // The size is in bytes, and the extra zeroed character ends a string that was stored
        // without a terminator: 40 bytes give room for 21 characters.
        std::vector<char16_t> data(dataSize / sizeof(char16_t) + 1);
        dataSize = DWORD(data.size() * sizeof(char16_t));
        // A failed read leaves the loop rather than the function, so the key is still closed and
        // the result stays empty.
        if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataSize) !=
            ERROR_SUCCESS)
            break;
        // The registry hands out such values unexpanded, so the profile variable is filled in by
        // hand: %USERPROFILE%\Documents becomes the Documents folder of the profile. Other
        // variables stay as they are.
        result = UTL::ReplaceAll(UnicodeString(data.data()), u"%USERPROFILE%", UnicodeString(profile.data()));
    }
    RegCloseKey(key);
    return result;
}

UnicodeString GetModulePath(HMODULE module) {
    std::vector<char16_t> buffer(4096);
    DWORD n = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    if (n > buffer.size()) {
        buffer.resize(n + 1);
        n = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    }
    return MakeFullPath(UnicodeString(buffer.data(), int(n)));
}

namespace BTL {

void CApplicationIni::Load(const UnicodeString& fileName) {
    // Each row ties a key of the file to the member it fills and to the value used when the key is
    // missing. A new text setting needs its member and a row here, no further code.
    static const struct {
        const char* key;
        UnicodeString CApplicationIni::*field;
        const char* def;
    } texts[] = {
        {"KernelName", &CApplicationIni::KernelName, ""},
        {"Vendor", &CApplicationIni::Vendor, ""},
        {"VendorEx", &CApplicationIni::VendorEx, ""},
        {"VendorURL", &CApplicationIni::VendorURL, ""},
        {"AppName", &CApplicationIni::AppName, ""},
        {"AppName_VerNo", &CApplicationIni::AppName_VerNo, ""},
        {"AppFileName", &CApplicationIni::AppFileName, ""},
        {"AppAttributes", &CApplicationIni::AppAttributes, ""},
        {"Title", &CApplicationIni::Title, ""},
        {"HelpFile", &CApplicationIni::HelpFile, ""},
        {"IB_ErrorHelpFile", &CApplicationIni::IB_ErrorHelpFile, "IB_Error.chm"},
        {"IconFile", &CApplicationIni::IconFile, ""},
        {"DefaultDBFile", &CApplicationIni::DefaultDBFile, ""},
        {"UserDataPath", &CApplicationIni::UserDataPath, ""},
        {"UserDataSubPath", &CApplicationIni::UserDataSubPath, ""},
        {"HomePageURL", &CApplicationIni::HomePageURL, ""},
        {"NewsURL", &CApplicationIni::NewsURL, ""},
        {"ForumURL", &CApplicationIni::ForumURL, ""},
        {"SupportURL", &CApplicationIni::SupportURL, ""},
        {"Extra", &CApplicationIni::Extra, ""},
        {"ExtraURL", &CApplicationIni::ExtraURL, ""},
        {"AutoURL", &CApplicationIni::AutoURL, ""},
        {"ChangeInfoURL", &CApplicationIni::ChangeInfoURL, ""},
        {"RemoteControlExe", &CApplicationIni::RemoteControlExe, "RemoteSupport.exe"},
        {"RemoteControlCaption", &CApplicationIni::RemoteControlCaption, "TeamViewer"},
        {"ExternalAppInstallPath", &CApplicationIni::ExternalAppInstallPath, ""},
        {"ExternalAppExe", &CApplicationIni::ExternalAppExe, ""},
        {"ExternalAppParams", &CApplicationIni::ExternalAppParams, ""},
        {"ExternalAppCaption", &CApplicationIni::ExternalAppCaption, ""},
    };
    // The default of -1 for MainFormOnTaskBar tells a missing key from an explicit 0.
    static const struct {
        const char* key;
        int CApplicationIni::*field;
        int def;
    } numbers[] = {
        {"VendorNo", &CApplicationIni::VendorNo, 0},
        {"AppVersion", &CApplicationIni::AppVersion, 0},
        {"AppNo", &CApplicationIni::AppNo, 0},
        {"MainFormOnTaskBar", &CApplicationIni::MainFormOnTaskBar, -1},
    };
    CWIN_IniFile ini(fileName, u"Application");
    for (const auto& t : texts) this->*t.field = ini.ReadString(t.key, t.def);
    for (const auto& n : numbers) this->*n.field = ini.ReadInteger(n.key, n.def);
    // This number is read as hexadecimal and so stands outside the table: 2E in the file is 46,
    // the same folder as kCommonDocuments.
    UserDataLocation = ini.ReadHex("UserDataLocation", 0);
    // Must follow the loop over the texts, as it needs both values. An ExternalAppExe of
    // C:\Tool\app.exe then gives the install path C:\Tool\, while a path set in the file is left
    // alone.
    if (ExternalAppInstallPath.IsEmpty() && !ExternalAppExe.IsEmpty())
        ExternalAppInstallPath = ExtractFilePath(ExternalAppExe);
}

CApplicationIni* GetApplicationIni() {
    auto& settings = ApplicationIni();
    if (!settings) {
        // The object is stored before it is loaded, so a call that came back here during Load
        // would get the partly filled object instead of loading again. The caller does not own the
        // returned pointer.
        settings = std::make_unique<CApplicationIni>();
        settings->Load(GetProductDir() + u"Application.ini");
    }
    return settings.get();
}

// Makes the next calls compute the folders and read Application.ini afresh. Pointers obtained
// earlier from GetApplicationIni are invalid afterwards, since the settings object is deleted.
void ResetFolderCaches() {
    Once() = OnceFolders{};
    Kept() = KeptFolders{};
    ApplicationIni().reset();
}

}  // namespace BTL
