#include "instrument/KS6_DownloadCache.h"

#include <string>
#include <utility>

#include "BTL/BTL_Folders.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_FileDataStream.h"
#include "instrument/KS6_CacheNames.h"
#include "instrument/KS6_DlgProgBar.h"
#include "measurements/KS6_Texts.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"

namespace KS6 {
namespace {

// Long enough for any writer's files on a slow disk; a holder that is stopped must not hold the
// user forever.
constexpr unsigned kDefaultLockTimeout = 30000;
unsigned gLockTimeout = kDefaultLockTimeout;

void WriteCacheFile(const UnicodeString& path, TDateTime moment, const AWU::CTestDevInfo& identity,
                    const std::vector<AnsiString>& records) {
    AWU::CFileDataStream out(path, true, true, moment);
    out.WriteTestDevInfo(identity);
    out.WriteBlock(AnsiString(std::to_string(records.size())));
    for (const AnsiString& record : records) out.WriteBlock(record);
    // Its contents reach the disk before its name does.
    out.FlushToDisk();
}

// A name in the cache folder, and its path for the user, the log and the file streams.
struct CacheName {
    CacheName(const UnicodeString& folder, const char* file) : name(file), path(folder + name) {}
    UnicodeString name, path;
};

// The names of the pair and of a replacement on its way, in the cache folder the lock holder opened:
// each is looked at, renamed and deleted there, and a symbolic link under one is never followed. A
// replacement is both new files beside their names, then the measure file under its committed name,
// which says that both are whole.
struct PairNames {
    PairNames(const Win32::COpenFolder& folder, const UnicodeString& path)
        : folder(folder),
          header(path, CacheNames::kHeader),
          measure(path, CacheNames::kMeasure),
          newHeader(path, CacheNames::kNewHeader),
          newMeasure(path, CacheNames::kNewMeasure),
          committedMeasure(path, CacheNames::kCommittedMeasure) {}
    const Win32::COpenFolder& folder;
    CacheName header, measure, newHeader, newMeasure, committedMeasure;

    bool IsFile(const CacheName& file) const { return folder.FileKind(file.name) == ERROR_SUCCESS; }
    // Something is there, and it is no plain file: a symbolic link, wherever it leads, among them.
    bool IsForeign(const CacheName& file) const {
        const DWORD kind = folder.FileKind(file.name);
        return kind != ERROR_SUCCESS && kind != ERROR_FILE_NOT_FOUND;
    }

    // The first of the names taken by a folder or anything else that is no file: the pair's own
    // names first, then the new header file.
    UnicodeString Foreign() const {
        for (const CacheName* file : {&header, &measure, &newHeader, &newMeasure, &committedMeasure})
            if (IsForeign(*file)) return file->path;
        return UnicodeString();
    }

    // Renames a plain file of the folder over another or to a free name, the folder flushed after it;
    // where a renamed file could not keep what the file it replaces has (its owner, group or ACL, another
    // hard link), writes its bytes into that file in place, and it goes only then: a move stopped midway
    // leaves it, and is done again from it.
    void Move(const CacheName& from, const CacheName& to) const {
        if (!folder.MoveFile(from.name, to.name))
            throw Sysutils::Exception(
                Win32::FileErrorText(Win32::FileAction::Rename, from.path, GetLastError(), to.path));
    }

    // A file of the pair, or a new file left under its temporary name, that this account may not write
    // (another account's) is not replaced: the download leaves the pair as it is.
    void MayReplacePair() const {
        for (const CacheName* file : {&header, &measure, &newHeader, &newMeasure})
            if (const DWORD refused = folder.ReplaceRefused(file->name); refused != ERROR_SUCCESS) {
                const UnicodeString text = Win32::FileErrorText(Win32::FileAction::Write, file->path, refused);
                throw ECacheFault(text, text);
            }
    }
    // The new files take the owner, group, mode and ACL of the pair's files before they are committed.
    // Where they cannot, each is written into its file in place as it is put there (Move).
    void KeepOwnersOfPair() const {
        for (const auto& [from, of] : {std::pair{&newHeader, &header}, std::pair{&newMeasure, &measure}})
            if (const DWORD kept = folder.TakeOwnerAndModeOf(from->name, of->name);
                kept != ERROR_SUCCESS && kept != ERROR_OWNER_NOT_KEPT) {
                const UnicodeString text = Win32::FileErrorText(Win32::FileAction::Write, of->path, kept);
                throw ECacheFault(text, text);
            }
    }
};

// Puts a committed pair in place, the header file first; a failed rename raises and leaves the
// pair committed, so that it can be done again. Only plain files are renamed: something else under
// the committed name is no commit.
void PutCommittedPair(const PairNames& names) {
    if (!names.IsFile(names.committedMeasure)) return;
    if (names.IsFile(names.newHeader)) names.Move(names.newHeader, names.header);
    names.Move(names.committedMeasure, names.measure);
}

// The same, where a failed rename is only logged; false then.
bool TryPutCommittedPair(const PairNames& names) {
    try {
        PutCommittedPair(names);
        return true;
    } catch (...) {
        AW::LogCaughtFailure("Putting the cache pair in place");
        return false;
    }
}

// New files that were never committed may be cut short: they go, but for one this account may not
// write (another account's), which is not the account's to take away.
void DropUncommittedFiles(const PairNames& names) {
    for (const CacheName* file : {&names.newHeader, &names.newMeasure})
        if (names.IsFile(*file) && names.folder.ReplaceRefused(file->name) == ERROR_SUCCESS)
            names.folder.DeleteFile(file->name);
}

}  // namespace

UnicodeString GetCacheFolder() { return GetTempDir() + CacheNames::kFolder + u"\\"; }

UnicodeString GetCacheHeaderFile(const UnicodeString& folder) { return folder + CacheNames::kHeader; }

UnicodeString GetCacheMeasureFile(const UnicodeString& folder) { return folder + CacheNames::kMeasure; }

UnicodeString GetCacheLockFile(const UnicodeString& folder) { return folder + CacheNames::kLock; }

UnicodeString ForeignObjectText(const UnicodeString& path, bool blocksPair) {
    // The user has to find it: its place on this machine beside the add-in's drive path.
    const UnicodeString text =
        UTL::ReplaceFirst(GetIDSString(blocksPair ? TextCacheNameBlocksReplay : TextCacheNameTaken), u"%CAUSE%",
                          Win32::SystemErrorText(Win32::PlainOrAbsent(path.c_str(), false)));
    return UTL::ReplaceFirst(text, u"%FILE%", path + Win32::NativePathNote(path));
}

CCacheLock::CCacheLock(const UnicodeString& folder, TDLG_PROGBAR* progress) {
    const UnicodeString path = GetCacheLockFile(folder);
    const UnicodeString shownPath = path + Win32::NativePathNote(path);
    // The folder is opened once: its lock file and every name of the pair are reached through it.
    if (!fFolder.Open(folder)) {
        const UnicodeString text = Win32::FileErrorText(Win32::FileAction::Create, path, GetLastError());
        throw ECacheFault(text, text);
    }
    // The user learns at once that the import waits, and for how long at most: on the caller's
    // progress form, else on one of its own for the wait.
    BTL::GAuto_FormPtr<TDLG_PROGBAR> waitForm;
    const auto tellWait = [&] {
        UnicodeString text = UTL::ReplaceFirst(GetIDSString(TextWaitingForCache), u"%FILE%", shownPath);
        text = UTL::ReplaceFirst(text, u"%SECONDS%", IntToStr(int((gLockTimeout + 999) / 1000)));
        (progress ? progress : waitForm.GetForm())->ShowWait(text);
    };
    if (fLock.Acquire(fFolder, CacheNames::kLock, gLockTimeout, tellWait)) return;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION)
        throw ECacheFault(u"Cache folder in use by another import: \"" + path + u"\" is still locked",
                          UTL::ReplaceFirst(GetIDSString(TextCacheInUse), u"%FILE%", shownPath));
    // A symbolic link under the name, wherever it leads, is no lock file: nothing is made where it points.
    const DWORD kind = fFolder.FileKind(CacheNames::kLock);
    if (kind != ERROR_SUCCESS && kind != ERROR_FILE_NOT_FOUND)
        throw ECacheFault(u"Cache name taken by something that is no file: \"" + path + u"\"", ForeignObjectText(path));
    // The lock refused, an existing lock file that cannot be opened, or one that cannot be made.
    const auto action = fLock.FileOpened()      ? Win32::FileAction::Lock
                        : kind == ERROR_SUCCESS ? Win32::FileAction::Open
                                                : Win32::FileAction::Create;
    const UnicodeString text = Win32::FileErrorText(action, path, code);
    throw ECacheFault(text, text);
}

void WriteDownloadCache(const UnicodeString& folder, const AWU::CTestDevInfo& identity,
                        const std::vector<AnsiString>& headerRecords, const std::vector<AnsiString>& dataRecords,
                        TDLG_PROGBAR* progress) {
    const CCacheLock lock(folder, progress);
    const PairNames names(lock.Folder(), folder);
    // Nothing is touched while a name is taken: the pair there stays as it is.
    const UnicodeString foreign = names.Foreign();
    if (!foreign.IsEmpty())
        throw ECacheFault(u"Cache name taken by something that is no file: \"" + foreign + u"\"",
                          ForeignObjectText(foreign));
    // A pair committed earlier must be in place before new files take the temporary names.
    PutCommittedPair(names);
    names.MayReplacePair();
    DropUncommittedFiles(names);
    try {
        // Both heads name one moment, the download's, however long the first file takes to reach the disk.
        const TDateTime moment = AWU::CFileDataStream::WritingMoment();
        WriteCacheFile(names.newHeader.path, moment, identity, headerRecords);
        WriteCacheFile(names.newMeasure.path, moment, identity, dataRecords);
        names.KeepOwnersOfPair();
        names.Move(names.newMeasure, names.committedMeasure);
    } catch (...) {
        DropUncommittedFiles(names);
        throw;
    }
    // Committed: should a rename fail now, the next reader or writer finishes the job.
    TryPutCommittedPair(names);
}

UnicodeString TryWriteDownloadCache(const UnicodeString& folder, const AWU::CTestDevInfo& identity,
                                    const std::vector<AnsiString>& headerRecords,
                                    const std::vector<AnsiString>& dataRecords, TDLG_PROGBAR* progress) {
    try {
        WriteDownloadCache(folder, identity, headerRecords, dataRecords, progress);
        return UnicodeString();
    } catch (const ECacheFault& e) {
        AW::LogCaughtFailure("Writing the download cache");
        return e.UserText;
    } catch (...) {
        AW::PassOnLackOfMemory();  // the import ends for it
        AW::LogCaughtFailure("Writing the download cache");
        return AW::CaughtExceptionText();
    }
}

CCachePair ResolveDownloadCache(const CCacheLock& lock, const UnicodeString& folder) {
    const PairNames names(lock.Folder(), folder);
    const UnicodeString foreign = names.Foreign();
    // Without both names of the pair there is no pair; a committed replacement needs its new header
    // file too, and finishing it without could leave a pair made of two downloads.
    const bool committed = names.IsFile(names.committedMeasure);
    if (foreign == names.header.path || foreign == names.measure.path || (committed && foreign == names.newHeader.path))
        return {UnicodeString(), UnicodeString(), foreign, true};
    if (!TryPutCommittedPair(names))
        return {names.IsFile(names.newHeader) ? names.newHeader.path : names.header.path, names.committedMeasure.path,
                foreign};
    DropUncommittedFiles(names);
    return {names.header.path, names.measure.path, foreign};
}

void Testing::SetCacheLockTimeout(unsigned milliseconds) {
    gLockTimeout = milliseconds ? milliseconds : kDefaultLockTimeout;
}

}  // namespace KS6
