#include "framework/user/AWU_SupportPackage.h"

#include <exception>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "BTL/BTL_Folders.h"
#include "BTL/BTL_Paths.h"
#include "BTL/BTL_ProgressDLG.h"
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
#include "platform/win32/Umask.h"

namespace AWU {

const char16_t kHostWebAddress[] = u"https://www.torvane.example/quillmark";
const char16_t kHostInfoMailAddress[] = u"info@torvane.example";
const char16_t kHostSupportMailAddress[] = u"support@torvane.example";

namespace {

unsigned gPackageWait = kLongestPackageWait;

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

// A text of the turn with the folder (and its place on this machine) and the seconds filled in.
UnicodeString TurnText(EIDS id, const UnicodeString& folder) {
    Ci18n texts;
    const UnicodeString text = UTL::ReplaceAll(texts.GetText(id), u"%FOLDER%", folder + Win32::NativePathNote(folder));
    return UTL::ReplaceAll(text, u"%SECONDS%", IntToStr(int((gPackageWait + 999) / 1000)));
}

// The line of a failed operation on a file: the file, the system's reason and whose file kept this
// account out; where no file is under the name, whose folder did, with the command that mends it.
UnicodeString FailureLine(Win32::FileAction action, const UnicodeString& file, DWORD code,
                          const UnicodeString& newPath = UnicodeString()) {
    return Win32::FileErrorText(action, file, code, newPath);
}

// A listed file held open for the package: the copy it is read from, or where none could be made, the
// file itself through its descriptor.
struct CListedFile {
    UnicodeString path, name, source;
    Win32::CHeldFolder file;
};

// The package's turn on the add-in's temporary folder, told on a window of its own as the wait begins.
// ERROR_SUCCESS, else cause says why.
DWORD TakeTurn(Win32::CFolderLock& turn, UnicodeString& cause) {
    const UnicodeString folder = RemovePathDelimiter(GetTempDir());
    BTL::GAuto_FormPtr<TProgressDLG> waitForm;
    const DWORD code = turn.Acquire(folder, gPackageWait, [&] {
        TProgressDLG* form = waitForm.GetForm();
        form->Start(0, false, false, Forms::Application ? Forms::Application->Title : UnicodeString(),
                    TurnText(IDS_About16, folder), UnicodeString(), nullptr, 0);
        form->ShowProgress(0);
    });
    if (code == ERROR_LOCK_VIOLATION)
        cause = TurnText(IDS_About17, folder);
    else if (code != ERROR_SUCCESS)
        cause = UTL::ReplaceAll(TurnText(IDS_About19, folder), u"%REASON%", Win32::FileFailureReason(folder, code));
    return code;
}

}  // namespace

UnicodeString CaptionAfterDash(const UnicodeString& caption) {
    const int dash = caption.Pos(u" - ");
    return dash == 0 ? caption : caption.SubString(dash + 3, caption.Length());
}

std::unique_ptr<ASupportFilesHold> CollectSupportFiles(AAddIn& addIn, Classes::TStrings& files) {
    std::unique_ptr<ASupportFilesHold> hold = addIn.HoldSupportFiles(&files);
    files.Add(addIn.GetIniFilePath());
    files.Add(addIn.GetLogFilePath());
    files.Add(addIn.GetDatFilePath());
    return hold;
}

UnicodeString SupportFilePath(AAddIn& addIn) {
    return GetUserShellFolder(u"Desktop") + u"\\" + addIn.GetModuleBaseName(true) + u"msf";
}

ESupportPackage WriteSupportPackage(const UnicodeString& supportFile, const Classes::TStrings& files,
                                    std::vector<CUnreadFile>& unread, UnicodeString& cause) {
    return WriteSupportPackage(
        supportFile,
        [&files](Classes::TStrings& listed) {
            listed.Assign(files);
            return std::unique_ptr<ASupportFilesHold>();
        },
        unread, cause);
}

ESupportPackage WriteSupportPackage(const UnicodeString& supportFile, const TSupportFiles& listed,
                                    std::vector<CUnreadFile>& unread, UnicodeString& cause) {
    // The line of a failed operation on a file, with the reason of code, else of the last error.
    const auto failed = [&cause](Win32::FileAction action, const UnicodeString& file, DWORD code = 0) {
        cause = FailureLine(action, file, code ? code : GetLastError());
    };
    // One package at a time: what stands beside the package under the turn is no other's at work.
    Win32::CFolderLock turn;
    if (TakeTurn(turn, cause) != ERROR_SUCCESS) return ESupportPackage::NotWritten;

    // The package is made beside the old one, which stays until the new one is whole. Only a plain
    // file of its own under the package's name is replaced: anything else there (a pipe, a symbolic
    // link, which would be replaced itself and not its file) is named and stays, and so does a file
    // this account may not write.
    const UnicodeString newFile = supportFile + u".new";
    for (const UnicodeString* name : {&supportFile, &newFile}) {
        if (const DWORD taken = Win32::PlainOrAbsent(name->c_str(), false); taken != ERROR_SUCCESS) {
            failed(Win32::FileAction::Create, *name, taken);
            return ESupportPackage::NotWritten;
        }
    }
    if (const DWORD refused = Win32::ReplaceRefused(supportFile.c_str()); refused != ERROR_SUCCESS) {
        failed(Win32::FileAction::Write, supportFile, refused);
        return ESupportPackage::NotWritten;
    }
    // A plain file under the new file's name is a package's that stopped half way (under the turn no
    // other writes there), whoever made it and whatever its mode: it goes where the folder lets this
    // account take it away; else it is named as what it is, with whose it is.
    if (const DWORD left = Win32::TakeAwayLeftover(newFile); left != ERROR_SUCCESS) {
        if (left != ERROR_ACCESS_DENIED) {
            failed(Win32::FileAction::Create, newFile, left);
            return ESupportPackage::NotWritten;
        }
        Ci18n texts;
        const UnicodeString owner = Win32::OwnerName(newFile);
        const UnicodeString folder = Win32::FolderInTheWayNote(Win32::NativePath(newFile), Win32::DriveFolder(u'C'));
        cause = UTL::ReplaceAll(UTL::ReplaceAll(texts.GetText(IDS_About20), u"%FILE%",
                                                u"„" + newFile + u"“" + Win32::NativePathNote(newFile)),
                                u"%OWNER%", owner) +
                (folder.IsEmpty() ? u" " + UTL::ReplaceAll(texts.GetText(IDS_About21), u"%OWNER%", owner) : folder);
        return ESupportPackage::NotWritten;
    }
    // Written by its owner alone until it is whole.
    HZIP zip = OpenZipForWriting(newFile);
    if (!zip) {
        failed(Win32::FileAction::Create, newFile);
        return ESupportPackage::NotWritten;
    }

    // Each file is opened through no link and copied, all before what keeps them as they are is let go
    // (the download's pair, under its lock): the package holds one state of them. The copies go into a
    // folder of the package's own in the add-in's temporary folder, which no other account may enter,
    // and go with it as the package is done; where a copy cannot be made, the file is read as it is held.
    Win32::CPrivateFolder copies;
    std::vector<CListedFile> held;
    {
        Classes::TStringList files;
        std::unique_ptr<ASupportFilesHold> hold = listed(files);
        copies.Make(GetTempDir(), u"SupportPackage");
        std::set<UnicodeString> names;
        for (int i = 0; i < files.Count() && cause.IsEmpty(); ++i) {
            CListedFile entry{files[i], ExtractFileName(files[i]), UnicodeString(), Win32::CHeldFolder()};
            if (names.count(entry.name)) continue;
            // Nothing but a plain file is opened: a pipe would hold the package for ever, a link lead out.
            const DWORD opened = Win32::OpenWithoutLinks(entry.path, entry.file);
            if (opened == ERROR_FILE_NOT_FOUND || opened == ERROR_PATH_NOT_FOUND) continue;
            if (opened != ERROR_SUCCESS) {
                unread.push_back({entry.path, opened});
                continue;
            }
            bool sourceFailed = false;
            const DWORD copied =
                copies.Made() ? copies.Copy(entry.file, entry.name, sourceFailed) : DWORD(ERROR_PATH_NOT_FOUND);
            if (sourceFailed) {
                failed(Win32::FileAction::Read, entry.path, copied);
                unread.push_back({entry.path, copied});
                break;
            }
            entry.source =
                copied == ERROR_SUCCESS ? copies.PathOf(entry.name) : Win32::WindowsPath(entry.file.Through(""));
            if (entry.source.IsEmpty()) entry.source = entry.path;
            names.insert(entry.name);
            held.push_back(std::move(entry));
        }
    }

    std::size_t added = 0;
    for (std::size_t i = 0; i < held.size() && cause.IsEmpty(); ++i) {
        const CListedFile& entry = held[i];
        const DWORD result = AddFileToZip(zip, entry.name, entry.source);
        if (result == ZR_OK) {
            ++added;
        } else if (result == ZR_NOFILE) {
            unread.push_back({entry.path, GetLastError()});
        } else if (result == ZR_READ) {
            const DWORD why = GetLastError();
            failed(Win32::FileAction::Read, entry.path, why);
            unread.push_back({entry.path, why});
        } else {
            failed(Win32::FileAction::Write, newFile);
        }
    }
    held.clear();
    copies.Remove();
    // The archive is only whole when its directory was written and it is on the disk.
    if (FinishZip(zip) != ZR_OK && cause.IsEmpty()) failed(Win32::FileAction::Write, newFile);
    if (!cause.IsEmpty() || added == 0) {
        DeleteFileW(newFile.c_str());
        return cause.IsEmpty() ? ESupportPackage::NothingStored : ESupportPackage::Failed;
    }
    // Whole: its final mode, the old package's (given by the rename) or that of a file made new.
    if (!FileExists(supportFile)) {
        if (const DWORD code = Win32::GiveNewFileMode(Win32::NativePath(newFile)); code != ERROR_SUCCESS) {
            failed(Win32::FileAction::Write, newFile, code);
            DeleteFileW(newFile.c_str());
            return ESupportPackage::NotWritten;
        }
    }
    if (!MoveFileExW(newFile.c_str(), supportFile.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        // Where the package it would replace kept it out, that package is named, with whose it is.
        const bool keptOut = code == ERROR_OWNER_NOT_KEPT ||
                             (code == ERROR_ACCESS_DENIED && Win32::ReplaceRefused(supportFile.c_str()) == code);
        cause = keptOut ? FailureLine(Win32::FileAction::Write, supportFile, code)
                        : FailureLine(Win32::FileAction::Rename, newFile, code, supportFile);
        DeleteFileW(newFile.c_str());
        return ESupportPackage::NotWritten;
    }
    return ESupportPackage::Written;
}

void SendSupportPackage(AAddIn& addIn) {
    Ci18n texts;
    // The box that says that no package was made, and the failure for whoever asked.
    const auto notMade = [&texts](const UnicodeString& cause, const std::vector<CUnreadFile>& unread) {
        const UnicodeString text = texts.GetText(IDS_About13);
        Box(WithUnread(cause.IsEmpty() ? text : text + u"\n\n" + cause, texts, unread, false), MB_OK | MB_ICONWARNING);
        UnicodeString line = cause.IsEmpty() ? text : text + u" " + cause;
        if (!unread.empty()) {
            line += u" " + texts.GetText(IDS_About15);
            for (std::size_t i = 0; i < unread.size(); ++i)
                line += (i == 0 ? u" " : u", ") + unread[i].path + Win32::NativePlaceNote(unread[i].path);
        }
        throw ESupportPackageNotMade(line);
    };
    try {
        const UnicodeString supportFile = SupportFilePath(addIn);
        const UnicodeString fileName = ExtractFileName(supportFile);
        std::vector<CUnreadFile> unread;
        UnicodeString cause;
        const ESupportPackage result = WriteSupportPackage(
            supportFile, [&addIn](Classes::TStrings& files) { return CollectSupportFiles(addIn, files); }, unread,
            cause);
        if (result == ESupportPackage::NothingStored && unread.empty()) cause = texts.GetText(IDS_About18);
        if (result != ESupportPackage::Written) notMade(cause, unread);
        const UnicodeString subject = texts.GetText(IDS_About10) + u" " + CaptionAfterDash(addIn.GetCaption());
        const UnicodeString body = SystemBlock() + UTL::ReplaceAll(texts.GetText(IDS_About11), u"%FILENAME%", fileName);
        const UnicodeString attachment = PercentEncoded(supportFile);
        const UnicodeString link = UnicodeString(u"mailto:") + kHostSupportMailAddress + u"?subject=" +
                                   PercentEncoded(subject) + u"&body=" + PercentEncoded(body) + u"&attachment=" +
                                   attachment + u"&attach=" + attachment;
        // The add-in's words, with the package's place on this machine beside its name.
        const UnicodeString made =
            UTL::ReplaceAll(texts.GetText(IDS_About12), u"%FILENAME%", fileName + Win32::NativePlaceNote(supportFile));
        Box(WithUnread(made, texts, unread, true), MB_OK | (unread.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
        ShellExecuteW(nullptr, u"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } catch (const ESupportPackageNotMade&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {  // Sysutils::Exception included
        const auto* platform = dynamic_cast<const Sysutils::Exception*>(&e);
        notMade(platform ? platform->Message : UnicodeString(e.what()), {});
    }
}

namespace Testing {
void SetPackageWait(unsigned milliseconds) { gPackageWait = milliseconds ? milliseconds : kLongestPackageWait; }
}  // namespace Testing

}  // namespace AWU
