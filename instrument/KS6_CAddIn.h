// The instrument add-in's main object: the add-in the host talks to.
#pragma once

#include "framework/AW_AddIn.h"

namespace KS6 {

class CAddIn : public AW::AAddIn {
public:
    UnicodeString GetAddInName() override;
    UnicodeString GetVersionText() override;
    UnicodeString GetCopyrightText() override;
    bool HasOptionsDialog() override { return true; }
    bool HasTesterDetection() override { return false; }
};

// Load step of the unit: registers "KS6::CAddIn" and builds the global add-in object.
void LoadAddInUnit();
// Unload: destroys the global add-in object.
void UnloadAddInUnit();

}  // namespace KS6
