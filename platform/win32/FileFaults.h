// Test seam: file operations of this layer that fail on purpose, so that every writer's handling
// of a failed write, flush, rename, delete or lock can be tried at each point where it can happen.
#pragma once

#include <functional>
#include <string>

namespace Win32 {

// Flush: a file's contents to the disk. FlushFolder: a folder's entries to the disk, after a
// rename in it. Lock: taking a lock file's lock.
enum class FileOperation { Write, Flush, Rename, Delete, FlushFolder, Lock };

// From now on the n-th operation of the kind (1: the next one) fails as a full disk (a write or
// flush), a denied access (a rename or delete) or a lock held by another (a lock: its first
// attempt, after which the wait goes on) would; 0 makes none fail. Counting starts again. A write
// or a lock fails with the errno value error instead when one is given.
void FailFileOperation(FileOperation operation, unsigned n, int error = 0);
// Operations of the kind since the last FailFileOperation or ResetFileFaults.
unsigned FileOperationCount(FileOperation operation);
// From now on the n-th file operation of any kind (1: the next one) and every one after it fail,
// and no file can be created any more: the process as if stopped at that point, for tests of what
// a writer leaves when it is killed. 0 lets them run again. Counting starts again.
void StopFileOperations(unsigned n);
// Operations of every kind since the last StopFileOperations or ResetFileFaults.
unsigned AllFileOperationsCount();
// Whether a stop set by StopFileOperations has been reached.
bool FileOperationsStopped();
// No failure, no stop, every count back at 0; the observer stays.
void ResetFileFaults();

// Called before each operation, in the thread that does it, with the file's or folder's native
// path: to see the order of operations, or to hold a thread at a point. Empty: none.
using FileOperationObserver = std::function<void(FileOperation, const std::string& nativePath)>;
void SetFileOperationObserver(FileOperationObserver observer);

// The layer calls this before each operation: tells the observer, counts it and gives the errno
// value with which it is to fail, 0 when it is to run: the one given to FailFileOperation, else
// ENOSPC for a write, EWOULDBLOCK for a lock. Where the layer fails an operation with a code of its
// own (a flush, a rename, a delete), only whether it fails counts.
int FileFault(FileOperation operation, const std::string& nativePath);
inline bool FileOperationFails(FileOperation operation, const std::string& nativePath) {
    return FileFault(operation, nativePath) != 0;
}

}  // namespace Win32
