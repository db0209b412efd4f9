#include "record_objects/tables/QXRO_Support.h"

#include "framework/AW_XHostLink.h"

namespace QXRO {
namespace {

// Starts at 1 so that a cache entry of generation 0 counts as not looked up.
std::uint32_t gFieldNoGeneration = 1;

}  // namespace

std::int32_t FieldNo(CFieldNoCache& cache, AW::ARoObject& object, const char* name) {
    if (cache.generation == gFieldNoGeneration) return cache.number;
    const std::int32_t number = object.GetFieldNo(UnicodeString(name));
    if (number < 0) throw AW::XHostLink(u"The host knows no field " + UnicodeString(name));
    cache.number = number;
    cache.generation = gFieldNoGeneration;
    return number;
}

void Testing::ForgetFieldNumbers() { ++gFieldNoGeneration; }

}  // namespace QXRO
