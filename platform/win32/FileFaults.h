// Test seam: file operations of this layer that fail on purpose, so that every writer's handling
// of a failed write, flush, rename or delete can be tried at each point where it can happen.
#pragma once

namespace Win32 {

enum class FileOperation { Write, Flush, Rename, Delete };

// From now on the n-th operation of the kind (1: the next one) fails as a full disk (a write or
// flush) or a denied access (a rename or delete) would; 0 makes none fail. Counting starts again.
void FailFileOperation(FileOperation operation, unsigned n);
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
// No failure, no stop, every count back at 0.
void ResetFileFaults();

// The layer calls this before each operation: counts it and says whether it is to fail.
bool FileOperationFails(FileOperation operation);

}  // namespace Win32
