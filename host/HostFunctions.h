// The host functions that the stand-in offers, by host class and method name.
#pragma once

#include <string>

namespace QMHost {

class CHost;

// Offers every host function of the stand-in's table to the host.
void OfferHostFunctions(CHost& host);
// Whether the host function counts its calls, so that the fault switch can make one fail: those
// of the record-object service and of the installation-tester module ("CM_PwrInstTester"), and the
// menu's "CMenuItem.InsertIn", which the add-in calls as it starts.
bool CountsCalls(const std::string& hostClass, const std::string& method);

}  // namespace QMHost
