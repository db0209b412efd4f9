// Extra controls: panel, bevel, image, radio group and the form timer.
#pragma once

#include <chrono>

#include "platform/vcl/Controls.h"

namespace Extctrls {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
    VCL_CLASS(TPanel, TWinControl)
public:
    explicit TPanel(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 41); }
    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
};

class TBevel : public TGraphicControl {
    VCL_CLASS(TBevel, TGraphicControl)
public:
    explicit TBevel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 50, 50); }
};

// A picture knows the file it was loaded from; the pixels play no part headless.
struct TPicture {
    UnicodeString FileName;
    // Fails with EInvalidOperation when the file cannot be read or is no plain file (a symbolic link under
    // its name too); a named pipe or a device is never opened.
    void LoadFromFile(const UnicodeString& fileName);
    bool Empty() const { return FileName.IsEmpty(); }
};

class TImage : public TGraphicControl {
    VCL_CLASS(TImage, TGraphicControl)
public:
    explicit TImage(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 105, 105); }
    TPicture Picture;
    bool Stretch = false;
    bool Center = false;
    bool Transparent = false;
};

class TRadioGroup : public TWinControl {
    VCL_CLASS(TRadioGroup, TWinControl)
public:
    explicit TRadioGroup(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 185, 105); }
    int ItemIndex() const { return itemIndex_; }
    // A change runs OnClick, as a click by the user does.
    void SetItemIndex(int index);

    TStringList Items;
    int Columns = 1;

private:
    int itemIndex_ = -1;
};

// Fires OnTimer every Interval milliseconds while enabled. Who ticks it is the front end's
// business (the terminal by the clock, tests by calling Tick).
class TTimer : public TComponent {
    VCL_CLASS(TTimer, TComponent)
public:
    using Clock = std::chrono::steady_clock;
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned interval);
    // One tick: OnTimer when enabled (an interval of 0 disables a timer on the platform).
    void Tick();
    // Ticks every enabled timer whose interval has passed since its last tick.
    static void TickDue(Clock::time_point now);

    TNotifyEvent OnTimer;

private:
    bool enabled_ = true;
    unsigned interval_ = 1000;
    Clock::time_point last_ = Clock::now();
};

}  // namespace Extctrls

using namespace Extctrls;
