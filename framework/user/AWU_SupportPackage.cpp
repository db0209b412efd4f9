#include "framework/user/AWU_SupportPackage.h"

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "BTL/BTL_Folders.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_Texts.h"
#include "framework/user/AWU_WindowsVersion.h"
#include "framework/user/AWU_Zip.h"
#include "platform/rtl/FileNames.h"
#include "platform/rtl/Files.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Ownership.h"
#include "platform/win32/PrivateFolder.h"
#include "platform/win32/Shell.h"

namespace AWU {

const char16_t kHostWebAddress[] = u"https://www.torvane.example/quillmark";
const char16_t kHostInfoMailAddress[] = u"info@torvane.example";
const char16_t kHostSupportMailAddress[] = u"support@torvane.example";

namespace {

// The text, then the files the package left out because they could not be read, a line each with its
// place on this machine and why; where no package was made, only that they could not be read.
UnicodeString WithUnread(const UnicodeString& text, Ci18n& texts, const std::vector<CUnreadFile>& unread,
                         bool written) {
    if (unread.empty()) return text;
    UnicodeString list = texts.GetText(written ? IDS_About14 : IDS_About15);
    for (const CUnreadFile& file : unread)
        list += u"\n" + file.path + Win32::NativePlaceNote(file.path) + u": " +
                Win32::FileFailureReason(file.path, file.code, "r");
    return text.IsEmpty() ? list : text + u"\n\n" + list;
}

void Box(const UnicodeString& text, UINT flags) {
    if (Forms::Application)
        Forms::Application->MessageBox(text, Forms::Application->Title, flags);
    else
        MessageBoxW(nullptr, text.c_str(), u"", flags);
}

// Three line feeds, the heading and five lines from a fresh look at the system.
UnicodeString SystemBlock() {
    const CWindowsVersion windows;
    return UnicodeString(u"\n\n\nSystem information:\n") + u"    Operating system: " + windows.GetOSName() + u"\n" +
           u"    Edition: " + windows.GetEdition() + u"\n" + u"    Service Pack: " + windows.GetServicePack() + u"\n" +
           u"    Bus width: " + windows.GetBusWidth() + u"\n" + u"    Processors number: " +
           UnicodeString(std::to_string(unsigned(windows.GetProcessorCount())).c_str()) + u"\n";
}

}  // namespace

UnicodeString CaptionAfterDash(const UnicodeString& caption) {
    const int dash = caption.Pos(u" - ");
    return dash == 0 ? caption : caption.SubString(dash + 3, caption.Length());
}

void CollectSupportFiles(AAddIn& addIn, Classes::TStrings& files) {
    addIn.AddSupportFiles(&files);
    files.Add(addIn.GetIniFilePath());
    files.Add(addIn.GetLogFilePath());
    files.Add(addIn.GetDatFilePath());
}

UnicodeString SupportFilePath(AAddIn& addIn) {
    return GetUserShellFolder(u"Desktop") + u"\\" + addIn.GetModuleBaseName(true) + u"msf";
}

ESupportPackage WriteSupportPackage(const UnicodeString& supportFile, const Classes::TStrings& files,
                                    std::vector<CUnreadFile>& unread, UnicodeString& cause) {
    // The line of a failed operation on a file, with the reason of code, else of the last error.
    const auto failed = [&cause](Win32::FileAction action, const UnicodeString& file, DWORD code = 0) {
        cause = Win32::FileErrorText(action, file, code ? code : GetLastError());
    };
    // The package is made beside the old one, which stays until the new one is whole. Only a plain
    // file of its own under the package's name is replaced: anything else there (a pipe, a symbolic
    // link, which would be replaced itself and not its file) is named and stays, and so does a file
    // this account may not write. A new file left by a package that stopped half way goes first;
    // anything else under its name stays.
    const UnicodeString newFile = supportFile + u".new";
    for (const UnicodeString* name : {&supportFile, &newFile}) {
        if (const DWORD taken = Win32::PlainOrAbsent(name->c_str(), false); taken != ERROR_SUCCESS) {
            failed(Win32::FileAction::Create, *name, taken);
            return ESupportPackage::NotWritten;
        }
        if (const DWORD refused = Win32::ReplaceRefused(name->c_str()); refused != ERROR_SUCCESS) {
            failed(Win32::FileAction::Write, *name, refused);
            return ESupportPackage::NotWritten;
        }
    }
    if (FileExists(newFile) && !DeleteFileW(newFile.c_str())) {
        failed(Win32::FileAction::Create, newFile);
        return ESupportPackage::NotWritten;
    }
    HZIP zip = OpenZipForWriting(newFile);
    if (!zip) {
        failed(Win32::FileAction::Create, newFile);
        return ESupportPackage::NotWritten;
    }

    // A copy can be read even while the add-in keeps the file open. The copies go into a folder of the
    // package's own in the add-in's temporary folder, which no other account may enter, and go with it
    // as the package is done; where there is none, the files are read as they are.
    Win32::CPrivateFolder copies;
    copies.Make(GetTempDir(), u"SupportPackage");
    std::set<UnicodeString> added;
    for (int i = 0; i < files.Count() && cause.IsEmpty(); ++i) {
        const UnicodeString path = files[i];
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        const UnicodeString name = ExtractFileName(path);
        if (added.count(name)) continue;
        // A pipe, device or folder is never opened: a pipe would hold the package forever.
        if (!IsPlainFileAttributes(attributes)) {
            unread.push_back({path, Win32::PlainOrAbsent(path.c_str())});
            continue;
        }
        UnicodeString source = path;
        bool sourceFailed = false;
        DWORD why = ERROR_SUCCESS;
        if (copies.Made()) {
            const DWORD copied = copies.Copy(path, name, sourceFailed);
            if (copied == ERROR_SUCCESS) source = copies.PathOf(name);
            if (sourceFailed) why = copied;
        }
        const DWORD result = AddFileToZip(zip, name, source);
        if (result == ZR_OK) {
            added.insert(name);
        } else if (result == ZR_NOFILE) {
            unread.push_back({path, why != ERROR_SUCCESS ? why : GetLastError()});
        } else if (result == ZR_READ) {
            why = GetLastError();
            failed(Win32::FileAction::Read, path, why);
            unread.push_back({path, why});
        } else {
            failed(Win32::FileAction::Write, newFile);
        }
    }
    // The archive is only whole when its directory was written and it is on the disk.
    if (FinishZip(zip) != ZR_OK && cause.IsEmpty()) failed(Win32::FileAction::Write, newFile);
    if (!cause.IsEmpty() || added.empty()) {
        DeleteFileW(newFile.c_str());
        return cause.IsEmpty() ? ESupportPackage::NothingStored : ESupportPackage::Failed;
    }
    if (!MoveFileExW(newFile.c_str(), supportFile.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        cause = Win32::FileErrorText(Win32::FileAction::Rename, newFile, GetLastError(), supportFile);
        DeleteFileW(newFile.c_str());
        return ESupportPackage::NotWritten;
    }
    return ESupportPackage::Written;
}

void SendSupportPackage(AAddIn& addIn) {
    Ci18n texts;
    try {
        Classes::TStringList files;
        CollectSupportFiles(addIn, files);
        const UnicodeString supportFile = SupportFilePath(addIn);
        const UnicodeString fileName = ExtractFileName(supportFile);
        std::vector<CUnreadFile> unread;
        UnicodeString cause;
        if (WriteSupportPackage(supportFile, files, unread, cause) != ESupportPackage::Written) {
            const UnicodeString text = texts.GetText(IDS_About13);
            Box(WithUnread(cause.IsEmpty() ? text : text + u"\n\n" + cause, texts, unread, false),
                MB_OK | MB_ICONWARNING);
            return;
        }
        const UnicodeString subject = texts.GetText(IDS_About10) + u" " + CaptionAfterDash(addIn.GetCaption());
        const UnicodeString body = SystemBlock() + UTL::ReplaceAll(texts.GetText(IDS_About11), u"%FILENAME%", fileName);
        const UnicodeString attachment = PercentEncoded(supportFile);
        const UnicodeString link = UnicodeString(u"mailto:") + kHostSupportMailAddress + u"?subject=" +
                                   PercentEncoded(subject) + u"&body=" + PercentEncoded(body) + u"&attachment=" +
                                   attachment + u"&attach=" + attachment;
        Box(WithUnread(UTL::ReplaceAll(texts.GetText(IDS_About12), u"%FILENAME%", fileName), texts, unread, true),
            MB_OK | (unread.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
        ShellExecuteW(nullptr, u"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } catch (const std::exception&) {  // Sysutils::Exception included
        Box(texts.GetText(IDS_About13), MB_OK | MB_ICONWARNING);
    }
}

}  // namespace AWU
