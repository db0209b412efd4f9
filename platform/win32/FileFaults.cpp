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

}  // namespace

void FailFileOperation(FileOperation operation, unsigned n) {
    Of(operation).count = 0;
    Of(operation).failAt = n;
}

unsigned FileOperationCount(FileOperation operation) { return Of(operation).count; }

void ResetFileFaults() {
    for (Switch& s : Switches()) {
        s.count = 0;
        s.failAt = 0;
    }
}

bool FileOperationFails(FileOperation operation) {
    Switch& s = Of(operation);
    const unsigned n = ++s.count;
    return s.failAt != 0 && n == s.failAt;
}

}  // namespace Win32
