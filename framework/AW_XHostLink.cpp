/*
 * Turns a failed lookup of a host function into an exception naming class and method, so callers
 * never get null.
 */
#include "framework/AW_XHostLink.h"

namespace AW {

void* RequireHostFunction(CHostFunction& slot, const char* hostClass, const char* method) {
    void* function = ResolveHostFunction(slot, hostClass, method);
    if (!function)
        throw XHostLink(u"The host offers no " + UnicodeString::FromUtf8(hostClass) + u"." +
                        UnicodeString::FromUtf8(method));
    return function;
}

}  // namespace AW
