// Files and folders by Windows path, with the Win32 results: a result plus the last error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/windef.h"

using LPSECURITY_ATTRIBUTES = void*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;  // neither a file nor a folder: a pipe, socket or device
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Attributes of a plain file: something is there, and it is neither a folder nor a pipe, socket or
// device. Only such a name is opened to be read.
constexpr bool IsPlainFileAttributes(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

namespace Win32 {
// ERROR_SUCCESS when a plain file (also through a symbolic link) or nothing is under the name; else
// why no file may be read or written there: a folder, a pipe, socket or device, a symbolic link that
// leads nowhere or round in a loop. Without followLink a symbolic link to a plain file is refused too
// (ERROR_NAME_IS_LINK): the name of a file made new (PosixError.h).
DWORD PlainOrAbsent(LPCWSTR fileName, bool followLink = true);
// ERROR_SUCCESS where this account may put a file of its own in place of the plain file under the name
// (a symbolic link to one followed), or where none is there; else why not: ERROR_ACCESS_DENIED for a
// read-only file or one that the system says this account may not write (its owner, group or mode),
// ERROR_WRITE_PROTECT on a read-only file system (ReplaceRefusedAt, PosixError.h).
DWORD ReplaceRefused(LPCWSTR fileName);

// The copy of CopyFileW on native paths, without its read-only check: only plain files on both
// sides, whole or not at all, through a locked temporary file as StoreFileNative writes (with
// failIfExists put in place only where nothing is under the name yet, else ERROR_FILE_EXISTS), the
// temporary names of the target that killed writers left taken away; each write, flush and rename
// asking the fault switch (FileFaults.h), a full disk told as such. A new copy gets 0666 less the umask, without the
// group's and others' bits where they may not read the file copied; a file replaced keeps its owner, group and mode
// (where this account cannot give the copy that owner or group, ERROR_OWNER_NOT_KEPT). A stop signal waits for no long
// copy: with one pending (StopSignalPending) the copy gives up before its next chunk, ERROR_OPERATION_ABORTED.
// ERROR_SUCCESS, else the code of what failed (a read that fails by an input or output error is a
// read fault, ERROR_READ_FAULT), with the file that failed in failed where it is given: from where
// the source cannot be looked at, opened or read, else to. The target is then as it was, and no
// temporary file left. A target this account may write whose owner, group or ACL a new file could not
// keep, or that has another hard link, is written in place as StoreFileNative writes one.
// With followLink false a symbolic link under to is refused, as StoreFileNative refuses it.
DWORD CopyFileNative(const std::string& from, const std::string& to, bool failIfExists, std::string* failed = nullptr,
                     bool followLink = true);
// Whether the plain file at the native path copy holds the bytes of the file at from, a plain file too
// (a symbolic link to one followed), so that a copy would change nothing. The copy is opened through
// no symbolic link: one under its name is no copy. Neither is opened where it is no plain file.
bool SameBytesNative(const std::string& from, const std::string& copy);

// Writes the bytes as the file at the native path, whole or not at all, in the folder of the file
// (with followLink, of the file a symbolic link leads to), which the write opens once: a folder moved
// or replaced meanwhile gets the file where it is then, the one then under its name nothing. Into a
// temporary file beside it (StoreTempSuffix, the process's own name, so that another program writing
// the same file at the same time cannot take it away), made new through no link and locked (flock)
// until it is renamed or removed, flushed, renamed over the file and the folder flushed. The system
// lets a lock go as its process ends, however it ends and in whatever pid namespace: so a temporary
// name of the file (a plain file, the suffix with any number, its own among them) whose lock can be
// had is a killed writer's and goes first; one a live writer holds stays. Where a live writer holds
// the process's own name (one of the same number in another pid namespace), the writer takes another
// of the same form (the number times 100 plus 1 to 99); anything but a plain file under its own name
// fails the write, with what stands there. The number in the name decides nothing. A sweep of another
// process that takes the new file before its lock is had makes it new again, a few times (then
// ERROR_SHARING_VIOLATION). A file this account may not write (read-only, or kept from it by its owner,
// group or mode: ReplaceRefusedAt, PosixError.h) is not replaced (ERROR_ACCESS_DENIED); a file replaced
// keeps its owner, group, mode, extended attributes and ACL exactly, given to the temporary file before
// its rename, whatever the umask (TakeAllOf, InPlace.h). Where this account cannot give a new file that
// owner, group or ACL, or the file has another hard link, the file is written in place instead, its old
// bytes kept aside beside it until the new ones are on the disk and put back where the write fails
// (WriteInPlace, InPlace.h; a copy that a killed writer left is put back by the next writer of the file
// and by the sweep, RemoveEndedTempsBelow). A new file gets 0666 less the umask. The stop signals (kStopSignals)
// are held back on the calling thread from the temporary file's create until it is renamed or removed, the earlier mask
// then restored, so a signal leaves no temporary file, and one that came meanwhile takes effect then. Only a plain file
// is replaced, or made where nothing is; with followLink a symbolic link to one stays, and its file is replaced (in the
// folder of that file), else a symbolic link under the name is refused, as PlainOrAbsent without followLink tells it,
// and never resolved. ERROR_SUCCESS, else the code of what failed; the temporary file is then gone and the file as it
// was.
DWORD StoreFileNative(const std::string& nativePath, const std::string& bytes, bool followLink = true);
std::string StoreTempSuffix();
// The most a temporary name adds to its file's name: ".~wr" and a number of up to nine digits.
constexpr std::size_t kLongestTempSuffix = 13;

// A name that reaches the name in the folder open as the descriptor (O_PATH will do) through that
// descriptor, /proc/self/fd/N/name, wherever the folder is now: a call by path on it acts in that
// very folder, and no path of the folder is looked up again. For an empty name the open file or
// folder itself. Empty where the system offers no such name (no /proc).
std::string NameThrough(int descriptor, const std::string& name);
// How every such name begins.
constexpr char kNameThroughStart[] = "/proc/self/fd/";

// What a file or folder is: its device and inode, and where the file system keeps it, when it was
// made, so that another made since under an inode number used again is told apart.
struct CIdentity {
    std::uint64_t device = 0, inode = 0;
    std::int64_t born = 0;
    std::uint32_t bornNanoseconds = 0;
    bool hasBirth = false;
    bool operator==(const CIdentity& other) const;
};

// A folder held open by a descriptor of its own (-1: none), closed at the end; or a file so held
// (Posix::CMadeFiles::OpenFile), whose name through it is Through of an empty name.
class CHeldFolder {
public:
    CHeldFolder() = default;
    explicit CHeldFolder(int descriptor);
    ~CHeldFolder();
    CHeldFolder(CHeldFolder&& other) noexcept;
    CHeldFolder& operator=(CHeldFolder&& other) noexcept;
    int Descriptor() const { return fDescriptor; }
    // The name in it as NameThrough gives it.
    std::string Through(const std::string& name) const { return NameThrough(fDescriptor, name); }

private:
    int fDescriptor = -1;
};

// Makes a new file at the native path, whole or not at all, where nothing is under its name yet:
// fill writes it by the native path of its temporary file (StoreTempSuffix, or another name of that
// form where a live writer holds that one, made new and empty and locked until it is put in place or
// removed, in the folder opened once, as for StoreFileNative, whose killed writers' temporary names
// go first), which is then flushed and put in place only where nothing is under the name (else
// ERROR_FILE_EXISTS), the folder flushed. A new file gets mode less the umask. ERROR_SUCCESS, else
// the code of what failed, fill's among them; the temporary file is then gone.
DWORD MakeFileNative(const std::string& nativePath, unsigned mode,
                     const std::function<DWORD(const std::string& temp)>& fill);

// Takes away the temporary names that killed writers left in the folder name of the folder open as
// folder (a descriptor) and in every folder below it: every plain file named "<name>.~wr<1 to 9
// digits>" whose lock (flock) can be had, of any file. A file that cannot be opened or locked
// (another account's without read access, a file system without flock) stays, and so does a live
// writer's, whatever number it bears. Each folder is opened relative to the one above it through no
// symbolic link (openat with O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), and read
// once; a folder that cannot be opened is left out, and one that may be read but not searched is
// passed over. Depth first, on a walk below folder (CFolderWalk, FolderWalk.h) that holds a few
// folders open at any depth, so that time and memory grow with the folders alone: a name is taken
// away only while the folder it is in is still where the walk came down to it from folder, and the
// folders in one moved away, replaced or removed meanwhile are not swept, while the rest are. Each
// folder opened is handed to reached, where given, by what it is (its identity, taken as it was
// opened), with the number reached gave the folder above it (above for the folder named so) and its
// name there; what reached gives is handed on so to the folders in it. 0; the errno value where an
// open or a read failed for want of descriptors or memory (EMFILE, ENFILE, ENOMEM); EINTR where a
// stop signal is pending (StopSignalPending, looked for every few folders): the sweep ends there. Where
// seen is given, it is handed each name the sweep reads in a folder (not "." or ".."), with the folder
// open as a descriptor, after a call with no name as the sweep begins to read that folder, and before
// the folder is handed to reached; so a look at what the folders hold costs no second read. For the
// host's start.
// The sweep also puts back what an in-place writer (StoreFileNative, CopyFileNative and MoveFileExW
// where a new file could not keep what the file has) that ended midway kept aside: the copy
// "<file>.~bk<inode>-<stamp>" is written back into the file of that name in the same folder, which is cut
// there and flushed, and the copy goes, only where the one rule of InPlace.h lets it (LookAtCopy: a plain
// file with one name, this account's or the file's owner's, that no other account may write, whose writer
// ended, of the file of that device, inode and stamp). Each thing under a copy's name is handed to told,
// where given, with the folder it is in (a descriptor, for the call's time), the number reached gave that
// folder, the file's name and the copy's, and what became of it: put back (why: ERROR_SUCCESS, else why
// the copy could not go), kept where its bytes cannot be put back (why: a file this account may not
// write, one that is gone or no plain file, a failed write), kept where the copy cannot be read (why:
// Unread), kept as the file under its name cannot be matched with it (Replaced: another file, or a copy
// that records no stamp; the file is then not written over while the copy stands), kept as another
// account's, one another may write or one with a second name (Foreign), or left as no plain file (NotPlain,
// why: what it is).
// A copy kept in the aside folder (SetAsideFolder) is put back the same way into the file of its name and
// inode in the folder of the inode it names, as the sweep reaches that folder, where it is among aside (read
// before the sweep, AsideCopiesLeft; each copy whose folder the sweep reached taken out of it); told gets
// its native path for copy. One whose folder no sweep reaches stays, for TellAsideLeft (Orphaned).
enum class ECopyAside { PutBack, Kept, Unread, Replaced, Orphaned, Foreign, NotPlain };
using TSweepCopy = std::function<void(int folder, int number, const std::string& file, const std::string& copy,
                                      ECopyAside what, DWORD why)>;
using TSweepReached = std::function<int(const CIdentity& what, int above, const std::string& name)>;
using TSweepSeen = std::function<void(int folder, const char* name)>;
int RemoveEndedTempsBelow(int folder, const std::string& name, const TSweepReached& reached = {}, int above = -1,
                          const TSweepSeen& seen = {}, const TSweepCopy& told = {},
                          std::vector<std::string>* aside = nullptr);

// Sets the aside folder: where an in-place save keeps the old bytes of a file whose own folder refuses this
// account a new file (a folder of root's, of mode 555), so that the file this account may write is still
// saved. The folder under name below the folder (a descriptor, duplicated and held; each part of name
// reached through no symbolic link at each such save); nativePath its native path, for the texts. A
// descriptor of -1 or an empty name: none (such a save is then refused, as the folder refuses a new file).
void SetAsideFolder(int folder, const std::string& name, const std::string& nativePath);
// Sets the aside folder by its Windows path, where it lies below drive C:'s folder (the data folder): that
// folder held, the rest of the way below it reached through no link at each save. Nothing elsewhere.
void SetAsideFolderBelowDriveC(LPCWSTR windowsPath);
// The names of the copies in the aside folder ("<file>.~ax<folder's inode>-<file's inode>"); none where no
// aside folder is set or it cannot be read.
std::vector<std::string> AsideCopiesLeft();
// Hands each thing of aside but a live writer's copy to told (folder and number -1, the file's name, the
// copy's native path; Orphaned, or Foreign, NotPlain or Unread as the rule finds it): the sweep reached no
// folder of the inode it names.
void TellAsideLeft(const std::vector<std::string>& aside, const TSweepCopy& told);

// What a line tells of a file or a copy under the native path (a symbolic link itself): whether anything
// is there, whether it is a plain file, its size, its last change in local time ("2026-12-18 14:03:05"), its
// owner's name, and whether another account may write it (a group or other write bit) and it has another
// name.
struct CFileFacts {
    bool there = false, plain = false, othersWrite = false, linked = false;
    unsigned long long size = 0;
    std::string changed, owner;
    bool ownedHere = false;  // the account now running owns it
};
CFileFacts FileFactsOf(const std::string& nativePath);

// Whether a stop signal (kStopSignals) is pending, held back, that ends the process once let go
// (one not ignored, SignalIgnored).
bool StopSignalPending();

namespace Testing {
// Called between the create of a writer's temporary file and its lock, with the file's native path:
// where a sweep of another process could take it. Empty: none.
void SetTempWatcher(std::function<void(const std::string& temp)> watcher);
// Called by RemoveEndedTempsBelow just before it opens each folder, with the folder's descriptor
// and name as given to openat. Empty: none.
void SetSweepWatcher(std::function<void(int folder, const std::string& name)> watcher);
// Called by RemoveEndedTempsBelow with the name of an ended writer's temporary file it holds locked,
// just before it looks whether the folder it is in is still in place to take the name away. Empty:
// none.
void SetSweepTakeWatcher(std::function<void(const std::string& name)> watcher);
}  // namespace Testing
}  // namespace Win32

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// The folder is flushed after the rename, so that the new name is on the disk when the call
// returns; a failed flush does not undo the rename, which stands.
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// The read-only attribute is the file's owner write permission. It is honoured by every
// write of this layer whatever the process's rights, as on Windows; a file replaced whole (CopyFileW,
// MoveFileExW, StoreFileNative) is also refused where the system says this account may not write it.
DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, void* info);

// Fails with ERROR_ALREADY_EXISTS when the folder exists, ERROR_PATH_NOT_FOUND without parent.
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR pathName);
BOOL DeleteFileW(LPCWSTR fileName);
// With failIfExists an existing target gives ERROR_FILE_EXISTS; a target replaced keeps its owner, group
// and mode (CopyFileNative).
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
// Replaces only a plain file: a new name under which a pipe, a socket, a device or a symbolic link
// in a loop or to nothing stands fails with that cause (PlainOrAbsent), and a folder or a
// read-only file with ERROR_ACCESS_DENIED, as a file this account may not write does. The file moved
// takes the owner, group, mode, attributes and ACL of the plain file it replaces before the rename
// (TakeAllOf); where it cannot, or that file has another hard link, its bytes are written into that
// file in place as StoreFileNative writes one, and it goes then. A symbolic link is replaced itself, not
// its file.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);

// Absolute form of a path: relative to the current folder, "." and ".." resolved, as text
// only. Returns the length without the zero, or the size needed (with the zero) when the
// buffer is too small; filePart (may be null) points at the name after the last "\".
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
