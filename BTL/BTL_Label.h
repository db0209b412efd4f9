// The attributed label: with TextHasAttributes set, its caption is drawn as markup text.
#pragma once

#include <memory>

#include "platform/vcl/StdCtrls.h"

class TCTL_Label;

namespace BTL {

class CLabelExtension {
public:
    explicit CLabelExtension(TCTL_Label* label) : fLabel(label) {}
    // The label's paint step; false when the label paints itself the usual way.
    bool Paint();
    bool TextHasAttributes() const { return fTextHasAttributes; }
    void SetTextHasAttributes(bool value);

private:
    TCTL_Label* fLabel;
    bool fTextHasAttributes = false;
};

}  // namespace BTL

class TCTL_Label : public TLabel {
    VCL_CLASS(TCTL_Label, TLabel)
public:
    explicit TCTL_Label(TComponent* owner) : TLabel(owner), fExtension(std::make_unique<BTL::CLabelExtension>(this)) {}
    bool TextHasAttributes() const { return fExtension->TextHasAttributes(); }
    void SetTextHasAttributes(bool value) { fExtension->SetTextHasAttributes(value); }

protected:
    void Paint() override {
        if (!fExtension->Paint()) TLabel::Paint();
    }

private:
    std::unique_ptr<BTL::CLabelExtension> fExtension;
};
