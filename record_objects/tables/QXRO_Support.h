// What the typed host table classes share: the field-number cache of an accessor and the
// view of a host record object as the class its caller asked for.
#pragma once

#include <cstdint>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "record_objects/AW_RO_ObjectDef.h"
#include "record_objects/AW_RO_Record.h"

namespace QXRO {

// One accessor's field number, looked up by name on its first use and kept for the life of
// the library (a test-only reset drops all of them at once).
struct CFieldNoCache {
    std::int32_t number = 0;
    std::uint32_t generation = 0;
};

// The cached number, or the host's answer for the name on the object's class; a name the
// host does not know raises the host-link exception and is asked again next time.
std::int32_t FieldNo(CFieldNoCache& cache, AW::ARoObject& object, const char* name);

// The host's object as the typed class; none when it is none or of another class.
template <class T>
T* As(AW::ARoObject* object) {
    return dynamic_cast<T*>(object);
}

namespace Testing {
// Every accessor looks its field number up again on its next use.
void ForgetFieldNumbers();
}  // namespace Testing

}  // namespace QXRO
