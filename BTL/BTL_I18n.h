// The non-visual i18n component placed on forms; it adds no behaviour of its own.
#pragma once

#include "platform/vcl/Classes.h"

class TCTL_i18n : public TComponent {
    VCL_CLASS(TCTL_i18n, TComponent)
public:
    explicit TCTL_i18n(TComponent* owner) : TComponent(owner) {}
    void Loaded() override { inherited::Loaded(); }
};
