/*
 * Counts file operations by kind and altogether, and tells the caller of FileFault whether to go
 * on (0) or to fail with an errno value. The counters and settings are shared by the whole
 * process.
 */
#include "platform/win32/FileFaults.h"

#include <array>
#include <cerrno>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace Win32 {
namespace {

struct Switch {
    std::atomic<unsigned> count{0};
    std::atomic<unsigned> failAt{0};
    std::atomic<int> error{0};
};

// Lock has to stay the last operation: the enum value is the index, and one after it would fall
// outside the array.
constexpr std::size_t kOperations = std::size_t(FileOperation::Lock) + 1;

std::array<Switch, kOperations>& Switches() {
    static std::array<Switch, kOperations> switches;
    return switches;
}

Switch& Of(FileOperation operation) { return Switches()[std::size_t(operation)]; }

// Every operation counts here too; from stopAt on, all of them fail.
Switch& All() {
    static Switch all;
    return all;
}

struct Observer {
    std::atomic<bool> set{false};
    std::mutex lock;
    std::shared_ptr<FileOperationObserver> call;
};

Observer& TheObserver() {
    static Observer observer;
    return observer;
}

}  // namespace

// Counting starts anew here, so n = 3 fails the third such operation from now and lets the fourth
// pass; 0 fails none.
void FailFileOperation(FileOperation operation, unsigned n, int error) {
    Of(operation).count = 0;
    Of(operation).failAt = n;
    Of(operation).error = error;
}

unsigned FileOperationCount(FileOperation operation) { return Of(operation).count; }

void StopFileOperations(unsigned n) {
    All().count = 0;
    All().failAt = n;
}

unsigned AllFileOperationsCount() { return All().count; }

bool FileOperationsStopped() { return All().failAt != 0 && All().count >= All().failAt; }

// The observer stays set.
void ResetFileFaults() {
    for (Switch& s : Switches()) {
        s.count = 0;
        s.failAt = 0;
        s.error = 0;
    }
    All().count = 0;
    All().failAt = 0;
}

void SetFileOperationObserver(FileOperationObserver observer) {
    Observer& o = TheObserver();
    const std::lock_guard<std::mutex> guard(o.lock);
    // Shared, so that a call under way on another thread keeps its observer alive when it is
    // replaced.
    o.call = observer ? std::make_shared<FileOperationObserver>(std::move(observer)) : nullptr;
    o.set = o.call != nullptr;
}

int FileFault(FileOperation operation, const std::string& nativePath) {
    std::shared_ptr<FileOperationObserver> call;
    if (Observer& o = TheObserver(); o.set) {
        const std::lock_guard<std::mutex> guard(o.lock);
        call = o.call;
    }
    // Outside the lock: an observer may hold its thread here while others go on.
    if (call) (*call)(operation, nativePath);
    Switch& s = Of(operation);
    // Each thread compares the number its own increment gave, so just one of them meets failAt.
    const unsigned n = ++s.count;
    const unsigned all = ++All().count;
    const bool stopped = All().failAt != 0 && all >= All().failAt;
    if (!stopped && (s.failAt == 0 || n != s.failAt)) return 0;
    // A stop of all operations uses the error set for this kind too.
    if (const int error = s.error) return error;
    return operation == FileOperation::Lock ? EWOULDBLOCK : ENOSPC;
}

}  // namespace Win32
