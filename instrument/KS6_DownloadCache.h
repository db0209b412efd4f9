// The two download cache files: the raw header records and the raw data records of the last
// download, each file opened by a file header and the instrument's identity.
#pragma once

#include <vector>

#include "framework/user/AWU_TestDevInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/FileLock.h"
#include "platform/win32/OpenFolder.h"

namespace KS6 {

class TDLG_PROGBAR;

// The user-data Temp folder + "KESTA_6XX-VELTRONA\".
UnicodeString GetCacheFolder();
// The two file names, without extension, in a cache folder.
UnicodeString GetCacheHeaderFile(const UnicodeString& folder);
UnicodeString GetCacheMeasureFile(const UnicodeString& folder);
// The folder's lock file, "KESTA_6XX-VELTRONA.lock".
UnicodeString GetCacheLockFile(const UnicodeString& folder);

// What keeps the pair from being written or read: its lock not had, or a name of the pair or of
// its replacement taken by something that is no plain file (a symbolic link, wherever it leads, too). Message is the
// log's line, UserText the user's, from the add-in's texts.
class ECacheFault : public Sysutils::Exception {
public:
    ECacheFault(const UnicodeString& message, const UnicodeString& userText)
        : Sysutils::Exception(message), UserText(userText) {}
    UnicodeString UserText;
};

// The folder's lock, held by one writer or reader at a time, between processes too: a writer
// holds it from its clean-up until its pair is in place, a reader while it completes or drops a
// replacement and reads the pair. Waits while another holds it, for a bounded time, and says so
// as the wait begins: on the progress form given, else on a form of its own while it waits.
// Raises ECacheFault when the lock cannot be had: the wait ran out, or at once when the lock file
// cannot be made, opened or locked (its user text then says which and why, in the user's language).
// The folder is opened once as the lock is taken: the lock file, opened through no symbolic link,
// and every name of the pair are reached through it while the lock is held.
class CCacheLock {
public:
    explicit CCacheLock(const UnicodeString& folder, TDLG_PROGBAR* progress = nullptr);
    const Win32::COpenFolder& Folder() const { return fFolder; }

private:
    Win32::COpenFolder fFolder;
    Win32::CFileLock fLock;
};

// Writes both files into the folder as one, under the folder's lock: each is written beside its
// name and flushed to the disk first, and a rename of the new measure file commits the pair; the
// folder is flushed after each rename. A failure before the commit raises (the file layer's
// exception, or ECacheFault before anything is touched) and leaves the previous pair as it was;
// from the commit on the new pair stands, and what is left of putting it in place, should a
// rename fail or the process stop there, is done by the next reader or writer.
// A wait for the lock is told on progress (CCacheLock).
void WriteDownloadCache(const UnicodeString& folder, const AWU::CTestDevInfo& identity,
                        const std::vector<AnsiString>& headerRecords, const std::vector<AnsiString>& dataRecords,
                        TDLG_PROGBAR* progress = nullptr);

// The same, where a failure is logged and given back as the line that tells the user why the
// pair was not written (the file, the action and the system's reason in the user's language, or
// the add-in's text of the fault); empty when the pair was written.
UnicodeString TryWriteDownloadCache(const UnicodeString& folder, const AWU::CTestDevInfo& identity,
                                    const std::vector<AnsiString>& headerRecords,
                                    const std::vector<AnsiString>& dataRecords, TDLG_PROGBAR* progress = nullptr);

struct CCachePair {
    UnicodeString Header;
    UnicodeString Measure;
    // The first name of the pair or of its replacement taken by something that is no plain file (a
    // symbolic link, wherever it leads, too); such a name is neither opened, moved nor deleted, and
    // what stands there stays. Empty when there is none.
    UnicodeString Foreign;
    // That name is one the pair needs (one of the pair, or one a committed replacement needs to be
    // put in place): nothing was finished, and there is no pair to read (Header and Measure empty).
    bool Blocked = false;
};

// Where the folder's whole pair is to be read, for the holder of the folder's lock: a replacement
// stopped after its commit is put in place, one stopped before it is dropped. While a committed
// pair cannot be put in place (a rename fails; logged), its files are read where they lie. Only plain
// files are renamed or deleted, by their names in the folder the lock holds. Nothing is done where a
// name the pair needs is taken by something that is no plain file (Blocked).
CCachePair ResolveDownloadCache(const CCacheLock& lock, const UnicodeString& folder);

// The add-in text that names what stands under one of the cache names and is no file (beside a drive
// path, its place on this machine) with its cause (a folder, a named pipe, a socket, a device, a
// symbolic link, one in a loop or to nothing among them); where the pair needs the name (blocksPair), it says too
// that no earlier download can be imported until it is gone.
UnicodeString ForeignObjectText(const UnicodeString& path, bool blocksPair = false);

namespace Testing {
// How long a writer or reader waits for the folder's lock, in milliseconds; 0 restores the default.
void SetCacheLockTimeout(unsigned milliseconds);
}  // namespace Testing

}  // namespace KS6
