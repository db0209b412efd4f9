// The folders of the host installation and of the user's data, each a cached text ending in
// "\", and the host's application settings (Application.ini, read once).
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

// Computed once, on the first call.
UnicodeString GetExeDir();
UnicodeString GetProgramDir();
UnicodeString GetProgramDataDir();
UnicodeString GetProductDir();
UnicodeString GetIDSDir();
// Computed on each call until the result is not empty, then kept.
UnicodeString GetInstallRoot();
UnicodeString GetUserDataDir();
// These four also create their folder (with parents) when they compute it; a failure to create
// is not reported here, the first write into the folder reports it.
UnicodeString GetIniDir();
UnicodeString GetFormIniDir();
UnicodeString GetLogDir();
UnicodeString GetTempDir();

// The shell folder with that CSIDL number with trailing "\", or empty.
UnicodeString GetSpecialFolder(int csidl);
// The per-user shell folder registered under that value name, with %USERPROFILE% expanded, or empty.
UnicodeString GetUserShellFolder(const char16_t* name);
// The full file name of a loaded module.
UnicodeString GetModulePath(HMODULE module);

namespace BTL {

// The host's application settings, section "Application" of GetProductDir() + "Application.ini".
struct CApplicationIni {
    UnicodeString KernelName;
    int VendorNo = 0;
    UnicodeString Vendor;
    UnicodeString VendorEx;
    UnicodeString VendorURL;
    int AppVersion = 0;
    int AppNo = 0;
    UnicodeString AppName;
    UnicodeString AppName_VerNo;
    UnicodeString AppFileName;
    UnicodeString AppAttributes;
    int MainFormOnTaskBar = -1;
    UnicodeString Title;
    UnicodeString HelpFile;
    UnicodeString IB_ErrorHelpFile;
    UnicodeString IconFile;
    UnicodeString DefaultDBFile;
    UnicodeString UserDataPath;
    int UserDataLocation = 0;
    UnicodeString UserDataSubPath;
    UnicodeString HomePageURL;
    UnicodeString NewsURL;
    UnicodeString ForumURL;
    UnicodeString SupportURL;
    UnicodeString Extra;
    UnicodeString ExtraURL;
    UnicodeString AutoURL;
    UnicodeString ChangeInfoURL;
    UnicodeString RemoteControlExe;
    UnicodeString RemoteControlCaption;
    UnicodeString ExternalAppInstallPath;
    UnicodeString ExternalAppExe;
    UnicodeString ExternalAppParams;
    UnicodeString ExternalAppCaption;

    // Reads every key; a missing file gives the defaults.
    void Load(const UnicodeString& fileName);
};

// Read on the first call; later changes of the file are not seen.
CApplicationIni* GetApplicationIni();

// Forgets every cached folder and the application settings (for tests and a new host set-up).
void ResetFolderCaches();

}  // namespace BTL
