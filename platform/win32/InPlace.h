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

#include "platform/win32/windef.h"

namespace Win32 {

class CFolderWalk;

// Writes a file's bytes through the descriptor, from where it stands (the file's start), with the file's
// native path for the fault switch and the texts: ERROR_SUCCESS, else the code of what failed. It is
// called once more, on the file itself, where the new file it wrote first could not keep what the file
// has: it writes from its own start each time.
using TFill = std::function<DWORD(int fd, const std::string& nativePath)>;

// The names of a writer's files beside a file: its temporary file, "<file>.~wr<1 to 9 digits>" (the
// process number), and the copy aside of an in-place save, "<file>.~bk<1 to 20 digits>" (the inode of the
// file whose bytes it holds), and the copy kept in the aside folder (SetAsideFolder) where the file's own
// folder refuses it, "<file>.~ax<1 to 20 digits>-<1 to 20 digits>" (the inode of the file's folder, then
// of the file). The file's name, the number where the name is one (the file's inode for a copy) and the
// folder's inode for a copy aside there, else kind None.
struct CWriterName {
    enum EKind { None, Temp, Copy, Aside } kind = None;
    std::string_view file;
    unsigned long long number = 0, folder = 0;
};
CWriterName WriterName(std::string_view name);
// The copy aside of the file of that name and inode, beside it; and in the aside folder, where it lies in
// the folder of that inode.
std::string CopyAsideName(std::string_view file, unsigned long long inode);
std::string AsideCopyName(std::string_view file, unsigned long long folder, unsigned long long inode);

// The aside folder (SetAsideFolder) opened for its names alone, each part reached through no symbolic link,
// its native path in path: -1 where none is set (errno 0) or it cannot be opened (errno set).
int OpenAsideFolder(std::string& path);
// The aside folder's native path, empty where none is set.
std::string AsideFolderPath();
// Whether a save of a file in the folder (a descriptor) keeps its copy aside in the aside folder, and
// writes the file in place: where the folder refuses this account a new file and an aside folder is set
// that can be reached.
bool CopiesAsideElsewhere(int folder);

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
// kInPlaceWait, then ERROR_SHARING_VIOLATION); a copy aside that an ended writer left of this very file
// put back first (beside it or in the aside folder); its bytes copied aside beside it (CopyAsideName), or in
// the aside folder where the file's folder refuses a new file (CopiesAsideElsewhere; AsideCopyName): made
// new under a temporary name, locked, flushed and only then renamed to its own name, its folder flushed,
// readable by whom the file is readable by; fill then writes the new bytes from the file's start, the file cut there
// and flushed; the copy then taken away. Where the write fails, the old bytes are put back from the copy and the
// failure given; where a run is killed meanwhile, its copy stays, for the next writer of the file or the
// start's sweep (PutBackIfEnded). Owner, group, mode, extended attributes, ACL and every hard link stay
// as they are. ERROR_SUCCESS, else the code of what failed; the file then holds its old bytes.
// The save is told as done only where the file's name still leads to the file written: where another file
// was put under it (or it was taken away) meanwhile, the bytes saved are kept under "<name>.saved-<inode>" in
// the copy's place, the file written gets its old bytes back, and ERROR_SAVE_NAME_REPLACED is given.
DWORD WriteInPlace(int folder, const std::string& path, const struct stat& st, const TFill& fill);
constexpr int kInPlaceWait = 2000;  // ms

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

// Takes away the copy aside of the file under the name in the folder whose inode it names, where its
// writer has ended (its lock can be had): after a save that stands, it holds the bytes of a file that is
// no longer under the name. Nothing where there is none.
void DropEndedCopy(int folder, std::string_view file, unsigned long long inode);

// What the sweep did with an ended in-place writer's copy aside.
struct CPutBack {
    enum EWhat {
        Nothing,   // no copy of an ended writer: a live one's, or none (any longer) under the name
        Back,      // its bytes are the file's again, and it is gone (or stays where it cannot go: why)
        Kept,      // it stays: its bytes cannot be put back into the file (why)
        Unread,    // it stays: it cannot be read (why)
        Replaced,  // it stays: the file under the name is no longer the one it was taken of
    } what = Nothing;
    DWORD why = 0;
};
// Puts the bytes of the copy aside under the name copy in the folder copyFolder (a descriptor; copyPath its
// native path for the texts) back into its file (file in the folder, of the inode it names) where its
// writer has ended, and takes the copy away: the copy locked, the file opened through no symbolic link for
// writing, held to the inode, locked, and, where a walk is given, its folder still where the walk came
// down to it. A copy this account may not read, a file it may not write or that is no plain file any
// longer stays, named by the result.
CPutBack PutBackIfEnded(int copyFolder, const char* copy, const std::string& copyPath, int folder,
                        std::string_view file, unsigned long long inode, CFolderWalk* walk);
// Whether the copy under the name in the aside folder is one whose writer has ended (its lock can be had).
bool AsideCopyEnded(const std::string& copy);

// From the whole-file writer (FileApi.cpp): where the last part of a native path begins; the temporary
// file of the file at the native path made new in the folder and locked (its descriptor, its native path
// in temp; -1 with the last error set); a rename in the folder, with noReplace only where nothing is
// under the name.
std::size_t NameStart(const std::string& path);
int MakeLockedTemp(int folder, const std::string& path, unsigned mode, std::string& temp);
bool PutInPlace(int folder, const char* temp, const char* name, bool noReplace);

}  // namespace Win32
