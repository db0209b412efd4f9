/*
 * Creates a creator's form on demand: an existing form ends the call early, otherwise ownership is
 * settled first and passed to CreateForm.
 */
#include "BTL/BTL_AFC_AAuto_FormCreator.h"

#include "BTL/BTL_HourGlass.h"
#include "BTL/UTL_Assert.h"

namespace BTL {

void AAuto_FormCreator::Create() {
    if (!fValid) {
        UTL::ThrowAssertion("", "..\\BTL\\BTL_AFC_AAuto_FormCreator", 68);
        return;
    }
    if (HasForm()) return;
    CHourGlassCursor guard(true);
    // With no main form yet, an unowned creator becomes the owner, and its destructor then deletes
    // the form.
    fOwned = !(!fOwned && Application && Application->MainForm());
    CreateForm(fOwned);
}

}  // namespace BTL
