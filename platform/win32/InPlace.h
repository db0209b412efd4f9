// What a save keeps of a file beyond its bytes: the extended attributes and the access ACL given to the
// new file that replaces it, and, where a new file could not keep the file's owner, group, ACL or hard
// links, the save of the file itself in place, its old bytes kept aside beside it until the new ones
// are on the disk (platform-internal).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/FileApi.h"
#include "platform/win32/windef.h"

namespace Win32 {

class CFolderWalk;

// Writes a file's bytes through the descriptor, from where it stands (the file's start), with the file's
// native path for the fault switch and the texts: ERROR_SUCCESS, else the code of what failed. It is
// called once more, on the file itself, where the new file it wrote first could not keep what the file
// has: it writes from its own start each time.
using TFill = std::function<DWORD(int fd, const std::string& nativePath)>;

// The names of a writer's files beside a file: its temporary file, "<file>.~wr<1 to 9 digits>" (the
// process number); the copy aside of an in-place save, "<file>.~bk<inode>-<stamp>" (the inode of the file
// whose bytes it holds, and its stamp, CopyStamp); and the copy kept in the aside folder (SetAsideFolder)
// where the file's own folder refuses it, "<file>.~ax<folder inode>-<inode>-<stamp>" (the inode of the
// file's folder, then the file's). Each number has 1 to 20 digits. Where the file system gives no stamp,
// and in the copies of earlier versions, the name ends after the file's inode: such a copy records
// nothing that tells it from a copy of another file given the same inode number since, and is never put
// back. The file's name, the number where the name is one (the file's inode for a copy), the folder's
// inode for a copy aside there and the copy's stamp (empty: none), else kind None.
struct CWriterName {
    enum EKind { None, Temp, Copy, Aside } kind = None;
    std::string_view file;
    unsigned long long number = 0, folder = 0;
    std::string_view stamp;
};
CWriterName WriterName(std::string_view name);
// What tells the open file (O_PATH will do for the first) from any file given its inode number since:
// "b<seconds>.<nanoseconds>" of its birth (statx), else "g<generation>" of its inode (FS_IOC_GETVERSION);
// empty where the file system gives neither.
std::string CopyStamp(int fd);
// The copy aside of the file of that name, inode and stamp, beside it; and in the aside folder, where it
// lies in the folder of that inode.
std::string CopyAsideName(std::string_view file, unsigned long long inode, std::string_view stamp);
std::string AsideCopyName(std::string_view file, unsigned long long folder, unsigned long long inode,
                          std::string_view stamp);

// The aside folder (SetAsideFolder) opened for its names alone, each part reached through no symbolic link,
// its native path in path: -1 where none is set (errno 0) or it cannot be opened (errno set).
int OpenAsideFolder(std::string& path);
// The aside folder's native path, empty where none is set.
std::string AsideFolderPath();
// Whether a save of a file in the folder (a descriptor) keeps its copy aside in the aside folder, and
// writes the file in place: where the folder refuses this account a new file and an aside folder is set
// that can be reached.
bool CopiesAsideElsewhere(int folder);
// Whether a save of the plain file (st) in the folder (a descriptor) writes it in place from the first:
// where it has another hard link, or its copy goes to the aside folder (CopiesAsideElsewhere). Else a new
// file replaces it, written in place only where that new file could not keep its owner, group or ACL.
bool SavesInPlace(int folder, const struct stat& st);

// Gives the open file fd (one open for its name alone, O_PATH, too) all that the plain file under the
// name in the folder (a descriptor; native path its path, for a system without /proc) has beyond its
// bytes, of has its status: its owner and group, its other extended attributes where this account may
// set them, its mode, then its access ACL (system.posix_acl_access; one the new file took from its
// folder's default ACL taken away where it has none), so that the mode and the ACL's mask come out
// exactly as they are there (with ownerGiven, the owner and the group are the file's already: a
// writer's temporary file that got them as it was made). ERROR_SUCCESS; ERROR_OWNER_NOT_KEPT where this
// account cannot give it the owner, the group or the ACL; else the system's reason.
DWORD TakeAllOf(int fd, int folder, const char* name, const std::string& nativePath, const struct stat& of,
                bool ownerGiven = false);

// Whether the file has another name (a hard link) that a new file put in its place would not have.
inline bool LinkedElsewhere(const struct stat& st) { return st.st_nlink > 1; }

// Writes the plain file under the native path in the folder (a descriptor; st what the writer found
// there) in place, as careful editors do where a new file could not keep what the file has: the file
// opened for reading and writing through no symbolic link and held to what was found, locked (flock)
// against other such writers and against the sweep's put-back (another holder waited for up to
// kInPlaceWait, then ERROR_SHARING_VIOLATION); a copy aside of this very file that an ended writer left
// and that may go back (LookAtCopy) put back first (beside it or in the aside folder); its bytes copied
// aside beside it (CopyAsideName), or in the aside folder where the file's folder refuses a new file
// (CopiesAsideElsewhere; AsideCopyName), or where something that may not go back stands under the one
// name, under the other (neither: ERROR_COPY_NAME_TAKEN): made new under a temporary name, locked,
// flushed and only then renamed to its own name, its folder flushed, readable by whom the file is readable
// by, and writable by its owner only where the file was before the save (ReadOnlyTakenOff: a read-only
// mark taken off for it comes back with the bytes at a put-back); fill then writes the new bytes from the
// file's start, the file cut there and flushed; the copy then taken away. Where the write fails, the old
// bytes are written back from the copy, and the copy goes, and the failure is given; where that writing
// back fails too, the file holds what it holds then and the copy stays, for the next writer of the file
// or the start's sweep, as where a run is killed meanwhile (PutBackIfEnded). Owner, group, mode, extended
// attributes, ACL and every hard link stay as they are. ERROR_SUCCESS, else the code of what failed.
// The save is told as done only where the file's name still leads to the file written: where another file
// was put under it (or it was taken away) meanwhile, the bytes saved are kept under "<name>.saved-<inode>" in
// the copy's place, the file written gets its old bytes back, and ERROR_SAVE_NAME_REPLACED is given.
DWORD WriteInPlace(int folder, const std::string& path, const struct stat& st, const TFill& fill);
constexpr int kInPlaceWait = 2000;  // ms

// A read-only mark taken off a file for a save (SetFileAttributesW), by the file's device and inode: noted
// as it is taken off, forgotten as a mark is set again or a save of the file ends; so a copy aside made
// meanwhile records it (WriteInPlace).
void NoteReadOnlyTakenOff(unsigned long long device, unsigned long long inode, bool takenOff);
bool ReadOnlyTakenOff(unsigned long long device, unsigned long long inode);

// For a reader of the open file: its shared lock (flock), which an in-place writer's exclusive one keeps
// out, so that no reader sees half a save; another's exclusive lock waited for up to kInPlaceWait. The lock
// goes with the file's close. ERROR_SUCCESS (also on a file system without flock, where the file is read
// unlocked), ERROR_SHARING_VIOLATION where the writer keeps it, ERROR_OPERATION_ABORTED where a stop
// signal waits meanwhile.
DWORD WaitForInPlaceWriter(int fd);

// Where the bytes of the last save in place of the file at the native path are kept, its name replaced
// meanwhile (ERROR_SAVE_NAME_REPLACED): their native path; empty where none was (they could not be kept).
std::string KeptSaveOf(const std::string& nativePath);

// Writes the bytes of the plain file under from in the folder into the plain file under to there, from
// its start, cuts it there and flushes it, then takes from away and flushes the folder: a rename that
// keeps everything the file under to has. A caller whose from is what its own commit names (the
// download cache's pair) finishes a write stopped midway by doing it again; no copy is kept aside. The file
// under to is locked (flock) while it is written, so that its readers (WaitForInPlaceWriter) wait for it;
// another holder is waited for up to kInPlaceWait, then ERROR_SHARING_VIOLATION.
// ERROR_SUCCESS, else the code of what failed (to's native path toPath in the texts).
DWORD WriteOverInPlace(int folder, const char* from, const char* to, const std::string& toPath);

// What stands under a copy's name, as the one rule of the put-back finds it (LookAtCopy).
struct CCopyLook {
    enum EWhat {
        Absent,     // nothing (any longer), or a copy whose writer still runs or may (no flock to tell)
        Trusted,    // may go back: see LookAtCopy
        NotPlain,   // no plain file (why: what it is, KindCode)
        Foreign,    // a plain file that another account made, that another may write, or that has another name
        Unmatched,  // this account's copy of a writer that ended, not shown to be of the file under the name
        Unread,     // it cannot be opened (why)
    } what = Absent;
    DWORD why = 0;
};
// The one rule that decides whether a copy aside may be put back into a file: the thing under the name
// copy in copyFolder (a descriptor, reached through no link) is Trusted only where it is a plain file with
// one name, opened through no link, whose owner is the account now running or the file's owner, that no
// other account may write (no group or other write bit, no entry of its access ACL that gives write), whose
// writer has ended (CopyWriterEnded), and that is of this very file: the plain file file (a descriptor,
// O_PATH will do; -1 where none is under its name) lies on its device and has the inode and the stamp
// (CopyStamp) that the copy's name records (written). Where held is given, a copy Trusted or Unmatched is
// left open in it, read-only and locked.
CCopyLook LookAtCopy(int copyFolder, const char* copy, const CWriterName& written, int file,
                     CHeldFolder* held = nullptr);
// Whether the writer of the open copy has ended: its lock (flock) can be had, a holder that lets it go
// within kInPlaceWait (a sweep or a writer that is about to) waited for. False where a holder keeps it, a
// stop signal waits, or the file system has no flock (then no one can tell: the copy stays).
bool CopyWriterEnded(int fd);

// Takes away the copy aside beside the file under the name in the folder that the file replaced there
// (its inode and stamp) left, where the rule lets it go back (LookAtCopy, the file given as gone): after a
// save that stands, it holds the bytes of a file no longer under the name. Nothing where there is none.
void DropEndedCopy(int folder, std::string_view file, unsigned long long inode, std::string_view stamp);
// ERROR_COPY_ASIDE_STANDS where a copy aside of this account's stands beside the plain file (file, open
// for its name alone, under the name in the folder, a descriptor) or in the aside folder, that the file
// cannot be matched with (Unmatched): the file is not written over while it stands. copies: the names of
// the copies beside it as the writer read them. Else ERROR_SUCCESS.
DWORD UnmatchedCopyStands(int folder, std::string_view name, int file, const std::vector<std::string>& copies);

// What the sweep did with a thing under a copy's name.
struct CPutBack {
    enum EWhat {
        Nothing,   // no copy of an ended writer: a live one's, or none (any longer) under the name
        Back,      // its bytes are the file's again, and it is gone (or stays where it cannot go: why)
        Kept,      // it stays: its bytes cannot be put back into the file (why)
        Unread,    // it stays: it cannot be read (why)
        Replaced,  // it stays: not shown to be of the file under the name, which is not written meanwhile
        Foreign,   // it stays: another account's, one another may write, or one with another name
        NotPlain,  // it stays: no plain file (why: what it is)
    } what = Nothing;
    DWORD why = 0;
};
// Puts the bytes of the copy aside under the name copy in the folder copyFolder (a descriptor; copyPath its
// native path for the texts) back into its file (file in the folder, of the inode and stamp written names)
// where the rule lets it (LookAtCopy), and takes the copy away: the file opened through no symbolic link
// for writing, held to the inode, locked, and, where a walk is given, its folder still where the walk came
// down to it; a read-only mark the copy records comes back. A copy this account may not read, a file it
// may not write or that is no plain file any longer stays, and so does all the rule refuses, named by the
// result.
CPutBack PutBackIfEnded(int copyFolder, const char* copy, const std::string& copyPath, int folder,
                        const CWriterName& written, CFolderWalk* walk);

// From the whole-file writer (FileApi.cpp): where the last part of a native path begins, and the folder
// it lies in ("." for a name alone); the temporary file of the file at the native path made new in the
// folder and locked (its descriptor, its native path in temp; -1 with the last error set); a rename in the
// folder, with noReplace only where nothing is under the name.
std::size_t NameStart(const std::string& path);
std::string ParentOf(const std::string& path);
int MakeLockedTemp(int folder, const std::string& path, unsigned mode, std::string& temp);
bool PutInPlace(int folder, const char* temp, const char* name, bool noReplace);

}  // namespace Win32
