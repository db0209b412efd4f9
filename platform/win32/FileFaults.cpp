#include "platform/win32/FileFaults.h"

#include <array>
#include <atomic>

namespace Win32 {
namespace {

struct Switch {
    std::atomic<unsigned> count{0};
    std::atomic<unsigned> failAt{0};
};

std::array<Switch, 4>& Switches() {
    static std::array<Switch, 4> switches;
    return switches;
}

Switch& Of(FileOperation operation) { return Switches()[std::size_t(operation)]; }

// Every operation counts here too; from stopAt on, all of them fail.
Switch& All() {
    static Switch all;
    return all;
}

}  // namespace

void FailFileOperation(FileOperation operation, unsigned n) {
    Of(operation).count = 0;
    Of(operation).failAt = n;
}

unsigned FileOperationCount(FileOperation operation) { return Of(operation).count; }

void StopFileOperations(unsigned n) {
    All().count = 0;
    All().failAt = n;
}

unsigned AllFileOperationsCount() { return All().count; }

bool FileOperationsStopped() { return All().failAt != 0 && All().count >= All().failAt; }

void ResetFileFaults() {
    for (Switch& s : Switches()) {
        s.count = 0;
        s.failAt = 0;
    }
    All().count = 0;
    All().failAt = 0;
}

bool FileOperationFails(FileOperation operation) {
    Switch& s = Of(operation);
    const unsigned n = ++s.count;
    const unsigned all = ++All().count;
    const bool stopped = All().failAt != 0 && all >= All().failAt;
    return stopped || (s.failAt != 0 && n == s.failAt);
}

}  // namespace Win32
