// The host-link exception: a host function the add-in needs is missing, or the host answered
// something the add-in cannot go on with.
#pragma once

#include "framework/AW_HostFunction.h"
#include "platform/rtl/SysUtils.h"

namespace AW {

class XHostLink : public Sysutils::Exception {
public:
    using Sysutils::Exception::Exception;
};

// The host's function (resolved once through the slot), or XHostLink naming what the host lacks.
void* RequireHostFunction(CHostFunction& slot, const char* hostClass, const char* method);

// Calls the host function with the arguments as given; raises XHostLink when it is missing.
template <class R, class... Args>
R CallRequired(CHostFunction& slot, const char* hostClass, const char* method, Args... args) {
    using TFunction = R(AW_STDCALL*)(Args...);
    return reinterpret_cast<TFunction>(RequireHostFunction(slot, hostClass, method))(args...);
}

}  // namespace AW
