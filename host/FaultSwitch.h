// The fault switch for tests: the n-th call of a chosen host function raises the host's
// exception instead of doing its work, so the add-in's failure paths can be driven end to end.
#pragma once

#include <string>

namespace QMHost {

// Arms "hostClass.method" to fail on its n-th call (from 1), counted from now.
void ArmFault(const std::string& hostClass, const std::string& method, int nth);

struct CFault {
    std::string hostClass;
    std::string method;
    int nth = 1;
};
// "HostClass.Method:N" (":N" may be left out for the first call); false for a malformed text.
bool ReadFault(const std::string& text, CFault& fault);
void DisarmFaults();
// Counts a call of the host function; raises Sysutils::Exception on the armed call.
void CountHostCall(const char* hostClass, const char* method);

}  // namespace QMHost
