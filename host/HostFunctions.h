// The host functions that the stand-in offers, by host class and method name.
#pragma once

namespace QMHost {

class CHost;

// Offers every host function of the stand-in's table to the host.
void OfferHostFunctions(CHost& host);

}  // namespace QMHost
