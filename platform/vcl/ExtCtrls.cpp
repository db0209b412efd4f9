#include "platform/vcl/ExtCtrls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Extctrls {

void TPicture::LoadFromFile(const UnicodeString& fileName) {
    // Pictures are named by Windows paths, like every file of the add-in. Only a plain file is opened,
    // never through a symbolic link under its name and never waiting: a named pipe would hold the form.
    const std::string native = Win32::NativePath(fileName);
    const int fd =
        native.empty() ? -1 : Win32::OpenNative(native, O_RDONLY | O_NOFOLLOW, 0, true, ERROR_ALREADY_EXISTS);
    if (fd < 0) throw EInvalidOperation(u"Cannot open file \"" + fileName + u"\"");
    ::close(fd);
    FileName = fileName;
}

void TRadioGroup::SetItemIndex(int index) {
    if (index < -1 || index >= Items.Count())
        throw EStringListError(u"List index out of bounds (" + IntToStr(index) + u")");
    if (index == itemIndex_) return;
    itemIndex_ = index;
    Click();
}

namespace {
std::vector<TTimer*>& Timers() {
    static std::vector<TTimer*> timers;
    return timers;
}
}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) { Timers().push_back(this); }

TTimer::~TTimer() {
    auto& timers = Timers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled && !enabled_) last_ = Clock::now();
    enabled_ = enabled;
}

void TTimer::SetInterval(unsigned interval) {
    interval_ = interval;
    last_ = Clock::now();
}

void TTimer::Tick() {
    last_ = Clock::now();
    if (enabled_ && interval_ != 0 && OnTimer) OnTimer(this);
}

void TTimer::TickDue(Clock::time_point now) {
    // A handler may create or delete timers: work on a copy and skip the ones gone meanwhile.
    const std::vector<TTimer*> snapshot = Timers();
    for (TTimer* t : snapshot) {
        auto& live = Timers();
        if (std::find(live.begin(), live.end(), t) == live.end()) continue;
        if (t->enabled_ && t->interval_ != 0 && now - t->last_ >= std::chrono::milliseconds(t->interval_)) t->Tick();
    }
}

}  // namespace Extctrls
