/*
 * Ends a counted object's life at its last release and asserts when it is deleted with a count
 * other than zero.
 */
#include "BTL/UTL_AutoPtr.h"

#include "BTL/UTL_Assert.h"

namespace UTL {

AAutoObj::~AAutoObj() noexcept(false) {
    if (fRefCount != 0) ThrowAssertion("Unexpected AutoObj delete", "..\\BTL\\UTL_AutoPtr", 30);
}

void AAutoObj::Release() {
    if (fRefCount < 0) ThrowAssertion("Unexpected AutoObj release", "..\\BTL\\UTL_AutoPtr", 35);
    // The count is already 0 when the destructor checks it.
    if (--fRefCount == 0) delete this;
}

}  // namespace UTL
